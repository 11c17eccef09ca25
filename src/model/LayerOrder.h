#pragma once
// The layer array as a stack and a tree. Siblings (equal parentID) stack in
// their relative array order, bottom first; a folder's children need not
// follow it in the array. Tree order is the pre-order walk from the top level,
// siblings bottom to top, each folder followed at once by its contents.

#include "model/ImageLayer.h"
#include "platform/base/Uuid.h"

#include <memory>
#include <mutex>
#include <optional>
#include <unordered_set>
#include <vector>

namespace lv {

// A layer lies inside at most 64 nested folders (a folder inside at most 63);
// walks visit depths 0 to 64 and go no deeper.
inline constexpr int maxFolderNesting = 64;
// A document holds at most this many layers, folders included.
inline constexpr size_t maxDocumentLayers = 10'000;

struct CanvasDocument;

class LayerOrder {
public:
    LayerOrder() = delete;

    // The part of a layer that decides order and visibility.
    struct Node {
        Uuid id;
        std::optional<Uuid> parentID;
        bool isGroup = false;
        bool isVisible = true;
        friend bool operator==(const Node&, const Node&) = default;
    };

    struct Resolution {
        std::vector<Uuid> order;              // every reachable layer and folder, tree order
        std::unordered_set<Uuid> visibleIDs;  // effectively visible layers and folders
        std::vector<Uuid> visibleLeafIDs;     // effectively visible non-folders, tree order
    };

    // Layers whose parentID names no layer, or a layer that is not a folder,
    // are never reached and appear in none of the results.
    static Resolution walk(const std::vector<ImageLayer>& layers);

    // The walk of the document's layers, through the memo that the document
    // shares with its copies (CanvasDocument::layerOrderMemo).
    static std::shared_ptr<const Resolution> resolve(const CanvasDocument& document);
};

// The latest walk of a layer array, which answers again while order, nesting,
// folder status and visibility are unchanged. Each document lineage (a
// document, its edited copies and its undo snapshots) owns one, so documents in
// different tabs neither evict each other's walk nor wait on one lock. Safe to
// call from several threads.
class LayerOrderMemo {
public:
    std::shared_ptr<const LayerOrder::Resolution> resolve(const std::vector<ImageLayer>& layers);

private:
    struct Entry;
    std::mutex lock_;
    std::shared_ptr<const Entry> latest_; // guarded by lock_
};

} // namespace lv
