// The selection tools on the canvas: marquee and polygonal lasso drafts,
// moving the outline, clicks that deselect or run the wand, Command-drags
// that move pixels.

#include "canvas/CanvasFixture.h"
#include "selection/SelectionState.h"
#include "selection/SelectionTools.h"
#include "tools/ToolSwitching.h"

#include <gtest/gtest.h>

namespace lv {
namespace {

using test::CanvasFixture;
using test::command;
using test::option;
using test::shift;

struct SelectionFixture : CanvasFixture {
    SelectionFixture()
    {
        placeDocumentAtOrigin(1);
        s().updateDocument([](CanvasDocument& doc) {
            DocumentSelection selection;
            selection.path.addRect(gfx::Rect(20, 20, 40, 30));
            doc.selection = selection;
        });
        c().syncDisplayedState();
    }
    gfx::Rect selectionBox() { return s().document()->selection ? s().document()->selection->path.boundingBox() : gfx::Rect::null(); }
};

TEST(CanvasSelectionDrags, TheOutlineMovesByWholePixelsAndAClickInsideDeselects)
{
    SelectionFixture f;
    selectTool(f.s(), NavigationTool::marquee);
    EXPECT_TRUE(isPointInSelection(f.s(), {30, 30}));
    EXPECT_FALSE(isPointInSelection(f.s(), {70, 30}));
    f.drag({30, 30}, {40.4, 35.6});
    EXPECT_EQ(f.selectionBox(), gfx::Rect(30, 26, 40, 30));
    EXPECT_EQ(f.undoNames().back(), "Move Selection");
    f.c().mouseDown(CanvasFixture::at({40, 30}));
    f.c().mouseDragged(CanvasFixture::at({60, 31}, shift()));
    f.c().mouseUp(CanvasFixture::at({60, 31}, shift()));
    EXPECT_EQ(f.selectionBox(), gfx::Rect(50, 26, 40, 30)) << "Shift keeps the dominant axis";
    f.click({60, 40});
    EXPECT_FALSE(f.s().document()->selection) << "a click inside deselects";
    EXPECT_EQ(f.undoNames().back(), "Deselect");
}

TEST(CanvasSelectionDrags, AWandClickInsideTheSelectionRunsTheWandInNewMode)
{
    SelectionFixture f;
    selectTool(f.s(), NavigationTool::wand);
    std::vector<std::pair<SelectionMode, gfx::Point>> runs;
    selectionState(f.s()).services.selectWithMagicWand = [&](EditorSession&, SelectionMode mode, gfx::Point p,
                                                             std::function<void()> done) {
        runs.push_back({mode, p});
        done();
    };
    f.click({30, 30});
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].first, SelectionMode::replace);
    EXPECT_EQ(runs[0].second, (gfx::Point{30, 30}));
    f.click({90, 80}, option());
    EXPECT_EQ(runs.back().first, SelectionMode::subtract) << "Alt subtracts, also outside";
}

TEST(CanvasSelectionDrags, ShiftSquaresAMarqueeOnlyAfterItWasUpOnce)
{
    SelectionFixture f;
    f.s().updateDocument([](CanvasDocument& doc) { doc.selection.reset(); });
    selectTool(f.s(), NavigationTool::marquee);
    f.c().mouseDown(CanvasFixture::at({100, 60}, shift()));
    f.c().mouseDragged(CanvasFixture::at({130, 70}, shift()));
    const auto& draft = selectionState(f.s()).lassoDraft.get();
    ASSERT_TRUE(draft);
    EXPECT_EQ(draft->mode, SelectionMode::add) << "Shift at the press chose Add";
    EXPECT_EQ(draft->points[2], (gfx::Point{130, 70})) << "not square";
    f.c().mouseDragged(CanvasFixture::at({130, 70}));
    f.c().mouseDragged(CanvasFixture::at({130, 70}, shift()));
    EXPECT_EQ(selectionState(f.s()).lassoDraft.get()->points[2], (gfx::Point{130, 90})) << "square";
    f.c().mouseUp(CanvasFixture::at({130, 70}, shift()));
    EXPECT_FALSE(selectionState(f.s()).lassoDraft.get());
}

TEST(CanvasSelectionDrags, APolygonClosesOnItsFirstPointOnlyWithThreePoints)
{
    SelectionFixture f;
    selectTool(f.s(), NavigationTool::lasso);
    selectionState(f.s()).lassoKind.set(LassoKind::polygonal);
    selectionState(f.s()).selectionModeChoice.set(SelectionMode::add);
    f.click({100, 60});
    f.click({150, 60});
    f.click({102, 61});
    EXPECT_EQ(selectionState(f.s()).lassoDraft.get()->points.size(), 3u) << "two points: the click adds a third";
    int combined = 0;
    selectionState(f.s()).services.combineSelection = [&](EditorSession&, const gfx::Path&, SelectionMode mode,
                                                          std::string_view name) {
        EXPECT_EQ(mode, SelectionMode::add);
        EXPECT_EQ(name, "Polygonal Lasso");
        ++combined;
    };
    f.click({140, 90});
    f.click({101, 59});
    EXPECT_EQ(combined, 1) << "within 8 points of the first point with three or more";
    EXPECT_FALSE(selectionState(f.s()).lassoDraft.get());
}

TEST(CanvasSelectionDrags, CommandDragInsideMovesPixelsAndBeepsWhenItCannot)
{
    SelectionFixture f;
    selectTool(f.s(), NavigationTool::marquee);
    selectionState(f.s()).services.beginPixelMove = [](EditorSession&, bool) { return CommandOutcome::nothingToDo(); };
    f.c().mouseDown(CanvasFixture::at({30, 30}, command()));
    EXPECT_EQ(f.host.beeps, 1) << "a refused pixel move beeps";
    f.c().mouseUp(CanvasFixture::at({30, 30}, command()));
    std::vector<gfx::Point> offsets;
    SelectionServices& services = selectionState(f.s()).services;
    services.beginPixelMove = [](EditorSession& s, bool duplicate) {
        auto move = std::make_shared<PixelMove>();
        move->duplicate = duplicate;
        selectionState(s).pixelMove.set(move);
        return CommandOutcome::done();
    };
    services.dragPixelMove = [&](EditorSession&, gfx::Point d) { offsets.push_back(d); };
    f.c().mouseDown(CanvasFixture::at({30, 30}, command() + option()));
    EXPECT_EQ(f.host.cursors.back(), CanvasCursor(CursorKind::duplicate));
    f.c().mouseDragged(CanvasFixture::at({45, 34}, command() + option()));
    f.c().mouseUp(CanvasFixture::at({45, 34}));
    EXPECT_EQ(offsets.back(), (gfx::Point{15, 4}));
    EXPECT_FALSE(selectionState(f.s()).pixelMove.get()) << "committed at the release";
}

} // namespace
} // namespace lv
