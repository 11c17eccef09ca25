#pragma once
// Where a layer's mask shows while an edit is open and the document still
// holds the old state: during a free transform or distort of the layer, of a
// group or of the mask itself, and during a filter preview. (While a brush
// paints on the mask: paint/LiveMaskImage.h.) Nothing here changes the document.

#include "model/ImageLayer.h"
#include "model/LayerTransform.h"
#include "platform/gfx/Geometry.h"
#include "platform/gfx/Image.h"

#include <array>
#include <cstdint>
#include <optional>
#include <utility>

namespace lv {

class EditorSession;

// The one warped mask kept while a mask distort is open; it answers again
// while the corners, the draft, the mask image and the layer's box are the same.
struct MaskDistortPreviewCache {
    std::array<gfx::Point, 4> corners;
    LayerTransform draft;
    gfx::ImageRef mask; // compared by identity
    LayerTransform layer;
    gfx::ImageRef result; // none when it could not be made
};

// The placement the layer's mask has on screen now (none: stretched over the
// layer's shown frame).
std::optional<LayerTransform> effectiveLayerMask(const EditorSession& session, const ImageLayer& layer);

// The layer's enabled mask warped by the open mask distort, in the layer's
// pixel frame at most 2048 pixels on the longer side; none otherwise.
gfx::ImageRef distortedMaskPreview(EditorSession& session, const ImageLayer& layer);

// The sides of a mask preview of the layer: its image's (or its box's,
// rounded), reduced so that the longer is at most 2048 pixels.
std::pair<int64_t, int64_t> maskPreviewSize(const ImageLayer& layer);

} // namespace lv
