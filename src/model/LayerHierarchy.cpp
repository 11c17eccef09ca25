/*
 * Turns a flat array of layers or records, tied together only by parent ids, into the orders and
 * sets the rest of the model asks for. The downward walks first group siblings by parent, then
 * recurse into folders, passing down depth and the visibility worked out so far. The upward walks
 * follow parent links through an id map built beforehand by the caller. The maps and groups hold
 * pointers into the source array, so that array must outlive them and must not be resized
 * meanwhile. Except in the validation, a broken parent link or a loop is tolerated: each walk has
 * its own bound.
 */
#include "model/LayerHierarchy.h"

#include "model/LayerOrder.h"

#include <algorithm>

namespace lv {

namespace {

// The shared walk of effective opacity: `parentOf(id)` answers the parent's
// opacity and own parent, or nothing when the parent is not known.
template <class Lookup>
double walkOpacity(double opacity, std::optional<Uuid> parent, const Lookup& lookup)
{
    // The step limit is also what ends the walk when parent links form a loop. A layer at 0.5 in a
    // folder at 0.8, itself in a folder at 0.5, gives 0.5 * 0.8 * 0.5 = 0.2.
    for (int step = 0; step < maxFolderNesting && parent; ++step) {
        const auto found = lookup(*parent);
        if (!found) break;
        opacity *= found->opacity;
        parent = found->parentID;
    }
    return opacity;
}

const ImageLayer* find(const LayerMap& layers, const Uuid& id)
{
    const auto it = layers.find(id);
    return it == layers.end() ? nullptr : it->second;
}

} // namespace

// With duplicate ids the first layer wins, since emplace leaves an existing entry alone. The
// pointers go stale as soon as the vector reallocates.
LayerMap makeLayerMap(const std::vector<ImageLayer>& layers)
{
    LayerMap map;
    map.reserve(layers.size());
    for (const ImageLayer& layer : layers) map.emplace(layer.id, &layer);
    return map;
}

RecordMap makeRecordMap(const std::vector<ProjectLayerRecord>& records)
{
    RecordMap map;
    map.reserve(records.size());
    for (const ProjectLayerRecord& record : records) map.emplace(record.id, &record);
    return map;
}

std::pair<Uuid, OpacityChainEntry> opacityChainEntry(const ImageLayer& layer)
{
    return {layer.id, {layer.opacity, layer.parentID}};
}

const std::vector<const ProjectLayerRecord*>&
LayerHierarchy::RecordGroups::children(const std::optional<Uuid>& parent) const
{
    // A shared empty list, so that a parent without children can still be answered by reference.
    static const std::vector<const ProjectLayerRecord*> none;
    if (!parent) return topLevel;
    const auto it = byParent.find(*parent);
    return it == byParent.end() ? none : it->second;
}

// A record whose parent does not exist is still grouped, under that unknown id. A walk from the
// top level never asks for that group, so the record drops out there.
LayerHierarchy::RecordGroups LayerHierarchy::groupRecordsByParent(const std::vector<ProjectLayerRecord>& records)
{
    RecordGroups groups;
    for (const ProjectLayerRecord& record : records) {
        if (record.parentID) groups.byParent[*record.parentID].push_back(&record);
        else groups.topLevel.push_back(&record);
    }
    return groups;
}

void LayerHierarchy::appendChildEntries(const std::optional<Uuid>& parent, int depth, bool parentVisible,
                                        const RecordGroups& groups, bool topFirst, std::vector<Entry>& entries,
                                        const std::unordered_set<Uuid>& collapsed)
{
    // Depth 64 is still listed, for layers inside 64 folders. The limit also bounds the recursion
    // if folders form a loop.
    if (depth > maxFolderNesting) return;
    const auto& group = groups.children(parent);
    const auto visit = [&](const ProjectLayerRecord* record) {
        const bool visible = parentVisible && record->isVisible;
        // A hidden record is still listed, marked as not visible, and its contents inherit that
        // through parentVisible. Callers that want only drawn records must filter.
        entries.push_back({*record, depth, visible});
        if (record->isFolder() && !collapsed.contains(record->id))
            appendChildEntries(record->id, depth + 1, visible, groups, topFirst, entries, collapsed);
    };
    if (topFirst) std::for_each(group.rbegin(), group.rend(), visit);
    else std::for_each(group.begin(), group.end(), visit);
}

namespace {

struct LayerGroups {
    std::vector<const ImageLayer*> topLevel;
    std::unordered_map<Uuid, std::vector<const ImageLayer*>> byParent;
};

// The counterpart of appendChildEntries for live layers, with siblings always from the top of the
// stack down. It stores pointers instead of copying a record into each row.
void appendLayerRows(const std::vector<const ImageLayer*>& siblings, int depth, bool parentVisible,
                     const LayerGroups& groups, const std::unordered_set<Uuid>& collapsed,
                     std::vector<LayerHierarchy::LayerRow>& rows)
{
    if (depth > maxFolderNesting) return;
    for (auto it = siblings.rbegin(); it != siblings.rend(); ++it) {
        const ImageLayer* layer = *it;
        const bool visible = parentVisible && layer->isVisible;
        rows.push_back({layer, depth, visible});
        // Children are looked up only for an open folder, so a layer whose parent is not a folder
        // gets no row.
        if (!layer->isGroup || collapsed.contains(layer->id)) continue;
        const auto children = groups.byParent.find(layer->id);
        if (children != groups.byParent.end())
            appendLayerRows(children->second, depth + 1, visible, groups, collapsed, rows);
    }
}

} // namespace

// Groups the layers in one pass, so each folder finds its children without another scan of the
// array. The rows point into the given vector and are valid only as long as it is unchanged.
std::vector<LayerHierarchy::LayerRow> LayerHierarchy::layerRows(const std::vector<ImageLayer>& layers,
                                                                const std::unordered_set<Uuid>& collapsedGroupIDs)
{
    LayerGroups groups;
    for (const ImageLayer& layer : layers) {
        if (layer.parentID) groups.byParent[*layer.parentID].push_back(&layer);
        else groups.topLevel.push_back(&layer);
    }
    std::vector<LayerRow> rows;
    rows.reserve(layers.size());
    appendLayerRows(groups.topLevel, 0, true, groups, collapsedGroupIDs, rows);
    return rows;
}

std::vector<LayerHierarchy::Entry> LayerHierarchy::hierarchyEntries(const CanvasDocument* document,
                                                                    const std::unordered_set<Uuid>& collapsedGroupIDs)
{
    std::vector<Entry> entries;
    if (!document) return entries;
    const std::vector<LayerRow> rows = layerRows(document->layers, collapsedGroupIDs);
    entries.reserve(rows.size());
    // A full record is built for each listed row. Callers that need only the layer, depth and
    // visibility can use layerRows and avoid that cost.
    for (const LayerRow& row : rows) entries.push_back({projectRecord(*row.layer), row.depth, row.visible});
    return entries;
}

std::vector<ProjectLayerRecord> LayerHierarchy::flatten(const std::vector<ProjectLayerRecord>& records)
{
    std::vector<Entry> entries;
    entries.reserve(records.size());
    // Nothing is collapsed and siblings run bottom first, so the result is in painting order:
    // later records lie above earlier ones.
    appendChildEntries(std::nullopt, 0, true, groupRecordsByParent(records), false, entries, {});
    std::vector<ProjectLayerRecord> drawn;
    // Visibility already includes every enclosing folder, so a visible layer in a hidden folder is
    // left out. The entries are local, which is why their records can be moved out.
    for (Entry& entry : entries)
        if (entry.visible && !entry.layer.isFolder()) drawn.push_back(std::move(entry.layer));
    return drawn;
}

double LayerHierarchy::effectiveOpacity(const ImageLayer& layer, const LayerMap& layers)
{
    return walkOpacity(layer.opacity, layer.parentID, [&](const Uuid& id) -> std::optional<OpacityChainEntry> {
        const ImageLayer* parent = find(layers, id);
        if (!parent) return std::nullopt;
        return OpacityChainEntry{parent->opacity, parent->parentID};
    });
}

double LayerHierarchy::effectiveOpacity(const ProjectLayerRecord& record, const RecordMap& records)
{
    return walkOpacity(record.opacity.value_or(1), record.parentID,
                       [&](const Uuid& id) -> std::optional<OpacityChainEntry> {
                           const auto it = records.find(id);
                           if (it == records.end()) return std::nullopt;
                           return OpacityChainEntry{it->second->opacity.value_or(1), it->second->parentID};
                       });
}

double LayerHierarchy::effectiveOpacity(const Uuid& layerID, const OpacityChain& chain)
{
    const auto self = chain.find(layerID);
    // A layer that is not in the chain counts as fully opaque.
    if (self == chain.end()) return 1;
    return walkOpacity(self->second.opacity, self->second.parentID,
                       [&](const Uuid& id) -> std::optional<OpacityChainEntry> {
                           const auto it = chain.find(id);
                           if (it == chain.end()) return std::nullopt;
                           return it->second;
                       });
}

// The first pass checks ids and fills the map; the second climbs from each record to the top
// level. The climb needs the complete map, because a parent may come later in the array than its
// child. The first problem found is returned and the rest are not looked for.
Expected<void, LayerTreeError> LayerHierarchy::validate(const std::vector<ProjectLayerRecord>& records)
{
    const auto failure = [](const Uuid& id, const char* what) {
        return unexpected(LayerTreeError{"The layer " + id.toString() + " " + what + "."});
    };

    RecordMap byID;
    byID.reserve(records.size());
    for (const ProjectLayerRecord& record : records) {
        if (!byID.emplace(record.id, &record).second) return failure(record.id, "occurs twice");
        if (record.isFolder() && record.imageFile) return failure(record.id, "is a folder with an image file");
    }

    std::unordered_set<Uuid> visited;
    for (const ProjectLayerRecord& record : records) {
        visited.clear();
        visited.insert(record.id);
        std::optional<Uuid> parent = record.parentID;
        while (parent) {
            // visited holds the record itself plus the folders climbed so far. With 64 folders
            // above a layer the size is 64 when the last is reached, which passes; a 65th finds 65
            // and fails. As this comes before the loop check, a loop too long to close within that
            // many steps is reported as nesting.
            if (visited.size() > static_cast<size_t>(maxFolderNesting))
                return failure(record.id, "lies inside more than 64 folders");
            if (!visited.insert(*parent).second) return failure(record.id, "lies in a loop of folders");
            const auto it = byID.find(*parent);
            if (it == byID.end()) return failure(record.id, "names a parent that does not exist");
            if (!it->second->isFolder()) return failure(record.id, "names a parent that is not a folder");
            parent = it->second->parentID;
        }
        // Here visited.size() is one more than the number of enclosing folders. A folder with 63
        // above it gives 64 and passes; with 64 above it gives 65 and fails, since its own
        // contents would lie inside 65 folders.
        if (record.isFolder() && visited.size() > static_cast<size_t>(maxFolderNesting))
            return failure(record.id, "is a folder inside more than 63 folders");
    }
    return {};
}

// Indexes children by parent once, then works through a stack instead of recursing, so nesting
// depth is no limit here. Nested folders are part of the result as well as their contents.
std::unordered_set<Uuid> LayerHierarchy::descendantLayerIDs(const std::vector<ImageLayer>& layers,
                                                            const Uuid& folderID)
{
    std::unordered_map<Uuid, std::vector<const ImageLayer*>> children;
    for (const ImageLayer& layer : layers)
        if (layer.parentID) children[*layer.parentID].push_back(&layer);

    std::unordered_set<Uuid> result;
    std::vector<Uuid> stack{folderID};
    while (!stack.empty()) {
        const Uuid id = stack.back();
        stack.pop_back();
        const auto it = children.find(id);
        if (it == children.end()) continue;
        // An id is pushed only once, so a loop in the parent links ends.
        for (const ImageLayer* child : it->second)
            if (result.insert(child->id).second) stack.push_back(child->id);
    }
    return result;
}

// For a layer in folder A, which lies in folder B, the result is A, B and the absent entry. An
// unknown layerID gives just the absent entry.
std::vector<std::optional<Uuid>> LayerHierarchy::ancestorIDs(const Uuid& layerID, const LayerMap& layers)
{
    std::vector<std::optional<Uuid>> out;
    const ImageLayer* layer = find(layers, layerID);
    // A chain longer than the map can only be a loop of parent links: stop there.
    for (size_t steps = 0; layer && layer->parentID && steps <= layers.size(); ++steps) {
        out.push_back(layer->parentID);
        layer = find(layers, *layer->parentID);
    }
    out.push_back(std::nullopt);
    return out;
}

// Climbs until the current layer's parent is the container. If the container does not enclose the
// layer, the climb ends at the top, as it does without a container. If a parent is not in the map,
// that parent's id is returned.
Uuid LayerHierarchy::childContaining(const Uuid& layerID, const LayerMap& layers, const std::optional<Uuid>& container)
{
    Uuid current = layerID;
    for (size_t steps = 0; steps <= layers.size(); ++steps) {
        const ImageLayer* layer = find(layers, current);
        if (!layer || !layer->parentID || layer->parentID == container) return current;
        current = *layer->parentID;
    }
    return current; // a loop of parent links
}

std::unordered_set<Uuid> LayerHierarchy::outermostIDs(const std::unordered_set<Uuid>& ids, const LayerMap& layers)
{
    std::unordered_set<Uuid> out;
    for (const Uuid& id : ids) {
        const auto ancestors = ancestorIDs(id, layers);
        // The closing absent entry stands for the top level and is skipped by the test on a. For a
        // folder and a layer inside it, both in ids, only the folder is kept.
        const bool nested = std::any_of(ancestors.begin(), ancestors.end(),
                                        [&](const std::optional<Uuid>& a) { return a && ids.contains(*a); });
        if (!nested) out.insert(id);
    }
    return out;
}

} // namespace lv
