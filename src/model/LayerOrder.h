#pragma once
// The layer array as a stack and a tree. Siblings (equal parentID) stack in
// their relative array order, bottom first; a folder's children need not
// follow it in the array. Tree order is the pre-order walk from the top level,
// siblings bottom to top, each folder followed at once by its contents.

#include "model/ImageLayer.h"
#include "platform/base/Uuid.h"

#include <memory>
#include <optional>
#include <unordered_set>
#include <vector>

namespace lv {

// A layer lies inside at most 64 nested folders (a folder inside at most 63);
// walks visit depths 0 to 64 and go no deeper.
inline constexpr int maxFolderNesting = 64;
// A document holds at most this many layers, folders included.
inline constexpr size_t maxDocumentLayers = 10'000;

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
    // are never reached and appear in none of the results. The latest walk is
    // kept process-wide under its own lock and answers again while order,
    // nesting, folder status and visibility are unchanged.
    static std::shared_ptr<const Resolution> resolve(const std::vector<ImageLayer>& layers);
};

} // namespace lv
