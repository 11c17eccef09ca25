#include "adjustments/AdjustmentState.h"

namespace lv {

namespace {

constexpr EditKind adjustmentEditing{
    .name = "Adjustment",
    .blocks = Blocks::idle | Blocks::documentEdits,
};

constexpr EditKind levelsDialog{
    .name = "Levels",
    .blocks = Blocks::idle | Blocks::documentEdits | Blocks::guides | Blocks::history | Blocks::toolOrLayerChange,
};

// Its preview holds state about the document it started on.
constexpr EditKind hueSaturationDialog{
    .name = "Hue/Saturation",
    .blocks = Blocks::projectOperations | Blocks::documentEdits | Blocks::guides,
};

} // namespace

AdjustmentState::AdjustmentState(EditorSession& session)
    : adjustmentEditingID(session, adjustmentEditing),
      levels(session, levelsDialog),
      hueSaturation(session, hueSaturationDialog)
{
}

} // namespace lv
