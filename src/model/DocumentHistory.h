#pragma once
// The undo and redo store of one project tab. Every recorded edit is an entry
// holding the whole document before and after it, with the active layer and a
// revision id; the revision chain tells whether the document differs from the
// state last saved. Snapshots share the immutable images of the live document,
// so what the history costs is the images only it keeps alive; it drops the
// oldest entries to stay within a count and a byte limit, but never the entry
// just recorded, undone or redone for bytes: every edit can be undone once,
// however large its images.
//
// Plain C++ for the main thread: no locking. Observers are told through one
// callback after every operation that changed the history (and a counter that
// moves with it), never for calls that change nothing.

#include "model/CanvasDocument.h"
#include "platform/base/Uuid.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lv {

class DocumentHistory {
public:
    // The editor's limits: 100 entries in both lists together and 256 MiB of
    // images kept alive only by the history.
    static constexpr int64_t editorEntryLimit = 100;
    static constexpr int64_t editorRetainedByteLimit = 268'435'456;

    struct Snapshot {
        // The whole document, or none when the tab had no document. Shared:
        // snapshots of an unchanged document are one object.
        std::shared_ptr<const CanvasDocument> document;
        std::optional<Uuid> activeLayerID;
        Uuid revision;
    };

    struct Entry {
        std::string name; // the user-visible undo name
        Snapshot before;  // when the outermost change opened
        Snapshot after;   // when it closed, with the new revision
    };

    // A new, empty, clean history; negative limits count as 0.
    explicit DocumentHistory(int64_t entryLimit = editorEntryLimit,
                             int64_t retainedByteLimit = editorRetainedByteLimit);

    const std::vector<Entry>& past() const { return past_; }     // oldest first; undo takes the last
    const std::vector<Entry>& future() const { return future_; } // redo takes the last
    const Uuid& revision() const { return revision_; }
    const std::optional<Uuid>& savedRevision() const { return savedRevision_; }
    // The saving path sets the revision it captured when it took the document
    // it wrote, so edits made while a save runs stay unsaved.
    void setSavedRevision(std::optional<Uuid> revision);
    const std::optional<Snapshot>& pending() const { return pending_; }
    const std::string& pendingName() const { return pendingName_; }
    int depth() const { return depth_; }
    int64_t entryLimit() const { return entryLimit_; }
    int64_t retainedByteLimit() const { return retainedByteLimit_; }

    std::string undoActionName() const; // empty when there is nothing to undo
    std::string redoActionName() const;
    bool hasUnsavedChanges() const { return !savedRevision_ || *savedRevision_ != revision_; }

    // Forgets everything (an open change included) and marks the new state saved.
    void reset();

    // Opens a change; only the outermost pair records, under the outermost
    // name, and only when the document differs between its open and close. A
    // change of the active layer alone is never recorded.
    void beginChange(std::string name, const std::optional<CanvasDocument>& document,
                     std::optional<Uuid> activeLayerID);
    void beginChange(std::string name, std::shared_ptr<const CanvasDocument> document,
                     std::optional<Uuid> activeLayerID);
    // Closes a change; an unmatched close is ignored.
    void endChange(const std::optional<CanvasDocument>& document, std::optional<Uuid> activeLayerID);
    void endChange(std::shared_ptr<const CanvasDocument> document, std::optional<Uuid> activeLayerID);

    // The snapshot to restore, or none while a change is open or with nothing
    // to undo / redo.
    std::optional<Snapshot> undo();
    std::optional<Snapshot> redo();

    // Image bytes (layer and mask images and their thumbnails, each object
    // once) that the entries hold and `current` does not.
    int64_t retainedBytes(const CanvasDocument* current) const;

    void setObserver(std::function<void()> observer) { observer_ = std::move(observer); }
    uint64_t changeCount() const { return changeCount_; }

private:
    // The stored form of a document for a snapshot: the object of the state
    // last recorded or restored when the document still equals it, so that
    // unchanged states share one copy.
    std::shared_ptr<const CanvasDocument> share(const std::optional<CanvasDocument>& document) const;
    // Where the entry just recorded, undone or redone lies: the last of past_
    // or of future_. The byte limit never drops it.
    enum class Newest { lastOfPast, lastOfFuture };
    void trimToLimits(const CanvasDocument* current, Newest newest);
    void notify();
    // Moves the last entry of `from` onto `to` and makes its `restoredState` the
    // current state: undo and redo are the same step in opposite directions.
    Snapshot step(std::vector<Entry>& from, std::vector<Entry>& to, Snapshot Entry::*restoredState);

    std::vector<Entry> past_;
    std::vector<Entry> future_;
    Uuid revision_;
    std::optional<Uuid> savedRevision_;
    std::optional<Snapshot> pending_;
    std::shared_ptr<const CanvasDocument> lastKnown_; // the state last recorded or restored
    std::string pendingName_ = "Edit";
    int depth_ = 0;
    int64_t entryLimit_;
    int64_t retainedByteLimit_;

    std::function<void()> observer_;
    uint64_t changeCount_ = 0;
};

} // namespace lv
