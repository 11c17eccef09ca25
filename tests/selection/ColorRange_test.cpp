#include "selection/ColorRange.h"

#include "SelectionTestSupport.h"
#include "selection/SelectionCommands.h"

#include <gtest/gtest.h>

namespace lv {
namespace {

// Left half red, right half blue, a transparent column at the right edge.
gfx::ImageRef twoColours(int width, int height)
{
    auto bitmap = gfx::Bitmap::make(width, height, gfx::PixelFormat::rgba8Premultiplied);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width - 1; ++x) {
            uint8_t* p = bitmap->row(y) + 4 * x;
            p[0] = x < width / 2 ? 220 : 60, p[1] = 20, p[2] = x < width / 2 ? 30 : 200, p[3] = 255;
        }
    return std::move(*bitmap).intoImage();
}

struct ColorRangeTest : ::testing::Test {
    test::SessionFixture f;
    void SetUp() override
    {
        ImageLayer layer = test::makeLayer("Picture");
        layer.asset->image = twoColours(64, 48);
        layer.transform.size = {64, 48};
        f.open({layer});
    }
    EditorSession& s() { return f.s(); }
    const ColorRangeEdit& edit() { return *selectionState(s()).colorRange.get(); }
};

TEST(ColorRangeSample, AveragesTheNeighboursInsideAndSkipsTransparency)
{
    auto bitmap = gfx::Bitmap::make(4, 4, gfx::PixelFormat::rgba8Premultiplied);
    uint8_t* corner = bitmap->row(0);
    corner[0] = 100, corner[3] = 200; // straight red 128 (rounded)
    const gfx::ImageRef image = std::move(*bitmap).intoImage();
    const auto picked = colorRangeSample(*image, {0.5, 0.5}); // the window crosses the corner
    ASSERT_TRUE(picked);
    EXPECT_EQ((*picked)[0], (100 * 255 + 100) / 200);
    EXPECT_FALSE(colorRangeSample(*image, {3, 3}));  // only transparent pixels around
    EXPECT_FALSE(colorRangeSample(*image, {4, 0}));  // outside
}

TEST_F(ColorRangeTest, ClicksPickAddOrTakeAwayColours)
{
    ASSERT_TRUE(beginColorRange(s()));
    EXPECT_FALSE(s().canEditDocument());
    struct Step {
        bool shift, option;
        size_t include, exclude;
    } steps[] = {{false, false, 3, 0}, {true, false, 6, 0}, {false, true, 6, 3}, {true, true, 6, 6}, {false, false, 3, 0}};
    for (const Step& step : steps) {
        sampleColorRangeAt(s(), step.shift, step.option, {10, 10});
        EXPECT_EQ(edit().include.size(), step.include);
        EXPECT_EQ(edit().exclude.size(), step.exclude);
    }
    test::settleSelectionJobs();
    ASSERT_TRUE(colorRangeIsCurrent(s()));
    EXPECT_NEAR(test::selectedArea(s()), 32 * 48, 1e-9); // the red half
    ASSERT_TRUE(commitColorRange(s()));
    EXPECT_EQ(f.undoNames(), std::vector<std::string>{"Color Range"});
}

// Dragging the fuzziness slider: at most one result computes and one waits;
// OK is refused until the newest has arrived, and only the newest is shown.
TEST_F(ColorRangeTest, OneJobRunsAndOnlyTheNewestWaits)
{
    ASSERT_TRUE(beginColorRange(s()));
    sampleColorRangeAt(s(), false, false, {10, 10});
    for (int step = 0; step < 30; ++step) {
        setColorRangeFuzziness(s(), step);
        EXPECT_LE(selectionJobsInFlight(), 1);
    }
    setColorRangeFuzziness(s(), 255); // held to 200: both colours and more
    EXPECT_FALSE(colorRangeIsCurrent(s()));
    EXPECT_FALSE(commitColorRange(s()));
    EXPECT_TRUE(selectionState(s()).colorRange.get());
    test::settleSelectionJobs();
    EXPECT_TRUE(colorRangeIsCurrent(s()));
    EXPECT_EQ(edit().fuzziness, 200);
    EXPECT_NEAR(test::selectedArea(s()), 63 * 48, 1e-9); // all but the transparent column
    EXPECT_TRUE(edit().preview);
    EXPECT_LE(edit().preview->width(), 584);
}

TEST_F(ColorRangeTest, NothingMatchedDeselectsAndCancelRestores)
{
    setSelection(s(), DocumentSelection{test::rectPath(0, 0, 5, 5), true, 0}, "Rectangular Marquee");
    const auto original = s().document()->selection;
    ASSERT_TRUE(beginColorRange(s()));
    setColorRangeInvert(s(), true); // nothing picked yet: the original shows, no job
    EXPECT_TRUE(colorRangeIsCurrent(s()));
    EXPECT_EQ(s().document()->selection, original);
    cancelColorRange(s());
    EXPECT_FALSE(selectionState(s()).colorRange.get());
    EXPECT_EQ(s().document()->selection, original);

    ASSERT_TRUE(beginColorRange(s()));
    setColorRangeInvert(s(), true);
    sampleColorRangeAt(s(), false, false, {10, 10});
    test::settleSelectionJobs();
    EXPECT_NEAR(test::selectedArea(s()), 32 * 48, 1e-9); // blue and the transparent column
    setColorRangeFuzziness(s(), 200);
    test::settleSelectionJobs();
    EXPECT_NEAR(test::selectedArea(s()), 48, 1e-9); // inverted, transparency is selected
    cancelColorRange(s());

    // A mixed colour on the border with no fuzziness matches nothing: OK deselects.
    ASSERT_TRUE(beginColorRange(s()));
    setColorRangeFuzziness(s(), 0);
    sampleColorRangeAt(s(), false, false, {32, 10});
    test::settleSelectionJobs();
    EXPECT_FALSE(s().document()->selection);
    ASSERT_TRUE(commitColorRange(s()));
    EXPECT_EQ(f.undoNames().back(), "Deselect");
}

} // namespace
} // namespace lv
