/*
 * Exercises the layout grid, the snapping of guides and the commands that create, move, delete and
 * clear them. Snapping gathers candidate lines from the canvas bounds, layers, grid and guides,
 * and moves a position to the nearest one within a distance measured on screen. A guide drag is
 * begun, optionally updated and then ended; the document and its undo history change only at the
 * end. The tests drive all this through a session whose view has a known size, so view points can
 * be worked out by hand.
 */
#include "filters/FilterState.h"
#include "guides/GuideCommands.h"
#include "guides/GuideState.h"
#include "guides/LayoutGrid.h"
#include "guides/Snapping.h"
#include "history/HistoryCommands.h"
#include "support/SessionFixtures.h"
#include "transform/TransformSession.h"
#include "transform/TransformState.h"
#include "viewport/ViewportState.h"

#include <gtest/gtest.h>

namespace lv {
namespace {

using test::makeBoxLayer;
using test::SessionFixture;
using Axis = CanvasGuide::Axis;

TEST(LayoutGrid, LinePositions)
{
    // Positions are rounded to whole pixels from the exact step, so errors do not add up: 9 / 7
    // gives 1.29, 2.57, 3.86 and so on, hence 1, 3, 4. A line slightly past the extent still
    // counts: 64 is kept at 63.94 and dropped at 63.93. A zero extent keeps the line at 0, a
    // negative one has none.
    struct Case {
        int64_t spacing, subdivisions;
        double extent;
        std::vector<double> expected; // empty: see size
        size_t size;
    };
    const std::vector<Case> cases = {
        {100, 3, 100, {0, 33, 67, 100}, 4},
        {9, 7, 9, {0, 1, 3, 4, 5, 6, 8, 9}, 8},
        {64, 1, 63.94, {0, 64}, 2},
        {64, 1, 63.93, {0}, 1},
        {64, 1, 0, {0}, 1},
        {64, 1, -1, {}, 0},
        {64, 8, 1000, {}, 126},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.spacing << "/" << c.subdivisions << " over " << c.extent);
        const auto positions = LayoutGrid::linePositions(c.spacing, c.subdivisions, c.extent);
        EXPECT_EQ(positions.size(), c.size);
        if (!c.expected.empty()) {
            EXPECT_EQ(positions, c.expected);
        }
    }
    // A step of 64 / 8 = 8 gives 1000 / 8 + 1 = 126 lines, the last exactly on the edge.
    EXPECT_EQ(LayoutGrid::linePositions(64, 8, 1000).back(), 1000);
}

TEST(GridAppearance, PresetsAndStylesByExactTitle)
{
    EXPECT_EQ(parseGridPreset("Light Gray"), GridAppearance::Preset::lightGray);
    // Titles match case and all; an unknown one gives no value rather than a default.
    EXPECT_FALSE(parseGridPreset("light gray"));
    EXPECT_EQ(parseGridStyle("Dashed Lines"), GridAppearance::Style::dashedLines);
    GridAppearance custom;
    custom.preset = GridAppearance::Preset::custom;
    custom.customColor = {0.1, 0.2, 0.3};
    EXPECT_EQ(custom.lineColor(), (PaletteColor{0.1, 0.2, 0.3}));
}

// A session with an open document in a 200 × 200 view, which centres the canvas at view point
// (100, 100).
struct GuideFixture : SessionFixture {
    explicit GuideFixture(std::vector<ImageLayer> layers = {})
    {
        open(std::move(layers));
        viewportState(s()).viewport.modify([](CanvasViewport& v) { v.viewSize = {200, 200}; });
    }
    void setScale(double zoom, double backingScale)
    {
        viewportState(s()).viewport.modify([&](CanvasViewport& v) {
            v.zoom = zoom;
            v.backingScale = backingScale;
        });
    }
    // Sets every source explicitly so that a test does not lean on the defaults. The grid flag
    // also shows the grid, since a hidden grid does not attract.
    void onlySnapTo(bool grid, bool guides, bool bounds, bool layers)
    {
        setShowsGrid(s(), grid);
        setSnapToGrid(s(), grid);
        setSnapToGuides(s(), guides);
        setSnapToDocumentBounds(s(), bounds);
        setSnapToLayers(s(), layers);
    }
};

// The threshold in document pixels is 10 × backing scale / zoom, so zoom 4 at scale 2 gives 5. The
// distance itself is included: 27 is exactly 5 from 32 and snaps, 26.9 does not. With several
// lines in reach the nearest wins, and with none the position comes back unchanged.
TEST(GuideSnapping, ThresholdIsTenViewPointsAtEveryZoom)
{
    struct Case {
        double zoom, backingScale, proposed;
        double expected;
    };
    // A 64 × 48 canvas; only its bounds attract: 0, 32 and 64 for a vertical guide.
    const std::vector<Case> cases = {
        {4, 2, 5, 0},   {4, 2, 5.5, 5.5}, // threshold 5 document pixels
        {0.5, 2, 22, 32}, {0.5, 2, 40, 32}, {0.5, 2, 75, 64}, // threshold 40
        {1, 1, 9.9, 0}, {1, 1, 10.1, 10.1}, // threshold 10
        {2, 1, 27, 32}, {2, 1, 26.9, 26.9}, // threshold 5
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "zoom " << c.zoom << "/" << c.backingScale << " at " << c.proposed);
        GuideFixture f;
        f.onlySnapTo(false, false, true, false);
        f.setScale(c.zoom, c.backingScale);
        EXPECT_EQ(snapGuidePosition(f.s(), Axis::vertical, std::nullopt, c.proposed), c.expected);
    }
}

TEST(GuideSnapping, GridWinsTiesAndSwitchesNeedTheirDisplay)
{
    GuideFixture f;
    EditorSession& s = f.s();
    s.updateDocument([](CanvasDocument& d) { d.guides.push_back({Uuid::random(), Axis::vertical, 19}); });
    f.onlySnapTo(true, true, false, false); // grid lines every 8 pixels
    EXPECT_EQ(snapGuidePosition(s, Axis::vertical, std::nullopt, 17.5), 16) << "grid 1.5 away beats guide 1.5 away";
    // Snapping to the grid stays switched on here; hiding the grid is enough to leave the guide at
    // 19 as the only candidate.
    setShowsGrid(s, false);
    EXPECT_EQ(snapGuidePosition(s, Axis::vertical, std::nullopt, 17.5), 19) << "snap to grid needs the grid shown";
    // The main switch overrides the separate ones: positions pass through unchanged and no
    // candidates are offered.
    setSnapEnabled(s, false);
    EXPECT_EQ(snapGuidePosition(s, Axis::vertical, std::nullopt, 17.5), 17.5);
    EXPECT_TRUE(snapCandidates(s, {}, true).xs.empty());
}

TEST(SnapCandidates, BoundsLayersGridGuidesInOrder)
{
    ImageLayer layer = makeBoxLayer("a", 10.4, 0, 10.2, 5);
    GuideFixture f({layer});
    EditorSession& s = f.s();
    s.updateDocument([](CanvasDocument& d) {
        // An odd width puts the canvas centre at 500.5, which shows that it is not rounded, unlike
        // the layer lines.
        d.width = 1001;
        d.guides.push_back({Uuid::random(), Axis::vertical, 7.25});
        d.guides.push_back({Uuid::random(), Axis::horizontal, 3});
    });
    const SnapLines lines = snapCandidates(s, {}, true);
    // The layer spans 10.4 to 20.6 with its centre at 15.5, which round to 10, 16 and 21. The
    // guide keeps its fraction, and the horizontal guide is absent because it offers a y.
    EXPECT_EQ(lines.xs, (std::vector<double>{0, 1001, 500.5, 10, 16, 21, 7.25}));
    // Leaving the layer out by its id removes its three lines, and passing false drops the canvas
    // centre.
    EXPECT_EQ(snapCandidates(s, {layer.id}, false).xs, (std::vector<double>{0, 1001, 7.25}));

    beginTransformEdit(s, true);
    transformState(s).transformEdit.modify([](std::optional<TransformEdit>& e) { e->draft.origin.x = 100; });
    // Without centres the two canvas edges come first, so index 2 is the layer's left edge.
    EXPECT_EQ(snapCandidates(s, {}, false).xs[2], 100) << "a layer under transform offers its draft";
}

TEST(GuideCommands, NewGuideIsOneStepAndDroppingOnTheRulerAddsNothing)
{
    GuideFixture f;
    EditorSession& s = f.s();
    // With nothing to snap to, the fractional positions below survive unchanged.
    f.onlySnapTo(false, false, false, false);
    setShowsGuides(s, false);
    beginNewGuide(s, Axis::horizontal, 20.25);
    // Starting a new guide turns the display of guides back on.
    EXPECT_TRUE(guideState(s).showsGuides.get());
    ASSERT_EQ(effectiveGuides(s).size(), 1u) << "shown while dragged";
    updateGuideDrag(s, 21.5);
    endGuideDrag(s, false);
    ASSERT_EQ(s.document()->guides.size(), 1u);
    EXPECT_EQ(s.document()->guides[0].position, 21.5);
    EXPECT_EQ(f.undoNames(), (std::vector<std::string>{"New Guide"}));

    beginNewGuide(s, Axis::vertical, 30);
    // True means dropped on the ruler, which discards the new guide and records no undo step.
    endGuideDrag(s, true);
    EXPECT_EQ(s.document()->guides.size(), 1u);
    EXPECT_EQ(f.undoNames().size(), 1u);
    undo(s);
    EXPECT_TRUE(s.document()->guides.empty());
}

TEST(GuideCommands, MovingDeletingAndDroppingInPlace)
{
    GuideFixture f;
    EditorSession& s = f.s();
    f.onlySnapTo(false, false, false, false);
    const CanvasGuide guide{Uuid::random(), Axis::vertical, 32};
    s.updateDocument([&](CanvasDocument& d) { d.guides.push_back(guide); });
    // Zoom 1 on a 200-point view: document x 32 lies at view x 100 − 32 + 32 = 100.
    ASSERT_TRUE(beginGuideMove(s, 103, 50));
    // The guide was taken 3 points off its line; without an update that offset must not turn into
    // a move or an undo step.
    endGuideDrag(s, false);
    EXPECT_TRUE(f.undoNames().empty()) << "dropped where it began";

    ASSERT_TRUE(beginGuideMove(s, 100, 50));
    // Updates take a document position, whereas beginning a move takes a view point.
    updateGuideDrag(s, 40.75);
    // The dragged guide stands in for its stored one instead of being listed beside it.
    EXPECT_EQ(effectiveGuides(s).size(), 1u);
    EXPECT_EQ(s.document()->guides[0].position, 32) << "the document changes only at the end";
    endGuideDrag(s, false);
    EXPECT_EQ(s.document()->guides[0].position, 40.75);

    // The guide now lies at 40.75, so its view position is 100 − 32 + 40.75 = 108.75.
    ASSERT_TRUE(beginGuideMove(s, 108.75, 50));
    endGuideDrag(s, true);
    EXPECT_TRUE(s.document()->guides.empty());
    EXPECT_EQ(f.undoNames(), (std::vector<std::string>{"Move Guide", "Delete Guide"}));
    undo(s);
    EXPECT_EQ(s.document()->guides[0].id, guide.id);
}

TEST(GuideCommands, LockedOrModalGuidesCannotBeTakenButCanBeCleared)
{
    GuideFixture f;
    EditorSession& s = f.s();
    s.updateDocument([](CanvasDocument& d) { d.guides.push_back({Uuid::random(), Axis::vertical, 32}); });
    setLocksGuides(s, true);
    EXPECT_FALSE(beginGuideMove(s, 100, 50));
    beginNewGuide(s, Axis::horizontal, 5);
    EXPECT_FALSE(guideState(s).guideDrag.get());
    clearGuides(s);
    EXPECT_TRUE(s.document()->guides.empty());
    // Clearing when there are no guides leaves no second undo step.
    clearGuides(s);
    EXPECT_EQ(f.undoNames(), (std::vector<std::string>{"Clear Guides"}));

    setLocksGuides(s, false);
    // An open filter edit blocks guide editing even though the guides are unlocked.
    filterState(s).filterEdit.set(std::make_shared<FilterEdit>());
    EXPECT_FALSE(canEditGuides(s));
}

TEST(GuideCommands, HitTestPicksTheNearestThenTheFirst)
{
    GuideFixture f;
    EditorSession& s = f.s();
    const Uuid near = Uuid::random(), first = Uuid::random();
    s.updateDocument([&](CanvasDocument& d) {
        d.guides.push_back({Uuid::random(), Axis::vertical, 36}); // 4 points away
        d.guides.push_back({near, Axis::vertical, 29});           // 3 points away
        d.guides.push_back({first, Axis::horizontal, 10});
        d.guides.push_back({Uuid::random(), Axis::horizontal, 10});
    });
    // The vertical guides lie at view x 104 and 97, both within the tolerance of 5, so the nearer
    // wins although it was added later.
    EXPECT_EQ(guideAtPoint(s, 100, 0, 5)->id, near);
    // Horizontal: document y 10 lies at view y 100 − 24 + 10 = 86.
    EXPECT_EQ(guideAtPoint(s, 0, 86, 5)->id, first);
    EXPECT_FALSE(guideAtPoint(s, 150, 150, 5));
}

} // namespace
} // namespace lv
