#include "kernels/masks/GrayMaskFilter.h"

#include "GrayMaskFilterReference.h"
#include "platform/base/Parallel.h"
#include "platform/gfx/PixelView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace lv::kernels {
namespace {

GrayFloatBuffer randomBuffer(int64_t w, int64_t h, uint32_t seed, float lo = 0.0f, float hi = 1.0f)
{
    auto b = GrayFloatBuffer::make(w, h);
    EXPECT_TRUE(b.has_value());
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(lo, hi);
    for (int64_t i = 0; i < b->count(); ++i) b->data()[i] = dist(rng);
    return std::move(*b);
}

GrayFloatBuffer constantBuffer(int64_t w, int64_t h, float v)
{
    auto b = GrayFloatBuffer::make(w, h);
    EXPECT_TRUE(b.has_value());
    for (int64_t i = 0; i < b->count(); ++i) b->data()[i] = v;
    return std::move(*b);
}

bool sameBits(const float* a, const float* b, int64_t n)
{
    return std::memcmp(a, b, static_cast<size_t>(n) * sizeof(float)) == 0;
}

gfx::ImageRef grayImage(int w, int h, const std::vector<uint8_t>& bytes)
{
    auto bitmap = gfx::Bitmap::make(w, h, gfx::PixelFormat::gray8);
    EXPECT_TRUE(bitmap.has_value());
    for (int y = 0; y < h; ++y) std::memcpy(bitmap->row(y), bytes.data() + y * w, static_cast<size_t>(w));
    return std::move(*bitmap).intoImage();
}

struct Shape {
    int64_t w, h, r;
};

// Widths around the eight-row blocks and the column strips, radii from 0 to
// beyond the side so that the clamped ends meet.
const Shape shapes[] = {{1, 1, 0},  {1, 13, 2},  {13, 1, 3},  {8, 8, 1},    {9, 17, 4},
                        {31, 7, 40}, {600, 19, 7}, {515, 33, 16}, {64, 64, 0}, {5, 300, 9}};

TEST(GrayMaskFilter, BoxMeansMatchTheLineByLineDefinitionBitForBit)
{
    for (const Shape& s : shapes) {
        const auto in = randomBuffer(s.w, s.h, static_cast<uint32_t>(s.w * 131 + s.h), -2.0f, 3.0f);
        const float d = static_cast<float>(2 * s.r + 1);
        std::vector<float> fast(static_cast<size_t>(in.count())), slow(fast.size());
        boxMeanRows(fast.data(), in.data(), s.w, s.h, s.r, d);
        reference::boxMeanRows(slow.data(), in.data(), s.w, s.h, s.r, d);
        EXPECT_TRUE(sameBits(fast.data(), slow.data(), in.count())) << "rows " << s.w << "x" << s.h << " r" << s.r;
        boxMeanColumns(fast.data(), in.data(), s.w, s.h, s.r, d);
        reference::boxMeanColumns(slow.data(), in.data(), s.w, s.h, s.r, d);
        EXPECT_TRUE(sameBits(fast.data(), slow.data(), in.count())) << "cols " << s.w << "x" << s.h << " r" << s.r;
    }
}

TEST(GrayMaskFilter, GuidedFilterMatchesTheDefinitionOnAnyNumberOfThreads)
{
    for (const Shape& s : shapes) {
        const auto p = randomBuffer(s.w, s.h, 7);
        const auto I = randomBuffer(s.w, s.h, 8);
        auto slow = reference::guidedFilter(p, I, s.r, 0.0001f);
        ASSERT_TRUE(slow.has_value());
        for (int threads : {1, 4}) {
            withMaxConcurrency(threads, [&] {
                auto fast = guidedFilter(p, I, s.r, 0.0001f);
                ASSERT_TRUE(fast.has_value());
                EXPECT_TRUE(sameBits(fast->data(), slow->data(), p.count()))
                    << s.w << "x" << s.h << " r" << s.r << " threads " << threads;
            });
        }
    }
}

TEST(GrayMaskFilter, ConstantMaskStaysConstant)
{
    const auto I = randomBuffer(40, 30, 3);
    const auto p = constantBuffer(40, 30, 0.375f);
    auto q = guidedFilter(p, I, 4, 0.0001f);
    ASSERT_TRUE(q.has_value());
    for (int64_t i = 0; i < q->count(); ++i) ASSERT_NEAR(q->data()[i], 0.375f, 1e-5f) << i;
}

TEST(GrayMaskFilter, ConstantGuideSmoothsTheMaskTwice)
{
    const int64_t w = 37, h = 23, r = 3;
    const auto p = randomBuffer(w, h, 11);
    const auto I = constantBuffer(w, h, 0.6f);
    auto q = guidedFilter(p, I, r, 0.0001f);
    ASSERT_TRUE(q.has_value());
    const float d = 2 * r + 1;
    std::vector<float> t(static_cast<size_t>(w * h)), once(t.size()), twice(t.size());
    reference::boxMeanRows(t.data(), p.data(), w, h, r, d);
    reference::boxMeanColumns(once.data(), t.data(), w, h, r, d);
    reference::boxMeanRows(t.data(), once.data(), w, h, r, d);
    reference::boxMeanColumns(twice.data(), t.data(), w, h, r, d);
    for (int64_t i = 0; i < w * h; ++i)
        ASSERT_NEAR(q->data()[i], std::clamp(twice[static_cast<size_t>(i)], 0.0f, 1.0f), 1e-4f) << i;
}

TEST(GrayMaskFilter, OnePixelWideRowsKeepTheirValues)
{
    const auto in = randomBuffer(1, 50, 5);
    std::vector<float> out(50);
    boxMeanRows(out.data(), in.data(), 1, 50, 6, 13.0f);
    for (int i = 0; i < 50; ++i) EXPECT_FLOAT_EQ(out[static_cast<size_t>(i)], in.data()[i]);
}

TEST(GrayMaskFilter, FloatToByteRounding)
{
    struct Case {
        float v;
        uint8_t byte;
    };
    // t = v·255 + 0.5 truncated: 0.998 gives 254.99…, so 254; 0.999 reaches 255.
    const Case cases[] = {{0.0f, 0},     {0.001f, 0},  {0.5f, 128}, {0.998f, 254},
                          {0.999f, 255}, {1.0f, 255},  {7.0f, 255}, {-0.25f, 0},
                          {std::numeric_limits<float>::quiet_NaN(), 0}, {-std::numeric_limits<float>::infinity(), 0}};
    for (const Case& c : cases) EXPECT_EQ(grayByteFromFloat(c.v), c.byte) << c.v;
}

TEST(GrayMaskFilter, GrayBufferReadsBytesAndColourLuminance)
{
    auto gray = grayImage(3, 1, {0, 51, 255});
    auto buf = grayFloatBuffer(*gray, 3, 1);
    ASSERT_TRUE(buf.has_value());
    EXPECT_EQ(buf->data()[0], 0.0f);
    EXPECT_EQ(buf->data()[1], 51.0f / 255.0f);
    EXPECT_EQ(buf->data()[2], 1.0f);

    // A colour image counts by the luminance of its premultiplied bytes: drawn
    // over black, half-transparent white reads as 128.
    auto rgba = gfx::Bitmap::make(2, 1, gfx::PixelFormat::rgba8Premultiplied);
    ASSERT_TRUE(rgba.has_value());
    const uint8_t px[] = {128, 128, 128, 128, 255, 0, 0, 255};
    std::memcpy(rgba->row(0), px, sizeof px);
    auto image = std::move(*rgba).intoImage();
    auto lum = grayFloatBuffer(*image, 2, 1);
    ASSERT_TRUE(lum.has_value());
    EXPECT_EQ(lum->data()[0], 128.0f / 255.0f);
    EXPECT_EQ(lum->data()[1], 54.0f / 255.0f); // ⌊(2126·255 + 5000) / 10000⌋
}

TEST(GrayMaskFilter, ResamplingKeepsFlatAreasAndAveragesDetail)
{
    std::vector<uint8_t> flat(60 * 40, 77), checker(60 * 40);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 60; ++x) checker[static_cast<size_t>(y * 60 + x)] = ((x + y) & 1) ? 200 : 100;
    for (auto [w, h] : {std::pair{15, 10}, std::pair{7, 3}, std::pair{1, 1}, std::pair{131, 97}}) {
        auto a = grayFloatBuffer(*grayImage(60, 40, flat), w, h);
        ASSERT_TRUE(a.has_value());
        for (int64_t i = 0; i < a->count(); ++i) ASSERT_EQ(a->data()[i], 77.0f / 255.0f) << w << "x" << h;
        if (w < 60) {
            auto b = grayFloatBuffer(*grayImage(60, 40, checker), w, h);
            ASSERT_TRUE(b.has_value());
            for (int64_t i = 0; i < b->count(); ++i) ASSERT_NEAR(b->data()[i] * 255.0f, 150.0f, 8.0f) << w << "x" << h;
        }
    }
}

TEST(GrayMaskFilter, GuidedImageAtFullSizeIsTheFilteredBuffer)
{
    const int w = 48, h = 32;
    std::vector<uint8_t> mask(w * h), guide(w * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            mask[static_cast<size_t>(y * w + x)] = x < 20 + y / 4 ? 255 : 0;
            guide[static_cast<size_t>(y * w + x)] = static_cast<uint8_t>(x < 22 ? 40 : 210);
        }
    auto maskImage = grayImage(w, h, mask);
    auto guideImage = grayImage(w, h, guide);
    auto result = guidedFilterGrayImage(*maskImage, *guideImage, 3, 48);
    ASSERT_TRUE(result.has_value());
    auto p = grayFloatBuffer(*maskImage, w, h);
    auto I = grayFloatBuffer(*guideImage, w, h);
    auto q = reference::guidedFilter(*p, *I, 3, 0.0001f);
    auto expected = grayImageFromFloatBuffer(*q);
    ASSERT_TRUE(expected.has_value());
    const auto got = (*result)->pixels(), want = (*expected)->pixels();
    ASSERT_EQ(got.width, w);
    ASSERT_EQ(got.height, h);
    for (int y = 0; y < h; ++y) ASSERT_EQ(std::memcmp(got.row(y), want.row(y), w), 0) << y;
}

TEST(GrayMaskFilter, GuidedImageWorkingSizesAndArguments)
{
    auto mask = grayImage(30, 20, std::vector<uint8_t>(600, 200));
    auto guide = grayImage(30, 20, std::vector<uint8_t>(600, 90));
    // A working side far below one pixel and a radius that scales below 1
    // still work (1 × 1 at radius 1) and come back at the mask's size.
    for (auto [radius, side] : {std::pair{0.2, 0.01}, std::pair{5.0, 10.0}, std::pair{2.0, 1e9}}) {
        auto result = guidedFilterGrayImage(*mask, *guide, radius, side);
        ASSERT_TRUE(result.has_value()) << radius << " " << side;
        const auto px = (*result)->pixels();
        EXPECT_EQ(px.width, 30);
        EXPECT_EQ(px.height, 20);
        EXPECT_EQ(px.row(7)[11], 200);
    }
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (auto [radius, side] : {std::pair{0.0, 100.0}, std::pair{nan, 100.0}, std::pair{3.0, -1.0},
                                std::pair{3.0, std::numeric_limits<double>::infinity()}, std::pair{1e300, 100.0}})
        EXPECT_FALSE(guidedFilterGrayImage(*mask, *guide, radius, side).has_value()) << radius << " " << side;
}

// The three box means of every row, rounded, then of every column, one line
// at a time.
std::vector<uint8_t> lineByLineBlur(std::vector<uint8_t> px, int64_t w, int64_t h, const int64_t (&radii)[3])
{
    const auto blurLine = [&](std::vector<float>& line) {
        std::vector<float> tmp(line.size());
        for (int64_t r : radii) {
            scalar::boxMeanLine(tmp.data(), line.data(), int64_t(line.size()), 1, r, float(2 * r + 1));
            line.swap(tmp);
        }
    };
    const auto byte = [](float v) { return uint8_t(std::clamp(std::lround(v), 0L, 255L)); };
    for (int64_t y = 0; y < h; ++y) {
        std::vector<float> line(px.begin() + y * w, px.begin() + (y + 1) * w);
        blurLine(line);
        for (int64_t x = 0; x < w; ++x) px[size_t(y * w + x)] = byte(line[size_t(x)]);
    }
    for (int64_t x = 0; x < w; ++x) {
        std::vector<float> line(static_cast<size_t>(h));
        for (int64_t y = 0; y < h; ++y) line[size_t(y)] = px[size_t(y * w + x)];
        blurLine(line);
        for (int64_t y = 0; y < h; ++y) px[size_t(y * w + x)] = byte(line[size_t(y)]);
    }
    return px;
}

TEST(GrayMaskFilter, ThreeBoxBlurIsTheBoxMeansOfEveryLine)
{
    struct Case {
        int64_t w, h;
        double sigma;
        int64_t radii[3]; // the three boxes standing for that Gaussian
    };
    // The large shapes take more than one band of rows and of columns.
    const Case cases[] = {{40, 30, 2.0, {1, 1, 2}}, {1, 9, 5.0, {4, 4, 5}}, {5000, 1000, 1.5, {1, 1, 1}},
                          {900, 5000, 3.0, {2, 2, 3}}};
    for (const Case& c : cases) {
        std::vector<uint8_t> px(size_t(c.w * c.h));
        std::mt19937 rng(uint32_t(c.w + c.h));
        for (auto& v : px) v = (rng() & 3) ? 0 : 255;
        std::vector<uint8_t> blurred = px;
        ASSERT_TRUE(blurGrayInPlace(gfx::MutablePixelView::gray(blurred.data(), uint64_t(c.w), uint64_t(c.h), uint64_t(c.w)), c.sigma));
        const auto want = lineByLineBlur(px, c.w, c.h, c.radii);
        ASSERT_EQ(blurred, want) << c.w << "x" << c.h;
    }
    std::vector<uint8_t> px = {0, 255, 0};
    for (double sigma : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN()}) {
        ASSERT_TRUE(blurGrayInPlace(gfx::MutablePixelView::gray(px.data(), 3, 1, 3), sigma));
        EXPECT_EQ(px, (std::vector<uint8_t>{0, 255, 0})) << sigma;
    }
}

TEST(GrayMaskFilter, BufferSizesAreCheckedBeforeAllocation)
{
    EXPECT_FALSE(GrayFloatBuffer::make(0, 5).has_value());
    EXPECT_FALSE(GrayFloatBuffer::make(1'000'000, 1'000'000).has_value());
    EXPECT_FALSE(GrayFloatBuffer::make(int64_t(1) << 40, int64_t(1) << 40).has_value());
}

} // namespace
} // namespace lv::kernels
