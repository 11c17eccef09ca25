#pragma once
// Derived views of a document's layer tree: panel rows, the drawn records,
// effective opacity inside folders, walks up and down the tree, and the
// validation every structural command and every loaded project must pass.
// All pure functions of what they are given.

#include "model/CanvasDocument.h"
#include "model/ImageLayer.h"
#include "model/ProjectLayerRecord.h"
#include "platform/base/Expected.h"
#include "platform/base/Uuid.h"

#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace lv {

// Layers by id, built by the caller from a document's layers (pointers into it).
using LayerMap = std::unordered_map<Uuid, const ImageLayer*>;
LayerMap makeLayerMap(const std::vector<ImageLayer>& layers);

// Records by id.
using RecordMap = std::unordered_map<Uuid, const ProjectLayerRecord*>;
RecordMap makeRecordMap(const std::vector<ProjectLayerRecord>& records);

// What the canvas keeps per layer to work out every effective opacity at once.
struct OpacityChainEntry {
    double opacity = 1;
    std::optional<Uuid> parentID;
};
using OpacityChain = std::unordered_map<Uuid, OpacityChainEntry>;
std::pair<Uuid, OpacityChainEntry> opacityChainEntry(const ImageLayer& layer);

// Why a layer tree is unsound; the project reader reports it as an invalid project.
struct LayerTreeError {
    std::string message;
};

class LayerHierarchy {
public:
    LayerHierarchy() = delete;

    // One row of a flattened tree.
    struct Entry {
        ProjectLayerRecord layer;
        int depth = 0;        // enclosing folders, 0 at the top level
        bool visible = true;  // effectively visible
    };

    // Records by parentID (the top level apart), each list in array order.
    // Holds pointers into the records it was made from.
    struct RecordGroups {
        std::vector<const ProjectLayerRecord*> topLevel;
        std::unordered_map<Uuid, std::vector<const ProjectLayerRecord*>> byParent;
        const std::vector<const ProjectLayerRecord*>& children(const std::optional<Uuid>& parent) const;
    };
    static RecordGroups groupRecordsByParent(const std::vector<ProjectLayerRecord>& records);

    // Appends the rows of `parent`'s contents at `depth` (nothing beyond 64),
    // each folder followed by its contents unless collapsed; with topFirst the
    // siblings run from the top of the stack down.
    static void appendChildEntries(const std::optional<Uuid>& parent, int depth, bool parentVisible,
                                   const RecordGroups& groups, bool topFirst, std::vector<Entry>& entries,
                                   const std::unordered_set<Uuid>& collapsed);

    // One listed layer without its record: a pointer into the layers it was
    // made from, with the same depth and effective visibility as an Entry.
    struct LayerRow {
        const ImageLayer* layer = nullptr;
        int depth = 0;
        bool visible = true;
    };
    // The rows of hierarchyEntries, in its order, over the layers themselves.
    static std::vector<LayerRow> layerRows(const std::vector<ImageLayer>& layers,
                                           const std::unordered_set<Uuid>& collapsedGroupIDs);

    // The layers panel's rows, top of the stack first; empty without a document.
    static std::vector<Entry> hierarchyEntries(const CanvasDocument* document,
                                               const std::unordered_set<Uuid>& collapsedGroupIDs);

    // The effectively visible non-folder records in tree order (what export draws).
    static std::vector<ProjectLayerRecord> flatten(const std::vector<ProjectLayerRecord>& records);

    // Own opacity times that of each enclosing folder, at most 64 of them; a
    // parent missing from the map ends the walk. An absent record opacity is 1.
    static double effectiveOpacity(const ImageLayer& layer, const LayerMap& layers);
    static double effectiveOpacity(const ProjectLayerRecord& record, const RecordMap& records);
    static double effectiveOpacity(const Uuid& layerID, const OpacityChain& chain);

    // Unique ids, no folder with an image file, every parentID an existing
    // folder, no loops, at most 64 folders above a layer and 63 above a folder.
    static Expected<void, LayerTreeError> validate(const std::vector<ProjectLayerRecord>& records);

    // Every layer nested at any depth under the folder, not the folder itself.
    static std::unordered_set<Uuid> descendantLayerIDs(const std::vector<ImageLayer>& layers, const Uuid& folderID);

    // The parent, its parent and so on, always ending with one absent entry
    // for the top level; an unknown parent is listed and ends the walk.
    static std::vector<std::optional<Uuid>> ancestorIDs(const Uuid& layerID, const LayerMap& layers);

    // The container's direct child on the way to the layer; with no container
    // the top-level layer holding it (or the layer itself).
    static Uuid childContaining(const Uuid& layerID, const LayerMap& layers, const std::optional<Uuid>& container);

    // The members none of whose ancestors is a member.
    static std::unordered_set<Uuid> outermostIDs(const std::unordered_set<Uuid>& ids, const LayerMap& layers);
};

} // namespace lv
