#pragma once

#include <cstdint>

namespace lv::kernels {

// Box of counted pixels: min values the first column and row, max values one
// past the last; all four 0 when no pixel counts.
struct PixelBounds {
    uint64_t minX = 0;
    uint64_t minY = 0;
    uint64_t maxX = 0;
    uint64_t maxY = 0;
    friend bool operator==(const PixelBounds&, const PixelBounds&) = default;
};

} // namespace lv::kernels
