#include "SessionFixtures.h"
#include "session/LayerSelection.h"

#include <gtest/gtest.h>

namespace lv {
namespace {

using test::makeBoxLayer;
using test::SessionFixture;

void setTip(EditorSession& s, double diameter, double hardness, double opacity)
{
    BrushSettings brush = s.paint.brushSettings.get();
    brush.diameter = diameter;
    brush.hardness = hardness;
    brush.opacity = opacity;
    s.setBrushSettings(brush);
}

TEST(SelectTool, ParksAndRestoresBrushTipsPerToolGroup)
{
    SessionFixture f;
    EditorSession& s = f.s();
    selectTool(s, NavigationTool::brush);
    setTip(s, 12, 0.5, 0.7);
    selectTool(s, NavigationTool::spotHealing);
    EXPECT_EQ(s.paint.brushSettings->diameter, 12) << "same group, same tip";
    selectTool(s, NavigationTool::cloneStamp);
    EXPECT_EQ(s.paint.brushSettings->diameter, 40);
    EXPECT_EQ(s.paint.brushSettings->hardness, 0);
    BrushSettings colored = s.paint.brushSettings.get();
    colored.red = 1;
    s.setBrushSettings(colored);
    selectTool(s, NavigationTool::brush);
    EXPECT_EQ(s.paint.brushSettings->diameter, 12);
    EXPECT_EQ(s.paint.brushSettings->hardness, 0.5);
    EXPECT_EQ(s.paint.brushSettings->opacity, 0.7);
    EXPECT_EQ(s.paint.brushSettings->red, 1) << "the colour is not part of the tip";
}

TEST(SelectTool, CropStartsFromTheSelectionInsideTheCanvas)
{
    struct Case {
        const char* name;
        std::optional<gfx::Rect> selection;
        gfx::Rect expected;
    };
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
        s.transform.cropRatioChoice.set("1:1");
        selectTool(s, NavigationTool::crop);
        EXPECT_EQ(s.transform.cropRect.get(), c.expected);
        EXPECT_EQ(s.transform.cropRatioChoice.get(), "Free");
    }
}

TEST(SelectTool, LeavingTheToolSettlesDraftsButChoosingItAgainDoesNot)
{
    SessionFixture f;
    f.open({makeBoxLayer("a", 0, 0, 10, 10)});
    EditorSession& s = f.s();
    selectTool(s, NavigationTool::crop);
    s.selection.lassoDraft.set(LassoDraft{});
    selectTool(s, NavigationTool::crop);
    EXPECT_TRUE(s.transform.cropRect.get());
    EXPECT_TRUE(s.selection.lassoDraft.get());
    selectTool(s, NavigationTool::lasso);
    EXPECT_FALSE(s.transform.cropRect.get());
    EXPECT_FALSE(s.selection.lassoDraft.get());
}

TEST(ToolCommands, NothingChangesWhileAStrokeRunsButTheEffectRowIsDeselected)
{
    SessionFixture f;
    f.open({makeBoxLayer("a", 0, 0, 10, 10), makeBoxLayer("b", 0, 0, 10, 10)});
    EditorSession& s = f.s();
    s.view.tool.set(NavigationTool::brush);
    s.adjust.effectSelection.set(LayerEffectSelection{f.layer(0).id, LayerEffectKind::stroke});
    s.paint.brushStroke.set(std::make_shared<BrushStroke>());
    selectTool(s, NavigationTool::move);
    activateLayer(s, f.layer(1).id);
    cycleToolMode(s);
    EXPECT_EQ(s.view.tool.get(), NavigationTool::brush);
    EXPECT_EQ(s.activeLayerID(), f.layer(0).id);
    EXPECT_EQ(s.paint.brushMode.get(), BrushToolMode::paint);
    EXPECT_FALSE(s.adjust.effectSelection.get());
}

TEST(CycleToolMode, StepsThroughTheModesAndWraps)
{
    SessionFixture f;
    EditorSession& s = f.s();
    s.view.tool.set(NavigationTool::spotHealing);
    std::vector<std::string_view> seen;
    for (int i = 0; i < 4; ++i) {
        cycleToolMode(s);
        seen.push_back(rawValue(s.paint.spotHealingMode.get()));
    }
    EXPECT_EQ(seen, (std::vector<std::string_view>{"Create Texture", "Proximity Match", "Content-Aware",
                                                    "Create Texture"}));
    s.view.tool.set(NavigationTool::shape);
    cycleToolMode(s);
    cycleToolMode(s);
    cycleToolMode(s);
    EXPECT_EQ(s.text.shapeKind.get(), ShapeKind::rectangle);
    s.view.tool.set(NavigationTool::marquee);
    cycleToolMode(s);
    EXPECT_EQ(s.selection.marqueeKind.get(), LassoKind::ellipse);
}

TEST(ActivateLayer, ATextDraftThatCannotBeStoredBlocksTheChange)
{
    SessionFixture f;
    f.open({makeBoxLayer("a", 0, 0, 10, 10), makeBoxLayer("b", 0, 0, 10, 10)});
    EditorSession& s = f.s();
    TextDraft draft;
    draft.documentID = Uuid::random(); // another document's draft
    s.setTextDraft(draft);
    activateLayer(s, f.layer(1).id);
    EXPECT_EQ(s.activeLayerID(), f.layer(0).id);
}

} // namespace
} // namespace lv
