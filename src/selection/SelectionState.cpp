/*
 * Builds the selection state of a session with default services, and counts the background
 * selection jobs across sessions. Tools call through the services held in the state, so replacing
 * one function there changes what later calls do. Constructing the state also writes to the
 * transform state, where it installs the hook that commits floating pixels. The outline of
 * floating pixels is computed on request and cached in the state.
 */
#include "selection/SelectionState.h"

#include "selection/ColorRange.h"
#include "selection/FloatingTransform.h"
#include "selection/MagicWand.h"
#include "selection/ObjectSelection.h"
#include "selection/SelectionCommands.h"
#include "selection/SelectionPixels.h"
#include "transform/TransformState.h"

#include <atomic>

#include <string>

namespace lv {

namespace {

constexpr EditKind amountSheet{
    .name = "Selection Amount",
    .blocks = Blocks::idle | Blocks::documentEdits | Blocks::history,
};

constexpr EditKind colorRangeDialog{
    .name = "Color Range",
    .blocks = Blocks::idle | Blocks::documentEdits | Blocks::history,
};

// Holds the lifted pixels of the document it started on.
constexpr EditKind pixelMoveEdit{
    .name = "Pixel Move",
    .blocks = Blocks::projectOperations | Blocks::documentEdits,
};

// The selection carried by the open floating transform; none without one.
std::shared_ptr<const gfx::Path> floatingOutlinePath(const EditorSession& session, FloatingOutline& cache)
{
    const auto& edit = transformState(session).transformEdit.get();
    const auto& document = session.document();
    if (!edit || !edit->floating || !document || !document->selection) return nullptr;
    const gfx::Path& source = document->selection->path;
    // Both the draft and the selection path must match, since either one can change alone. A hit
    // returns the same shared object, so a raw pointer taken from an earlier call still points at
    // a live path.
    if (cache.path && cache.draft == edit->draft && cache.source == source) return cache.path;
    const auto moved = floatingDocumentTransform(*edit);
    if (!moved) return nullptr;
    // Stores the untransformed path as the source, because the next call compares it with the
    // document's path and not with the moved one.
    cache = {edit->draft, source, std::make_shared<const gfx::Path>(source.transformed(*moved))};
    return cache.path;
}

// Every service gets a callable, because calling an empty std::function throws and the tools call
// these without a test.
SelectionServices leastServices()
{
    SelectionServices s;
    s.combineSelection = combineSelection;
    s.selectWithMagicWand = selectWithMagicWandNow;
    s.selectObject = selectObjectNow;
    s.beginPixelMove = beginSelectedPixelMove;
    s.dragPixelMove = dragSelectedPixelMove;
    s.commitPixelMove = [](EditorSession& session, std::function<void()> done) {
        // The coroutine takes session and done as parameters and captures nothing: parameters live
        // in its frame across the co_await, while captures would go with the temporary lambda. The
        // session is held by reference only, so it has to outlive the commit.
        [](EditorSession& session, std::function<void()> done) -> QCoro::Task<> {
            auto committing = commitSelectedPixelMove(session);
            co_await committing;
            if (done) done();
        }(session, std::move(done));
    };
    s.cancelPixelMove = cancelSelectedPixelMove;
    s.movedSelectionPath = [](const EditorSession& session) -> std::shared_ptr<const gfx::Path> {
        const SelectionState& state = selectionState(session);
        // An open pixel move takes precedence over a floating transform.
        if (const auto& move = state.pixelMove.get()) return move->movedPath;
        // The session is const here, yet the cache can be written because it sits behind a
        // shared_ptr, which does not pass constness on.
        return floatingOutlinePath(session, *state.floatingOutline);
    };
    s.sampleColorRange = sampleColorRangeAt;
    s.clearSelectedPixels = [](EditorSession& session) { clearSelection(session); };
    s.removeSelectedEffect = [](EditorSession&) {};
    s.eraseSelectedPixels = [](EditorSession& session) { return clearSelectionReporting(session); };
    return s;
}

std::atomic<int> jobsInFlight{0};

} // namespace

int selectionJobsInFlight() { return jobsInFlight.load(); }
// Construction and destruction pair up exactly because copying is deleted; a copy would lower the
// count without having raised it.
SelectionJobCount::SelectionJobCount() { ++jobsInFlight; }
SelectionJobCount::~SelectionJobCount() { --jobsInFlight; }

SelectionState::SelectionState(EditorSession& session)
    : selectionAmountOperation(session, amountSheet),
      colorRange(session, colorRangeDialog),
      pixelMove(session, pixelMoveEdit),
      services(leastServices())
{
    // Floating pixels are lifted only by Transform Selection, which makes
    // this state first: the transform finds the hook in place when it ends.
    transformState(session).services.commitFloatingTransform = commitFloatingTransform;
}

} // namespace lv
