#pragma once
// The pixel steps of smudging and liquifying a document-sized working copy
// of a layer (premultiplied RGBA, in place): picking up the pixels under the
// brush, laying down a mix of what the brush carries and what lies under it,
// and pushing the pixels under the brush along the direction of travel. Each
// step visits the (2r + 1)² pixels around the brush's whole-pixel centre,
// weighted by the brush's profile; single precision throughout, so every
// build gives the same bytes.

#include "platform/gfx/PixelView.h"

#include <cstdint>
#include <vector>

namespace lv::kernels {

struct WarpBrush {
    int64_t centerX = 0, centerY = 0; // whole pixels
    int64_t radius = 1;               // r: the steps visit −r … r around the centre
    float weightRadius = 1;           // R: the profile reaches 0 at this distance
    float hardness = 0;               // 0 to 0.98: full weight within hardness × R
    float strength = 1;               // 0.01 to 1
};

// 0 from the rim on, 1 within the hard core, smoothstep between:
// t = (1 − u) / (1 − hardness), t² (3 − 2t).
float warpWeight(float u, float hardness) noexcept;

// The pixels under the brush into `carried` ((2r + 1)² × 4 floats, premultiplied
// bytes as values); zero outside the image.
void pickUpPixels(gfx::PixelView image, const WarpBrush& brush, float* carried) noexcept;

// One smudge step: each weighted pixel becomes under + (held − under) × w ×
// strength, rounded; the brush then carries that mix, unrounded.
void smudgePixels(gfx::MutablePixelView image, const WarpBrush& brush, float* carried) noexcept;

// What a liquify stroke keeps from step to step: the copy of the region
// around the brush (it only grows) and the brush's weights, which are the
// same at every step of a stroke and are worked out again only when the
// brush's radius, weight radius or hardness change.
struct PushScratch {
    std::vector<uint8_t> area;
    std::vector<float> weights;        // (2r + 1)², row by row
    std::vector<int64_t> reach;        // per row: the first and last offset whose weight is above 0
    int64_t radius = -1;
    float weightRadius = 0, hardness = 0;
};

// One liquify step by `move` (already scaled by the strength): each weighted
// pixel takes the colour found w × move behind it, bilinear, within the
// region around the brush grown by the move.
void pushPixels(gfx::MutablePixelView image, const WarpBrush& brush, float moveX, float moveY, PushScratch& scratch);

} // namespace lv::kernels
