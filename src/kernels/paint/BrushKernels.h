#pragma once
// The pixel steps of painting: brush tips, stamping a tip into an 8-bit
// coverage mask, and laying paint, an image or an erasure through coverage
// and an optional selection onto a layer's or a mask's pixels.
//
// Strength of the paint at a pixel is a = coverage / 255 × selection / 255 ×
// opacity; every step rounds its result once, halves up. A whole stroke's
// coverage is applied in one step, so paint within one stroke never exceeds
// the opacity however often the brush passes a pixel.

#include "platform/gfx/PixelView.h"

#include <cstdint>
#include <vector>

namespace lv::kernels {

// The soft tip's profile at t in 0..1 from the inner radius to the rim: 25
// samples of (e^(−2.5 t²) − e^(−2.5)) / (1 − e^(−2.5)) at t = i / 24, linear
// between them; 1 before t = 0 and 0 from t = 1 on.
double brushFalloff(double t) noexcept;

// An n × n gray tip (rows of n bytes): hardness ≥ 1 gives the disc inscribed
// in the square with its edge pixels covered by the share of their area
// inside it; a softer tip is 1 inside radius hardness × n / 2 and follows the
// falloff out to radius n / 2, sampled at pixel centres. Empty for n < 1 or
// when the memory cannot be had.
std::vector<uint8_t> makeBrushTip(int64_t n, double hardness);

// How a dab's coverage meets the coverage already there: the larger of the
// two (hard tips), or screen, 1 − (1 − a)(1 − b) (soft tips).
enum class CoverageCombine : uint8_t { lighten, screen };

// Combines `tip` into `coverage` pixel by pixel; both gray and of the same size.
void stampCoverage(gfx::MutablePixelView coverage, gfx::PixelView tip, CoverageCombine combine) noexcept;

// One row of painting, `count` pixels. `coverage` and `selection` are gray
// rows (a null selection selects everything); `scale` is the opacity ÷ 65,025
// so that a = coverage × selection × scale.
struct PaintRow {
    const uint8_t* coverage = nullptr;
    const uint8_t* selection = nullptr;
    uint64_t count = 0;
    float scale = 0;
};

// Premultiplied RGBA paint of one colour (0..255 per channel) laid over the
// pixels: c × a + d × (1 − a).
void paintColorRow(uint8_t* rgba, const PaintRow& row, const float color[4]) noexcept;
// The same for gray pixels and a gray paint value 0..255.
void paintGrayRow(uint8_t* gray, const PaintRow& row, float value) noexcept;
// Removes a of the pixels' strength: d × (1 − a), every channel.
void eraseRow(uint8_t* rgba, const PaintRow& row) noexcept;
// An RGBA image laid over the pixels: s × a + d × (1 − a × αs), or with
// `replace`, s × a + d × (1 − a ÷ opacity) (the image replaces what is under
// it where it covers, faded by the opacity).
void paintImageRow(uint8_t* rgba, const uint8_t* source, const PaintRow& row, bool replace, float opacity) noexcept;
// A gray image laid over gray pixels: s × a + d × (1 − a).
void paintGrayImageRow(uint8_t* gray, const uint8_t* source, const PaintRow& row) noexcept;

} // namespace lv::kernels
