#pragma once
// Why reading a Photoshop document failed. The first five cases are the
// reader's own; the last three stand for the import and export failures the
// reader raises on the way (a file that is no Photoshop document, a file over
// the size limits or the pixel budget, a shape picture that could not be
// drawn), so that one error value leaves the reader and the import pipeline
// can map those onto its own error types. Every case carries its message.

#include <cstdint>
#include <string>

namespace lv::psd {

struct PSDError {
    enum class Code : uint8_t {
        truncated,
        unsupportedVersion,
        unsupportedColorMode,
        unsupportedDepth,
        unsupportedCompression,
        notPhotoshop,  // the import's "unreadable"
        tooLarge,      // the import's "tooLarge"
        renderFailed,  // the export's "render"
        tooManyLayers, // more layers than a document may hold
    };

    Code code = Code::truncated;
    // For tooLarge: the document memory budget in bytes that the message names.
    int64_t memoryBudgetBytes = 0;

    static PSDError truncated() { return {Code::truncated}; }
    static PSDError tooLarge(int64_t memoryBudgetBytes) { return {Code::tooLarge, memoryBudgetBytes}; }
    static PSDError tooManyLayers() { return {Code::tooManyLayers}; }

    // The user-facing text.
    std::string message() const;

    friend bool operator==(const PSDError&, const PSDError&) = default;
};

} // namespace lv::psd
