#pragma once
// The Camera Raw optics pass: lens distortion, lateral chromatic aberration
// removal, purple and green defringing by hue range, and lens vignetting.
// Changes premultiplied RGBA8 pixels in place; alpha is changed only by the
// distortion's resampling.

#include "platform/gfx/PixelView.h"

#include <cstdint>

namespace lv::kernels {

class CameraRawWorkspace;

struct CameraRawOpticsParams {
    bool removeChromaticAberration = false;
    bool enableLensProfile = false;
    double profileVignetting = 100.0; // 0..100, used with the lens profile
    // Strength handed to the lens distortion resampling: 0.35 × (distortion,
    // plus the profile distortion with the lens profile on) / 100.
    double distortionAmount = 0.0;
    double purpleAmount = 0.0; // 0..100
    double purpleHueLow = 270.0; // degrees; low > high is a range across 0
    double purpleHueHigh = 310.0;
    double greenAmount = 0.0;
    double greenHueLow = 60.0;
    double greenHueHigh = 120.0;
    double vignetteAmount = 0.0; // −100..100: positive lightens the corners
    double vignetteMidpoint = 50.0;
};

// A stage whose copy of the pixels cannot be had is skipped; a failed
// distortion copy ends the pass with nothing changed.
void cameraRawOpticsPass(gfx::MutablePixelView pixels, const CameraRawOpticsParams& params) noexcept;
// The same with the caller's work memory, kept for the next call.
void cameraRawOpticsPass(gfx::MutablePixelView pixels, const CameraRawOpticsParams& params,
                         CameraRawWorkspace& workspace) noexcept;

} // namespace lv::kernels
