#include "model/LayerOrder.h"

#include "model/CanvasDocument.h"

#include <mutex>
#include <unordered_map>

namespace lv {

namespace {

struct Memo {
    std::vector<LayerOrder::Node> nodes;
    LayerOrder::Resolution result;
};

std::mutex memoLock;
std::shared_ptr<const Memo> latestMemo; // guarded by memoLock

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

} // namespace

std::shared_ptr<const LayerOrder::Resolution> LayerOrder::resolve(const std::vector<ImageLayer>& layers)
{
    std::vector<Node> nodes;
    nodes.reserve(layers.size());
    for (const ImageLayer& layer : layers) nodes.push_back({layer.id, layer.parentID, layer.isGroup, layer.isVisible});

    std::shared_ptr<const Memo> memo;
    {
        std::lock_guard lock(memoLock);
        memo = latestMemo;
    }
    if (memo && memo->nodes == nodes) return {memo, &memo->result};

    // Walk without the lock; of two concurrent walks the later store wins.
    auto fresh = std::make_shared<Memo>();
    Walk(nodes, fresh->result).run();
    fresh->nodes = std::move(nodes);
    std::shared_ptr<const Memo> stored = std::move(fresh);
    {
        std::lock_guard lock(memoLock);
        latestMemo = stored;
    }
    return {stored, &stored->result};
}

std::vector<const ImageLayer*> CanvasDocument::visibleLayers() const
{
    const auto resolution = LayerOrder::resolve(layers);
    std::vector<const ImageLayer*> out;
    if (resolution->visibleLeafIDs.empty()) return out;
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
