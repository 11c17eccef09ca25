// Where the transform box, its handles and the crop frame lie, which handle a
// point hits, and the crop frame's drag with its snapping.

#include "canvas/CanvasFixture.h"
#include "canvas/TransformOverlayGeometry.h"
#include "guides/GuideState.h"
#include "tools/ToolSwitching.h"
#include "transform/TransformState.h"

#include <gtest/gtest.h>

#include <cmath>

namespace lv {
namespace {

using test::CanvasFixture;
using test::control;
using test::option;

// At zoom 1, with a document exactly as large as the view, document and view coordinates coincide.
// The tests can therefore state expected view points in document numbers.
CanvasViewport unitViewport()
{
    CanvasViewport v;
    v.viewSize = {200, 100};
    v.zoom = 1;
    v.followsFit = false;
    return v; // document 200 × 100 at the view's origin
}

TEST(TransformOverlayGeometry, HandlesHitWithinTenPointsAndEdgesOnlyAlongThemselves)
{
    const TransformOverlayGeometry g =
        TransformOverlayGeometry::fromFrame(LayerTransform{{50, 20}, {100, 60}}, unitViewport(), 200, 100);
    // Handles run clockwise from the top left, with corners at even numbers and edge middles at
    // odd ones. Handle 4 is the opposite corner: 50 + 100 = 150 and 20 + 60 = 80.
    EXPECT_EQ(g.handles[0], (gfx::Point{50, 20}));
    EXPECT_EQ(g.handles[4], (gfx::Point{150, 80}));
    // The top handle lies at (100, 20), so 28 points above it is y = -8, outside the document.
    EXPECT_EQ(g.rotationHandle, (gfx::Point{100, -8})) << "28 points above the top handle";

    const auto hit = [&](gfx::Point p) { return hitTestTransform(g, p); };
    // Offsets of 6 and 8 make a distance of exactly 10, which still counts as a hit.
    EXPECT_EQ(hit({50 - 6, 20 - 8})->handle, 0) << "10 points from the corner";
    EXPECT_FALSE(hit({50 - 6.01, 20 - 8.01}).has_value()) << "10.01 points misses";
    // 8 points below the top edge but 25 or more from its nearest handles, so only the edge itself
    // can be hit.
    EXPECT_EQ(hit({75, 28})->handle, 1) << "near the top edge";
    EXPECT_FALSE(hit({30, 20}).has_value()) << "beside the edge but beyond its end";
    // 3 points from the rotation handle and 25 above the box, out of reach of the top edge.
    EXPECT_EQ(hit({100, -5})->kind, TransformDrag::Kind::rotate);

    // The same box as before, given as four corners. This form has no rotation handle, so the
    // point that rotated above must not do so here.
    std::array<gfx::Point, 4> corners{{{50, 20}, {150, 20}, {150, 80}, {50, 80}}};
    const TransformOverlayGeometry distorted = TransformOverlayGeometry::fromCorners(corners, unitViewport(), 200, 100);
    EXPECT_FALSE(distorted.showsRotation);
    // The point may hit nothing at all, so value_or() supplies a default mode instead of
    // dereferencing an empty result.
    EXPECT_NE(hitTestTransform(distorted, {100, -5}).value_or(TransformDrag::Mode{}).kind, TransformDrag::Kind::rotate);
}

// A mirrored quadrilateral (a distort dragged across itself) turns its
// handles' directions the other way: the double arrow still lies along the
// corner's diagonal on screen.
TEST(TransformOverlayGeometry, ResizeCursorsTurnWithTheBoxAlsoWhenItIsMirrored)
{
    const auto cursorFor = [](const std::array<gfx::Point, 4>& corners, int handle) {
        return resizeCursor(handle, TransformOverlayGeometry::fromCorners(corners, unitViewport(), 200, 100));
    };
    // Corners are listed from the top left clockwise, and corner n carries handle 2n. The variants
    // below keep that numbering but move the points, so a handle's number no longer tells where it
    // is on screen.
    const std::array<gfx::Point, 4> upright{{{0, 0}, {10, 0}, {10, 10}, {0, 10}}};
    // Handle 0 now sits at the top right, (10, 0), so its diagonal rises instead of falling.
    const std::array<gfx::Point, 4> mirrored{{{10, 0}, {0, 0}, {0, 10}, {10, 10}}}; // scale −1 across
    const std::array<gfx::Point, 4> upsideDown{{{0, 10}, {10, 10}, {10, 0}, {0, 0}}}; // scale −1 down
    // Handle 1, the middle between the first two corners, ends up on the right side at (10, 5) and
    // so resizes left and right.
    const std::array<gfx::Point, 4> turned{{{10, 0}, {10, 10}, {0, 10}, {0, 0}}};     // 90 degrees
    struct Case {
        const std::array<gfx::Point, 4>* corners;
        int handle;
        CursorKind expected;
    };
    const std::vector<Case> cases = {
        {&upright, 0, CursorKind::resizeDiagonalFalling}, {&upright, 1, CursorKind::resizeUpDown},
        {&upright, 2, CursorKind::resizeDiagonalRising},  {&upright, 3, CursorKind::resizeLeftRight},
        {&mirrored, 0, CursorKind::resizeDiagonalRising}, {&mirrored, 3, CursorKind::resizeLeftRight},
        {&mirrored, 6, CursorKind::resizeDiagonalFalling}, {&upsideDown, 0, CursorKind::resizeDiagonalRising},
        {&upsideDown, 1, CursorKind::resizeUpDown},       {&turned, 1, CursorKind::resizeLeftRight},
        {&turned, 3, CursorKind::resizeUpDown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "handle " << c.handle);
        EXPECT_EQ(cursorFor(*c.corners, c.handle), c.expected);
    }
}

TEST(TransformOverlayGeometry, TheBoxShowsOnlyForAVisibleLayerWithPixels)
{
    CanvasFixture f;
    EXPECT_TRUE(transformGeometry(f.s()));
    setShowsTransformControls(f.s(), false);
    EXPECT_FALSE(transformGeometry(f.s())) << "transform controls off";
    TransformEdit edit;
    edit.layerID = f.s().activeLayer()->id;
    edit.draft = f.s().activeLayer()->transform;
    // Marks the edit as an explicit one, which shows the box although the controls are still
    // switched off.
    edit.persistent = true;
    transformState(f.s()).transformEdit.set(edit);
    EXPECT_TRUE(transformGeometry(f.s())) << "an explicit Free Transform shows it";
    // Ends the edit and switches the controls back on, so that the hidden layer is the only reason
    // left for the box to be missing.
    transformState(f.s()).transformEdit.set(std::nullopt);
    setShowsTransformControls(f.s(), true);
    f.s().updateDocument([](CanvasDocument& doc) { doc.layers.front().isVisible = false; });
    EXPECT_FALSE(transformGeometry(f.s()));
}

TEST(TransformOverlayGeometry, CropHitAreasPutCornersFirstAndNarrowFramesKeepOnlyCorners)
{
    CanvasFixture f;
    f.placeDocumentAtOrigin(1);
    selectTool(f.s(), NavigationTool::crop);
    // The frame spans x from 20 to 35 and y from 20 to 70: too narrow for a strip along the top,
    // but tall enough for one along the side.
    transformState(f.s()).cropRect.set(gfx::Rect(20, 20, 15, 50));
    const auto areas = cropHandleHitAreas(f.s());
    ASSERT_EQ(areas.size(), 8u);
    // The first four entries are the corners, handles 0 to 6 in steps of two, so a search from the
    // front finds a corner before an edge. A position in the list is therefore not the handle's
    // number.
    EXPECT_EQ(areas[0].first, 0);
    EXPECT_EQ(areas[3].first, 6);
    // The corners take 10 points from each end of an edge; with only 15 available the width stops
    // at 0 and does not become negative.
    EXPECT_EQ(areas[4].second.width(), 0) << "a frame narrower than 20 points leaves no top strip";
    // The strip of the right edge at x = 35: 10 points to either side give 25 to 45, and the
    // height of 50 less 10 at each end leaves 30, starting at y = 30.
    EXPECT_EQ(areas[6].second, gfx::Rect(25, 30, 20, 30));
}

TEST(TransformOverlayGeometry, AnAltCropDragStaysCentredAfterAnEdgeSnapped)
{
    CanvasFixture f;
    f.placeDocumentAtOrigin(1);
    setShowsGuides(f.s(), true);
    f.s().updateDocument([](CanvasDocument& doc) {
        doc.guides.push_back(CanvasGuide{Uuid::random(), CanvasGuide::Axis::vertical, 150});
    });
    selectTool(f.s(), NavigationTool::crop);
    transformState(f.s()).cropRect.set(gfx::Rect(50, 20, 80, 60)); // centre (90, 50)
    // Drag the right edge's handle to x = 146 with Alt: it snaps to the guide
    // at 150 and the left edge mirrors it about the original centre.
    f.c().mouseDown(CanvasFixture::at({130, 50}, option()));
    f.c().mouseDragged(CanvasFixture::at({146, 50}, option()));
    // The snapped edge is 60 from the centre at x = 90, so the left edge goes to 30 and the width
    // is 120. Mirroring before snapping would leave the frame off centre.
    EXPECT_EQ(transformState(f.s()).cropRect.get(), gfx::Rect(30, 20, 120, 60));
    f.c().mouseDragged(CanvasFixture::at({146, 50}, option() + control()));
    // Without snapping the right edge stays at 146, 56 from the centre, which puts the left edge
    // at 34. The centre is still 90, so the snapped step before it has left no trace.
    EXPECT_EQ(transformState(f.s()).cropRect.get(), gfx::Rect(34, 20, 112, 60)) << "Control suspends snapping";
    f.c().mouseUp(CanvasFixture::at({146, 50}));

    transformState(f.s()).cropRatioChoice.set("1:1");
    f.c().mouseDown(CanvasFixture::at({146, 50}));
    // 148 is even closer to the guide at 150 than the 146 that snapped earlier, so staying at 148
    // shows that the ratio turns snapping off.
    f.c().mouseDragged(CanvasFixture::at({148, 50}));
    EXPECT_EQ(transformState(f.s()).cropRect.get()->maxX(), 148) << "with a ratio nothing snaps";
    f.c().mouseUp(CanvasFixture::at({148, 50}));
}

TEST(TransformOverlayGeometry, AMovedCropFrameOrANewOneFollowsThePress)
{
    CanvasFixture f;
    f.placeDocumentAtOrigin(1);
    selectTool(f.s(), NavigationTool::crop);
    // No frame has been set yet, so the press starts a new one, with the press and release points
    // as opposite corners.
    f.drag({100, 50}, {180, 90});
    EXPECT_EQ(transformState(f.s()).cropRect.get(), gfx::Rect(100, 50, 80, 40)) << "the whole canvas: a new frame";
    // The press is 20 points or more from every edge, clear of the handles. The frame shifts by
    // the drag's (5, -2) and keeps its size.
    f.drag({140, 70}, {145, 68});
    EXPECT_EQ(transformState(f.s()).cropRect.get(), gfx::Rect(105, 48, 80, 40)) << "inside the frame: a move";
    // Escape removes the frame altogether and does not merely undo the last move.
    f.key(CanvasKey::escape);
    EXPECT_FALSE(transformState(f.s()).cropRect.get());
}

} // namespace
} // namespace lv
