#include "model/ClippingGroups.h"

#include <algorithm>
#include <unordered_map>

namespace lv {

namespace {

// The layer's position among its siblings, with the sibling list.
struct SiblingPosition {
    std::vector<size_t> siblings;
    size_t position = 0;
};

std::optional<SiblingPosition> siblingPosition(const std::vector<ImageLayer>& layers, const Uuid& id)
{
    const auto index = layerIndex(layers, id);
    if (!index) return std::nullopt;
    SiblingPosition out{siblingIndices(layers, layers[*index].parentID), 0};
    const auto it = std::find(out.siblings.begin(), out.siblings.end(), *index);
    out.position = static_cast<size_t>(it - out.siblings.begin());
    return out;
}

} // namespace

std::vector<size_t> siblingIndices(const std::vector<ImageLayer>& layers, const std::optional<Uuid>& parentID)
{
    std::vector<size_t> out;
    for (size_t i = 0; i < layers.size(); ++i)
        if (layers[i].parentID == parentID) out.push_back(i);
    return out;
}

std::optional<Uuid> clippingBaseFor(const std::vector<ImageLayer>& layers, const Uuid& layerID)
{
    const auto place = siblingPosition(layers, layerID);
    if (!place || place->position == 0) return std::nullopt;
    const ImageLayer& below = layers[place->siblings[place->position - 1]];
    if (below.isGroup) return std::nullopt;
    return below.maskSourceID ? *below.maskSourceID : below.id;
}

std::vector<Uuid> clippingReleaseRun(const std::vector<ImageLayer>& layers, const Uuid& layerID)
{
    const auto place = siblingPosition(layers, layerID);
    if (!place) return {};
    const std::optional<Uuid> source = layers[place->siblings[place->position]].maskSourceID;
    if (!source) return {};
    std::vector<Uuid> run;
    for (size_t j = place->position; j < place->siblings.size(); ++j) {
        const ImageLayer& layer = layers[place->siblings[j]];
        if (layer.id != layerID && layer.maskSourceID != source) break;
        run.push_back(layer.id);
    }
    return run;
}

void joinClippingGroupAfterMove(const Uuid& movedID, std::vector<ImageLayer>& layers)
{
    const auto place = siblingPosition(layers, movedID);
    if (!place) return;
    ImageLayer& moved = layers[place->siblings[place->position]];
    if (moved.isGroup) return;
    const size_t g = place->position;
    if (g < 1 || g + 1 >= place->siblings.size()) return;
    const ImageLayer& below = layers[place->siblings[g - 1]];
    const std::optional<Uuid> groupBase = layers[place->siblings[g + 1]].maskSourceID;
    if (!groupBase || *groupBase == moved.id) return;
    if (below.id == *groupBase || below.maskSourceID == groupBase) moved.maskSourceID = groupBase;
}

void releaseBrokenClipLinks(std::vector<ImageLayer>& layers)
{
    std::unordered_map<std::optional<Uuid>, std::optional<Uuid>> baseByParent;
    for (ImageLayer& layer : layers) {
        std::optional<Uuid>& base = baseByParent[layer.parentID];
        if (layer.maskSourceID && layer.maskSourceID == base) continue;
        // A layer linked elsewhere is released and starts a group of its own.
        layer.maskSourceID.reset();
        base = layer.isGroup ? std::nullopt : std::optional<Uuid>(layer.id);
    }
}

} // namespace lv
