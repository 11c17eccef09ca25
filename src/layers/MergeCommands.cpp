#include "layers/MergeCommands.h"

#include "layers/AppearanceCommands.h"
#include "layers/LayerState.h"
#include "session/EditorSession.h"

namespace lv {

std::optional<MergePlan> mergePlan(const EditorSession& session)
{
    if (!session.canEditDocument() || !session.document()) return std::nullopt;
    const ImageLayer* active = session.activeLayer();
    if (!active) return std::nullopt;
    return mergePlan(*session.document(), active->id, session.target.selectedLayerIDs.get());
}

CommandOutcome mergeLayers(EditorSession& session)
{
    // The merged layer becomes the target: what ends on a change of target
    // (the free transform among them) is applied first, so the picture shows
    // the layers as they are now and the stored values are the shown ones.
    layerState(session).blendPreview.set(std::nullopt);
    commitOpacityEdit(session);
    if (!session.settleOpenEdits(Settle::targetChange)) return CommandOutcome::ignored();
    const std::optional<MergePlan> plan = mergePlan(session);
    if (!plan) return CommandOutcome::ignored();
    // Drawn as the document shows the layers, effects included: a picture that
    // cannot be drawn whole (an effects frame over its limit) merges nothing
    // and says why.
    auto merged = mergeLayers(*session.document(), *plan);
    if (!merged) {
        if (merged.error().code == MergeError::Code::render) return CommandOutcome::refused(merged.error().message);
        return CommandOutcome::nothingToDo();
    }
    commitOpacityEdit(session);
    session.recordChange(plan->action, [&] {
        session.updateDocument([&](CanvasDocument& doc) { doc.layers = std::move(merged->layers); });
        session.setActiveLayerID(merged->mergedID);
    });
    return CommandOutcome::done();
}

} // namespace lv
