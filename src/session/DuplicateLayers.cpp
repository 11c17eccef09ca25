#include "session/DuplicateLayers.h"

#include "model/LayerHierarchy.h"
#include "model/LayerOrder.h"
#include "session/EditorSession.h"
#include "session/LayerSelection.h"
#include "session/TransformSession.h"

#include <unordered_map>

namespace lv {

namespace {

UuidSet subtreeOf(const std::vector<ImageLayer>& layers, const Uuid& id)
{
    UuidSet ids = LayerHierarchy::descendantLayerIDs(layers, id);
    ids.insert(id);
    return ids;
}

} // namespace

void duplicateLayers(EditorSession& session, const std::vector<Uuid>& ids, const std::string& undoName)
{
    if (!session.canEditDocument() || ids.empty()) return;
    const CanvasDocument& doc = *session.document();

    // Which layers to copy, and the id of each copy.
    std::unordered_map<Uuid, Uuid> copyOf;
    std::vector<Uuid> rootCopies;
    size_t count = doc.layers.size();
    for (const Uuid& id : ids) {
        if (copyOf.contains(id)) continue;
        const bool exists = std::any_of(doc.layers.begin(), doc.layers.end(), [&](const ImageLayer& l) { return l.id == id; });
        if (!exists) continue;
        UuidSet subtree = subtreeOf(doc.layers, id);
        std::erase_if(subtree, [&](const Uuid& member) { return copyOf.contains(member); });
        if (count + subtree.size() > maxDocumentLayers) continue;
        count += subtree.size();
        for (const Uuid& member : subtree) copyOf.emplace(member, Uuid::random());
        rootCopies.push_back(copyOf.at(id));
    }
    if (rootCopies.empty()) return;
    const UuidSet given(ids.begin(), ids.end());

    session.recordChange(undoName, [&] {
        UuidSet collapsedCopies;
        session.updateDocument([&](CanvasDocument& next) {
            std::vector<ImageLayer> layers;
            layers.reserve(count);
            for (const ImageLayer& layer : doc.layers) {
                layers.push_back(layer);
                const auto copy = copyOf.find(layer.id);
                if (copy == copyOf.end()) continue;
                ImageLayer duplicate = layer;
                duplicate.id = copy->second;
                if (layer.parentID && copyOf.contains(*layer.parentID)) duplicate.parentID = copyOf.at(*layer.parentID);
                if (layer.maskSourceID && copyOf.contains(*layer.maskSourceID))
                    duplicate.maskSourceID = copyOf.at(*layer.maskSourceID);
                if (given.contains(layer.id)) duplicate.name += " copy";
                if (layer.isGroup && session.project.collapsedGroupIDs->contains(layer.id))
                    collapsedCopies.insert(duplicate.id);
                layers.push_back(std::move(duplicate));
            }
            next.layers = std::move(layers);
        });
        if (!collapsedCopies.empty())
            session.project.collapsedGroupIDs.modify([&](UuidSet& set) { set.insert(collapsedCopies.begin(), collapsedCopies.end()); });

        std::optional<Uuid> active = rootCopies.front();
        if (session.activeLayerID()) {
            const auto copy = copyOf.find(*session.activeLayerID());
            if (copy != copyOf.end()) active = copy->second;
        }
        session.setActiveLayerID(active);
        session.view.selectedLayerIDs.set(UuidSet(rootCopies.begin(), rootCopies.end()));
    });
}

void beginDuplicateDrag(EditorSession& session)
{
    if (session.transform.transformDuplicate.get() || !session.activeLayerID()) return;
    const std::optional<Uuid> primary = session.activeLayerID();
    commitTransformEdit(session);
    if (!session.canTransformLayers()) return;

    const CanvasDocument& doc = *session.document();
    const UuidSet source = session.view.selectedLayerIDs.get();
    UuidSet nested;
    for (const Uuid& id : source) nested.merge(LayerHierarchy::descendantLayerIDs(doc.layers, id));
    std::vector<Uuid> toCopy;
    for (const ImageLayer& layer : doc.layers)
        if (source.contains(layer.id) && !nested.contains(layer.id)) toCopy.push_back(layer.id);
    if (toCopy.empty()) return;

    session.commitOpacityEdit();
    session.beginChange(toCopy.size() == 1 ? "Duplicate Layer" : "Duplicate Layers");
    duplicateLayers(session, toCopy, "Duplicate Layer");
    UuidSet copies = session.view.selectedLayerIDs.get();
    std::erase_if(copies, [&](const Uuid& id) { return source.contains(id); });
    if (copies.empty()) {
        session.endChange();
        selectLayers(session, source, primary);
        return;
    }
    std::vector<Uuid> copyList;
    for (const ImageLayer& layer : session.document()->layers)
        if (copies.contains(layer.id)) copyList.push_back(layer.id);
    session.transform.transformDuplicate.set(TransformDuplicate{copyList, source, primary});
    selectLayers(session, copies, session.activeLayerID());
    beginTransformEdit(session, false);
}

void finishDuplicateTransform(EditorSession& session)
{
    if (!session.transform.transformDuplicate.get()) return;
    session.transform.transformDuplicate.set(std::nullopt);
    session.endChange();
}

void takeBackDuplicate(EditorSession& session)
{
    const auto duplicate = session.transform.transformDuplicate.get();
    if (!duplicate) return;
    if (session.document()) {
        UuidSet removed;
        for (const Uuid& id : duplicate->copies) removed.merge(subtreeOf(session.document()->layers, id));
        session.updateDocument([&](CanvasDocument& doc) {
            std::erase_if(doc.layers, [&](const ImageLayer& layer) { return removed.contains(layer.id); });
        });
        UuidSet collapsed = session.project.collapsedGroupIDs.get();
        std::erase_if(collapsed, [&](const Uuid& id) { return removed.contains(id); });
        session.project.collapsedGroupIDs.set(std::move(collapsed));
    }
    selectLayers(session, duplicate->source, duplicate->primary);
    session.transform.transformDuplicate.set(std::nullopt);
    session.endChange();
}

} // namespace lv
