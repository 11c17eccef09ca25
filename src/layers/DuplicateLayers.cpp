#include "layers/DuplicateLayers.h"

#include "layers/FolderCommands.h"
#include "layers/LayerState.h"
#include "model/LayerHierarchy.h"
#include "model/LayerOrder.h"

#include <unordered_map>
#include <utility>

namespace lv {

namespace {

// Copies the layer with everything nested in it, the copies placed as one
// block directly after the layer in the array, so the copy lies directly
// above it; the copy's id, none when there is no such layer or the copies
// would bring the document over the layer limit.
std::optional<Uuid> duplicateLayerSubtree(EditorSession& session, const Uuid& id)
{
    const CanvasDocument& doc = *session.document();
    const auto index = layerIndex(doc.layers, id);
    if (!index) return std::nullopt;
    const UuidSet subtree = subtreeOf(doc.layers, id);
    if (doc.layers.size() + subtree.size() > maxDocumentLayers) return std::nullopt;

    std::unordered_map<Uuid, Uuid> copyOf;
    for (const Uuid& member : subtree) copyOf.emplace(member, Uuid::random());
    const auto copied = [&](const std::optional<Uuid>& link) {
        if (!link) return link;
        const auto copy = copyOf.find(*link);
        return copy == copyOf.end() ? link : std::optional<Uuid>(copy->second);
    };
    std::vector<ImageLayer> copies;
    UuidSet collapsedCopies;
    const UuidSet& collapsed = layerState(session).collapsedGroupIDs.get();
    for (const ImageLayer& layer : doc.layers) {
        if (!subtree.contains(layer.id)) continue;
        ImageLayer copy = layer;
        copy.id = copyOf.at(layer.id);
        copy.parentID = copied(layer.parentID);
        copy.maskSourceID = copied(layer.maskSourceID);
        if (layer.id == id) copy.name += " copy";
        if (collapsed.contains(layer.id)) collapsedCopies.insert(copy.id);
        copies.push_back(std::move(copy));
    }
    session.updateDocument([&](CanvasDocument& next) {
        next.layers.insert(next.layers.begin() + std::ptrdiff_t(*index + 1), std::make_move_iterator(copies.begin()),
                           std::make_move_iterator(copies.end()));
    });
    if (!collapsedCopies.empty())
        layerState(session).collapsedGroupIDs.modify(
            [&](UuidSet& set) { set.insert(collapsedCopies.begin(), collapsedCopies.end()); });
    return copyOf.at(id);
}

// Moves the copies of layers from several places into one block in the
// folder of the topmost copied layer, directly above it, in the top-to-bottom
// order of the layers they copy. A move that is refused leaves that copy
// above its own original.
void gatherCopies(EditorSession& session, const std::unordered_map<Uuid, Uuid>& copyOf)
{
    std::vector<Uuid> copied; // the given layers that were copied, top of the stack first
    for (const LayerHierarchy::LayerRow& row : LayerHierarchy::layerRows(session.document()->layers, {}))
        if (copyOf.contains(row.layer->id)) copied.push_back(row.layer->id);
    if (copied.empty()) return;
    const ImageLayer* topmost = findLayer(session.document()->layers, copied.front());
    const std::optional<Uuid> parent = topmost->parentID;
    Uuid anchor = copied.front();
    for (auto given = copied.rbegin(); given != copied.rend(); ++given) {
        const Uuid copy = copyOf.at(*given);
        if (moveLayer(session, copy, parent, anchor, false)) anchor = copy;
    }
}

} // namespace

UuidSet subtreeOf(const std::vector<ImageLayer>& layers, const Uuid& id)
{
    UuidSet ids = LayerHierarchy::descendantLayerIDs(layers, id);
    ids.insert(id);
    return ids;
}

void duplicateLayers(EditorSession& session, const std::vector<Uuid>& ids, const std::string& undoName)
{
    if (!session.canEditDocument() || ids.empty()) return;
    const std::optional<Uuid> active = session.activeLayerID();
    session.recordChange(undoName, [&] {
        std::unordered_map<Uuid, Uuid> copyOf; // given layer → the copy of it
        UuidSet covered;                       // layers copied so far with their contents
        for (const Uuid& id : ids) {
            // A layer inside one already copied came along with it.
            if (covered.contains(id)) continue;
            const UuidSet subtree = subtreeOf(session.document()->layers, id);
            const auto copy = duplicateLayerSubtree(session, id);
            if (!copy) continue;
            copyOf.emplace(id, *copy);
            covered.insert(subtree.begin(), subtree.end());
        }
        if (copyOf.empty()) return;
        if (copyOf.size() >= 2) gatherCopies(session, copyOf);

        std::optional<Uuid> newActive;
        if (active && copyOf.contains(*active)) newActive = copyOf.at(*active);
        else if (copyOf.contains(ids.front())) newActive = copyOf.at(ids.front());
        else newActive = copyOf.begin()->second;
        UuidSet copies;
        for (const auto& [given, copy] : copyOf) copies.insert(copy);
        session.setActiveLayerID(newActive);
        session.target.selectedLayerIDs.set(std::move(copies));
    });
}

} // namespace lv
