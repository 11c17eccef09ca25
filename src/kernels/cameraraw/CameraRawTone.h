#pragma once
// The first two Camera Raw passes: calibration (hue and saturation of the
// dominant primary, a tint in the shadows) and the basic Light and Color
// settings (white balance and exposure in linear light, then contrast,
// highlights, shadows, whites, blacks, vibrance and saturation on the encoded
// values), with the clipping displays. Both change premultiplied RGBA8 pixels
// in place, leave transparent pixels and alpha alone, and refuse buffers whose
// rows cannot be addressed.

#include "platform/gfx/PixelView.h"

#include <cstdint>

namespace lv::kernels {

enum class CameraRawClippingMode : int32_t {
    none = 0,       // the developed picture
    highlights = 1, // channels at full scale white, the rest black
    shadows = 2,    // channels at zero black, the rest white; unclipped pixels white
};

struct CameraRawBasicParams {
    CameraRawClippingMode clippingMode = CameraRawClippingMode::none;
    // Linear white-balance multipliers.
    double gainRed = 1.0;
    double gainGreen = 1.0;
    double gainBlue = 1.0;
    double exposure = 0.0; // stops
    // Slider values, −100..100.
    double contrast = 0.0;
    double highlights = 0.0;
    double shadows = 0.0;
    double whites = 0.0;
    double blacks = 0.0;
    double vibrance = 0.0;
    double saturation = 0.0;
};

void cameraRawBasicPass(gfx::MutablePixelView pixels, const CameraRawBasicParams& params) noexcept;

struct CameraRawCalibrationParams {
    // Position of the process version plus 1: 1 for the oldest .. 6 for the newest.
    int32_t process = 6;
    // Slider values, −100..100.
    double shadowTint = 0.0;
    double redHue = 0.0;
    double redSaturation = 0.0;
    double greenHue = 0.0;
    double greenSaturation = 0.0;
    double blueHue = 0.0;
    double blueSaturation = 0.0;
};

void cameraRawCalibrationPass(gfx::MutablePixelView pixels, const CameraRawCalibrationParams& params) noexcept;

} // namespace lv::kernels
