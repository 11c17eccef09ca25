#pragma once
// The colour-range test: selects the pixels whose straight colour lies within
// a per-channel distance of some sampled colour and of no excluded one.

#include "platform/gfx/PixelView.h"

#include <cstdint>

namespace lv::kernels {

// A sampled colour: straight (not premultiplied) 8-bit sRGB.
struct RangeSample {
    uint8_t red, green, blue;
};

// Writes every byte of mask (width × height, rows of width bytes): 255 where
// "in range" differs from invert, else 0. A pixel is in range when its alpha
// is not 0 and its un-premultiplied colour ⌊(255·c + ⌊a/2⌋) / a⌋ (not capped,
// so a colour byte above alpha reads above 255) is within `fuzziness` of some
// include sample in each of R, G and B, and of no exclude sample. With no
// include samples nothing is in range. Returns the number of 255 bytes; an
// empty picture, or one whose rows cannot be addressed, writes nothing and
// returns 0.
uint64_t computeColorRangeMask(gfx::PixelView image, const RangeSample* include, int32_t includeCount,
                               const RangeSample* exclude, int32_t excludeCount, int32_t fuzziness, bool invert,
                               uint8_t* mask) noexcept;

} // namespace lv::kernels
