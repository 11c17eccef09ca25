#include "platform/gfx/Thumbnail.h"

#include <gtest/gtest.h>

namespace lv::gfx {
namespace {

TEST(LayerThumbnail, SizeFollowsTheTruncatingRule)
{
    struct Case {
        int width, height, expectedWidth, expectedHeight;
    };
    const Case cases[] = {
        {4000, 3000, 96, 72},
        {50, 20, 50, 20},  // never enlarged
        {1000, 5, 96, 1},  // raised to one pixel
        {147, 100, 95, 65}, // 147 × (96 / 147) is just below 96 and is truncated
        {96, 96, 96, 96},
        {0, 0, 1, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(thumbnailSize(c.width, c.height), (ThumbnailSize{c.expectedWidth, c.expectedHeight}))
            << c.width << "x" << c.height;
}

TEST(LayerThumbnail, SamplesTheNearestPixel)
{
    // Four columns of distinct colours shrink to two: the thumbnail shows the
    // second and fourth (the pixels under its pixel centres), not a blend.
    auto bitmap = Bitmap::make(192, 4, PixelFormat::rgba8Premultiplied);
    ASSERT_TRUE(bitmap);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 192; ++x) {
            uint8_t* p = bitmap->row(y) + 4 * x;
            p[0] = static_cast<uint8_t>(x < 48 ? 10 : x < 96 ? 20 : x < 144 ? 30 : 40);
            p[1] = p[2] = 0;
            p[3] = 255;
        }
    auto image = std::move(*bitmap).intoImage();
    auto thumbnail = makeThumbnail(*image);
    ASSERT_TRUE(thumbnail);
    ASSERT_EQ((*thumbnail)->width(), 96);
    ASSERT_EQ((*thumbnail)->height(), 2);
    const uint8_t* row = (*thumbnail)->pixels().row(0);
    EXPECT_EQ(row[0], 10);
    EXPECT_EQ(row[4 * 47], 20);
    EXPECT_EQ(row[4 * 48], 30);
    EXPECT_EQ(row[4 * 95], 40);

    // Grey images (masks) give opaque grey thumbnails.
    auto gray = Bitmap::make(3, 2, PixelFormat::gray8);
    gray->row(1)[2] = 200;
    auto grayThumbnail = makeThumbnail(*std::move(*gray).intoImage());
    ASSERT_TRUE(grayThumbnail);
    const uint8_t* p = (*grayThumbnail)->pixels().row(1) + 8;
    EXPECT_EQ((*grayThumbnail)->format(), PixelFormat::rgba8Premultiplied);
    EXPECT_EQ(p[0], 200);
    EXPECT_EQ(p[3], 255);
}

} // namespace
} // namespace lv::gfx
