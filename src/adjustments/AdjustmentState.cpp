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

AdjustmentServices leastServices()
{
    AdjustmentServices s;
    s.sampleLevelsAt = [](EditorSession&, gfx::Point) {};
    s.sampleHueBand = [](EditorSession&, gfx::Point) {};
    s.beginHueTargetDrag = [](EditorSession&, gfx::Point) { return false; };
    s.updateHueTargetDrag = [](EditorSession&, bool, double) {};
    s.cancelLevels = [](EditorSession& session) { adjustmentState(session).levels.set(nullptr); };
    s.commitLevels = [](EditorSession&) {};
    s.setLevelsPreview = [](EditorSession& session, bool preview) {
        auto& levels = adjustmentState(session).levels;
        if (levels.get()) levels.modify([&](std::shared_ptr<LevelsEdit>& e) { e->preview = preview; });
    };
    return s;
}

} // namespace

AdjustmentState::AdjustmentState(EditorSession& session)
    : adjustmentEditingID(session, adjustmentEditing),
      levels(session, levelsDialog),
      hueSaturation(session, hueSaturationDialog),
      services(leastServices())
{
}

} // namespace lv
