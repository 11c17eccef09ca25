#pragma once
// What the Camera Raw panel shows beside the preview: the scope of the
// developed picture (channel histograms and a vectorscope), the clipping
// indicators painted on a copy of the preview, the preview render that takes
// its scope from the clean picture whatever overlay is shown, and the mean
// linear colour behind Auto white balance.

#include "cameraraw/CameraRawRender.h"
#include "cameraraw/CameraRawSettings.h"

#include <array>
#include <functional>
#include <optional>

namespace lv {

// None for an empty picture or one whose pixels cannot be read.
std::optional<CameraRawScope> makeCameraRawScope(const gfx::ImageRef& image);

// Shadows clipped in any channel turn blue, highlights red; the image itself
// when neither is asked for.
Expected<gfx::ImageRef, gfx::ImageError> clippingOverlayImage(const gfx::ImageRef& image, bool shadows, bool highlights);

// Mean colour in linear light of every pixel with any alpha (each counted
// once, whatever its alpha); none when there is none.
std::optional<std::array<double, 3>> averageLinearColor(const gfx::ImageRef& image);

struct CameraRawPreviewRequest {
    CameraRawRenderOptions options; // the pipeline's overlays (clipping view, point reach, sharpen mask)
    bool showsShadowClipping = false;
    bool showsHighlightClipping = false;
};

struct CameraRawPreview {
    gfx::ImageRef display;
    CameraRawScope scope;
};

// Renders the picture once without overlays for the scope; a pipeline
// overlay costs a second render, the indicators one pass over a copy.
// `render` develops the picture with the options given (the filter's
// renderer, or renderCameraRaw itself).
using CameraRawRenderCall = std::function<Expected<gfx::ImageRef, gfx::ImageError>(const CameraRawRenderOptions&)>;
Expected<CameraRawPreview, gfx::ImageError> renderCameraRawPreview(const CameraRawPreviewRequest& request,
                                                                  const CameraRawRenderCall& render);

} // namespace lv
