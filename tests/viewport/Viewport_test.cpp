#include "support/SessionFixtures.h"
#include "viewport/ViewportCommands.h"
#include "viewport/ViewportState.h"

#include <gtest/gtest.h>

namespace lv {
namespace {

using test::NoticeCounter;
using test::SessionFixture;

TEST(CanvasViewport, ZoomLadderSteps)
{
    struct Case {
        double zoom;
        int step;
        double expected;
    };
    const std::vector<Case> cases = {
        {1.0, +1, 1.25},       {1.1, +1, 1.25}, {16, +1, 16},      {1.0, -1, 2.0 / 3},
        {0.125, -1, 0.125},    {0.9999999999, +1, 1.25},            {1.0, +3, 1.25},
        {1.0, 0, 1.0},         {40, -1, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.zoom << " step " << c.step);
        CanvasViewport viewport;
        viewport.zoom = c.zoom;
        EXPECT_DOUBLE_EQ(viewport.nextZoomStep(c.step), c.expected);
    }
}

struct ViewportFixture : SessionFixture {
    ViewportFixture()
    {
        open({});
        viewportState(s()).viewport.modify([](CanvasViewport& v) {
            v.viewSize = {800, 600};
            v.backingScale = 2;
        });
    }
};

TEST(ViewportCommands, FitLeavesAMarginAndActualPixelsIsOneDevicePixel)
{
    ViewportFixture f; // 64 × 48 document
    NoticeCounter notices(viewportState(f.s()).viewport.changed());
    fitViewportToDocument(f.s());
    fitViewportToDocument(f.s());
    EXPECT_EQ(notices.count, 2) << "fitting always notifies";
    EXPECT_DOUBLE_EQ(viewportState(f.s()).viewport->zoom, 21) << "min(704 / 64, 504 / 48) × backing scale 2";
    zoomViewport(f.s(), 1);
    EXPECT_EQ(viewportState(f.s()).viewport->zoom, 1);
    EXPECT_EQ(viewportState(f.s()).viewport->pointsPerPixel(), 0.5);
    EXPECT_FALSE(viewportState(f.s()).viewport->followsFit);
}

TEST(ViewportCommands, ZoomingAboutAPointKeepsThatDocumentPointInPlace)
{
    ViewportFixture f;
    EditorSession& s = f.s();
    const auto viewCoordinate = [&](double docX) {
        const CanvasViewport& v = viewportState(s).viewport.get();
        const double scale = v.pointsPerPixel();
        return scale * docX + (v.viewSize.width * 0.5 - 64 * scale * 0.5 + v.pan.width);
    };
    const double anchorX = 300;
    const double docX = (anchorX - viewCoordinate(0)) / viewportState(s).viewport->pointsPerPixel();
    zoomViewport(s, 5, gfx::Point{anchorX, 100});
    EXPECT_NEAR(viewCoordinate(docX), anchorX, 1e-9);
    zoomViewport(s, std::nan(""));
    EXPECT_EQ(viewportState(s).viewport->zoom, 5);
}

TEST(ViewportCommands, NothingHappensWithoutADocument)
{
    SessionFixture f;
    NoticeCounter notices(viewportState(f.s()).viewport.changed());
    fitViewportToDocument(f.s());
    zoomViewport(f.s(), 3);
    stepZoom(f.s(), 1);
    EXPECT_EQ(notices.count, 0);
    EXPECT_EQ(viewportState(f.s()).viewport.get(), CanvasViewport{});
}

TEST(ViewportCommands, AStepAtTheEndOfTheLadderSendsNoNotice)
{
    ViewportFixture f;
    zoomViewport(f.s(), 16);
    NoticeCounter notices(viewportState(f.s()).viewport.changed());
    stepZoom(f.s(), +1);
    EXPECT_EQ(notices.count, 0);
    stepZoom(f.s(), -1);
    EXPECT_EQ(viewportState(f.s()).viewport->zoom, 12);
}

} // namespace
} // namespace lv
