#pragma once
// Why a painting step could not be done. Each case carries the message the
// user reads where the tool shows its problems.

#include <cstdint>
#include <string>

namespace lv {

struct PaintError {
    enum class Code : uint8_t {
        tooLarge, // beyond 30,000 pixels a side or the pixels the document may hold (the document limit's message)
        render,   // a bitmap or an image could not be made, or the edit would need more memory than it may use
        healing,  // the healing kernel could not repair the spot
    };
    Code code = Code::render;

    static PaintError of(Code code) { return PaintError{code}; }
    static PaintError tooLarge() { return of(Code::tooLarge); }
    static PaintError render() { return of(Code::render); }

    std::string message() const;
    friend bool operator==(const PaintError&, const PaintError&) = default;
};

} // namespace lv
