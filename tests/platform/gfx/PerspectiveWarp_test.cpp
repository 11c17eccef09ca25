#include "platform/gfx/PerspectiveWarp.h"

#include "platform/gfx/Image.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

namespace lv::gfx {
namespace {

Bitmap noise(int width, int height, PixelFormat format, uint32_t seed)
{
    std::mt19937 random(seed);
    auto bitmap = Bitmap::make(width, height, format);
    const int bpp = bytesPerPixel(format);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width * bpp; ++x) bitmap->row(y)[x] = uint8_t(random());
    return std::move(*bitmap);
}

// The lanes and the scalar form agree byte for byte, on maps that scale,
// turn, tilt and put part of the output behind the horizon.
TEST(PerspectiveWarp, LanesEqualThePlainForm)
{
    const Homography maps[] = {
        Homography::scale(0.37, 0.61),
        {{{0.8, 0.3, -5}, {-0.2, 0.9, 7}, {0.0004, -0.0007, 1}}},
        {{{1, 0, 0}, {0, 1, 0}, {0.02, 0.01, -0.5}}}, // most points behind the horizon
        {{{-1.3, 0.1, 300}, {0.05, 1.1, -3}, {0.001, 0.0002, 0.9}}},
    };
    for (const PixelFormat format : {PixelFormat::rgba8Premultiplied, PixelFormat::gray8}) {
        const Bitmap src = noise(83, 57, format, 5);
        int index = 0;
        for (const Homography& map : maps) {
            auto fast = Bitmap::make(301, 77, format);
            auto plain = Bitmap::make(301, 77, format);
            ASSERT_TRUE(warpPerspective(src.view(), fast->mutableView(), map));
            scalar::warpPerspective(src.view(), plain->mutableView(), map);
            for (int y = 0; y < 77; ++y)
                ASSERT_EQ(0, std::memcmp(fast->row(y), plain->row(y), size_t(301 * bytesPerPixel(format))))
                    << "map " << index << " row " << y;
            ++index;
        }
    }
}

TEST(PerspectiveWarp, IdentityCopiesAndOutsideIsTransparent)
{
    const Bitmap src = noise(16, 9, PixelFormat::rgba8Premultiplied, 9);
    auto out = Bitmap::make(20, 12, PixelFormat::rgba8Premultiplied);
    ASSERT_TRUE(warpPerspective(src.view(), out->mutableView(), Homography{}));
    for (int y = 0; y < 9; ++y) EXPECT_EQ(0, std::memcmp(out->row(y), src.row(y), 16 * 4)) << y;
    for (int y = 0; y < 12; ++y)
        for (int x = y < 9 ? 17 : 0; x < 20; ++x) EXPECT_EQ(out->row(y)[4 * x + 3], 0) << x << ", " << y;
    auto gray = Bitmap::make(4, 4, PixelFormat::gray8);
    EXPECT_FALSE(warpPerspective(src.view(), gray->mutableView(), Homography{}));
}

} // namespace
} // namespace lv::gfx
