/*
 * Resolves the layer array into tree order and effective visibility, and remembers the latest
 * answer. A request first compares the layers with the nodes stored beside the last result; only a
 * difference starts a new walk. Results are shared and immutable, so they can be read without the
 * lock. They hold ids and not pointers, which lets copies of a document share them.
 */
#include "model/LayerOrder.h"

#include "model/CanvasDocument.h"

#include <mutex>
#include <unordered_map>

namespace lv {

namespace {

// Holds references to the nodes and the output, and indexes the nodes by position. The node array
// must therefore be complete before construction and stay unchanged until run() returns.
class Walk {
public:
    Walk(const std::vector<LayerOrder::Node>& nodes, LayerOrder::Resolution& out)
        : nodes_(nodes), out_(out), visited_(nodes.size(), false)
    {
        for (size_t i = 0; i < nodes.size(); ++i) {
            if (nodes[i].parentID) children_[*nodes[i].parentID].push_back(i);
            else topLevel_.push_back(i);
        }
    }

    void run() { visit(topLevel_, 0, true); }

private:
    // Hidden folders are still entered: their contents belong in order, though not in the visible
    // results.
    void visit(const std::vector<size_t>& group, int depth, bool parentVisible)
    {
        if (depth > maxFolderNesting) return;
        for (size_t index : group) {
            // Each element is listed at most once, so duplicate ids in a damaged
            // array cannot make the walk blow up.
            if (visited_[index]) continue;
            visited_[index] = true;
            const LayerOrder::Node& node = nodes_[index];
            const bool visible = parentVisible && node.isVisible;
            out_.order.push_back(node.id);
            if (visible) {
                out_.visibleIDs.insert(node.id);
                if (!node.isGroup) out_.visibleLeafIDs.push_back(node.id);
            }
            if (node.isGroup) {
                // Only a folder's id opens a group, so children of non-folders are never reached.
                const auto it = children_.find(node.id);
                if (it != children_.end()) visit(it->second, depth + 1, visible);
            }
        }
    }

    const std::vector<LayerOrder::Node>& nodes_;
    LayerOrder::Resolution& out_;
    std::vector<bool> visited_;
    std::vector<size_t> topLevel_;
    std::unordered_map<Uuid, std::vector<size_t>> children_;
};

LayerOrder::Node orderNode(const ImageLayer& layer) { return {layer.id, layer.parentID, layer.isGroup, layer.isVisible}; }

} // namespace

// The input nodes are kept with their result, so a hit rests on comparing the real values and not
// on a hash.
struct LayerOrderMemo::Entry {
    std::vector<LayerOrder::Node> nodes;
    LayerOrder::Resolution result;

    // Compared in place: a hit builds nothing.
    bool matches(const std::vector<ImageLayer>& layers) const
    {
        if (nodes.size() != layers.size()) return false;
        for (size_t i = 0; i < nodes.size(); ++i)
            if (!(nodes[i] == orderNode(layers[i]))) return false;
        return true;
    }
};

LayerOrder::Resolution LayerOrder::walk(const std::vector<ImageLayer>& layers)
{
    std::vector<Node> nodes;
    nodes.reserve(layers.size());
    for (const ImageLayer& layer : layers) nodes.push_back(orderNode(layer));
    Resolution result;
    Walk(nodes, result).run();
    return result;
}

std::shared_ptr<const LayerOrder::Resolution> LayerOrder::resolve(const CanvasDocument& document)
{
    return document.layerOrderMemo->resolve(document.layers);
}

std::shared_ptr<const LayerOrder::Resolution> LayerOrderMemo::resolve(const std::vector<ImageLayer>& layers)
{
    // Only the pointer is copied under the lock. The copy keeps the entry alive during the
    // comparison even if another thread replaces latest_.
    std::shared_ptr<const Entry> entry;
    {
        std::lock_guard lock(lock_);
        entry = latest_;
    }
    // The returned pointer addresses the result but shares ownership of the whole entry, so it
    // stays valid after the memo has moved on.
    if (entry && entry->matches(layers)) return {entry, &entry->result};

    // Walk without the lock; of two concurrent walks the later store wins.
    auto fresh = std::make_shared<Entry>();
    fresh->nodes.reserve(layers.size());
    for (const ImageLayer& layer : layers) fresh->nodes.push_back(orderNode(layer));
    // Must follow the loop above, because Walk sizes its visited list from the finished nodes.
    Walk(fresh->nodes, fresh->result).run();
    std::shared_ptr<const Entry> stored = std::move(fresh);
    {
        std::lock_guard lock(lock_);
        latest_ = stored;
    }
    return {stored, &stored->result};
}

SharedLayerOrderMemo::SharedLayerOrderMemo() : memo_(std::make_shared<LayerOrderMemo>()) {}

// Returns the visible non-folder layers bottom to top, as pointers into this document's own array;
// they are stale once layers is changed.
std::vector<const ImageLayer*> CanvasDocument::visibleLayers() const
{
    const auto resolution = LayerOrder::resolve(*this);
    std::vector<const ImageLayer*> out;
    if (resolution->visibleLeafIDs.empty()) return out;
    // The resolution may have been computed for a copy of this document, so its ids are mapped
    // back to positions in this array.
    std::unordered_map<Uuid, size_t> indexOf;
    indexOf.reserve(layers.size());
    for (size_t i = 0; i < layers.size(); ++i) indexOf.emplace(layers[i].id, i);
    out.reserve(resolution->visibleLeafIDs.size());
    for (const Uuid& id : resolution->visibleLeafIDs) {
        const auto it = indexOf.find(id);
        if (it != indexOf.end()) out.push_back(&layers[it->second]);
    }
    return out;
}

} // namespace lv
