#pragma once
// Turns an 8-bit mask into closed polygons along the pixel edges, the outline
// from which selection paths are built.

#include <cstdint>
#include <vector>

namespace lv::kernels {

struct OutlinePoint {
    int32_t x, y; // a pixel corner: 0..width, 0..height, y down
    friend bool operator==(const OutlinePoint&, const OutlinePoint&) = default;
};

struct MaskOutlines {
    // The corners of every outline, one outline after the other; counts[i]
    // points belong to outline i. Outer boundaries run clockwise on screen
    // (y down), holes counter-clockwise; pixels that meet only at a corner
    // belong to separate outlines.
    std::vector<OutlinePoint> points;
    std::vector<int32_t> counts;
};

enum class OutlineStatus : int32_t {
    ok = 0,
    memory = -1,      // a side of 2,147,483,647 or more, or the work memory cannot be had
    tooDetailed = -2, // beyond the limits below
};

// The wand's bound: more unit edges than this make an outline too detailed.
inline constexpr int64_t maxOutlineEdges = 8'000'000;

// What makes an outline too detailed: more unit edges (pixel sides on the
// boundary), or more corner points, than these.
struct OutlineLimits {
    int64_t edges = maxOutlineEdges;
    int64_t points = INT64_MAX;
};

// Traces the mask (rows of width bytes, top row first; a non-zero byte is
// inside). On any failure, and for an empty mask or a zero side, `outlines`
// is left empty.
OutlineStatus traceMaskOutlines(const uint8_t* mask, uint64_t width, uint64_t height, MaskOutlines& outlines,
                                OutlineLimits limits = {}) noexcept;

} // namespace lv::kernels
