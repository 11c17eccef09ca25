#include "platform/gfx/DownsampleCache.h"
#include "platform/gfx/Resample.h"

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

// Colour halving filters as if the image were framed by transparent pixels,
// without making the frame: the pixels equal those of resizing the framed
// copy (sides padded to even, 8 pixels of frame) and cutting off its edge.
TEST(DownsampleCache, ColourHalvingEqualsTheFramedResize)
{
    const std::pair<int, int> sizes[] = {{1, 1}, {1, 7}, {2, 3}, {5, 4}, {13, 9}, {40, 31}, {97, 64}};
    uint32_t noise = 99;
    for (auto [w, h] : sizes) {
        auto bitmap = Bitmap::make(w, h, PixelFormat::rgba8Premultiplied);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                noise = noise * 1664525u + 1013904223u;
                uint8_t* p = bitmap->row(y) + 4 * x;
                p[3] = (x + y) % 3 == 0 ? 255 : uint8_t(noise >> 24);
                for (int c = 0; c < 3; ++c) p[c] = uint8_t(((noise >> (8 * c)) & 0xFF) * p[3] / 255);
            }
        const ImageRef image = std::move(*bitmap).intoImage();
        const int hw = (w + 1) / 2, hh = (h + 1) / 2;
        auto framed = Bitmap::make(2 * hw + 16, 2 * hh + 16, PixelFormat::rgba8Premultiplied);
        for (int y = 0; y < h; ++y)
            std::memcpy(framed->row(y + 8) + 8 * 4, image->pixels().row(y), size_t(w) * 4);
        auto reference = resizeHighQuality(framed->view(), hw + 8, hh + 8);
        ASSERT_TRUE(reference);

        const ImageRef half = DownsampleCache::halveImage(*image);
        ASSERT_TRUE(half);
        ASSERT_EQ(half->width(), hw);
        ASSERT_EQ(half->height(), hh);
        for (int y = 0; y < hh; ++y)
            ASSERT_EQ(std::memcmp(half->pixels().row(y), reference->row(y + 4) + 4 * 4, size_t(hw) * 4), 0)
                << w << " x " << h << ", row " << y;
    }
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
