#pragma once
// The Camera Raw tone curve, colour mixer and colour grading, applied in one
// sweep: a master curve and three channel curves (with the refine-saturation
// control), the eight-band HSL mixer, up to eight point colours, and the
// shadow/midtone/highlight/global grading wheels. It can also dim every pixel
// outside one point colour's reach to show what that point selects.

#include "platform/gfx/PixelView.h"

#include <cstdint>

namespace lv::kernels {

// One picked colour and its adjustment, as the pass reads it.
struct CameraRawPointColorParams {
    float hue = 0.0f;             // turns (degrees / 360)
    float saturation = 0.0f;      // 0..1
    float luminance = 0.0f;       // 0..1
    float hueShift = 0.0f;        // slider / 100
    float saturationShift = 0.0f; // slider / 100
    float luminanceShift = 0.0f;  // slider / 100
    float hueRange = 0.0f;        // turns
    float saturationRange = 0.0f;
    float luminanceRange = 0.0f;
};

// One grading wheel: hue in turns, saturation and luminance slider / 100.
struct CameraRawGradeWheelParams {
    float hue = 0.0f;
    float saturation = 0.0f;
    float luminance = 0.0f;
};

struct CameraRawCurveMixerParams {
    // Curve tables: entry i is the curve's output (0..1) for input i / 255.
    const float* masterCurve = nullptr; // 256 entries
    const float* redCurve = nullptr;
    const float* greenCurve = nullptr;
    const float* blueCurve = nullptr;
    double refine = 0.0;    // refine saturation / 100
    double blending = 0.5;  // grading blending / 100
    double balance = 0.0;   // grading balance / 100
    // 24 entries: the eight band hue shifts, then saturations, then
    // luminances, each slider / 100; bands centred on 0, 30, 60, 120, 180,
    // 240, 270 and 300 degrees.
    const float* mixer = nullptr;
    int32_t pointCount = 0;
    const CameraRawPointColorParams* points = nullptr;
    // Shadows, midtones, highlights, global.
    const CameraRawGradeWheelParams* wheels = nullptr; // 4 entries
    // Index of the point colour to show, or any value outside 0..pointCount − 1 for none.
    int32_t visualizedPoint = -1;
};

// Does nothing when a table, the mixer, the wheels or (with pointCount > 0)
// the points are missing.
void cameraRawCurveMixerPass(gfx::MutablePixelView pixels, const CameraRawCurveMixerParams& params) noexcept;

} // namespace lv::kernels
