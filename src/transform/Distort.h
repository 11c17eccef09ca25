#pragma once
// Perspective distort of layers, a mode of the free transform: entering it,
// replacing the corners while they are dragged, where each layer of the edit
// goes (also inside a group), the warped previews the canvas draws, and the
// commit that turns the quad into new layer pixels as one undo step.

#include "model/ImageLayer.h"
#include "model/LayerTransform.h"
#include "model/PerspectiveDistort.h"
#include "platform/base/Uuid.h"
#include "platform/gfx/Geometry.h"
#include "platform/gfx/Image.h"

#include <array>
#include <optional>

namespace lv {

class EditorSession;
struct TransformEdit;

// When the open edit has no corners and a valid draft, gives it the corners
// of its draft and keeps it open past the mouse-up.
void beginDistort(EditorSession& session);
// Replaces the open edit's corners when the quadrilateral is renderable
// (concave ones too); otherwise the corners stay.
void setDistortCorners(EditorSession& session, const std::array<gfx::Point, 4>& corners);

// Where one layer goes under the distort: its transform and corners.
struct DistortTarget {
    LayerTransform transform;
    DistortCorners corners;
};
// A single-layer edit's own layer, or a group member carried with the group
// quad (none when its mapped corners are not renderable).
std::optional<DistortTarget> distortTarget(const Uuid& layerID, const TransformEdit& edit, const DistortCorners& corners);
std::optional<DistortTarget> distortGeometry(const EditorSession& session, const Uuid& layerID);

// The layer warped onto its quad (at most 2048 pixels a side) with its
// enabled mask in the same frame; kept while corners, transform, image and
// mask objects stay the same. None outside a layer distort.
struct DistortPreview {
    gfx::ImageRef image;
    gfx::ImageRef mask;
    LayerTransform transform;
};
std::optional<DistortPreview> distortPreview(EditorSession& session, const ImageLayer& layer);

// The layer's effects image (`margin` pixels past the layer on every side)
// warped through the layer's own projective map, at most 2048 pixels a side;
// kept while its quad and image object stay the same. None outside a layer
// distort or when the render fails.
struct DistortedEffects {
    gfx::ImageRef image;
    LayerTransform transform;
};
std::optional<DistortedEffects> distortedEffectsPreview(EditorSession& session, const Uuid& layerID,
                                                        const gfx::ImageRef& effects, double margin);

// The commit of a layer distort ("Distort", "Distort Layers"): every layer
// rendered onto its quad at full size and trimmed to its pixels, its mask
// carried by its link and placement, its effects kept (the canvas shows the
// old effects image warped until they are rendered again); a text or shape
// layer becomes a plain pixel layer (a later re-render of its text or shape
// would undo the distort). A layer that fails stays as it was and shows why.
void commitLayerDistort(EditorSession& session, const TransformEdit& edit);

} // namespace lv
