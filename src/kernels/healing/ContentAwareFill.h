#pragma once
// Content-aware fill: exemplar-based inpainting that fills a masked region
// from its rim inward, one pixel at a time in breadth-first order, each pixel
// taking the centre of the source patch whose 5 × 5 neighbourhood best matches
// what is already known around it. Candidates come from already filled
// neighbours (shifted by the same offset), from random source patches and from
// a shrinking random search around the best one; the random sequence starts
// afresh on every call, so equal input gives equal output.

#include "platform/gfx/PixelView.h"

#include <cstdint>

namespace lv::kernels {

enum class ContentFillResult : int32_t {
    filled = 1,     // every masked pixel was filled (also when nothing is masked or the picture is empty)
    noSource = 0,   // no opaque, unmasked 5 × 5 patch exists; the picture is unchanged
    failed = -1,    // the work memory cannot be had or the buffers cannot be addressed; unchanged
};

// Fills, in place, every pixel whose mask byte (same column and row of the
// gray mask, rows maskRowBytes apart) is not 0, from pixels that are unmasked
// and fully opaque. Pixels outside the mask are never written. Pixel
// positions are 32-bit indices, so pictures of 2³¹ pixels or more fail.
ContentFillResult synthesizeContentFill(gfx::MutablePixelView pixels, const uint8_t* mask, uint64_t maskRowBytes) noexcept;

} // namespace lv::kernels
