#pragma once
// The glow of Bloom / Glow: a blurred copy of the picture laid over it in
// Screen mode at a strength, on premultiplied RGBA, alpha included, so the
// glow also spreads into transparent surroundings.

#include "platform/gfx/PixelView.h"

namespace lv::kernels {

// Every byte c of `pixels` (all four channels) becomes c + g − c·g / 255
// (rounded to nearest) with g = min(255, glow byte × strength rounded to
// nearest, the strength held to steps of 1/256); a colour never exceeds its alpha when neither input's does.
// `glow` has the same width and height; a strength that is not a positive
// finite number changes nothing. Runs in parallel over regions of rows.
void screenGlow(gfx::MutablePixelView pixels, gfx::PixelView glow, float strength) noexcept;

} // namespace lv::kernels
