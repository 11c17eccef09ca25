#include "layers/LayerSelection.h"

#include "layers/AppearanceCommands.h"
#include "layers/LayerState.h"

namespace lv {

namespace {

// Another target ends the blend-mode preview and the opacity drag, then the
// edits that settle on a target change (a free transform, a gradient).
void settleForTargetChange(EditorSession& session)
{
    layerState(session).blendPreview.set(std::nullopt);
    commitOpacityEdit(session);
    session.settleOpenEdits(Settle::targetChange);
}

} // namespace

void activateLayer(EditorSession& session, std::optional<Uuid> id)
{
    layerState(session).effectSelection.set(std::nullopt);
    const bool changes = id != session.activeLayerID();
    if (changes && !session.settleOpenEdits(Settle::draftBeforeTargetChange)) return;
    if (session.edits().anyOpen(Blocks::toolOrLayerChange)) return;
    if (changes) settleForTargetChange(session);
    session.setActiveLayerID(id);
}

void selectLayers(EditorSession& session, const std::unordered_set<Uuid>& ids, std::optional<Uuid> preferredActive)
{
    layerState(session).effectSelection.set(std::nullopt);
    if (ids != session.target.selectedLayerIDs.get() && !session.settleOpenEdits(Settle::draftBeforeTargetChange))
        return;
    if (session.edits().anyOpen(Blocks::layerSelection)) return;
    UuidSet valid;
    if (session.document())
        for (const ImageLayer& layer : session.document()->layers)
            if (ids.contains(layer.id)) valid.insert(layer.id);
    if (valid != session.target.selectedLayerIDs.get()) settleForTargetChange(session);
    std::optional<Uuid> active;
    if (preferredActive && valid.contains(*preferredActive)) active = preferredActive;
    else if (!valid.empty()) active = *valid.begin();
    session.setActiveLayerID(active);
    session.target.selectedLayerIDs.set(std::move(valid));
}

} // namespace lv
