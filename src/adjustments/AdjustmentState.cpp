#include "adjustments/AdjustmentState.h"

#include <atomic>

namespace lv {

namespace {

// While the input renders, undo would take away the layer being prepared;
// once open, the edit's own history change keeps undo out anyway.
constexpr EditKind adjustmentEditing{
    .name = "Adjustment",
    .blocks = Blocks::idle | Blocks::documentEdits | Blocks::history,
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

namespace {
std::atomic<int> jobsInFlight{0};
} // namespace

int adjustmentJobsInFlight() { return jobsInFlight.load(); }
AdjustmentJobCount::AdjustmentJobCount() { ++jobsInFlight; }
AdjustmentJobCount::~AdjustmentJobCount() { --jobsInFlight; }

AdjustmentState::AdjustmentState(EditorSession& session)
    : adjustmentEditingID(session, adjustmentEditing),
      levels(session, levelsDialog),
      hueSaturation(session, hueSaturationDialog)
{
}

AdjustmentState::~AdjustmentState()
{
    if (adjustmentTask) adjustmentTask->cancel();
    if (hueSaturationTask) hueSaturationTask->cancel();
    if (levels.get() && levels.get()->previewTask) levels.get()->previewTask->cancel();
    if (levels.get() && levels.get()->histogramTask) levels.get()->histogramTask->cancel();
}

} // namespace lv
