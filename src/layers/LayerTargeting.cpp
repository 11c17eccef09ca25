#include "layers/LayerTargeting.h"

#include "model/LayerOrder.h"
#include "session/EditorSession.h"

#include <algorithm>
#include <limits>
#include <unordered_map>

namespace lv {

bool isLayerEffectivelyVisible(const EditorSession& session, const Uuid& layerID)
{
    if (!session.document()) return false;
    return LayerOrder::resolve(*session.document())->visibleIDs.contains(layerID);
}

std::vector<ImageLayer> selectedPixelLayers(const EditorSession& session)
{
    std::vector<ImageLayer> result;
    if (!session.document() || !session.isMultiLayerSelection()) return result;
    const auto& layers = session.document()->layers;
    std::unordered_map<Uuid, std::optional<Uuid>> parents;
    parents.reserve(layers.size());
    for (const ImageLayer& layer : layers) parents.emplace(layer.id, layer.parentID);
    const auto resolution = LayerOrder::resolve(*session.document());
    const UuidSet& selected = *session.target.selectedLayerIDs;
    for (const ImageLayer& layer : layers) {
        if (!layer.asset || layer.isGroup || !resolution->visibleIDs.contains(layer.id)) continue;
        std::optional<Uuid> id = layer.id;
        bool included = false;
        // The layer itself and at most 63 ancestors.
        for (int examined = 0; id && examined <= maxFolderNesting - 1; ++examined) {
            if (selected.contains(*id)) {
                included = true;
                break;
            }
            const auto parent = parents.find(*id);
            id = parent == parents.end() ? std::nullopt : parent->second;
        }
        if (included) result.push_back(layer);
    }
    return result;
}

bool canTransformLayers(const EditorSession& session)
{
    if (!session.canEditDocument()) return false;
    if (session.isMultiLayerSelection()) return !selectedPixelLayers(session).empty();
    const ImageLayer* active = session.activeLayer();
    if (!active || !active->asset || active->isGroup) return false;
    return isLayerEffectivelyVisible(session, active->id);
}

std::optional<LayerTransform> selectedLayersBounds(const EditorSession& session)
{
    const std::vector<ImageLayer> layers = selectedPixelLayers(session);
    if (layers.empty()) return std::nullopt;
    double minX = std::numeric_limits<double>::infinity(), minY = minX;
    double maxX = -minX, maxY = -minX;
    for (const ImageLayer& layer : layers) {
        for (const gfx::Point& p : layer.transform.corners()) {
            minX = std::min(minX, p.x);
            minY = std::min(minY, p.y);
            maxX = std::max(maxX, p.x);
            maxY = std::max(maxY, p.y);
        }
    }
    LayerTransform box;
    box.origin = {minX, minY};
    box.size = {std::max(maxX - minX, 1.0), std::max(maxY - minY, 1.0)};
    box.sampling = LayerSampling::high;
    return box;
}

} // namespace lv
