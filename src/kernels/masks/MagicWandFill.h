#pragma once
// The magic wand's pixel test and fill: marks the pixels whose four stored
// bytes lie within a tolerance of a reference colour sampled around the click,
// either the 4-connected region around the click or every such pixel.

#include "platform/gfx/PixelView.h"

#include <cstdint>

namespace lv::kernels {

// Reference colour: the mean of each stored (premultiplied) byte over the
// (2r + 1)² window around the seed cut to the image, rounded half up.
struct WandReference {
    int32_t red, green, blue, alpha;
};
// The seed must lie inside the picture.
WandReference wandReferenceColor(gfx::PixelView image, uint64_t seedX, uint64_t seedY, uint64_t sampleRadius) noexcept;

// Clears mask (width × height bytes, rows of width bytes) and sets the
// selected pixels to 255. A pixel matches when each of its four bytes differs
// from the reference by at most `tolerance` (a negative tolerance matches
// nothing). Contiguous: the 4-connected region of matching pixels around the
// seed, nothing when the seed itself does not match. Result: the number of
// selected pixels; 0 for an empty image (mask untouched) or a seed outside it
// (mask cleared); −1 when the fill's work memory runs out or the picture's
// rows cannot be addressed.
int64_t magicWandFill(gfx::PixelView image, uint64_t seedX, uint64_t seedY, uint64_t sampleRadius,
                      int32_t tolerance, bool contiguous, uint8_t* mask) noexcept;

} // namespace lv::kernels
