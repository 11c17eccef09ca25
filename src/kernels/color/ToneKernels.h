#pragma once
// Per-pixel recolouring kernels behind Gradient Map, Black & White, Color
// Balance, the clipping warning of the raw development preview and Tonal
// Contrast. Each works in place on premultiplied RGBA8 rows, skips pixels with
// alpha 0, never changes alpha and runs on the calling thread.

#include "platform/gfx/PixelView.h"

#include <array>
#include <cstdint>

namespace lv::kernels {

// Luminance of the straight colour picks one of 256 RGB entries, which is
// premultiplied back under the pixel's alpha. Integer arithmetic.
void applyGradientMapLUT(gfx::MutablePixelView pixels, const std::array<uint8_t, 768>& table) noexcept;

// Colour weights in the order reds, yellows, greens, cyans, blues, magentas.
using BlackAndWhiteWeights = std::array<float, 6>;

// Gray from the brightest channel and the two hue weights it lies between,
// optionally tinted with a hue (degrees) and saturation (0..1).
void applyBlackAndWhiteMix(gfx::MutablePixelView pixels, const BlackAndWhiteWeights& weights, bool tint, double tintHue,
                           double tintSaturation) noexcept;

// Per-tone colour shift: cyan–red, magenta–green, yellow–blue, each a
// fraction of full scale.
using ColorBalanceShift = std::array<float, 3>;

void applyColorBalance(gfx::MutablePixelView pixels, const ColorBalanceShift& shadows, const ColorBalanceShift& midtones,
                       const ColorBalanceShift& highlights, bool preserveLuminosity) noexcept;

// Tints pixels with a clipped channel: blue where one is black (shadows),
// red where one is white (highlights).
void markClippedPixels(gfx::MutablePixelView pixels, bool showShadows, bool showHighlights) noexcept;

// Local contrast from the difference between each pixel's luminance and a
// blurred copy's (same width and height, read only), weighted by tone bands
// of the blurred luminance. amount as the filter holds it; shadows, midtones
// and highlights are percentages.
void applyTonalContrast(gfx::MutablePixelView pixels, gfx::PixelView blurred, double amount, double shadows,
                        double midtones, double highlights) noexcept;

} // namespace lv::kernels
