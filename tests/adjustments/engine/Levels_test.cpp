// Levels against ImageMagick's -level and +level over every 8-bit level.
#include "adjustments/engine/LevelsRendering.h"

#include "AdjustmentTestPictures.h"

#include <gtest/gtest.h>

namespace lv {
namespace {

LevelsSettings withRanges(LevelRange rgb, LevelRange red = {}, LevelRange green = {}, LevelRange blue = {})
{
    LevelsSettings s;
    s.ranges = {rgb, red, green, blue};
    return s;
}

// ImageMagick works in 16-bit steps and rounds halves the other way at
// times: one level apart at most.
TEST(Levels, EveryLevelAsImageMagickMapsIt)
{
    struct Case {
        const char* expected;
        LevelsSettings settings;
    };
    const Case cases[] = {
        {"levels-red-64-192.rgb", withRanges({}, {64, 1, 192, 0, 255})},
        {"levels-gamma-2.rgb", withRanges({0, 2, 255, 0, 255})},
        {"levels-output-inverted.rgb", withRanges({0, 1, 255, 255, 0})},
        {"levels-red-output-then-rgb.rgb", withRanges({0, 1, 128, 0, 255}, {0, 1, 255, 0, 128})},
        {"levels-green-then-rgb.rgb", withRanges({5, 1.3, 250, 0, 255}, {}, {30, 0.7, 220, 10, 240})},
    };
    const gfx::ImageRef ramp = test::opaqueFixture("ramp.rgb", 256, 1);
    for (const Case& c : cases) {
        const auto ours = render(LevelsJob{ramp, c.settings, std::nullopt, {}});
        ASSERT_TRUE(ours) << c.expected;
        EXPECT_LE(test::largestDifference(**ours, *test::opaqueFixture(c.expected, 256, 1)), 1) << c.expected;
    }
}

TEST(Levels, IdentityReturnsTheVeryImage)
{
    const gfx::ImageRef ramp = test::opaqueFixture("ramp.rgb", 256, 1);
    const auto same = render(LevelsJob{ramp, withRanges({-5, 1, 300, 0, 255}), std::nullopt, {}});
    ASSERT_TRUE(same);
    EXPECT_EQ(*same, ramp);
}

// A stored list with fewer than four ranges draws its missing channels as
// the identity instead of stopping the program.
TEST(Levels, MissingRangesActAsIdentity)
{
    LevelsSettings shortList;
    shortList.ranges = {LevelRange{0, 2, 255, 0, 255}};
    const std::array<float, 768> tables = levelsTables(shortList);
    const std::array<float, 768> full = levelsTables(withRanges({0, 2, 255, 0, 255}));
    EXPECT_EQ(tables, full);

    LevelsSettings empty;
    empty.ranges.clear();
    const gfx::ImageRef ramp = test::opaqueFixture("ramp.rgb", 256, 1);
    const auto same = render(LevelsJob{ramp, empty, std::nullopt, {}});
    ASSERT_TRUE(same);
    EXPECT_EQ(*same, ramp);
}

TEST(Levels, TransparentPixelsStayTransparent)
{
    auto bitmap = gfx::Bitmap::make(3, 1, gfx::PixelFormat::rgba8Premultiplied);
    ASSERT_TRUE(bitmap);
    const uint8_t half[4] = {40, 60, 80, 128};
    std::copy(half, half + 4, bitmap->data() + 4);
    const gfx::ImageRef image = std::move(*bitmap).intoImage();
    const auto out = render(LevelsJob{image, withRanges({0, 1, 255, 255, 0}), std::nullopt, {}});
    ASSERT_TRUE(out);
    const uint8_t* p = (*out)->pixels().data;
    EXPECT_EQ(p[3], 0);
    EXPECT_EQ(p[7], 128); // alpha kept, colour inverted under it
    EXPECT_NEAR(p[4], 128 - 40, 1);
}

} // namespace
} // namespace lv
