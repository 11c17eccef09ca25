#include "kernels/noise/NoiseKernels.h"

#include "detail/FloatMath.h"
#include "detail/NoiseReference.h"
#include "platform/gfx/PixelView.h"
#include "support/TestPictures.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>

namespace lv::kernels {
namespace {

using test::TestImage;

NoiseSettings noise(bool gaussian, bool mono, float amount, uint32_t seed = 42)
{
    NoiseSettings s;
    s.gaussian = gaussian, s.monochromatic = mono, s.amount = amount, s.seed = seed;
    return s;
}

TestImage gray(uint64_t w, uint64_t h, uint8_t v)
{
    TestImage img(w, h);
    for (uint64_t y = 0; y < h; ++y)
        for (uint64_t x = 0; x < w; ++x) img.set(x, y, v, v, v, 255);
    return img;
}

int32_t ulpDistance(float a, float b)
{
    return std::abs(std::bit_cast<int32_t>(a) - std::bit_cast<int32_t>(b));
}

// Our cosine and logarithm over every argument the noise kernels can pass
// (all 2^24 uniform samples): never more than one unit from the C library's,
// and the nearest float to the extended-precision value nearly always.
TEST(FloatMath, NearestFloatOnEveryNoiseSample)
{
    int worstCos = 0, worstLog = 0;
    uint32_t cosOff = 0, logOff = 0;
    for (uint32_t k = 0; k < (1u << 24); ++k) {
        const float u = static_cast<float>(k) * 0x1p-24f;
        const float angle = 6.2831855f * u;
        const float c = cosOfFloat(angle), l = logOfFloat(1.0f - u);
        worstCos = std::max(worstCos, ulpDistance(c, std::cos(angle)));
        worstLog = std::max(worstLog, ulpDistance(l, std::log(1.0f - u)));
        if (k % 17 != 0) continue; // extended precision is slow: a sample of them
        cosOff += c != static_cast<float>(std::cos(static_cast<long double>(angle)));
        logOff += l != static_cast<float>(std::log(static_cast<long double>(1.0f - u)));
    }
    EXPECT_LE(worstCos, 1);
    EXPECT_LE(worstLog, 1);
    EXPECT_LE(cosOff, 2u);
    EXPECT_LE(logOff, 2u);
    EXPECT_EQ(logOfFloat(1.0f), 0.0f);
    EXPECT_EQ(cosOfFloat(0.0f), 1.0f);
}

TEST(AddNoise, NoAmountKeepsEveryValidPixel)
{
    for (bool gaussian : {false, true}) {
        TestImage img = test::allValidPairs(4);
        const auto before = img.bytes;
        addNoise(img.buffer(), noise(gaussian, false, 0.0f));
        EXPECT_EQ(img.bytes, before) << (gaussian ? "gaussian" : "uniform");
    }
}

// The blocked, vectorised form against the pixel-by-pixel one, over widths
// that cut blocks, far and negative origins and every mode.
TEST(AddNoise, MatchesReference)
{
    for (bool gaussian : {false, true})
        for (bool mono : {false, true})
            for (float amount : {7.5f, 100.0f, 400.0f}) {
                NoiseSettings s = noise(gaussian, mono, amount, 0xDEADBEEF);
                s.originX = -70, s.originY = 2147483000;
                TestImage fast = test::randomImage(131, 5, 6, false, 3), ref = fast;
                addNoise(fast.buffer(), s);
                reference::addNoise(ref.buffer(), s);
                ASSERT_EQ(fast.bytes, ref.bytes) << gaussian << mono << amount;
                ASSERT_TRUE(fast.paddingIntact());
            }
}

TEST(AddNoise, TransparentPixelsKeepTheirBytes)
{
    TestImage img(70, 2);
    for (uint64_t x = 0; x < 70; ++x) {
        img.set(x, 0, uint8_t(x), 9, 200, 0);
        img.set(x, 1, 100, 100, 100, 255);
    }
    const TestImage before = img;
    addNoise(img.buffer(), noise(true, false, 80));
    EXPECT_EQ(std::memcmp(img.px(0, 0), before.px(0, 0), 70 * 4), 0);
    EXPECT_NE(std::memcmp(img.px(0, 1), before.px(0, 1), 70 * 4), 0);
}

TEST(AddNoise, FixedInTheNoiseField)
{
    const TestImage source = test::randomImage(90, 40, 8);
    TestImage whole = source, again = source;
    addNoise(whole.buffer(), noise(true, false, 50));
    addNoise(again.buffer(), noise(true, false, 50));
    EXPECT_EQ(whole.bytes, again.bytes) << "same seed, same pixels";

    // A crop at its offset reproduces the full call.
    TestImage crop(17, 11);
    for (uint64_t y = 0; y < 11; ++y) std::memcpy(crop.px(0, y), source.px(60, y + 20), 17 * 4);
    NoiseSettings shifted = noise(true, false, 50);
    shifted.originX = 60, shifted.originY = 20;
    addNoise(crop.buffer(), shifted);
    for (uint64_t y = 0; y < 11; ++y) ASSERT_EQ(std::memcmp(crop.px(0, y), whole.px(60, y + 20), 17 * 4), 0);

    // Bands of rows with their first row as origin give the one-call result.
    TestImage bands = source;
    for (uint64_t y0 = 0; y0 < 40; y0 += 13) {
        NoiseSettings band = noise(true, false, 50);
        band.originY = int32_t(y0);
        addNoise(gfx::MutablePixelView{bands.px(0, y0), 90, std::min<uint64_t>(13, 40 - y0), bands.rowBytes}, band);
    }
    EXPECT_EQ(bands.bytes, whole.bytes);

    // Another seed, other noise.
    TestImage other = source;
    addNoise(other.buffer(), noise(true, false, 50, 43));
    EXPECT_NE(other.bytes, whole.bytes);
}

TEST(AddNoise, SpreadOfUniformAndGaussianNoise)
{
    // Uniform at 100 on mid gray: at most 127.5 levels each way, both ways used.
    TestImage u = gray(256, 64, 128);
    addNoise(u.buffer(), noise(false, false, 100));
    int lo = 255, hi = 0;
    for (size_t i = 0; i < u.bytes.size(); i += 4) lo = std::min<int>(lo, u.bytes[i]), hi = std::max<int>(hi, u.bytes[i]);
    EXPECT_LE(lo, 10);
    EXPECT_GE(hi, 245);

    // Gaussian at 20: A = 25.5 levels, standard deviation two thirds of it.
    TestImage g = gray(256, 256, 128);
    addNoise(g.buffer(), noise(true, false, 20));
    double sum = 0, sq = 0;
    const double n = 256.0 * 256.0 * 3.0;
    for (size_t i = 0; i < g.bytes.size(); i += 4)
        for (int c = 0; c < 3; ++c) {
            const double d = g.bytes[i + c] - 128.0;
            sum += d, sq += d * d;
        }
    EXPECT_NEAR(sum / n, 0.0, 0.3);
    EXPECT_NEAR(std::sqrt(sq / n - (sum / n) * (sum / n)), 17.0, 0.4);

    // Monochromatic keeps an opaque gray pixel gray.
    TestImage m = gray(64, 64, 120);
    addNoise(m.buffer(), noise(true, true, 15));
    for (size_t i = 0; i < m.bytes.size(); i += 4) {
        ASSERT_EQ(m.bytes[i], m.bytes[i + 1]);
        ASSERT_EQ(m.bytes[i], m.bytes[i + 2]);
    }
}

} // namespace
} // namespace lv::kernels
