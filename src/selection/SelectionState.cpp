#include "selection/SelectionState.h"

#include "selection/ColorRange.h"
#include "selection/MagicWand.h"
#include "selection/SelectionCommands.h"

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
    s.selectObject = [](EditorSession&, SelectionMode, gfx::Point, std::function<void()> done) { done(); };
    s.beginPixelMove = [](EditorSession&, bool) { return false; };
    s.dragPixelMove = [](EditorSession&, gfx::Point) {};
    s.commitPixelMove = [](EditorSession& session, std::function<void()> done) {
        selectionState(session).pixelMove.set(nullptr);
        done();
    };
    s.cancelPixelMove = [](EditorSession& session) { selectionState(session).pixelMove.set(nullptr); };
    s.movedSelectionPath = [](const EditorSession&) -> std::shared_ptr<const gfx::Path> { return nullptr; };
    s.sampleColorRange = sampleColorRangeAt;
    s.clearSelectedPixels = [](EditorSession&) {};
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
