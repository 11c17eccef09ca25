#pragma once
// The free transform: opening, committing and cancelling the one open edit,
// arrow-key nudges, and the queries through which drawing, painting and
// selection learn where a layer is right now.

#include "model/ImageLayer.h"
#include "model/LayerTransform.h"
#include "platform/base/Uuid.h"
#include "platform/gfx/Geometry.h"

#include <optional>

namespace lv {

class EditorSession;

// Opens an edit on the active layer, its mask or the selected layers; does
// nothing while one is open or the selection cannot be transformed.
void beginTransformEdit(EditorSession& session, bool persistent);
// Applies and closes the open edit as one undo step ("Transform Layer",
// "Transform Layers", ...). Also clears the snap lines and the blend-mode
// preview and closes an open opacity drag, so every command that must not run
// beside an open transform calls it first.
void commitTransformEdit(EditorSession& session);
// What another target does to the transform (the session's registry calls
// it): clears the snap lines and commits an open edit; the caller has ended
// the blend-mode preview and the opacity drag itself.
void settleTransformEdit(EditorSession& session);
// Drops the open edit; takes back an Alt-drag duplicate and lifted pixels.
void cancelTransformEdit(EditorSession& session);
// Moves the draft by whole document pixels; outside an open edit each call is
// its own undo step.
void nudgeLayers(EditorSession& session, double dx, double dy);

// The transform an open edit gives the layer; none when it gives none.
std::optional<LayerTransform> liveTransform(const EditorSession& session, const Uuid& layerID);
// Where to draw the layer now: the live transform, a filter preview's frame,
// or its own transform.
LayerTransform displayTransform(const EditorSession& session, const ImageLayer& layer);
// The frame of the handles and the inspector.
LayerTransform transformFrame(const EditorSession& session, const ImageLayer& layer);
// The reference size of what is transformed, for the inspector.
std::optional<gfx::Size> transformTargetSize(const EditorSession& session);
// The transform moves the active layer's unlinked mask rather than the layer.
bool transformTargetsMask(const EditorSession& session);

} // namespace lv
