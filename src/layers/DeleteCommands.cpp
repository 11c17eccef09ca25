#include "layers/DeleteCommands.h"

#include "session/EditorSession.h"

#include <algorithm>

namespace lv {

void deleteSelectedLayers(EditorSession& session)
{
    if (!session.canEditDocument() || !session.document()) return;
    std::vector<Uuid> selected;
    for (const ImageLayer& layer : session.document()->layers)
        if (session.target.selectedLayerIDs->contains(layer.id)) selected.push_back(layer.id);
    if (selected.size() < 2) {
        if (const ImageLayer* active = session.activeLayer()) requestDeleteLayer(session, active->id);
        return;
    }
    if (confirmDeletingMaskSources(session, selected)) return;
    deleteLayers(session, selected, {});
}

void requestDeleteLayer(EditorSession& session, const Uuid& layerID)
{
    if (!session.canEditDocument() || !session.document()) return;
    const auto& layers = session.document()->layers;
    if (std::none_of(layers.begin(), layers.end(), [&](const ImageLayer& l) { return l.id == layerID; })) return;
    if (confirmDeletingMaskSources(session, {layerID})) return;
    deleteLayer(session, layerID, {});
}

bool confirmDeletingMaskSources(EditorSession& session, const std::vector<Uuid>& requestedIDs)
{
    const auto& document = session.document();
    if (!document) return false;
    const auto dependents = maskSourceDependents(document->layers, doomedLayerIDs(document->layers, requestedIDs));
    if (dependents.empty()) return false;

    const Alert alert{
        std::string(requestedIDs.size() == 1 ? deleteSourceTitleOne : deleteSourceTitleMany),
        std::string(deleteSourceMessage),
        {std::string(bakeAndDeleteButton), std::string(cancelButton), std::string(removeLinksAndDeleteButton)},
    };
    const size_t answer = session.services.alerts ? session.services.alerts->present(alert) : 1;
    if (answer == 2) deleteLayers(session, requestedIDs, {});
    // Baking draws each dependent through its source and comes with the
    // document drawing; until then that answer changes nothing, like Cancel,
    // rather than deleting without the look it promises to keep.
    return true;
}

void deleteLayers(EditorSession& session, const std::vector<Uuid>& requestedIDs, const BakedImages& baked)
{
    if (requestedIDs.empty()) return;
    if (requestedIDs.size() == 1) {
        deleteLayer(session, requestedIDs.front(), baked);
        return;
    }
    session.recordChange("Delete Layers", [&] {
        for (const Uuid& id : requestedIDs) deleteLayer(session, id, baked);
    });
}

void deleteLayer(EditorSession& session, const Uuid& layerID, const BakedImages& baked)
{
    const auto& document = session.document();
    if (!document) return;
    auto removal = removeLayer(document->layers, layerID, baked);
    if (!removal) return;
    session.recordChange("Delete Layer", [&] {
        const std::optional<Uuid> active = activeLayerAfterRemoval(*removal, session.activeLayerID());
        const bool activeRemoved = active != session.activeLayerID();
        session.updateDocument([&](CanvasDocument& d) { d.layers = std::move(removal->layers); });
        if (activeRemoved) session.setActiveLayerID(active);
    });
}

} // namespace lv
