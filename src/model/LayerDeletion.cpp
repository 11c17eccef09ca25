#include "model/LayerDeletion.h"

#include "model/LayerHierarchy.h"

#include <algorithm>

namespace lv {

std::unordered_set<Uuid> doomedLayerIDs(const std::vector<ImageLayer>& layers, const std::vector<Uuid>& requested)
{
    std::unordered_set<Uuid> doomed;
    for (const Uuid& id : requested) {
        if (!doomed.insert(id).second) continue;
        doomed.merge(LayerHierarchy::descendantLayerIDs(layers, id));
    }
    return doomed;
}

std::vector<Uuid> maskSourceDependents(const std::vector<ImageLayer>& layers, const std::unordered_set<Uuid>& doomed)
{
    std::vector<Uuid> out;
    for (const ImageLayer& layer : layers)
        if (!doomed.contains(layer.id) && layer.maskSourceID && doomed.contains(*layer.maskSourceID))
            out.push_back(layer.id);
    return out;
}

std::optional<LayerRemoval> removeLayer(const std::vector<ImageLayer>& layers, const Uuid& layerID,
                                        const BakedImages& baked)
{
    const auto position = layerIndex(layers, layerID);
    if (!position) return std::nullopt;

    LayerRemoval out;
    out.position = *position;
    out.doomed = LayerHierarchy::descendantLayerIDs(layers, layerID);
    out.doomed.insert(layerID);
    out.layers.reserve(layers.size());
    for (const ImageLayer& layer : layers) {
        if (out.doomed.contains(layer.id)) continue;
        out.layers.push_back(layer);
        ImageLayer& kept = out.layers.back();
        if (!kept.maskSourceID || !out.doomed.contains(*kept.maskSourceID)) continue;
        kept.maskSourceID.reset();
        if (const auto image = baked.find(kept.id); image != baked.end()) kept.asset = image->second;
    }
    return out;
}

std::optional<Uuid> activeLayerAfterRemoval(const LayerRemoval& removal, const std::optional<Uuid>& active)
{
    if (!active || !removal.doomed.contains(*active)) return active;
    if (removal.layers.empty()) return std::nullopt;
    return removal.layers[std::min(removal.position, removal.layers.size() - 1)].id;
}

} // namespace lv
