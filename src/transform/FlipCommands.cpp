#include "transform/FlipCommands.h"

#include "layers/LayerTargeting.h"
#include "model/LayerFlip.h"
#include "transform/TransformSession.h"
#include "transform/TransformState.h"

namespace lv {

void flipLayers(EditorSession& session, bool horizontal)
{
    commitTransformEdit(session);
    if (!canTransformLayers(session) || !session.document()) return;

    std::unordered_set<Uuid> targets;
    double axis = 0;
    if (session.isMultiLayerSelection()) {
        const auto box = selectedLayersBounds(session);
        if (!box) return;
        for (const ImageLayer& layer : selectedPixelLayers(session)) targets.insert(layer.id);
        axis = horizontal ? box->origin.x + box->size.width / 2 : box->origin.y + box->size.height / 2;
    } else {
        const ImageLayer* active = session.activeLayer();
        if (!active) return;
        targets.insert(active->id);
        const LayerTransform& t = active->transform;
        axis = horizontal ? t.origin.x + t.size.width / 2 : t.origin.y + t.size.height / 2;
    }
    if (targets.empty()) return;
    session.recordChange(horizontal ? "Flip Horizontal" : "Flip Vertical", [&] {
        session.updateDocument([&](CanvasDocument& document) { lv::flipLayers(document, targets, horizontal, axis); });
    });
}

void flipCanvas(EditorSession& session, bool horizontal)
{
    commitTransformEdit(session);
    // An open crop frame would block the flip; the flip discards it.
    transformState(session).cropRect.set(std::nullopt);
    if (!session.canEditDocument() || !session.document()) return;
    session.recordChange(horizontal ? "Flip Canvas Horizontal" : "Flip Canvas Vertical", [&] {
        session.updateDocument([&](CanvasDocument& document) { lv::flipCanvas(document, horizontal); });
    });
}

} // namespace lv
