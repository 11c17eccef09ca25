#include "model/DocumentHistory.h"

#include <algorithm>
#include <array>
#include <unordered_set>

namespace lv {

namespace {

bool sameDocument(const CanvasDocument* a, const CanvasDocument* b)
{
    if (a == b) return true; // the same object, or both absent
    if (!a || !b) return false;
    return *a == *b;
}

} // namespace

DocumentHistory::DocumentHistory(int64_t entryLimit, int64_t retainedByteLimit)
    : revision_(Uuid::random()), entryLimit_(std::max<int64_t>(entryLimit, 0)),
      retainedByteLimit_(std::max<int64_t>(retainedByteLimit, 0))
{
    savedRevision_ = revision_;
}

void DocumentHistory::setSavedRevision(std::optional<Uuid> revision)
{
    if (revision == savedRevision_) return;
    savedRevision_ = revision;
    notify();
}

std::string DocumentHistory::undoActionName() const { return past_.empty() ? std::string() : past_.back().name; }
std::string DocumentHistory::redoActionName() const { return future_.empty() ? std::string() : future_.back().name; }

void DocumentHistory::reset()
{
    past_.clear();
    future_.clear();
    pending_.reset();
    lastKnown_.reset();
    depth_ = 0;
    revision_ = Uuid::random();
    savedRevision_ = revision_;
    notify();
}

std::shared_ptr<const CanvasDocument> DocumentHistory::share(const std::optional<CanvasDocument>& document) const
{
    if (!document) return nullptr;
    // Comparing never reads pixels and is far cheaper than a copy of every layer.
    if (lastKnown_ && *lastKnown_ == *document) return lastKnown_;
    return std::make_shared<const CanvasDocument>(*document);
}

void DocumentHistory::beginChange(std::string name, const std::optional<CanvasDocument>& document,
                                  std::optional<Uuid> activeLayerID)
{
    if (depth_ > 0) {
        ++depth_;
        notify();
        return;
    }
    beginChange(std::move(name), share(document), activeLayerID);
}

void DocumentHistory::beginChange(std::string name, std::shared_ptr<const CanvasDocument> document,
                                  std::optional<Uuid> activeLayerID)
{
    if (depth_ == 0) {
        pending_ = Snapshot{std::move(document), activeLayerID, revision_};
        pendingName_ = std::move(name);
    }
    ++depth_;
    notify();
}

void DocumentHistory::endChange(const std::optional<CanvasDocument>& document, std::optional<Uuid> activeLayerID)
{
    if (depth_ != 1 || !pending_) {
        // Not the outermost close, or an unmatched one: nothing to record, no copy needed.
        endChange(std::shared_ptr<const CanvasDocument>(), activeLayerID);
        return;
    }
    const CanvasDocument* before = pending_->document.get();
    if (sameDocument(before, document ? &*document : nullptr)) {
        endChange(pending_->document, activeLayerID);
        return;
    }
    endChange(std::make_shared<const CanvasDocument>(*document), activeLayerID);
}

void DocumentHistory::endChange(std::shared_ptr<const CanvasDocument> document, std::optional<Uuid> activeLayerID)
{
    if (depth_ < 1) return;
    --depth_;
    if (depth_ > 0 || !pending_) {
        notify();
        return;
    }
    Snapshot before = std::move(*pending_);
    pending_.reset();

    if (sameDocument(before.document.get(), document.get())) {
        lastKnown_ = before.document;
        notify(); // nothing recorded, revision kept, future untouched
        return;
    }
    lastKnown_ = document;
    revision_ = Uuid::random();
    // Held here too: trimming may drop the very entry that holds it.
    const std::shared_ptr<const CanvasDocument> current = document;
    past_.push_back(Entry{pendingName_, std::move(before), Snapshot{std::move(document), activeLayerID, revision_}});
    future_.clear();
    trimToLimits(current.get(), Newest::lastOfPast);
    notify();
}

DocumentHistory::Snapshot DocumentHistory::step(std::vector<Entry>& from, std::vector<Entry>& to,
                                                 Snapshot Entry::*restoredState)
{
    to.push_back(std::move(from.back()));
    from.pop_back();
    Snapshot restored = to.back().*restoredState;
    revision_ = restored.revision;
    lastKnown_ = restored.document;
    trimToLimits(restored.document.get(), &to == &future_ ? Newest::lastOfFuture : Newest::lastOfPast);
    notify();
    return restored;
}

std::optional<DocumentHistory::Snapshot> DocumentHistory::undo()
{
    if (depth_ != 0 || past_.empty()) return std::nullopt;
    return step(past_, future_, &Entry::before);
}

std::optional<DocumentHistory::Snapshot> DocumentHistory::redo()
{
    if (depth_ != 0 || future_.empty()) return std::nullopt;
    return step(future_, past_, &Entry::after);
}

void DocumentHistory::trimToLimits(const CanvasDocument* current, Newest newest)
{
    for (;;) {
        const auto count = static_cast<int64_t>(past_.size() + future_.size());
        const bool overCount = count > entryLimit_;
        if (!overCount && retainedBytes(current) <= retainedByteLimit_) return;
        // Oldest edit first; once everything is undone, the undone edit
        // furthest away. Bytes alone never take the newest entry: a step
        // whose images pass the limit by themselves stays undoable.
        const bool pastHoldsNewest = newest == Newest::lastOfPast && past_.size() == 1;
        const bool futureHoldsNewest = newest == Newest::lastOfFuture && future_.size() == 1;
        if (!past_.empty() && (overCount || !pastHoldsNewest)) past_.erase(past_.begin());
        else if (!future_.empty() && (overCount || !futureHoldsNewest)) future_.erase(future_.begin());
        else return;
    }
}

int64_t DocumentHistory::retainedBytes(const CanvasDocument* current) const
{
    std::unordered_set<const gfx::Image*> seen;
    const auto images = [](const ImageLayer& layer) {
        std::array<const gfx::Image*, 4> out{};
        if (layer.asset) out = {layer.asset->image.get(), layer.asset->thumbnail.get()};
        if (layer.mask) {
            out[2] = layer.mask->asset.image.get();
            out[3] = layer.mask->asset.thumbnail.get();
        }
        return out;
    };

    // Images the live document still uses cost the history nothing.
    if (current) {
        seen.reserve(current->layers.size() * 2);
        for (const ImageLayer& layer : current->layers)
            for (const gfx::Image* image : images(layer))
                if (image) seen.insert(image);
    }

    int64_t total = 0;
    // Unchanged states share one document object, whose images were counted
    // already. Neighbouring states differ in a few layers: a layer holding
    // the same image objects as the same position of the document counted
    // just before adds nothing either, and costs no hashing.
    std::unordered_set<const CanvasDocument*> visitedDocuments{current};
    const CanvasDocument* previous = current;
    const auto count = [&](const Snapshot& snapshot) {
        const CanvasDocument* doc = snapshot.document.get();
        if (!doc) return;
        if (!visitedDocuments.insert(doc).second) {
            previous = doc;
            return;
        }
        for (size_t i = 0; i < doc->layers.size(); ++i) {
            const auto layerImages = images(doc->layers[i]);
            if (previous && i < previous->layers.size() && images(previous->layers[i]) == layerImages) continue;
            for (const gfx::Image* image : layerImages)
                if (image && seen.insert(image).second) total += static_cast<int64_t>(image->byteCount());
        }
        previous = doc;
    };
    for (const auto* list : {&past_, &future_})
        for (const Entry& entry : *list) {
            count(entry.before);
            count(entry.after);
        }
    return total;
}

void DocumentHistory::notify()
{
    ++changeCount_;
    if (observer_) observer_();
}

} // namespace lv
