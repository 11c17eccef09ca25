// The inline editor's box on the canvas: where it lies (each axis scaled on
// its own, turned, text mirrored by flips), which handle a point is on, the
// resize cursor each handle shows, and the resize drag.
#include "text/TextBoxGeometry.h"

#include "model/LayerText.h"
#include "text/TextRendering.h"

#include <gtest/gtest.h>

#include <cmath>

namespace lv {
namespace {

constexpr double tolerance = 1e-9;

CanvasViewport viewport(double zoom = 1, gfx::Size view = {800, 600})
{
    CanvasViewport v;
    v.viewSize = view;
    v.backingScale = 1;
    v.zoom = zoom;
    return v;
}

LayerTransform placed(gfx::Point origin, gfx::Size size, double rotation = 0, bool flipX = false, bool flipY = false)
{
    LayerTransform t;
    t.origin = origin;
    t.size = size;
    t.rotation = rotation;
    t.flipX = flipX;
    t.flipY = flipY;
    return t;
}

void expectNear(gfx::Point a, gfx::Point b, const std::string& what)
{
    EXPECT_NEAR(a.x, b.x, 1e-6) << what;
    EXPECT_NEAR(a.y, b.y, 1e-6) << what;
}

TEST(TextBoxGeometry, TheBoxCornersLieOnTheTransformsCornersInTheView)
{
    const gfx::Size document{400, 300};
    struct Case {
        LayerTransform t;
        gfx::Size logical;
        double zoom;
    };
    const Case cases[] = {
        {placed({10, 20}, {100, 50}), {100, 50}, 1},
        {placed({10, 20}, {200, 50}, 0), {100, 50}, 2},       // twice as wide, as high
        {placed({10, 20}, {300, 25}, 30, true), {100, 50}, 0.5}, // each axis its own, turned, mirrored
        {placed({-40, 70}, {80, 160}, -120, false, true), {40, 40}, 3},
    };
    for (const Case& c : cases) {
        const CanvasViewport v = viewport(c.zoom);
        const TextBoxGeometry g = textBoxGeometry(v, document, c.t, c.logical);
        const gfx::AffineTransform box = g.boxToView();
        const auto viewOf = [&](double u, double w) {
            return v.viewPoint(c.t.documentPoint(u, w), document.width, document.height);
        };
        for (const gfx::Point unit : {gfx::Point{0, 0}, gfx::Point{1, 0}, gfx::Point{1, 1}, gfx::Point{0, 1}})
            expectNear(box.apply({unit.x * c.logical.width, unit.y * c.logical.height}), viewOf(unit.x, unit.y),
                       "corner " + std::to_string(unit.x) + "," + std::to_string(unit.y));
        expectNear(g.anchor, viewOf(0, 0), "anchor");
        // The text frame starts 12 units in; a flip mirrors it inside the box.
        const gfx::Point textOrigin = g.textToView().apply({0, 0});
        const double u = c.t.flipX ? (c.logical.width - textPadding) / c.logical.width : textPadding / c.logical.width;
        const double w = c.t.flipY ? (c.logical.height - textPadding) / c.logical.height : textPadding / c.logical.height;
        expectNear(textOrigin, viewOf(u, w), "text origin");
    }
}

TEST(TextBoxGeometry, HandlesAreSixPointsAndNeverThinnerThanTwoUnits)
{
    const gfx::Size document{400, 300};
    EXPECT_NEAR(textBoxGeometry(viewport(1), document, placed({0, 0}, {100, 50}), {100, 50}).handleSize(), 6, tolerance);
    EXPECT_NEAR(textBoxGeometry(viewport(0.5), document, placed({0, 0}, {100, 50}), {100, 50}).handleSize(), 12, tolerance);
    EXPECT_NEAR(textBoxGeometry(viewport(8), document, placed({0, 0}, {100, 50}), {100, 50}).handleSize(), 2, tolerance);
    EXPECT_NEAR(textBoxGeometry(viewport(0.005), document, placed({0, 0}, {100, 50}), {100, 50}).handleSize(), 600,
                tolerance);
}

TEST(TextBoxGeometry, TheHandleUnderAPoint)
{
    const gfx::Size document{400, 300};
    // A box of 30 × 20 units reaches 20 / 3 around its edges; a large one 10.
    const TextBoxGeometry small = textBoxGeometry(viewport(), document, placed({0, 0}, {30, 20}), {30, 20});
    EXPECT_NEAR(small.handleReach(), 20.0 / 3, tolerance);
    const TextBoxGeometry large = textBoxGeometry(viewport(), document, placed({0, 0}, {300, 200}), {300, 200});
    EXPECT_NEAR(large.handleReach(), 10, tolerance);
    struct Case {
        gfx::Point p;
        std::optional<int> handle;
    };
    const Case cases[] = {
        {{0, 0}, 0},      {{150, -5}, 1},  {{305, 0}, 2},   {{300, 100}, 3},      {{310, 210}, 4},
        {{150, 200}, 5},  {{-9, 195}, 6},  {{5, 100}, 7},   {{150, 100}, std::nullopt},
        {{-11, 100}, std::nullopt}, {{150, 211}, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(textBoxHandleAt(large, c.p), c.handle) << c.p.x << ", " << c.p.y;
}

TEST(TextBoxGeometry, ResizeCursorsTurnWithTheBoxAndIgnoreFlips)
{
    // 0 top-left diagonal, 1 vertical, 2 top-right diagonal, 3 horizontal.
    struct Case {
        double rotation;
        int handle, direction;
    };
    const Case cases[] = {
        {0, 0, 0},   {0, 1, 1},   {0, 2, 2},   {0, 3, 3},    {0, 4, 0},    {0, 5, 1},  {0, 6, 2}, {0, 7, 3},
        {20, 1, 1},  {30, 1, 2},  {22.5, 1, 2}, {-22.5, 1, 0}, {90, 1, 3}, {90, 3, 1}, {135, 0, 3}, {-45, 0, 3},
        {-90, 2, 0}, {360, 5, 1}, {405, 5, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(textBoxResizeDirection(c.handle, c.rotation), c.direction) << c.rotation << "°, handle " << c.handle;
}

TEST(TextBoxGeometry, ResizingMovesTheDraggedEdgesOnly)
{
    TextDraft draft;
    draft.style.boxSize = gfx::Size{100, 50};
    const LayerTransform start = placed({10, 10}, {200, 100}); // two document pixels per unit
    const auto resize = beginTextBoxResize(draft, 4, start, {100, 50}, {210, 110});

    const auto wider = resizedTextDraft(resize, {250, 130});
    ASSERT_TRUE(wider);
    EXPECT_EQ(wider->style.boxSize, (gfx::Size{120, 60}));
    EXPECT_EQ(wider->transform->origin, start.origin);
    EXPECT_EQ(wider->transform->size, (gfx::Size{240, 120}));

    // The left edge dragged past the right stops 16 units short of it.
    const auto left = beginTextBoxResize(draft, 7, start, {100, 50}, {10, 60});
    const auto narrow = resizedTextDraft(left, {400, 60});
    ASSERT_TRUE(narrow);
    EXPECT_EQ(narrow->style.boxSize, (gfx::Size{16, 50}));
    EXPECT_NEAR(narrow->transform->origin.x, 210 - 32, tolerance);

    // Too large: the step is left out.
    EXPECT_FALSE(resizedTextDraft(resize, {210 + 2 * 40'000, 110}));
}

TEST(TextBoxGeometry, ATurnedBoxResizesAlongItsOwnAxesFromItsCorner)
{
    TextDraft draft;
    draft.style.boxSize = gfx::Size{100, 50};
    const LayerTransform start = placed({0, 0}, {100, 50}, 90);
    const gfx::Point corner = start.documentPoint(0, 0);
    const gfx::Point handle = start.documentPoint(1, 1);
    const auto resize = beginTextBoxResize(draft, 4, start, {100, 50}, handle);
    // Straight down on the screen is along the box's own width.
    const auto changed = resizedTextDraft(resize, {handle.x, handle.y + 30});
    ASSERT_TRUE(changed);
    EXPECT_EQ(changed->style.boxSize, (gfx::Size{130, 50}));
    expectNear(changed->transform->documentPoint(0, 0), corner, "corner (0, 0)");
}

TEST(TextBoxGeometry, APressOnAHandleMakesPointTextBoxTextOfItsSize)
{
    TextDraft draft;
    draft.origin = {5, 6};
    const LayerTransform shown = placed({5, 6}, {80, 40});
    const auto resize = beginTextBoxResize(draft, 2, shown, {80, 40}, {85, 6});
    EXPECT_EQ(resize.draft.style.boxSize, (gfx::Size{80, 40}));
    EXPECT_EQ(resize.draft.transform, shown);
    EXPECT_EQ(resize.draft.origin, shown.origin);
}

} // namespace
} // namespace lv
