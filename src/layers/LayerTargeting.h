#pragma once
// What the selected layers amount to in the layer tree: the pixel layers
// they stand for, their common box, and whether they may be transformed now.

#include "model/ImageLayer.h"
#include "model/LayerTransform.h"
#include "platform/base/Uuid.h"

#include <optional>
#include <vector>

namespace lv {

class EditorSession;

// Visible pixel layers that are selected themselves or lie in a selected
// folder at most 63 levels up; empty unless several layers (or a folder) are selected.
std::vector<ImageLayer> selectedPixelLayers(const EditorSession& session);
// The axis-aligned box around those layers, at least one pixel each way.
std::optional<LayerTransform> selectedLayersBounds(const EditorSession& session);
bool isLayerEffectivelyVisible(const EditorSession& session, const Uuid& layerID);
// Editing allowed and a visible pixel layer (or selected pixel layers) to move.
bool canTransformLayers(const EditorSession& session);

} // namespace lv
