#include "selection/SelectionState.h"

#include "selection/ColorRange.h"
#include "selection/MagicWand.h"
#include "selection/ObjectSelection.h"
#include "selection/SelectionCommands.h"
#include "selection/SelectionPixels.h"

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

SelectionServices leastServices()
{
    SelectionServices s;
    s.combineSelection = combineSelection;
    s.selectWithMagicWand = selectWithMagicWandNow;
    s.selectObject = selectObjectNow;
    s.beginPixelMove = beginSelectedPixelMove;
    s.dragPixelMove = dragSelectedPixelMove;
    s.commitPixelMove = [](EditorSession& session, std::function<void()> done) {
        [](EditorSession& session, std::function<void()> done) -> QCoro::Task<> {
            auto committing = commitSelectedPixelMove(session);
            co_await committing;
            if (done) done();
        }(session, std::move(done));
    };
    s.cancelPixelMove = cancelSelectedPixelMove;
    s.movedSelectionPath = [](const EditorSession& session) -> std::shared_ptr<const gfx::Path> {
        const auto& move = selectionState(session).pixelMove.get();
        return move ? move->movedPath : nullptr;
    };
    s.sampleColorRange = sampleColorRangeAt;
    s.clearSelectedPixels = [](EditorSession& session) { clearSelection(session); };
    s.removeSelectedEffect = [](EditorSession&) {};
    return s;
}

std::atomic<int> jobsInFlight{0};

} // namespace

int selectionJobsInFlight() { return jobsInFlight.load(); }
SelectionJobCount::SelectionJobCount() { ++jobsInFlight; }
SelectionJobCount::~SelectionJobCount() { --jobsInFlight; }

SelectionState::SelectionState(EditorSession& session)
    : selectionAmountOperation(session, amountSheet),
      colorRange(session, colorRangeDialog),
      pixelMove(session, pixelMoveEdit),
      services(leastServices())
{
}

} // namespace lv
