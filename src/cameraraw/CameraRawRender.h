#pragma once
// Develops one picture with Camera Raw settings on the processor: geometry
// on the source first, then calibration, basic tone, tone curve with mixer
// and grading, effects, grain, optics and detail, each pass only when its
// sliders change something. Also draws the diagnostic views: clipped
// highlights or shadows, the reach of one point colour, the sharpening mask.

#include "cameraraw/CameraRawSettings.h"
#include "kernels/cameraraw/CameraRawTone.h"
#include "platform/base/Expected.h"
#include "platform/gfx/Image.h"

#include <cstdint>

namespace lv {

namespace kernels {
class CameraRawWorkspace;
}

struct CameraRawRenderOptions {
    // Clipped highlights or shadows instead of the picture.
    kernels::CameraRawClippingMode clipping = kernels::CameraRawClippingMode::none;
    uint32_t seed = 0;        // film grain
    int visualizedPoint = -1; // index of the point colour whose reach is shown; negative for none
    bool showsSharpenMask = false;
    // Size of the picture relative to the full-resolution layer; not above 0 counts as 1.
    double scale = 1;
};

// The developed picture, the same size as `image` (premultiplied RGBA); the
// input itself when nothing is to be done. A caller that renders again and
// again (a preview) passes its work memory to keep it between calls; one
// workspace serves one call at a time. Fails when a bitmap cannot be made.
Expected<gfx::ImageRef, gfx::ImageError> renderCameraRaw(const gfx::ImageRef& image, const CameraRawRenderOptions& options,
                                                         const CameraRawSettings& settings,
                                                         kernels::CameraRawWorkspace* workspace = nullptr);

// The white-balance gains for temperature and tint (-100..100): red, green, blue.
struct CameraRawGains {
    double red = 1, green = 1, blue = 1;
    friend bool operator==(const CameraRawGains&, const CameraRawGains&) = default;
};
CameraRawGains whiteBalanceGains(double temperature, double tint);

} // namespace lv
