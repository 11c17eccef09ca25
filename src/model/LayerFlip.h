#pragma once
// Mirroring layers and the whole canvas. No pixel is touched: a flip moves
// each box to its mirrored place, toggles the flip flag and negates the
// rotation, and the renderers draw the raster mirrored.

#include "model/CanvasDocument.h"
#include "model/LayerTransform.h"
#include "platform/base/Uuid.h"

#include <unordered_set>

namespace lv {

// The transform mirrored about the vertical line x = axis (horizontal flip)
// or the horizontal line y = axis: same size, mirrored position, the flag of
// that direction toggled and the rotation negated.
LayerTransform mirroredTransform(const LayerTransform& transform, bool horizontal, double axis);

// Mirrors the target layers about the axis. A layer mask keeps its place on
// the canvas when unlinked and mirrors with its layer when linked; a placement
// equal in geometry to the layer's new box is dropped.
void flipLayers(CanvasDocument& document, const std::unordered_set<Uuid>& targetIDs, bool horizontal, double axis);

// Mirrors every layer (folders and hidden layers too) and every mask
// placement about the canvas centre, with the selection outline and the
// guides across that line.
void flipCanvas(CanvasDocument& document, bool horizontal);

} // namespace lv
