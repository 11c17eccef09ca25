#include "layers/FolderCommands.h"

#include "layers/LayerSelection.h"
#include "layers/LayerState.h"
#include "model/LayerHierarchy.h"
#include "model/LayerTreeEdits.h"

namespace lv {

namespace {

void unfold(EditorSession& session, const std::optional<Uuid>& folderID)
{
    if (!folderID || !layerState(session).collapsedGroupIDs->contains(*folderID)) return;
    UuidSet collapsed = layerState(session).collapsedGroupIDs.get();
    collapsed.erase(*folderID);
    layerState(session).collapsedGroupIDs.set(std::move(collapsed));
}

void storeLayers(EditorSession& session, std::vector<ImageLayer> layers)
{
    session.updateDocument([&](CanvasDocument& document) { document.layers = std::move(layers); });
}

} // namespace

void groupSelectedLayers(EditorSession& session)
{
    if (!session.canEditDocument() || !session.document()) return;
    auto grouped = groupLayers(*session.document(), session.target.selectedLayerIDs.get(), Uuid::random());
    if (!grouped) return;
    session.recordChange("Group Layers", [&] {
        storeLayers(session, std::move(grouped->layers));
        session.setActiveLayerID(grouped->folderID);
        unfold(session, grouped->container);
    });
}

void ungroupActiveFolder(EditorSession& session)
{
    if (!session.canEditDocument()) return;
    const ImageLayer* folder = session.activeLayer();
    if (!folder || !folder->isGroup || !session.document()) return;
    const Uuid folderID = folder->id;
    auto ungrouped = ungroupFolder(session.document()->layers, folderID);
    if (!ungrouped) return;
    session.recordChange("Ungroup Layers", [&] {
        storeLayers(session, std::move(ungrouped->layers));
        const std::unordered_set<Uuid> children(ungrouped->childIDs.begin(), ungrouped->childIDs.end());
        const std::optional<Uuid> first =
            ungrouped->childIDs.empty() ? std::nullopt : std::optional<Uuid>(ungrouped->childIDs.front());
        selectLayers(session, children, first);
        unfold(session, folderID);
    });
}

bool canMoveLayer(const EditorSession& session, const Uuid& layerID, const std::optional<Uuid>& newParentID)
{
    return session.canEditDocument() && session.document() &&
           canMoveLayerInto(session.document()->layers, layerID, newParentID);
}

bool moveLayer(EditorSession& session, const Uuid& layerID, const std::optional<Uuid>& newParentID,
               const std::optional<Uuid>& referenceID, bool atBottom)
{
    if (!canMoveLayer(session, layerID, newParentID)) return false;
    auto moved = lv::moveLayer(session.document()->layers, layerID, newParentID, referenceID, atBottom);
    if (!moved) return false;
    session.recordChange("Move Layer", [&] {
        storeLayers(session, std::move(*moved));
        session.setActiveLayerID(layerID);
        unfold(session, newParentID);
    });
    return true;
}

void moveLayerOutOfFolder(EditorSession& session)
{
    const ImageLayer* active = session.activeLayer();
    if (!active || !active->parentID || !session.document()) return;
    const ImageLayer* folder = findLayer(session.document()->layers, *active->parentID);
    if (!folder) return;
    // Copies: moving replaces the document the pointers look into.
    const Uuid layerID = active->id;
    const Uuid folderID = folder->id;
    const std::optional<Uuid> outerID = folder->parentID;
    moveLayer(session, layerID, outerID, folderID, false);
}

void toggleFolderExpansion(EditorSession& session, const Uuid& folderID)
{
    if (session.busy.isProjectBusy.get() || !session.document()) return;
    const ImageLayer* folder = findLayer(session.document()->layers, folderID);
    if (!folder || !folder->isGroup) return;
    UuidSet collapsed = layerState(session).collapsedGroupIDs.get();
    if (collapsed.erase(folderID) == 0) {
        const auto& active = session.activeLayerID();
        if (active && LayerHierarchy::descendantLayerIDs(session.document()->layers, folderID).contains(*active))
            activateLayer(session, folderID);
        collapsed = layerState(session).collapsedGroupIDs.get();
        collapsed.insert(folderID);
    }
    layerState(session).collapsedGroupIDs.set(std::move(collapsed));
}

void toggleLayerInSelection(EditorSession& session, const Uuid& layerID)
{
    // An open free transform lets the selection change: it is committed first.
    if (!session.canEditDocument() && !session.edits().anyOpen(Permits::layerSelectionToggle)) return;
    if (!session.document() || !findLayer(session.document()->layers, layerID)) return;
    UuidSet selection = session.target.selectedLayerIDs.get();
    std::optional<Uuid> preferred = session.activeLayerID();
    if (selection.contains(layerID) && selection.size() >= 2) {
        selection.erase(layerID);
        if (preferred == layerID) preferred = *selection.begin();
    } else {
        selection.insert(layerID);
        preferred = layerID;
    }
    selectLayers(session, selection, preferred);
}

} // namespace lv
