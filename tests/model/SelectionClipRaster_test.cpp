#include "model/SelectionClipRaster.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace lv {
namespace {

gfx::Path rect(double x, double y, double w, double h)
{
    gfx::Path path;
    path.addRect(gfx::Rect(x, y, w, h));
    return path;
}

int at(const SelectionClip& clip, int64_t x, int64_t y)
{
    return clip.coverage->pixels().row(static_cast<int>(y - clip.rect.y))[x - clip.rect.x];
}

TEST(SelectionClipRaster, RectangleHoldsTheSoftEdgeAndStaysOnTheCanvas)
{
    struct Case {
        const char* what;
        gfx::Path path;
        double feather;
        gfx::IntRect expected;
    } cases[] = {
        {"hard edge: one pixel of margin", rect(10, 10, 5, 5), 0, {9, 9, 7, 7}},
        {"feather 2.5: ceil(5) + 1", rect(10, 10, 5, 5), 2.5, {4, 4, 17, 17}},
        {"cut to the canvas", rect(-5, 90, 20, 20), 0, {0, 89, 16, 11}},
        {"fractional outline", rect(10.5, 10.25, 1, 1), 0, {9, 9, 4, 4}},
    };
    for (const Case& c : cases) {
        const auto clip = selectionClipFromPath(c.path, true, 100, 100, c.feather);
        ASSERT_TRUE(clip) << c.what;
        EXPECT_EQ(clip->rect, c.expected) << c.what;
        EXPECT_EQ(clip->coverage->width(), c.expected.width) << c.what;
    }
    EXPECT_TRUE(selectionClipFromPath(gfx::Path(), true, 100, 100, 0)->isEmpty());
    EXPECT_TRUE(selectionClipFromPath(rect(200, 200, 5, 5), true, 100, 100, 0)->isEmpty());
    EXPECT_TRUE(selectionClipFromPath(rect(10, 10, 0, 5), true, 100, 100, 0)->isEmpty());
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(selectionClipFromPath(rect(10, 10, 5, 5), true, 100, 100, nan)->rect, (gfx::IntRect{9, 9, 7, 7}));
}

TEST(SelectionClipRaster, FeatherSoftensTheEdgeButNotAtTheCanvasBorder)
{
    const auto hard = selectionClipFromPath(rect(10, 10, 20, 20), false, 100, 100, 0);
    EXPECT_EQ(at(*hard, 10, 20), 255);
    EXPECT_EQ(at(*hard, 9, 20), 0);

    const auto soft = selectionClipFromPath(rect(10, 10, 20, 20), true, 100, 100, 4);
    EXPECT_EQ(at(*soft, 20, 20), 255);
    const int inside = at(*soft, 10, 20), outside = at(*soft, 9, 20);
    EXPECT_GT(inside, 128);
    EXPECT_LT(outside, 128);
    EXPECT_NEAR(inside + outside, 255, 3); // symmetric about the edge

    // A selection reaching the canvas edge stays fully selected there.
    const auto atBorder = selectionClipFromPath(rect(0, 0, 30, 30), true, 100, 100, 4);
    EXPECT_EQ(at(*atBorder, 0, 0), 255);
}

} // namespace
} // namespace lv
