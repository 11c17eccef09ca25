/*
 * Exercises the commands that change the tool, its mode and the active layer, together with the
 * state they must settle or leave alone on the way. The tests put drafts, strokes and selections
 * straight into the session's state objects, run a command and read the state back. Three outcomes
 * recur: brush tips are parked and restored, drafts are dropped when the tool really changes, and
 * a running stroke or a text draft that cannot be stored blocks the command.
 */
#include "layers/LayerSelection.h"
#include "layers/LayerState.h"
#include "paint/PaintState.h"
#include "support/PaintStrokes.h"
#include "selection/SelectionState.h"
#include "support/SessionFixtures.h"
#include "text/ShapeState.h"
#include "text/TextState.h"
#include "tools/ToolSwitching.h"
#include "transform/TransformState.h"

#include <gtest/gtest.h>

namespace lv {
namespace {

using test::makeBoxLayer;
using test::SessionFixture;

void setTip(EditorSession& s, double diameter, double hardness, double opacity)
{
    // Starts from the current settings so that the colour and the other fields stay as they are.
    BrushSettings brush = paintState(s).brushSettings.get();
    brush.diameter = diameter;
    brush.hardness = hardness;
    brush.opacity = opacity;
    setBrushSettings(s, brush);
}

TEST(SelectTool, ParksAndRestoresBrushTipsPerToolGroup)
{
    SessionFixture f;
    EditorSession& s = f.s();
    selectTool(s, NavigationTool::brush);
    setTip(s, 12, 0.5, 0.7);
    selectTool(s, NavigationTool::spotHealing);
    EXPECT_EQ(paintState(s).brushSettings->diameter, 12) << "same group, same tip";
    selectTool(s, NavigationTool::cloneStamp);
    // The clone stamp belongs to another group, whose tip is still at its initial 40 and 0; the
    // brush's 12 is parked meanwhile.
    EXPECT_EQ(paintState(s).brushSettings->diameter, 40);
    EXPECT_EQ(paintState(s).brushSettings->hardness, 0);
    BrushSettings colored = paintState(s).brushSettings.get();
    colored.red = 1;
    setBrushSettings(s, colored);
    selectTool(s, NavigationTool::brush);
    EXPECT_EQ(paintState(s).brushSettings->diameter, 12);
    EXPECT_EQ(paintState(s).brushSettings->hardness, 0.5);
    EXPECT_EQ(paintState(s).brushSettings->opacity, 0.7);
    EXPECT_EQ(paintState(s).brushSettings->red, 1) << "the colour is not part of the tip";
}

TEST(SelectTool, CropStartsFromTheSelectionInsideTheCanvas)
{
    struct Case {
        const char* name;
        std::optional<gfx::Rect> selection;
        gfx::Rect expected;
    };
    // The canvas is 64 × 48. The second selection spans x 50.5 to 80.5 and y -10 to 10; cut to the
    // canvas and widened to whole pixels it is 50 to 64 by 0 to 10. Nothing is left of the third,
    // so the whole canvas is taken.
    const std::vector<Case> cases = {
        {"no selection", std::nullopt, gfx::Rect(0, 0, 64, 48)},
        {"reaching outside", gfx::Rect(50.5, -10, 30, 20), gfx::Rect(50, 0, 14, 10)},
        {"entirely outside", gfx::Rect(100, 100, 5, 5), gfx::Rect(0, 0, 64, 48)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SessionFixture f;
        f.open({makeBoxLayer("a", 0, 0, 10, 10)});
        EditorSession& s = f.s();
        if (c.selection) {
            s.updateDocument([&](CanvasDocument& doc) {
                DocumentSelection selection;
                selection.path.addRect(*c.selection);
                doc.selection = selection;
            });
        }
        // A ratio other than the expected one, so that the reset to "Free" can be seen.
        transformState(s).cropRatioChoice.set("1:1");
        selectTool(s, NavigationTool::crop);
        EXPECT_EQ(transformState(s).cropRect.get(), c.expected);
        EXPECT_EQ(transformState(s).cropRatioChoice.get(), "Free");
    }
}

TEST(SelectTool, LeavingTheToolSettlesDraftsButChoosingItAgainDoesNot)
{
    SessionFixture f;
    f.open({makeBoxLayer("a", 0, 0, 10, 10)});
    EditorSession& s = f.s();
    selectTool(s, NavigationTool::crop);
    selectionState(s).lassoDraft.set(LassoDraft{});
    selectTool(s, NavigationTool::crop);
    EXPECT_TRUE(transformState(s).cropRect.get());
    EXPECT_TRUE(selectionState(s).lassoDraft.get());
    // A real change of tool drops both drafts, the lasso's too, although the lasso is the tool
    // being chosen.
    selectTool(s, NavigationTool::lasso);
    EXPECT_FALSE(transformState(s).cropRect.get());
    EXPECT_FALSE(selectionState(s).lassoDraft.get());
}

TEST(ToolCommands, NothingChangesWhileAStrokeRunsButTheEffectRowIsDeselected)
{
    SessionFixture f;
    f.open({makeBoxLayer("a", 0, 0, 10, 10), makeBoxLayer("b", 0, 0, 10, 10)});
    EditorSession& s = f.s();
    s.target.tool.set(NavigationTool::brush);
    layerState(s).effectSelection.set(LayerEffectSelection{f.layer(0).id, LayerEffectKind::stroke});
    // Set after the tool and the effect row, as the running stroke is what holds back the three
    // commands below.
    paintState(s).brushStroke.set(test::makeTestStroke());
    selectTool(s, NavigationTool::move);
    activateLayer(s, f.layer(1).id);
    cycleToolMode(s);
    EXPECT_EQ(s.target.tool.get(), NavigationTool::brush);
    EXPECT_EQ(s.activeLayerID(), f.layer(0).id);
    EXPECT_EQ(paintState(s).brushMode.get(), BrushToolMode::paint);
    EXPECT_FALSE(layerState(s).effectSelection.get());
}

TEST(CycleToolMode, StepsThroughTheModesAndWraps)
{
    SessionFixture f;
    EditorSession& s = f.s();
    s.target.tool.set(NavigationTool::spotHealing);
    std::vector<std::string_view> seen;
    // Four steps over three modes: the fourth gives the first result again, and the third is the
    // mode the session started in.
    for (int i = 0; i < 4; ++i) {
        cycleToolMode(s);
        seen.push_back(rawValue(paintState(s).spotHealingMode.get()));
    }
    EXPECT_EQ(seen, (std::vector<std::string_view>{"Create Texture", "Proximity Match", "Content-Aware",
                                                    "Create Texture"}));
    s.target.tool.set(NavigationTool::shape);
    cycleToolMode(s);
    cycleToolMode(s);
    cycleToolMode(s);
    EXPECT_EQ(shapeState(s).shapeKind.get(), ShapeKind::rectangle);
    s.target.tool.set(NavigationTool::marquee);
    cycleToolMode(s);
    EXPECT_EQ(selectionState(s).marqueeKind.get(), LassoKind::ellipse);
}

TEST(ActivateLayer, ATextDraftThatCannotBeStoredBlocksTheChange)
{
    SessionFixture f;
    f.open({makeBoxLayer("a", 0, 0, 10, 10), makeBoxLayer("b", 0, 0, 10, 10)});
    EditorSession& s = f.s();
    TextDraft draft;
    draft.documentID = Uuid::random(); // another document's draft
    textState(s).textDraft.set(draft);
    // Changing the layer would first have to store the draft; this one names another document, so
    // it cannot be stored and the first layer stays active.
    activateLayer(s, f.layer(1).id);
    EXPECT_EQ(s.activeLayerID(), f.layer(0).id);
}

} // namespace
} // namespace lv
