#pragma once
// Why an adjustment could not be applied to pixels: settings outside their
// ranges (a damaged document), a bitmap that could not be made, or a kind this
// build cannot draw yet. Each case carries the message the user is shown.

#include <cstdint>
#include <string>
#include <string_view>

namespace lv {

struct AdjustmentError {
    enum class Code : uint8_t {
        invalid,     // settings out of bounds
        render,      // a bitmap or image could not be made
        unavailable, // the kind has no renderer in this build
    };
    Code code = Code::render;
    std::string message;

    static AdjustmentError invalid();
    static AdjustmentError render();
    // Names the adjustment kind by its title.
    static AdjustmentError unavailable(std::string_view kindTitle);
};

} // namespace lv
