#include "session/DeleteCommands.h"

#include "session/EditorSession.h"

namespace lv {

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
