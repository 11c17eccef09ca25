#include "layers/LayerCommands.h"

#include "layers/AppearanceCommands.h"
#include "layers/LayerState.h"
#include "model/LayerOrder.h"
#include "platform/base/Unicode.h"

#include <unordered_set>

namespace lv {

std::string newLayerName(const CanvasDocument& doc)
{
    std::unordered_set<std::string> names;
    for (const ImageLayer& layer : doc.layers) names.insert(layer.name);
    for (size_t n = 1;; ++n) {
        std::string name = "Layer " + std::to_string(n);
        if (!names.contains(name)) return name;
    }
}

namespace {

// The position just above the folder's last descendant found from the top of
// the list, or `position` when that is higher or the folder is empty.
size_t aboveFolderContents(const CanvasDocument& doc, const Uuid& folderID, size_t position)
{
    std::unordered_map<Uuid, std::optional<Uuid>> parents;
    for (const ImageLayer& layer : doc.layers) parents.emplace(layer.id, layer.parentID);
    for (size_t i = doc.layers.size(); i-- > 0;) {
        std::optional<Uuid> parent = doc.layers[i].parentID;
        for (int step = 0; parent && step < maxFolderNesting; ++step) {
            if (*parent == folderID) return std::max(position, i + 1);
            const auto next = parents.find(*parent);
            parent = next == parents.end() ? std::nullopt : next->second;
        }
    }
    return position;
}

} // namespace

bool sharesParent(const ImageLayer& a, const ImageLayer& b) { return a.parentID == b.parentID; }

void addBlankLayer(EditorSession& session)
{
    if (!session.canEditDocument() || !session.document()) return;
    const CanvasDocument& doc = *session.document();
    ImageLayer layer = ImageLayer::blank(newLayerName(doc), static_cast<double>(doc.width),
                                         static_cast<double>(doc.height));
    const ImageLayer* active = session.activeLayer();
    if (active) layer.parentID = active->isGroup ? std::optional<Uuid>(active->id) : active->parentID;
    if (layer.parentID) {
        UuidSet collapsed = layerState(session).collapsedGroupIDs.get();
        collapsed.erase(*layer.parentID);
        layerState(session).collapsedGroupIDs.set(std::move(collapsed));
    }

    const auto activeIndex = session.activeLayerIndex();
    size_t position = activeIndex ? *activeIndex + 1 : doc.layers.size();
    if (active && active->isGroup) position = aboveFolderContents(doc, active->id, position);

    const Uuid newID = layer.id;
    session.recordChange("New Blank Layer", [&] {
        session.updateDocument([&](CanvasDocument& next) {
            next.layers.insert(next.layers.begin() + static_cast<std::ptrdiff_t>(position), std::move(layer));
        });
        session.setActiveLayerID(newID);
    });
}

void renameLayer(EditorSession& session, const Uuid& layerID, const std::string& newName)
{
    // White space of any kind goes from both ends: no-break and ideographic
    // spaces and line breaks as well as ASCII blanks.
    const std::string name(unicode::trimmedWhiteSpace(newName));
    if (session.busy.isProjectBusy.get() || session.edits().anyOpen(Blocks::layerRenaming) || name.empty() ||
        !session.document())
        return;
    const auto index = layerIndex(session.document()->layers, layerID);
    if (!index) return;
    session.recordChange("Rename Layer", [&] {
        session.updateDocument([&](CanvasDocument& doc) { doc.layers[*index].name = name; });
    });
}

void beginLayerRename(EditorSession& session, const Uuid& layerID)
{
    if (!session.canEditDocument()) return;
    const auto& layers = session.document()->layers;
    const ImageLayer* layer = findLayer(layers, layerID);
    if (!layer) return;
    LayerState& state = layerState(session);
    UuidSet collapsed = state.collapsedGroupIDs.get();
    std::optional<Uuid> parent = layer->parentID;
    for (int depth = 0; parent && depth <= maxFolderNesting; ++depth) {
        collapsed.erase(*parent);
        const ImageLayer* folder = findLayer(layers, *parent);
        parent = folder ? folder->parentID : std::nullopt;
    }
    state.collapsedGroupIDs.set(std::move(collapsed));
    state.renamingLayerID.set(layerID);
}

void toggleLayerVisibility(EditorSession& session, const Uuid& layerID)
{
    if (!session.canEditDocument() || !session.document()) return;
    const auto index = layerIndex(session.document()->layers, layerID);
    if (!index) return;
    const bool visible = session.document()->layers[*index].isVisible;
    session.recordChange(visible ? "Hide Layer" : "Show Layer", [&] {
        session.updateDocument([&](CanvasDocument& doc) { doc.layers[*index].isVisible = !visible; });
    });
}

std::optional<bool> beginVisibilityDrag(EditorSession& session, const Uuid& layerID)
{
    if (!session.canEditDocument() || !session.document()) return std::nullopt;
    const auto index = layerIndex(session.document()->layers, layerID);
    if (!index) return std::nullopt;
    const bool visible = session.document()->layers[*index].isVisible;
    commitOpacityEdit(session);
    session.beginChange(visible ? "Hide Layer" : "Show Layer");
    setLayerVisibility(session, layerID, !visible);
    return !visible;
}

void setLayerVisibility(EditorSession& session, const Uuid& layerID, bool visible)
{
    if (!session.document()) return;
    const auto index = layerIndex(session.document()->layers, layerID);
    if (!index || session.document()->layers[*index].isVisible == visible) return;
    session.updateDocument([&](CanvasDocument& doc) { doc.layers[*index].isVisible = visible; });
}

namespace {
// Positions in the layer list of the active layer's siblings, and the active
// layer's place among them.
std::optional<std::pair<std::vector<size_t>, size_t>> activeSiblings(const EditorSession& session)
{
    const ImageLayer* active = session.activeLayer();
    if (!active) return std::nullopt;
    std::vector<size_t> siblings;
    size_t own = 0;
    const auto& layers = session.document()->layers;
    for (size_t i = 0; i < layers.size(); ++i) {
        if (!sharesParent(layers[i], *active)) continue;
        if (&layers[i] == active) own = siblings.size();
        siblings.push_back(i);
    }
    return std::make_pair(std::move(siblings), own);
}
} // namespace

bool canMoveActiveLayer(const EditorSession& session, int offset)
{
    if (!session.canEditDocument()) return false;
    const auto siblings = activeSiblings(session);
    if (!siblings) return false;
    const auto target = static_cast<int64_t>(siblings->second) + offset;
    return target >= 0 && target < static_cast<int64_t>(siblings->first.size());
}

void moveActiveLayer(EditorSession& session, int offset)
{
    if (!canMoveActiveLayer(session, offset)) return;
    const auto siblings = activeSiblings(session);
    const size_t from = siblings->first[siblings->second];
    const size_t to = siblings->first[static_cast<size_t>(static_cast<int64_t>(siblings->second) + offset)];
    session.recordChange("Reorder Layers", [&] {
        session.updateDocument([&](CanvasDocument& doc) { std::swap(doc.layers[from], doc.layers[to]); });
    });
}

} // namespace lv
