#include "transform/DuplicateDrag.h"

#include "layers/AppearanceCommands.h"
#include "layers/DuplicateLayers.h"
#include "layers/LayerSelection.h"
#include "layers/LayerState.h"
#include "layers/LayerTargeting.h"
#include "model/LayerHierarchy.h"
#include "transform/TransformSession.h"
#include "transform/TransformState.h"

namespace lv {

void beginDuplicateDrag(EditorSession& session)
{
    if (transformState(session).transformDuplicate.get() || !session.activeLayerID()) return;
    const std::optional<Uuid> primary = session.activeLayerID();
    commitTransformEdit(session);
    if (!canTransformLayers(session)) return;

    const CanvasDocument& doc = *session.document();
    const UuidSet source = session.target.selectedLayerIDs.get();
    UuidSet nested;
    for (const Uuid& id : source) nested.merge(LayerHierarchy::descendantLayerIDs(doc.layers, id));
    std::vector<Uuid> toCopy;
    for (const ImageLayer& layer : doc.layers)
        if (source.contains(layer.id) && !nested.contains(layer.id)) toCopy.push_back(layer.id);
    if (toCopy.empty()) return;

    commitOpacityEdit(session);
    session.beginChange(toCopy.size() == 1 ? "Duplicate Layer" : "Duplicate Layers");
    duplicateLayers(session, toCopy, "Duplicate Layer");
    UuidSet copies = session.target.selectedLayerIDs.get();
    std::erase_if(copies, [&](const Uuid& id) { return source.contains(id); });
    if (copies.empty()) {
        session.endChange();
        selectLayers(session, source, primary);
        return;
    }
    std::vector<Uuid> copyList;
    for (const ImageLayer& layer : session.document()->layers)
        if (copies.contains(layer.id)) copyList.push_back(layer.id);
    transformState(session).transformDuplicate.set(TransformDuplicate{copyList, source, primary});
    selectLayers(session, copies, session.activeLayerID());
    beginTransformEdit(session, false);
}

void finishDuplicateTransform(EditorSession& session)
{
    if (!transformState(session).transformDuplicate.get()) return;
    transformState(session).transformDuplicate.set(std::nullopt);
    session.endChange();
}

void takeBackDuplicate(EditorSession& session)
{
    const auto duplicate = transformState(session).transformDuplicate.get();
    if (!duplicate) return;
    if (session.document()) {
        UuidSet removed;
        for (const Uuid& id : duplicate->copies) removed.merge(subtreeOf(session.document()->layers, id));
        session.updateDocument([&](CanvasDocument& doc) {
            std::erase_if(doc.layers, [&](const ImageLayer& layer) { return removed.contains(layer.id); });
        });
        UuidSet collapsed = layerState(session).collapsedGroupIDs.get();
        std::erase_if(collapsed, [&](const Uuid& id) { return removed.contains(id); });
        layerState(session).collapsedGroupIDs.set(std::move(collapsed));
    }
    selectLayers(session, duplicate->source, duplicate->primary);
    transformState(session).transformDuplicate.set(std::nullopt);
    session.endChange();
}

} // namespace lv
