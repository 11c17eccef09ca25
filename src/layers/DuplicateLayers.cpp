#include "layers/DuplicateLayers.h"

#include "layers/LayerState.h"
#include "model/LayerHierarchy.h"
#include "model/LayerOrder.h"

#include <unordered_map>

namespace lv {

UuidSet subtreeOf(const std::vector<ImageLayer>& layers, const Uuid& id)
{
    UuidSet ids = LayerHierarchy::descendantLayerIDs(layers, id);
    ids.insert(id);
    return ids;
}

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
                if (layer.isGroup && layerState(session).collapsedGroupIDs->contains(layer.id))
                    collapsedCopies.insert(duplicate.id);
                layers.push_back(std::move(duplicate));
            }
            next.layers = std::move(layers);
        });
        if (!collapsedCopies.empty())
            layerState(session).collapsedGroupIDs.modify(
                [&](UuidSet& set) { set.insert(collapsedCopies.begin(), collapsedCopies.end()); });

        std::optional<Uuid> active = rootCopies.front();
        if (session.activeLayerID()) {
            const auto copy = copyOf.find(*session.activeLayerID());
            if (copy != copyOf.end()) active = copy->second;
        }
        session.setActiveLayerID(active);
        session.target.selectedLayerIDs.set(UuidSet(rootCopies.begin(), rootCopies.end()));
    });
}

} // namespace lv
