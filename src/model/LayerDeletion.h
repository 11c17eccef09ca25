#pragma once
// Removing layers with everything nested in them, and the layers that lose
// their live-mask source when that happens.

#include "model/ImageLayer.h"
#include "model/ImportedImage.h"
#include "platform/base/Uuid.h"

#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace lv {

// Pixels that replace a dependent's own when its source goes, keyed by the
// dependent's id; a dependent without an entry only loses its link.
using BakedImages = std::unordered_map<Uuid, ImportedImage>;

// The requested ids and every layer nested under them at any depth.
std::unordered_set<Uuid> doomedLayerIDs(const std::vector<ImageLayer>& layers, const std::vector<Uuid>& requested);

// The layers, in document order, that stay but take their live mask from a
// doomed layer.
std::vector<Uuid> maskSourceDependents(const std::vector<ImageLayer>& layers, const std::unordered_set<Uuid>& doomed);

struct LayerRemoval {
    std::vector<ImageLayer> layers;
    size_t position = 0;               // where the removed layer was in the old list
    std::unordered_set<Uuid> doomed;   // the layer and everything nested in it
};

// Removes the layer and its descendants; dependents lose their link and take
// their baked pixels when there are any. Nothing when no layer has the id.
std::optional<LayerRemoval> removeLayer(const std::vector<ImageLayer>& layers, const Uuid& layerID,
                                        const BakedImages& baked);

// The active layer after a removal: unchanged unless it was removed; then
// the layer now at the removed layer's position (or the new top), or none.
std::optional<Uuid> activeLayerAfterRemoval(const LayerRemoval& removal, const std::optional<Uuid>& active);

} // namespace lv
