#include "selection/SelectionState.h"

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

} // namespace

SelectionState::SelectionState(EditorSession& session)
    : selectionAmountOperation(session, amountSheet),
      colorRange(session, colorRangeDialog),
      pixelMove(session, pixelMoveEdit)
{
}

} // namespace lv
