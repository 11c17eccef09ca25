#include "platform/gfx/DownsampleCache.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

namespace lv::gfx {
namespace {

ImageRef filled(int w, int h, PixelFormat f, uint8_t value)
{
    auto bitmap = Bitmap::make(w, h, f);
    std::memset(bitmap->data(), value, bitmap->rowBytes() * static_cast<size_t>(h));
    return std::move(*bitmap).intoImage();
}

TEST(DownsampleCache, LevelForScale)
{
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    const std::pair<double, int> cases[] = {{0.5, 0}, {0.4999, 1}, {0.3, 1}, {0.25, 2}, {0.2, 2}, {0.1, 3},
                                            {0.01, 6}, {0.0001, 6}, {0, 0}, {-1, 0}, {nan, 0}, {inf, 0}};
    for (auto [scale, level] : cases) EXPECT_EQ(DownsampleCache::levelForScale(scale), level) << scale;
}

TEST(DownsampleCache, LevelsHalveRoundingUpAndAreKept)
{
    DownsampleCache cache;
    const ImageRef one = filled(1, 1, PixelFormat::rgba8Premultiplied, 9);
    EXPECT_EQ(cache.levelImage(one, 3).image, one);
    EXPECT_EQ(cache.levelImage(one, 3).level, 0);

    const ImageRef odd = filled(5, 3, PixelFormat::rgba8Premultiplied, 200);
    const DownsampleCache::Level deepest = cache.levelImage(odd, 6);
    EXPECT_EQ(deepest.level, 3);
    EXPECT_EQ(deepest.image->width(), 1);
    const auto levels = cache.cachedLevels(odd);
    ASSERT_EQ(levels.size(), 3u);
    EXPECT_EQ(levels[0]->width(), 3);
    EXPECT_EQ(levels[0]->height(), 2);
    EXPECT_EQ(levels[1]->width(), 2);
    EXPECT_EQ(levels[1]->height(), 1);

    // Level 1 then 3 of one image: one entry of three levels, level 1 reused.
    const ImageRef big = filled(64, 64, PixelFormat::rgba8Premultiplied, 100);
    const ImageRef first = cache.levelImage(big, 1).image;
    cache.levelImage(big, 3);
    EXPECT_EQ(cache.cachedLevels(big).size(), 3u);
    EXPECT_EQ(cache.levelImage(big, 1).image, first);
}

// A white gray mask stays white to its edges; a colour image fades into the
// transparency around it.
TEST(DownsampleCache, HalvingEdges)
{
    const ImageRef mask = DownsampleCache::halveImage(*filled(3, 3, PixelFormat::gray8, 255));
    ASSERT_TRUE(mask);
    ASSERT_EQ(mask->width(), 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) EXPECT_EQ(mask->pixels().row(y)[x], 255);
    const ImageRef colour = DownsampleCache::halveImage(*filled(40, 40, PixelFormat::rgba8Premultiplied, 255));
    ASSERT_TRUE(colour);
    EXPECT_LT(colour->pixels().row(10)[3], 255);             // edge column alpha
    EXPECT_EQ(colour->pixels().row(10)[10 * 4 + 3], 255);    // interior untouched
}

TEST(DownsampleCache, BudgetEvictsTheLeastRecentlyUsedOtherEntry)
{
    DownsampleCache cache(3000); // pixels of levels
    const ImageRef a = filled(64, 64, PixelFormat::gray8, 1), b = filled(64, 64, PixelFormat::gray8, 2),
                   c = filled(64, 64, PixelFormat::gray8, 3);
    cache.levelImage(a, 1); // 1024 pixels each
    cache.levelImage(b, 1);
    cache.levelImage(a, 1); // a is newer than b now
    cache.levelImage(c, 1);
    EXPECT_EQ(cache.cachedLevels(b).size(), 0u);
    EXPECT_EQ(cache.cachedLevels(a).size(), 1u);
    EXPECT_EQ(cache.cachedLevels(c).size(), 1u);
    // An entry alone over the budget stays: it was just asked for.
    const ImageRef huge = filled(200, 200, PixelFormat::gray8, 4);
    cache.levelImage(huge, 1);
    EXPECT_EQ(cache.cachedLevels(huge).size(), 1u);
    EXPECT_EQ(cache.levelPixelCount(), 100 * 100);
}

} // namespace
} // namespace lv::gfx
