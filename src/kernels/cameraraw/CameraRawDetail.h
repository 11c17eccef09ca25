#pragma once
// The Camera Raw detail pass (luminance noise reduction, colour noise
// reduction and sharpening, in that order) and the sharpen-mask view that
// shows, as gray, where sharpening acts. Both change premultiplied RGBA8
// pixels in place and leave alpha and transparent pixels alone. Every work
// plane is made before the first stage, so a pass that cannot have them
// changes nothing and no stage is ever left half done.

#include "platform/gfx/PixelView.h"

#include <cstdint>

namespace lv::kernels {

class CameraRawWorkspace;

struct CameraRawDetailParams {
    // Slider values as the settings hold them.
    double sharpenAmount = 0.0; // 0..150
    double sharpenRadius = 10.0;
    double sharpenDetail = 25.0;
    double sharpenMasking = 0.0;
    double noiseLuminance = 0.0;
    double noiseLuminanceDetail = 50.0;
    double noiseLuminanceContrast = 0.0;
    double noiseColor = 0.0;
    double noiseColorDetail = 50.0;
    double noiseColorSmoothness = 50.0;
    // Image pixels per document pixel; not above 0 counts as 1.
    double scale = 1.0;
};

void cameraRawDetailPass(gfx::MutablePixelView pixels, const CameraRawDetailParams& params) noexcept;
// The same with the caller's work memory, kept for the next call.
void cameraRawDetailPass(gfx::MutablePixelView pixels, const CameraRawDetailParams& params,
                         CameraRawWorkspace& workspace) noexcept;

struct CameraRawSharpenMaskParams {
    double sharpenRadius = 10.0;
    double sharpenDetail = 25.0;
    double sharpenMasking = 0.0;
    double scale = 1.0;
};

// Replaces every visible pixel's colour by the sharpening edge mask as gray
// (premultiplied by its alpha).
void renderSharpenMaskPreview(gfx::MutablePixelView pixels, const CameraRawSharpenMaskParams& params) noexcept;
void renderSharpenMaskPreview(gfx::MutablePixelView pixels, const CameraRawSharpenMaskParams& params,
                              CameraRawWorkspace& workspace) noexcept;

} // namespace lv::kernels
