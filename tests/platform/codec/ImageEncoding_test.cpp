#include "platform/codec/ImageCodec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>

namespace lv::codec {
namespace {

gfx::ImageRef imageOf(int width, int height, const std::function<void(int, int, uint8_t*)>& fill)
{
    auto bitmap = gfx::Bitmap::make(width, height, gfx::PixelFormat::rgba8Premultiplied);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) fill(x, y, bitmap->row(y) + 4 * x);
    return std::move(*bitmap).intoImage();
}

bool samePixels(const gfx::Image& a, const gfx::Image& b)
{
    if (a.width() != b.width() || a.height() != b.height()) return false;
    for (int y = 0; y < a.height(); ++y)
        if (std::memcmp(a.pixels().row(y), b.pixels().row(y), size_t(a.width()) * 4) != 0) return false;
    return true;
}

gfx::ImageRef decoded(const std::vector<uint8_t>& bytes)
{
    DecodeOptions options;
    options.limits = {30000, 100'000'000};
    auto picture = decodeImage(bytes, options);
    return picture ? picture->image : nullptr;
}

TEST(PngEncoding, RoundTripsEveryPremultipliedPixelExactly)
{
    // Every valid (colour, alpha) pair once: x is the colour, y the alpha.
    auto translucent = imageOf(256, 256, [](int x, int y, uint8_t* p) {
        const auto a = static_cast<uint8_t>(y), c = static_cast<uint8_t>(std::min(x, y));
        p[0] = c, p[1] = static_cast<uint8_t>(a - c), p[2] = static_cast<uint8_t>(c / 2), p[3] = a;
    });
    auto opaque = imageOf(37, 11, [](int x, int y, uint8_t* p) {
        p[0] = uint8_t(x * 7), p[1] = uint8_t(y * 23), p[2] = uint8_t(x ^ y), p[3] = 255;
    });
    for (const auto& image : {translucent, opaque}) {
        auto png = encodePng(image->pixels(), {});
        ASSERT_TRUE(png);
        auto back = decoded(*png);
        ASSERT_TRUE(back);
        EXPECT_TRUE(samePixels(*image, *back)) << image->width() << "x" << image->height();
    }
    // An opaque picture is written without an alpha channel (colour type 2).
    auto png = encodePng(opaque->pixels(), {});
    ASSERT_GT(png->size(), 26u);
    EXPECT_EQ((*png)[25], 2);
    EXPECT_EQ((*encodePng(translucent->pixels(), {}))[25], 6);
}

TEST(JpegEncoding, LaysTransparencyOverTheBackground)
{
    // Left half transparent, right half opaque blue, bottom rows half-covered white.
    auto image = imageOf(32, 16, [](int x, int y, uint8_t* p) {
        const bool opaque = x >= 16;
        p[0] = p[1] = 0, p[2] = opaque ? 255 : 0, p[3] = opaque ? 255 : 0;
        if (y >= 12) p[0] = p[1] = p[2] = p[3] = 128;
    });
    JpegEncodeOptions options;
    options.quality = 1.0;
    options.background[0] = 255, options.background[1] = 0, options.background[2] = 0;
    auto jpeg = encodeJpeg(image->pixels(), options);
    ASSERT_TRUE(jpeg);
    auto back = decoded(*jpeg);
    ASSERT_TRUE(back);
    auto near = [&](int x, int y, int r, int g, int b) {
        const uint8_t* p = back->pixels().row(y) + 4 * x;
        return std::abs(p[0] - r) <= 3 && std::abs(p[1] - g) <= 3 && std::abs(p[2] - b) <= 3 && p[3] == 255;
    };
    EXPECT_TRUE(near(2, 2, 255, 0, 0));   // transparent: the background
    EXPECT_TRUE(near(28, 2, 0, 0, 255));  // opaque: unchanged
    EXPECT_TRUE(near(2, 14, 255, 128, 128)); // half white over red
}

TEST(AreaScaling, AveragesBoxesAndCoversEdgesPartly)
{
    auto image = imageOf(4, 2, [](int x, int, uint8_t* p) {
        const uint8_t v = x < 2 ? 100 : 200;
        p[0] = p[1] = p[2] = v, p[3] = 255;
    });
    auto half = scaleDownByArea(image->pixels(), 2, 1, 0.5, 0.5);
    ASSERT_TRUE(half);
    EXPECT_EQ((*half)->pixels().row(0)[0], 100);
    EXPECT_EQ((*half)->pixels().row(0)[4], 200);
    // 3 × 1 at a half gives 1.5 × 0.5, covered by 2 × 1 pixels: the second is
    // only half inside the picture horizontally, and every pixel half vertically.
    auto three = imageOf(3, 1, [](int, int, uint8_t* p) { p[0] = p[1] = p[2] = p[3] = 255; });
    auto edge = scaleDownByArea(three->pixels(), 2, 1, 0.5, 0.5);
    ASSERT_TRUE(edge);
    EXPECT_EQ((*edge)->pixels().row(0)[3], 128);      // 2 of 4 source pixels in the box
    EXPECT_EQ((*edge)->pixels().row(0)[4 + 3], 64);   // 1 of 4
    EXPECT_FALSE(scaleDownByArea(image->pixels(), 8, 4, 2.0, 2.0));
}

} // namespace
} // namespace lv::codec
