#include "model/TransformHandles.h"

#include <gtest/gtest.h>

#include <vector>

namespace lv {
namespace {

using Kind = TransformDrag::Kind;

LayerTransform box(double x, double y, double w, double h, double rotation = 0)
{
    LayerTransform t;
    t.origin = {x, y};
    t.size = {w, h};
    t.rotation = rotation;
    return t;
}

TransformDrag drag(const LayerTransform& t, Kind kind, int handle = 0)
{
    // Starts on the handle itself (or the box centre), as the canvas does.
    return TransformDrag{t, t.documentPoint(transformHandleUnitPosition(handle).x,
                                            transformHandleUnitPosition(handle).y),
                         {kind, handle}, std::nullopt};
}

TEST(TransformHandles, HandlePositionsMatchTheCorners)
{
    const LayerTransform t = box(10, 20, 30, 40, 25);
    for (int k = 0; k < 4; ++k) {
        const gfx::Point u = transformHandleUnitPosition(2 * k);
        const gfx::Point p = t.documentPoint(u.x, u.y), c = t.corners()[static_cast<size_t>(k)];
        EXPECT_NEAR(p.x, c.x, 1e-9);
        EXPECT_NEAR(p.y, c.y, 1e-9);
    }
}

TEST(TransformHandles, ResizeDrags)
{
    struct Case {
        const char* what;
        LayerTransform original;
        int handle;
        gfx::Point by;
        bool lock, shift, option;
        LayerTransform expected;
    };
    auto flippedX = [](LayerTransform t) { t.flipX = true; return t; };
    const Case cases[] = {
        {"right edge, free", box(0, 0, 100, 50), 3, {20, 7}, false, false, false, box(0, 0, 120, 50)},
        {"right edge across the left edge mirrors", box(0, 0, 100, 50), 3, {-150, 0}, false, false, false,
         flippedX(box(-50, 0, 50, 50))},
        {"right edge just across grows from 1 pixel", box(0, 0, 100, 50), 3, {-100.5, 0}, false, false, false,
         flippedX(box(-1, 0, 1, 50))},
        {"right edge, ratio locked, scales the height too", box(0, 0, 100, 50), 3, {-50, 0}, true, false, false,
         box(0, 12.5, 50, 25)},
        {"bottom edge keeps the width", box(0, 0, 100, 50), 5, {3, 10}, false, false, false, box(0, 0, 100, 60)},
        {"corner, locked, same factor", box(0, 0, 100, 50), 4, {20, 0}, true, false, false, box(0, 0, 116, 58)},
        {"corner, locked, Shift frees", box(0, 0, 100, 50), 4, {20, 0}, true, true, false, box(0, 0, 120, 50)},
        {"corner, unlocked, Shift constrains", box(0, 0, 100, 50), 4, {20, 0}, false, true, false,
         box(0, 0, 116, 58)},
        {"Alt resizes about the centre", box(0, 0, 100, 100), 4, {10, 10}, true, false, true,
         box(-10, -10, 120, 120)},
        {"top-left corner moves against the bottom-right", box(0, 0, 100, 100), 0, {10, 20}, false, false, false,
         box(10, 20, 90, 80)},
        {"proportional drag stops at 1 pixel on the short side", box(0, 0, 1000, 10), 4, {-990, -9.9}, true,
         false, false, box(0, 0, 100, 1)},
        {"a result beyond the limits keeps the original", box(0, 0, 100, 100), 3, {400'000, 0}, false, false,
         false, box(0, 0, 100, 100)},
    };
    for (const Case& c : cases) {
        const TransformDrag d = drag(c.original, Kind::resize, c.handle);
        const LayerTransform got = d.draggedTransform(c.lock, c.shift, c.option, d.start + c.by);
        EXPECT_NEAR(got.origin.x, c.expected.origin.x, 1e-9) << c.what;
        EXPECT_NEAR(got.origin.y, c.expected.origin.y, 1e-9) << c.what;
        EXPECT_NEAR(got.size.width, c.expected.size.width, 1e-9) << c.what;
        EXPECT_NEAR(got.size.height, c.expected.size.height, 1e-9) << c.what;
        EXPECT_EQ(got.flipX, c.expected.flipX) << c.what;
        EXPECT_EQ(got.flipY, c.expected.flipY) << c.what;
        EXPECT_EQ(got.rotation, c.original.rotation) << c.what;
    }
}

TEST(TransformHandles, ResizingARotatedBoxKeepsTheAnchorInPlace)
{
    const LayerTransform original = box(50, 50, 100, 40, 30);
    const TransformDrag d = drag(original, Kind::resize, 4);
    const LayerTransform got = d.draggedTransform(false, false, false, d.start + gfx::Point{15, -4});
    const gfx::Point before = original.corners()[0], after = got.corners()[0];
    EXPECT_NEAR(after.x, before.x, 1e-9);
    EXPECT_NEAR(after.y, before.y, 1e-9);
    EXPECT_EQ(got.rotation, 30);
}

TEST(TransformHandles, MoveAndRotateDrags)
{
    const LayerTransform original = box(0, 0, 100, 100);
    TransformDrag move{original, {50, 50}, {Kind::move, 0}, std::nullopt};
    struct MoveCase { gfx::Point by; bool shift; gfx::Point origin; };
    for (const MoveCase& c : {MoveCase{{5, -5}, true, {5, 0}}, MoveCase{{4, -5}, true, {0, -5}},
                              MoveCase{{4, -5}, false, {4, -5}}}) {
        EXPECT_EQ(move.draggedTransform(false, c.shift, false, move.start + c.by).origin, c.origin);
    }

    // Turning the pointer about the centre (50, 50) by `degrees`.
    auto rotatedBy = [&](double startRotation, double degrees, bool shift) {
        LayerTransform t = original;
        t.rotation = startRotation;
        const TransformDrag rot{t, {150, 50}, {Kind::rotate, 0}, std::nullopt};
        const double r = degrees * std::numbers::pi / 180;
        return rot.draggedTransform(false, shift, false, {50 + 100 * std::cos(r), 50 + 100 * std::sin(r)}).rotation;
    };
    EXPECT_NEAR(rotatedBy(0, 22, false), 22, 1e-9);
    EXPECT_EQ(rotatedBy(0, 22, true), 15);
    EXPECT_EQ(rotatedBy(0, 23, true), 30);
    EXPECT_EQ(rotatedBy(7, 1, true), 15); // the total is rounded, not the change
    EXPECT_NEAR(rotatedBy(350, 30, false), 380, 1e-9);

    const TransformDrag distort{original, {0, 0}, {Kind::distort, 2}, std::nullopt};
    EXPECT_EQ(distort.draggedTransform(false, false, false, {30, 30}), original);
}

TEST(TransformHandles, DistortCornerDrags)
{
    const LayerTransform original = box(0, 0, 100, 100);
    const std::array<gfx::Point, 4> corners = original.corners();
    struct Case { Kind kind; int handle; bool shift; std::vector<int> moved; };
    const Case cases[] = {
        {Kind::distort, 0, false, {0}},    {Kind::distort, 4, false, {2}},   {Kind::distort, 5, false, {2, 3}},
        {Kind::distort, 7, false, {3, 0}}, {Kind::distort, 1, true, {0, 1}}, {Kind::move, 0, false, {0, 1, 2, 3}},
    };
    for (const Case& c : cases) {
        const TransformDrag d{original, {10, 10}, {c.kind, c.handle}, corners};
        const auto got = d.draggedCorners(c.shift, {17, 13});
        ASSERT_TRUE(got);
        const gfx::Point by = c.shift ? gfx::Point{7, 0} : gfx::Point{7, 3};
        for (int i = 0; i < 4; ++i) {
            const bool moved = std::find(c.moved.begin(), c.moved.end(), i) != c.moved.end();
            EXPECT_EQ((*got)[i], moved ? corners[i] + by : corners[i]) << "handle " << c.handle << " corner " << i;
        }
    }
    EXPECT_FALSE((TransformDrag{original, {}, {Kind::resize, 4}, corners}.draggedCorners(false, {1, 1})));
    EXPECT_FALSE((TransformDrag{original, {}, {Kind::rotate, 0}, corners}.draggedCorners(false, {1, 1})));
    EXPECT_FALSE((TransformDrag{original, {}, {Kind::distort, 0}, std::nullopt}.draggedCorners(false, {1, 1})));
}

TEST(TransformHandles, NearestSnap)
{
    struct Case { std::vector<double> values, targets; double threshold; SnapResult expected; };
    const Case cases[] = {
        {{10}, {13, 7}, 3, {13, 3}},        // equally close: the first wins
        {{10}, {14, 7.5}, 3, {7.5, -2.5}},
        {{10, 20}, {21.5, 8}, 3, {21.5, 1.5}},
        {{10}, {13.01}, 3, {std::nullopt, 0}},
        {{}, {1}, 3, {std::nullopt, 0}},
    };
    for (const Case& c : cases) EXPECT_EQ(nearestSnap(c.values, c.targets, c.threshold), c.expected);
}

} // namespace
} // namespace lv
