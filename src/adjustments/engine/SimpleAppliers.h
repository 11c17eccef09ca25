#pragma once
// The appliers of the simple adjustment kinds: each checks its settings and
// runs one pixel kernel. The image forms copy the image into a working bitmap
// and return a new image of the same size (or, where the settings change
// nothing, the input image itself); the in-place forms change premultiplied
// RGBA pixels where they lie, a part of a larger bitmap included. Pure
// functions: any thread may call them at once.

#include "adjustments/engine/AdjustmentError.h"
#include "platform/gfx/PixelView.h"
#include "model/AdjustmentSettings.h"
#include "platform/base/Expected.h"
#include "platform/gfx/Image.h"

#include <array>
#include <cstdint>
#include <optional>

namespace lv {

using AdjustedImage = Expected<gfx::ImageRef, AdjustmentError>;
using AdjustedInPlace = Expected<void, AdjustmentError>;

// Exposure in linear light: entry n is the sRGB level n / 255 decoded,
// multiplied by 2^exposure, offset, raised to 1 / gamma and encoded again,
// clamped to 0...1.
std::array<float, 256> lookupTable(const ExposureSettings& settings);
AdjustedImage applyExposure(const gfx::ImageRef& image, const ExposureSettings& settings);
AdjustedInPlace applyExposure(gfx::MutablePixelView pixels, const ExposureSettings& settings);

// 256 entries of R, G, B from the shadows colour to the highlights colour
// (swapped when reversed), chosen by the pixel's luminance.
std::array<uint8_t, 768> gradientMapTable(const GradientMapSettings& settings);
AdjustedImage applyGradientMap(const gfx::ImageRef& image, const GradientMapSettings& settings);
AdjustedInPlace applyGradientMap(gfx::MutablePixelView pixels, const GradientMapSettings& settings);
AdjustedImage applyGradientMapTable(const gfx::ImageRef& image, const std::array<uint8_t, 768>& table);

AdjustedImage applyBlackWhite(const gfx::ImageRef& image, const BlackWhiteSettings& settings);
AdjustedInPlace applyBlackWhite(gfx::MutablePixelView pixels, const BlackWhiteSettings& settings);

// All sliders at 0 return the input image itself (in place: change nothing).
AdjustedImage applyColorBalance(const gfx::ImageRef& image, const ColorBalanceSettings& settings);
AdjustedInPlace applyColorBalance(gfx::MutablePixelView pixels, const ColorBalanceSettings& settings);

// Grain fixed in document space: `originX`, `originY` are the document
// position of the pixels' top-left corner and `scale` the document units per
// pixel (finite and above 0). Amount 0 returns the input image itself.
AdjustedImage applyGrain(const gfx::ImageRef& image, const GrainSettings& settings, std::optional<uint32_t> seedOverride,
                         double originX, double originY, double scale);
AdjustedInPlace applyGrain(gfx::MutablePixelView pixels, const GrainSettings& settings, std::optional<uint32_t> seedOverride,
                           double originX, double originY, double scale);

// Every colour byte c becomes alpha − c (straight colour inverted, alpha
// kept); a gray mask's values v become 255 − v.
AdjustedImage invertImage(const gfx::ImageRef& image);
void invertPixels(gfx::MutablePixelView pixels);

struct AddNoiseParameters {
    double amount = 10; // percent of full scale
    bool gaussian = false;
    bool monochromatic = false;
    uint32_t seed = 0;
    int32_t originX = 0; // noise-field position of the pixels' top-left corner
    int32_t originY = 0;
};
AdjustedImage addNoise(const gfx::ImageRef& image, const AddNoiseParameters& parameters);
void addNoise(gfx::MutablePixelView pixels, const AddNoiseParameters& parameters);

} // namespace lv
