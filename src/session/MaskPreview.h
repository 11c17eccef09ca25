#pragma once
// Where a layer's mask shows while an edit is open and the document still
// holds the old state: during a free transform or distort of the layer, of a
// group or of the mask itself, during a filter preview, and while a brush
// paints on the mask. Nothing here changes the document.

#include "model/ImageLayer.h"
#include "model/LayerTransform.h"
#include "platform/gfx/Geometry.h"
#include "platform/gfx/Image.h"

#include <array>
#include <optional>

namespace lv {

class EditorSession;
struct BrushStroke;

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

// The mask as painted so far by a stroke on it, in the layer's pixel frame
// at most 2048 pixels on the longer side; `paintTransform` places the
// stroke's pixels in the document.
gfx::ImageRef liveMaskImage(const BrushStroke& stroke, const LayerTransform& paintTransform);

} // namespace lv
