#include "adjustments/AdjustmentState.h"
#include "filters/FilterState.h"
#include "import/ImportState.h"
#include "layers/LayerState.h"
#include "paint/PaintState.h"
#include "selection/SelectionState.h"
#include "support/SessionFixtures.h"
#include "transform/TransformState.h"

#include <gtest/gtest.h>

#include <functional>

namespace lv {
namespace {

using test::makeBoxLayer;
using test::makeFolder;
using test::SessionFixture;

TEST(Gates, IdleAndEditGatesDifferWhereTheyShould)
{
    struct Case {
        const char* name;
        std::function<void(EditorSession&)> set;
        bool idle;
        bool canEdit;
    };
    const std::vector<Case> cases = {
        {"nothing", [](EditorSession&) {}, true, true},
        {"no document", [](EditorSession& s) { s.project.document.set(std::nullopt); }, true, false},
        {"import error", [](EditorSession& s) { importState(s).importError.set("bad file"); }, false, true},
        {"conversion sheet", [](EditorSession& s) { importState(s).showsConversionSheet.set(true); }, false, true},
        {"transform", [](EditorSession& s) { transformState(s).transformEdit.set(TransformEdit{}); }, true, false},
        {"crop", [](EditorSession& s) { transformState(s).cropRect.set(gfx::Rect(0, 0, 5, 5)); }, true, false},
        {"gradient", [](EditorSession& s) { paintState(s).gradientEdit.set(std::make_shared<GradientEdit>()); }, true, false},
        {"pixel move", [](EditorSession& s) { selectionState(s).pixelMove.set(std::make_shared<PixelMove>()); }, true, false},
        {"hue/saturation", [](EditorSession& s) { adjustmentState(s).hueSaturation.set(std::make_shared<HueSaturationEdit>()); }, true, false},
        {"filter", [](EditorSession& s) { filterState(s).filterEdit.set(std::make_shared<FilterEdit>()); }, true, false},
        {"busy", [](EditorSession& s) { s.setIsProjectBusy(true); }, false, false},
        {"levels", [](EditorSession& s) { adjustmentState(s).levels.set(std::make_shared<LevelsEdit>()); }, false, false},
        {"renaming", [](EditorSession& s) { layerState(s).renamingLayerID.set(Uuid::random()); }, false, false},
        {"adjustment editing", [](EditorSession& s) { adjustmentState(s).adjustmentEditingID.set(Uuid::random()); }, false, false},
        {"amount sheet", [](EditorSession& s) { selectionState(s).selectionAmountOperation.set(SelectionAmountOperation::feather); }, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SessionFixture f;
        f.open({makeBoxLayer("a", 0, 0, 10, 10)});
        c.set(f.s());
        EXPECT_EQ(f.s().isIdle(), c.idle);
        EXPECT_EQ(f.s().canEditDocument(), c.canEdit);
    }
}

TEST(Gates, ViewsHearWhenAnEditOpensOrCloses)
{
    SessionFixture f;
    f.open({makeBoxLayer("a", 0, 0, 10, 10)});
    test::NoticeCounter edits(f.s().edits().changed());
    layerState(f.s()).renamingLayerID.set(Uuid::random());
    layerState(f.s()).renamingLayerID.set(Uuid::random()); // still open: nothing new
    layerState(f.s()).renamingLayerID.set(std::nullopt);
    EXPECT_EQ(edits.count, 2);
}

} // namespace
} // namespace lv
