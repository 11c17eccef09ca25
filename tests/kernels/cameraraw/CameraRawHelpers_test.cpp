/*
 * Checks the float-plane box blur against a slow direct sum, and the small colour, radius and
 * hypot helpers against worked values or the standard library. The blur tests draw repeatable
 * random planes from one generator and compare within a tolerance where the way of summing may
 * differ, but bit for bit where two runs of the same blur must agree. The helper tests work on
 * single values and need no picture. No state passes from one test to another, so they can run in
 * any order.
 */
#include "detail/CameraRawHelpers.h"

#include "detail/CameraRawBlock.h"
#include "platform/base/Parallel.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace lv::kernels {
namespace {


// The seed alone decides the values, which lie from 0 up to but not including 1, so a failing case
// can be repeated.
std::vector<float> randomPlane(uint64_t w, uint64_t h, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> d(0.0f, 1.0f);
    std::vector<float> p(w * h);
    for (float& v : p) v = d(rng);
    return p;
}

// Box mean with clamped (repeated) edge samples, summed directly.
std::vector<float> naiveBoxBlur(const std::vector<float>& src, int64_t w, int64_t h, int64_t r)
{
    std::vector<double> tmp(src.size());
    std::vector<float> out(src.size());
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x) {
            double s = 0;
            // The index must be signed, since x + k drops below 0 at the left edge. With w 5, r 64
            // and x 0, column 0 counts 65 times, columns 1 to 3 once and column 4 61 times: 129
            // samples, matching the divisor 2r + 1.
            for (int64_t k = -r; k <= r; ++k) s += src[y * w + std::clamp<int64_t>(x + k, 0, w - 1)];
            // The row mean is rounded to float before the column pass reads it, even though tmp
            // holds doubles.
            tmp[y * w + x] = static_cast<float>(s / double(2 * r + 1));
        }
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x) {
            double s = 0;
            for (int64_t k = -r; k <= r; ++k) s += tmp[std::clamp<int64_t>(y + k, 0, h - 1) * w + x];
            out[y * w + x] = static_cast<float>(s / double(2 * r + 1));
        }
    return out;
}

TEST(BoxBlurFloatPlane, MatchesDirectBoxMeanWithRepeatedEdges)
{
    struct Case {
        uint64_t w, h;
        int32_t radius;
    };
    // Radii inside the picture, as wide as it and far wider (edge samples
    // counted several times).
    for (const Case c : {Case{37, 23, 1}, Case{37, 23, 5}, Case{8, 40, 8}, Case{5, 3, 64}, Case{1, 9, 3}}) {
        const auto src = randomPlane(c.w, c.h, 7);
        // The fill of -1 lies outside the source range, so a sample the blur never wrote fails the
        // comparison.
        std::vector<float> dst(src.size(), -1.0f);
        ASSERT_TRUE(boxBlurFloatPlane(src.data(), dst.data(), c.w, c.h, c.radius));
        const auto expected = naiveBoxBlur(src, int64_t(c.w), int64_t(c.h), c.radius);
        for (size_t i = 0; i < dst.size(); ++i)
            ASSERT_NEAR(dst[i], expected[i], 1e-6) << c.w << "x" << c.h << " r" << c.radius << " at " << i;
    }
}

TEST(BoxBlurFloatPlane, EdgeCases)
{
    // A constant plane stays constant; a single value stays itself; radius 0
    // copies; the blur may run in place.
    std::vector<float> flat(30 * 20, 0.375f), out(flat.size());
    // 0.375 is exact in binary and so is the sum of 15 such samples, 5.625, which is why the test
    // can demand equality without a tolerance.
    ASSERT_TRUE(boxBlurFloatPlane(flat.data(), out.data(), 30, 20, 7));
    for (float v : out) ASSERT_EQ(v, 0.375f);

    for (int32_t r : {1, 5, 64}) {
        float one = 0.8125f, res = 0;
        ASSERT_TRUE(boxBlurFloatPlane(&one, &res, 1, 1, r));
        EXPECT_EQ(res, 0.8125f) << r;
    }

    const auto src = randomPlane(11, 13, 3);
    std::vector<float> copy(src.size());
    ASSERT_TRUE(boxBlurFloatPlane(src.data(), copy.data(), 11, 13, 0));
    EXPECT_EQ(copy, src);

    std::vector<float> inPlace = src, separate(src.size());
    ASSERT_TRUE(boxBlurFloatPlane(src.data(), separate.data(), 11, 13, 2));
    // Source and destination are the same plane here; a pass that read samples it had already
    // overwritten would differ from the separate run.
    ASSERT_TRUE(boxBlurFloatPlane(inPlace.data(), inPlace.data(), 11, 13, 2));
    EXPECT_EQ(inPlace, separate);
}

TEST(BoxBlurFloatPlane, SameResultOnOneCoreAndAllCores)
{
    const uint64_t w = 700, h = 420; // above the single-chunk size
    const auto src = randomPlane(w, h, 11);
    std::vector<float> all(src.size()), one(src.size());
    ASSERT_TRUE(boxBlurFloatPlane(src.data(), all.data(), w, h, 9));
    // A failed ASSERT inside the lambda leaves only the lambda, so the comparison below still
    // runs.
    withMaxConcurrency(1, [&] { ASSERT_TRUE(boxBlurFloatPlane(src.data(), one.data(), w, h, 9)); });
    EXPECT_EQ(all, one);
}

TEST(BoxBlurFloatPlane, RefusesAPlaneThatCannotBeHeld)
{
    float v = 0.5f, out = 0.25f;
    // The sizes describe far more memory than the machine has: refused
    // before any work plane is allocated, the destination untouched.
    EXPECT_FALSE(boxBlurFloatPlane(&v, &out, uint64_t(1) << 31, uint64_t(1) << 31, 3));
    // Here the sample count itself, 2^65, wraps to 0, so a check on the plain product would see an
    // empty plane.
    EXPECT_FALSE(boxBlurFloatPlane(&v, &out, uint64_t(1) << 62, 8, 3));
    EXPECT_EQ(out, 0.25f);
}

TEST(CameraRawSteps, LuminanceRescale)
{
    // Black lifted to a target becomes that gray.
    CameraRawRGB black{0, 0, 0};
    cameraraw::rescaleToLuminance(black, 0.0, 0.5);
    EXPECT_EQ(black.r, 0.5);
    EXPECT_EQ(black.g, 0.5);
    EXPECT_EQ(black.b, 0.5);

    // Raising luminance keeps the channel ratios until a channel reaches 1.
    const CameraRawRGB start{0.2, 0.4, 0.1};
    const double y = cameraraw::luminance(start);
    CameraRawRGB brighter = start;
    cameraraw::rescaleToLuminance(brighter, y, 1.5 * y);
    EXPECT_NEAR(brighter.r / brighter.g, 0.5, 1e-12);
    EXPECT_NEAR(brighter.b / brighter.g, 0.25, 1e-12);
    CameraRawRGB clipped = start;
    cameraraw::rescaleToLuminance(clipped, y, 3.0 * y);
    // Tripling green gives 1.2, which is held at 1, while red still gets its full 0.2 · 3 = 0.6;
    // the ratio is no longer kept.
    EXPECT_EQ(clipped.g, 1.0);
    EXPECT_NEAR(clipped.r, 0.6, 1e-12);

    // A target within 1e-8 and a darker target for black leave the colour.
    CameraRawRGB same = start;
    cameraraw::rescaleToLuminance(same, y, y + 5e-9);
    EXPECT_EQ(same.r, start.r);
    CameraRawRGB stillBlack{0, 0, 0};
    cameraraw::rescaleToLuminance(stillBlack, 1e-9, 0.0);
    EXPECT_EQ(stillBlack.r, 0.0);
}

TEST(CameraRawSteps, HslRoundTrip)
{
    // Without saturation the hue must have no influence, so three unrelated hues have to give the
    // same exact gray.
    for (double hue : {0.0, 0.3, 0.9}) {
        const CameraRawRGB gray = hslToRGB(hue, 0.0, 0.3);
        EXPECT_EQ(gray.r, 0.3);
        EXPECT_EQ(gray.g, 0.3);
        EXPECT_EQ(gray.b, 0.3);
    }
    const CameraRawRGB red = hslToRGB(0.0, 1.0, 0.5);
    EXPECT_EQ(red.r, 1.0);
    EXPECT_EQ(red.g, 0.0);
    EXPECT_EQ(red.b, 0.0);

    // Steps of 15 reach both 0 and 255, so the grid includes black, white, grays and fully
    // saturated colours.
    for (int r = 0; r <= 255; r += 15)
        for (int g = 0; g <= 255; g += 15)
            for (int b = 0; b <= 255; b += 15) {
                const CameraRawRGB c{r / 255.0, g / 255.0, b / 255.0};
                const auto hsl = cameraraw::rgbToHSL(c);
                const CameraRawRGB back = hslToRGB(hsl.h, hsl.s, hsl.l);
                ASSERT_NEAR(back.r, c.r, 1e-12) << r << " " << g << " " << b;
                ASSERT_NEAR(back.g, c.g, 1e-12) << r << " " << g << " " << b;
                ASSERT_NEAR(back.b, c.b, 1e-12) << r << " " << g << " " << b;
            }
}

TEST(CameraRawSteps, BlurRadius)
{
    EXPECT_EQ(cameraraw::blurRadius(0.25), 1);
    EXPECT_EQ(cameraraw::blurRadius(2.5), 3); // halves away from zero
    EXPECT_EQ(cameraraw::blurRadius(4.0), 4);
    EXPECT_EQ(cameraraw::blurRadius(1000.0), 64);
    EXPECT_EQ(cameraraw::blurRadius(std::nan("")), 1);
}

TEST(CameraRawSteps, VectorHypotEqualsTheLibrary)
{
    // Pixel-grid values as the vignettes and the aberration correction form
    // them, random values, and the edge values.
    int64_t checked = 0;
    const auto same = [&](double x, double y) {
        ++checked;
        const double a = cameraraw::lane::hypot(x, y), b = std::hypot(x, y);
        // NaN never equals itself, so two NaN results need their own test to count as a match.
        return a == b || (std::isnan(a) && std::isnan(b));
    };
    for (const int w : {1, 2, 7, 640, 1001, 6000})
        for (const int h : {1, 5, 421, 4000})
            for (int y = 0; y < h; y += 1 + h / 500)
                for (int x = 0; x < w; ++x) {
                    const double nx = 2.0 * (x + 0.5) / w - 1.0, ny = 2.0 * (y + 0.5) / h - 1.0;
                    ASSERT_TRUE(same(nx, ny)) << nx << " " << ny;
                    ASSERT_TRUE(same(x + 0.5 - w / 2.0, y + 0.5 - h / 2.0)) << w << "x" << h << " " << x << "," << y;
                }
    std::mt19937_64 rng(3);
    std::uniform_real_distribution<double> u(-3.0, 3.0);
    for (int i = 0; i < 2'000'000; ++i) {
        // Every third y is shrunk to at most about 3e-9, so x nearly always dominates the result.
        const double x = u(rng), y = u(rng) * (i % 3 ? 1.0 : 1e-9);
        ASSERT_TRUE(same(x, y)) << std::hexfloat << x << " " << y;
    }
    // Squaring 0x1p+515 would overflow and squaring 0x1p-515 would leave the normal range, so
    // these pairs need scaling. An infinity paired with NaN must give infinity, as std::hypot
    // does.
    const double edge[] = {0.0, -0.0, 1e-320, 0x1p-515, 0x1p-300, 1.0, 3.0, 0x1p+300, 0x1p+515, 1e308,
                           HUGE_VAL, -HUGE_VAL, std::nan("")};
    for (const double x : edge)
        for (const double y : edge) ASSERT_TRUE(same(x, y)) << std::hexfloat << x << " " << y;
    // Guards against loops that quietly shrink: the grids alone make over 13 million comparisons.
    EXPECT_GT(checked, 4'000'000);
}

} // namespace
} // namespace lv::kernels
