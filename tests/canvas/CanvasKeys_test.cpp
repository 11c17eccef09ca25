// The canvas's keys: tools, brush keys, digits, arrows, Return and Escape
// for the open edit, and the space bar's pan.

#include "adjustments/AdjustmentState.h"
#include "canvas/CanvasFixture.h"
#include "filters/FilterState.h"
#include "layers/LayerState.h"
#include "paint/PaintState.h"
#include "paint/PaintStrokes.h"
#include "platform/system/MainThread.h"
#include "support/FinishingStroke.h"
#include "support/PaintStrokes.h"
#include "selection/SelectionState.h"
#include "selection/SelectionTools.h"
#include "tools/ToolSwitching.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>

namespace lv {
namespace {

using test::CanvasFixture;
using test::command;
using test::option;
using test::shift;

TEST(CanvasKeys, LettersChooseToolsAndBracketsStepTheBrush)
{
    CanvasFixture f;
    EXPECT_TRUE(f.character("b"));
    EXPECT_EQ(f.s().target.tool.get(), NavigationTool::brush);
    EXPECT_EQ(paintState(f.s()).brushSettings->diameter, 40);
    EXPECT_TRUE(f.character("]"));
    EXPECT_EQ(paintState(f.s()).brushSettings->diameter, 48);
    EXPECT_TRUE(f.character("["));
    EXPECT_EQ(paintState(f.s()).brushSettings->diameter, 40);
    EXPECT_TRUE(f.character("{"));
    EXPECT_EQ(paintState(f.s()).brushSettings->hardness, 0.75);
    EXPECT_TRUE(f.character("e"));
    EXPECT_EQ(paintState(f.s()).brushMode.get(), BrushToolMode::erase);

    const std::vector<std::pair<std::string, NavigationTool>> table = {
        {"j", NavigationTool::spotHealing}, {"s", NavigationTool::cloneStamp}, {"t", NavigationTool::type},
        {"g", NavigationTool::gradient},    {"u", NavigationTool::shape},      {"i", NavigationTool::eyedropper},
        {"M", NavigationTool::marquee},     {"w", NavigationTool::wand},       {"l", NavigationTool::lasso},
        {"a", NavigationTool::idle},        {"r", NavigationTool::blur},       {"c", NavigationTool::crop},
        {"v", NavigationTool::move},        {"h", NavigationTool::hand},       {"z", NavigationTool::zoom},
    };
    for (const auto& [c, tool] : table) {
        SCOPED_TRACE(c);
        EXPECT_TRUE(f.character(c));
        EXPECT_EQ(f.s().target.tool.get(), tool);
    }
    EXPECT_FALSE(f.character("]")) << "a bracket with a tool that does not paint is not the canvas's";
    EXPECT_FALSE(f.character("q"));
}

TEST(CanvasKeys, AHeldSelectionKeyChoosesItsToolOnce)
{
    CanvasFixture f;
    selectTool(f.s(), NavigationTool::move);
    EXPECT_TRUE(f.key(CanvasKey::other, "m", {}, 0, true));
    EXPECT_EQ(f.s().target.tool.get(), NavigationTool::move) << "an auto-repeat is consumed without effect";
    f.character("m");
    EXPECT_EQ(f.s().target.tool.get(), NavigationTool::marquee);
}

TEST(CanvasKeys, DigitsSetTheOpacityOfTheToolInHand)
{
    CanvasFixture f;
    selectTool(f.s(), NavigationTool::brush);
    f.host.clock = 10;
    f.character("5");
    EXPECT_DOUBLE_EQ(paintState(f.s()).brushSettings->opacity, 0.5);
    f.host.clock = 10.3;
    f.character("5");
    EXPECT_DOUBLE_EQ(paintState(f.s()).brushSettings->opacity, 0.55);
    f.host.clock = 20;
    f.character("0");
    EXPECT_DOUBLE_EQ(paintState(f.s()).brushSettings->opacity, 1);
    selectTool(f.s(), NavigationTool::crop);
    EXPECT_FALSE(f.character("3")) << "the crop tool takes no digits";
}

TEST(CanvasKeys, TheMonitorGivesBrushAndBlendKeysToTheCanvasUnlessTextHasTheKeyboard)
{
    CanvasFixture f;
    selectTool(f.s(), NavigationTool::brush);
    CanvasKeyEvent bracket;
    bracket.characters = "]";
    EXPECT_TRUE(f.c().keyMonitor(bracket, false, false)) << "the layers panel has the keyboard";
    EXPECT_EQ(paintState(f.s()).brushSettings->diameter, 48);
    EXPECT_FALSE(f.c().keyMonitor(bracket, true, false)) << "a text field types it";
    EXPECT_FALSE(f.c().keyMonitor(bracket, false, true)) << "the canvas's own key handling takes it";

    CanvasKeyEvent plus;
    plus.key = CanvasKey::equal;
    plus.characters = "+";
    plus.modifiers = shift();
    EXPECT_TRUE(f.c().keyMonitor(plus, false, true));
    EXPECT_EQ(f.s().activeLayer()->blendMode, LayerBlendMode::darken);
    plus.key = CanvasKey::minus;
    plus.characters = "_";
    f.c().keyMonitor(plus, false, true);
    EXPECT_EQ(f.s().activeLayer()->blendMode, LayerBlendMode::normal);
}

TEST(CanvasKeys, CommandZoomKeysStepTheLadderUnlessTheMenuWasRebound)
{
    CanvasFixture f;
    viewportState(f.s()).viewport.modify([](CanvasViewport& v) { v.zoom = 1; });
    EXPECT_TRUE(f.key(CanvasKey::equal, "=", command()));
    EXPECT_EQ(f.viewport().zoom, 1.25);
    EXPECT_TRUE(f.key(CanvasKey::equal, "+", command() + shift())) << "Shift is allowed for plus";
    EXPECT_EQ(f.viewport().zoom, 1.5);
    EXPECT_FALSE(f.key(CanvasKey::minus, "_", command() + shift())) << "but not for minus";
    EXPECT_TRUE(f.key(CanvasKey::keypadMinus, "-", command()));
    EXPECT_EQ(f.viewport().zoom, 1.25);
    f.c().isZoomShortcutCustomized = [](bool zoomIn) { return zoomIn; };
    EXPECT_FALSE(f.key(CanvasKey::equal, "=", command())) << "left to the menu";
    EXPECT_EQ(f.viewport().zoom, 1.25);
}

TEST(CanvasKeys, TheSpacePanEndsOnlyOnTheReleaseOfItsOwnKey)
{
    CanvasFixture f;
    selectTool(f.s(), NavigationTool::brush);
    f.key(CanvasKey::space, " ", {}, 65);
    f.key(CanvasKey::space, " ", {}, 65, true);
    EXPECT_TRUE(f.c().spaceHeld());
    CanvasKeyEvent other;
    other.key = CanvasKey::other;
    other.physicalKey = 38;
    EXPECT_FALSE(f.c().keyUp(other)) << "another key's release goes on";
    EXPECT_TRUE(f.c().spaceHeld());
    CanvasKeyEvent space;
    space.key = CanvasKey::space;
    space.physicalKey = 65;
    EXPECT_TRUE(f.c().keyUp(space));
    EXPECT_FALSE(f.c().spaceHeld());

    f.key(CanvasKey::space, " ", {}, 65);
    f.c().resignFirstResponder();
    EXPECT_FALSE(f.c().spaceHeld()) << "losing the focus ends the pan";
}

TEST(CanvasKeys, ArrowsNudgeTheLayerOrTheSelection)
{
    CanvasFixture f;
    const gfx::Point origin = f.s().activeLayer()->transform.origin;
    EXPECT_TRUE(f.key(CanvasKey::up));
    EXPECT_EQ(f.s().activeLayer()->transform.origin, (gfx::Point{origin.x, origin.y - 1}));
    f.key(CanvasKey::right, {}, shift());
    EXPECT_EQ(f.s().activeLayer()->transform.origin, (gfx::Point{origin.x + 10, origin.y - 1}));

    f.s().updateDocument([](CanvasDocument& doc) {
        DocumentSelection selection;
        selection.path.addRect(gfx::Rect(10, 10, 20, 20));
        doc.selection = selection;
    });
    selectTool(f.s(), NavigationTool::marquee);
    f.key(CanvasKey::down, {}, shift());
    EXPECT_EQ(f.s().document()->selection->path.boundingBox(), gfx::Rect(10, 20, 20, 20));

    int beeps = f.host.beeps;
    selectionState(f.s()).services.beginPixelMove = [](EditorSession&, bool) { return false; };
    EXPECT_TRUE(f.key(CanvasKey::left, {}, command())) << "Command-arrow moves pixels";
    EXPECT_EQ(f.host.beeps, beeps + 1) << "and beeps when no pixel move can start";
}

TEST(CanvasKeys, EscapeAndReturnEndTheOpenEdit)
{
    CanvasFixture f;
    selectTool(f.s(), NavigationTool::lasso);
    selectionState(f.s()).lassoKind.set(LassoKind::polygonal);
    f.click({100, 100});
    f.click({200, 100});
    ASSERT_TRUE(selectionState(f.s()).lassoDraft.get());
    f.c().resignFirstResponder();
    EXPECT_TRUE(selectionState(f.s()).lassoDraft.get()) << "losing the focus keeps a polygonal lasso";
    EXPECT_TRUE(f.key(CanvasKey::deleteKey));
    EXPECT_EQ(selectionState(f.s()).lassoDraft.get()->points.size(), 1u);
    EXPECT_TRUE(f.key(CanvasKey::escape));
    EXPECT_FALSE(selectionState(f.s()).lassoDraft.get());

    auto levels = std::make_shared<LevelsEdit>();
    adjustmentState(f.s()).levels.set(levels);
    EXPECT_FALSE(f.character("b")) << "letters are not the canvas's while Levels is open";
    EXPECT_EQ(f.s().target.tool.get(), NavigationTool::lasso);
    EXPECT_TRUE(f.key(CanvasKey::other, "p", option()));
    EXPECT_FALSE(adjustmentState(f.s()).levels.get()->preview);
    EXPECT_TRUE(f.key(CanvasKey::space, " ", {}, 65)) << "but the space bar still pans";
    EXPECT_TRUE(f.key(CanvasKey::escape));
    EXPECT_FALSE(adjustmentState(f.s()).levels.get());
}

TEST(CanvasKeys, KeysAreSwallowedWhileAStrokeRuns)
{
    CanvasFixture f;
    selectTool(f.s(), NavigationTool::brush);
    paintState(f.s()).brushStroke.set(test::makeTestStroke());
    EXPECT_TRUE(f.character("v"));
    EXPECT_EQ(f.s().target.tool.get(), NavigationTool::brush);
    f.s().setIsProjectBusy(true);
    f.key(CanvasKey::escape);
    EXPECT_TRUE(paintState(f.s()).brushStroke.get()) << "not while the project is busy";
    f.s().setIsProjectBusy(false);
    f.key(CanvasKey::escape);
    EXPECT_FALSE(paintState(f.s()).brushStroke.get());
}

// Once mouse-up has come the stroke is the user's: Escape, or the canvas
// losing the keyboard (a click on a menu or a panel) while it is still being
// healed or laid out, leaves it to be stored as one step.
TEST(CanvasKeys, AStrokePastItsMouseUpIsStoredWhateverComesNext)
{
    struct Case {
        const char* what;
        NavigationTool tool;
        std::function<void(test::CanvasFixture&)> next;
        const char* step;
    };
    const Case cases[] = {
        {"Escape after a brush stroke", NavigationTool::brush,
         [](test::CanvasFixture& f) { EXPECT_TRUE(f.key(CanvasKey::escape)); }, "Brush Stroke"},
        {"focus lost after a brush stroke", NavigationTool::brush,
         [](test::CanvasFixture& f) { f.c().resignFirstResponder(); }, "Brush Stroke"},
        {"Escape after spot healing", NavigationTool::spotHealing,
         [](test::CanvasFixture& f) { EXPECT_TRUE(f.key(CanvasKey::escape)); }, "Spot Healing"},
        {"focus lost after spot healing", NavigationTool::spotHealing,
         [](test::CanvasFixture& f) { f.c().resignFirstResponder(); }, "Spot Healing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CanvasFixture f;
        f.placeDocumentAtOrigin();
        selectTool(f.s(), c.tool);
        BrushSettings brush = paintState(f.s()).brushSettings.get();
        brush.diameter = 20, brush.hardness = 1, brush.opacity = 1, brush.smoothing = 0;
        brush.red = 1, brush.green = 0, brush.blue = 0;
        setBrushSettings(f.s(), brush);
        const gfx::ImageRef before = f.s().document()->layers[0].asset->image;
        {
            test::HeldCommitWorker held;
            f.drag({60, 50}, {140, 50});
            ASSERT_TRUE(isFinishingStroke(f.s()));
            c.next(f);
            EXPECT_TRUE(isFinishingStroke(f.s()));
        }
        while (isFinishingStroke(f.s())) drainMainThreadQueue();
        const auto& past = f.s().history().past();
        ASSERT_EQ(past.size(), 1u);
        EXPECT_EQ(past[0].name, c.step);
        const gfx::ImageRef after = f.s().document()->layers[0].asset->image;
        ASSERT_NE(after, before);
        if (c.tool == NavigationTool::brush) {
            // The 64-pixel layer shown 200 × 100: document (100, 50) is its pixel (32, 32).
            const auto pixels = after->tryPixels();
            ASSERT_TRUE(pixels);
            const uint8_t* p = pixels->row(32) + 4 * 32;
            EXPECT_EQ((std::array<uint8_t, 4>{p[0], p[1], p[2], p[3]}), (std::array<uint8_t, 4>{255, 0, 0, 255}));
        }
        EXPECT_FALSE(paintState(f.s()).brushStroke.get());
        EXPECT_TRUE(f.s().canEditDocument());
    }
}

TEST(CanvasKeys, ShiftDeleteStartsContentAwareFillWhenItCan)
{
    CanvasFixture f;
    int started = 0;
    filterState(f.s()).services.beginFilter = [&](EditorSession&, FilterKind kind) {
        if (kind == FilterKind::contentAwareFill) ++started;
    };
    EXPECT_TRUE(f.key(CanvasKey::deleteKey, {}, shift()));
    EXPECT_EQ(started, 0) << "consumed without effect";
    filterState(f.s()).services.canContentAwareFill = [](const EditorSession&) { return true; };
    f.key(CanvasKey::forwardDelete, {}, shift());
    EXPECT_EQ(started, 1);
    EXPECT_FALSE(f.key(CanvasKey::deleteKey, {}, command())) << "Command-Delete is not the canvas's";
}

} // namespace
} // namespace lv
