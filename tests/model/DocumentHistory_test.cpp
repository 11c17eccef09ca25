#include "model/DocumentHistory.h"
#include "ModelFixtures.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace lv {
namespace {

using test::makeDocument;
using test::makeImage;
using test::makeLayer;

// Plays the editing session: holds the document and active layer and runs
// edits through the history the way commands do.
struct Editor {
    explicit Editor(int64_t entryLimit = DocumentHistory::editorEntryLimit,
                    int64_t byteLimit = DocumentHistory::editorRetainedByteLimit)
        : history(entryLimit, byteLimit)
    {
    }

    void edit(const std::string& name, const std::function<void(CanvasDocument&)>& change)
    {
        history.beginChange(name, document, active);
        if (document) change(*document);
        history.endChange(document, active);
    }
    void rename(const std::string& name) { edit("Rename Layer", [&](CanvasDocument& d) { d.layers[0].name = name; }); }
    bool undo() { return restore(history.undo()); }
    bool redo() { return restore(history.redo()); }
    bool restore(const std::optional<DocumentHistory::Snapshot>& s)
    {
        if (!s) return false;
        document = s->document ? std::optional<CanvasDocument>(*s->document) : std::nullopt;
        active = s->activeLayerID;
        return true;
    }

    std::optional<CanvasDocument> document = makeDocument({makeLayer("A")});
    std::optional<Uuid> active;
    DocumentHistory history;
};

// An image of `bytes` bytes (a one-row RGBA image), with no thumbnail.
ImportedImage sizedAsset(int bytes) { return ImportedImage{makeImage(bytes / 4, 1), nullptr, "Pixels", nullptr}; }

TEST(DocumentHistory, StartsCleanAndEmpty)
{
    DocumentHistory h(-5, -1);
    EXPECT_EQ(h.entryLimit(), 0);
    EXPECT_EQ(h.retainedByteLimit(), 0);
    EXPECT_FALSE(h.hasUnsavedChanges());
    EXPECT_EQ(h.depth(), 0);
    EXPECT_EQ(h.pendingName(), "Edit");
    EXPECT_EQ(h.undoActionName(), "");
    EXPECT_FALSE(h.undo());
    EXPECT_FALSE(h.redo());
}

TEST(DocumentHistory, NestedChangesRecordOnceUnderTheOuterNameWhenTheDocumentChanged)
{
    struct Case {
        const char* what;
        std::function<void(Editor&)> inside; // runs between the outer open and close
        size_t entries;
    };
    const Case cases[] = {
        {"inner edit", [](Editor& e) { e.rename("B"); }, 1},
        {"two inner edits", [](Editor& e) { e.rename("B"); e.rename("C"); }, 1},
        {"inner edit undone by the outer",
         [](Editor& e) { e.rename("B"); e.document->layers[0].name = "A"; }, 0},
        {"renamed to the same name", [](Editor& e) { e.rename("A"); }, 0},
        {"active layer only", [](Editor& e) { e.active = e.document->layers[0].id; }, 0},
        {"change made by the outer itself", [](Editor& e) { e.document->resolution = 300; }, 1},
        {"guide added", [](Editor& e) { e.document->guides.push_back({Uuid::random(), {}, 4}); }, 1},
        {"selection added", [](Editor& e) { e.document->selection = DocumentSelection{}; }, 1},
    };
    for (const Case& c : cases) {
        Editor e;
        const Uuid before = e.history.revision();
        e.history.beginChange("Group Layers", e.document, e.active);
        c.inside(e);
        EXPECT_EQ(e.history.depth(), 1) << c.what;
        EXPECT_TRUE(e.history.past().empty()) << c.what; // nothing records before the outer close
        e.history.endChange(e.document, e.active);
        EXPECT_EQ(e.history.depth(), 0) << c.what;
        ASSERT_EQ(e.history.past().size(), c.entries) << c.what;
        EXPECT_EQ(e.history.revision() != before, c.entries == 1) << c.what;
        if (c.entries == 1) {
            EXPECT_EQ(e.history.undoActionName(), "Group Layers") << c.what;
            EXPECT_EQ(e.history.past()[0].before.revision, before);
            EXPECT_EQ(e.history.past()[0].after.revision, e.history.revision());
        }
    }
}

TEST(DocumentHistory, UnchangedEditKeepsRevisionAndFuture)
{
    Editor e;
    e.rename("B");
    ASSERT_TRUE(e.undo());
    const Uuid revision = e.history.revision();
    e.rename("A"); // the name it already has
    EXPECT_EQ(e.history.revision(), revision);
    EXPECT_EQ(e.history.future().size(), 1u);
    e.rename("C"); // a real edit discards what could be redone
    EXPECT_TRUE(e.history.future().empty());
    EXPECT_EQ(e.history.past().size(), 1u);
}

TEST(DocumentHistory, UnmatchedCloseAndUndoWhileOpenDoNothing)
{
    Editor e;
    e.history.endChange(e.document, e.active);
    EXPECT_EQ(e.history.depth(), 0);
    e.rename("B");
    e.history.beginChange("Layer Opacity", e.document, e.active);
    EXPECT_FALSE(e.history.undo());
    EXPECT_FALSE(e.history.redo());
    EXPECT_EQ(e.history.past().size(), 1u);

    // A reset while a change is open forgets it; the later close is ignored.
    e.history.reset();
    EXPECT_EQ(e.history.depth(), 0);
    EXPECT_EQ(e.history.pendingName(), "Layer Opacity");
    e.document->layers[0].opacity = 0.5;
    e.history.endChange(e.document, e.active);
    EXPECT_TRUE(e.history.past().empty());
    EXPECT_FALSE(e.history.hasUnsavedChanges());
}

TEST(DocumentHistory, FirstDocumentOfATabIsRecordedAndUndoesToNone)
{
    Editor e;
    e.document.reset();
    e.history.beginChange("New Canvas", e.document, std::nullopt);
    e.document = makeDocument({makeLayer("Layer 1")});
    e.active = e.document->layers[0].id;
    e.history.endChange(e.document, e.active);
    ASSERT_EQ(e.history.past().size(), 1u);
    EXPECT_EQ(e.history.past()[0].after.activeLayerID, e.active);

    const auto snapshot = e.history.undo();
    ASSERT_TRUE(snapshot);
    EXPECT_FALSE(snapshot->document);
    EXPECT_FALSE(snapshot->activeLayerID);
    EXPECT_FALSE(e.history.hasUnsavedChanges());
}

TEST(DocumentHistory, EntryLimitDropsTheOldestEdits)
{
    Editor e;
    for (int i = 1; i <= 101; ++i) e.rename("Name " + std::to_string(i));
    ASSERT_EQ(e.history.past().size(), 100u);
    EXPECT_EQ(e.history.past().front().after.document->layers[0].name, "Name 2");
    // The chain still links up: each after is the next before.
    for (size_t i = 1; i < e.history.past().size(); ++i)
        EXPECT_EQ(e.history.past()[i - 1].after.revision, e.history.past()[i].before.revision);

    Editor none(0);
    const Uuid revision = none.history.revision();
    none.rename("B");
    EXPECT_TRUE(none.history.past().empty());
    EXPECT_NE(none.history.revision(), revision);
    EXPECT_TRUE(none.history.hasUnsavedChanges());
}

TEST(DocumentHistory, UnsavedChangesFollowTheRevisionAcrossUndoSaveAndRedo)
{
    enum Step { edit, undo, redo, save };
    struct Case { std::vector<Step> steps; bool unsaved; };
    const Case cases[] = {
        {{}, false},
        {{edit}, true},
        {{edit, undo}, false},
        {{edit, undo, redo}, true},
        {{edit, save}, false},
        {{edit, save, undo}, true},
        {{edit, save, undo, redo}, false},
        {{edit, undo, save, redo}, true},
        {{edit, undo, save, redo, undo}, false},
        {{edit, edit, save, undo, undo, redo, redo}, false},
        {{edit, save, undo, edit}, true},
    };
    for (const Case& c : cases) {
        Editor e;
        int n = 0;
        for (Step s : c.steps) {
            if (s == edit) e.rename("Name " + std::to_string(++n));
            if (s == undo) {
                EXPECT_TRUE(e.undo());
            }
            if (s == redo) {
                EXPECT_TRUE(e.redo());
            }
            if (s == save) e.history.setSavedRevision(e.history.revision());
        }
        EXPECT_EQ(e.history.hasUnsavedChanges(), c.unsaved) << "case with " << c.steps.size() << " steps";
    }
}

TEST(DocumentHistory, SavingACapturedRevisionKeepsLaterEditsUnsaved)
{
    Editor e;
    e.rename("B");
    const Uuid captured = e.history.revision(); // taken with the snapshot being written
    e.rename("C");                              // made while the save runs
    e.history.setSavedRevision(captured);
    EXPECT_TRUE(e.history.hasUnsavedChanges());
    EXPECT_TRUE(e.undo());
    EXPECT_FALSE(e.history.hasUnsavedChanges());
}

TEST(DocumentHistory, RetainedBytesCountEachImageOnceAndNothingTheLiveDocumentShows)
{
    Editor e;
    ImageLayer& layer = e.document->layers[0];
    layer.mask = LayerMask{test::makeAsset(2, 2, "Layer Mask"), true, std::nullopt, true};
    const gfx::ImageRef oldImage = layer.asset->image, oldThumb = layer.asset->thumbnail;
    const gfx::ImageRef oldMask = layer.mask->asset.image, oldMaskThumb = layer.mask->asset.thumbnail;
    auto bytes = [](const gfx::ImageRef& i) { return static_cast<int64_t>(i->byteCount()); };

    e.edit("Brush Stroke", [](CanvasDocument& d) {
        d.layers[0].asset = test::makeAsset(8, 8);
        d.layers[0].mask->asset = test::makeAsset(3, 3, "Layer Mask");
        // Rendered text images and rasters are not the history's to count.
        d.layers[0].text = LayerText{{}, makeImage(50, 50)};
    });
    for (int i = 0; i < 9; ++i) e.rename("Name " + std::to_string(i));
    const CanvasDocument* live = &*e.document;
    EXPECT_EQ(e.history.retainedBytes(live), bytes(oldImage) + bytes(oldThumb) + bytes(oldMask) + bytes(oldMaskThumb));

    // Undo everything: the images of the undone state start to count, once,
    // although ten snapshots hold them.
    while (e.undo()) {}
    const ImageLayer& painted = e.history.future().back().after.document->layers[0];
    EXPECT_EQ(e.history.retainedBytes(&*e.document),
              bytes(painted.asset->image) + bytes(painted.asset->thumbnail) + bytes(painted.mask->asset.image) +
                  bytes(painted.mask->asset.thumbnail));
}

TEST(DocumentHistory, TrimmingDropsOldEntriesWhileRetainedBytesExceedTheLimit)
{
    // Every edit replaces the pixels with a new 400-byte image, so each entry
    // keeps one more image alive; the limit holds two.
    Editor e(DocumentHistory::editorEntryLimit, 800);
    e.document->layers[0].asset = sizedAsset(400);
    for (int i = 1; i <= 5; ++i) {
        e.edit("Brush Stroke", [](CanvasDocument& d) { d.layers[0].asset = sizedAsset(400); });
        EXPECT_EQ(e.history.past().size(), static_cast<size_t>(std::min(i, 2)));
        EXPECT_LE(e.history.retainedBytes(&*e.document), 800);
    }
}

TEST(DocumentHistory, TrimmingTakesTheFutureOnceThePastIsEmpty)
{
    // A (4 bytes) → B (12 bytes) → B plus a new layer C (8 bytes); the limit
    // is 12 bytes. Undoing both leaves B and C to the history alone: the edit
    // undone first goes.
    Editor e(DocumentHistory::editorEntryLimit, 12);
    e.document->layers[0].asset = sizedAsset(4);
    e.edit("First", [](CanvasDocument& d) { d.layers[0].asset = sizedAsset(12); });
    e.edit("Second", [](CanvasDocument& d) {
        ImageLayer added = makeLayer("C");
        added.asset = sizedAsset(8);
        d.layers.push_back(added);
    });
    ASSERT_EQ(e.history.past().size(), 2u);
    ASSERT_TRUE(e.undo());
    ASSERT_EQ(e.history.future().size(), 1u); // A and C: 12 bytes, within the limit
    ASSERT_TRUE(e.undo());
    ASSERT_EQ(e.history.future().size(), 1u);
    EXPECT_EQ(e.history.redoActionName(), "First");
    EXPECT_TRUE(e.history.past().empty());
}

TEST(DocumentHistory, AStepWhoseImagesAloneExceedTheByteLimitStaysUndoableOnce)
{
    // A stroke over a huge picture: the image it replaces is larger than the
    // whole limit. The step stays, and stays redoable once undone; the next
    // such step takes its place.
    Editor e(DocumentHistory::editorEntryLimit, 800);
    e.document->layers[0].asset = sizedAsset(1000);
    e.edit("First", [](CanvasDocument& d) { d.layers[0].asset = sizedAsset(1000); });
    ASSERT_EQ(e.history.undoActionName(), "First");
    ASSERT_TRUE(e.undo());
    EXPECT_EQ(e.history.redoActionName(), "First");
    ASSERT_TRUE(e.redo());
    EXPECT_EQ(e.history.undoActionName(), "First");
    EXPECT_TRUE(e.history.future().empty());

    e.edit("Second", [](CanvasDocument& d) { d.layers[0].asset = sizedAsset(1000); });
    ASSERT_EQ(e.history.past().size(), 1u);
    EXPECT_EQ(e.history.undoActionName(), "Second");
}

TEST(DocumentHistory, ImagesTheLiveDocumentHoldsNeverForceTrimming)
{
    // Only images kept alive by the history alone count: a live document far
    // above the limit does not empty the history.
    Editor e(DocumentHistory::editorEntryLimit, 1);
    e.document->layers[0].asset = test::makeAsset(64, 64);
    e.rename("B");
    e.rename("C");
    EXPECT_EQ(e.history.past().size(), 2u);
    EXPECT_EQ(e.history.retainedBytes(&*e.document), 0);
}

TEST(DocumentHistory, UnchangedStatesShareOneDocumentObject)
{
    Editor e;
    e.rename("B");
    e.rename("C");
    const auto& past = e.history.past();
    EXPECT_EQ(past[0].after.document, past[1].before.document);
    EXPECT_NE(past[1].before.document, past[1].after.document);
    // Also after an undo: the next edit starts from the restored object.
    ASSERT_TRUE(e.undo());
    e.rename("D");
    EXPECT_EQ(e.history.past()[1].before.document, past[0].after.document);
}

TEST(DocumentHistory, ObserversHearOfChangesOnly)
{
    Editor e;
    int heard = 0;
    e.history.setObserver([&] { ++heard; });
    e.history.endChange(e.document, e.active); // unmatched
    EXPECT_FALSE(e.history.undo());            // nothing to undo
    e.history.setSavedRevision(e.history.savedRevision());
    EXPECT_EQ(heard, 0);
    e.rename("B");
    EXPECT_GT(heard, 0);
    const uint64_t count = e.history.changeCount();
    EXPECT_TRUE(e.undo());
    EXPECT_GT(e.history.changeCount(), count);
}

} // namespace
} // namespace lv
