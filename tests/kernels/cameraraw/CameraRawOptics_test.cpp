#include "kernels/cameraraw/CameraRawOptics.h"

#include "kernels/cameraraw/LensDistortion.h"
#include "support/TestPictures.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

namespace lv::kernels {
namespace {

using test::TestImage;
using test::Px;
using test::pixelAt;

TestImage mirrored(const TestImage& img)
{
    TestImage m(img.width, img.height);
    for (uint64_t y = 0; y < img.height; ++y)
        for (uint64_t x = 0; x < img.width; ++x) {
            const Px p = pixelAt(img, img.width - 1 - x, y);
            m.set(x, y, p[0], p[1], p[2], p[3]);
        }
    return m;
}

CameraRawOpticsParams chromaticAberration()
{
    CameraRawOpticsParams p;
    p.removeChromaticAberration = true;
    return p;
}

TEST(CameraRawOptics, ChromaticAberrationIsMirrorSymmetric)
{
    // Correcting a mirrored picture gives the mirror of the corrected one:
    // both halves are pulled towards or away from the centre alike.
    const TestImage src = test::randomImage(61, 40, 17);
    TestImage direct = src;
    cameraRawOpticsPass(direct.buffer(), chromaticAberration());
    TestImage viaMirror = mirrored(src);
    cameraRawOpticsPass(viaMirror.buffer(), chromaticAberration());
    EXPECT_EQ(mirrored(viaMirror).bytes, direct.bytes);
    EXPECT_NE(direct.bytes, src.bytes);
}

TEST(CameraRawOptics, ChromaticAberrationShiftsRedInwardAndBlueOutward)
{
    // Opaque columns of distinct red and blue values; rows through the middle.
    const uint64_t w = 40, h = 3;
    TestImage img(w, h);
    for (uint64_t y = 0; y < h; ++y)
        for (uint64_t x = 0; x < w; ++x) img.set(x, y, uint8_t(5 * x), 100, uint8_t(250 - 5 * x), 255);
    const TestImage src = img;
    cameraRawOpticsPass(img.buffer(), chromaticAberration());
    for (uint64_t x = 0; x < w; ++x) {
        // Horizontal distance from the centre over the half-diagonal decides
        // the shift; below two thirds it rounds to none.
        const double dx = double(x) + 0.5 - w / 2.0;
        const double r = std::fabs(dx) / std::hypot(w / 2.0, h / 2.0);
        const Px p = pixelAt(img, x, 1);
        EXPECT_EQ(p[1], 100);
        if (r < 2.0 / 3.0) {
            EXPECT_EQ(p, pixelAt(src, x, 1)) << x;
            continue;
        }
        const int64_t inward = dx > 0 ? -1 : 1;
        const auto column = [&](int64_t c) { return uint64_t(std::clamp<int64_t>(c, 0, w - 1)); };
        EXPECT_EQ(p[0], pixelAt(src, column(int64_t(x) + inward), 1)[0]) << x;
        EXPECT_EQ(p[2], pixelAt(src, column(int64_t(x) - inward), 1)[2]) << x;
    }
}

TEST(CameraRawOptics, DefringeByHueRange)
{
    struct Case {
        const char* name;
        double low, high;
        Px in, out;
    };
    // Hue 280, fully saturated: becomes its luminance gray (0.2126·170 + 0.0722·255 = 54.55).
    const Case cases[] = {
        {"inside", 250, 330, {170, 0, 255, 255}, {55, 55, 55, 255}},
        {"outside", 290, 330, {170, 0, 255, 255}, {170, 0, 255, 255}},
        {"across 0, at 350", 330, 30, {255, 0, 43, 255}, {57, 57, 57, 255}},
        {"across 0, at 10", 330, 30, {255, 43, 0, 255}, {85, 85, 85, 255}},
        {"across 0, at 40", 330, 30, {255, 170, 0, 255}, {255, 170, 0, 255}},
        {"gray has no hue", 0, 360, {90, 90, 90, 255}, {90, 90, 90, 255}},
    };
    for (const Case& c : cases) {
        CameraRawOpticsParams p;
        p.purpleAmount = 100;
        p.purpleHueLow = c.low;
        p.purpleHueHigh = c.high;
        TestImage img(1, 1);
        img.set(0, 0, c.in[0], c.in[1], c.in[2], c.in[3]);
        cameraRawOpticsPass(img.buffer(), p);
        EXPECT_EQ(pixelAt(img, 0, 0), c.out) << c.name;
    }
}

TEST(CameraRawOptics, LensProfileVignetting)
{
    // Profile vignetting 100 with the lens profile on lifts the corners up to
    // 35 % of the way to white; the centre stays; off, nothing happens.
    for (const bool profile : {true, false}) {
        TestImage img(101, 101);
        for (uint64_t y = 0; y < 101; ++y)
            for (uint64_t x = 0; x < 101; ++x) img.set(x, y, 0, 0, 0, 255);
        CameraRawOpticsParams p;
        p.enableLensProfile = profile;
        p.profileVignetting = 100;
        cameraRawOpticsPass(img.buffer(), p);
        EXPECT_EQ(pixelAt(img, 50, 50), (Px{0, 0, 0, 255}));
        EXPECT_EQ(pixelAt(img, 0, 0), profile ? (Px{89, 89, 89, 255}) : (Px{0, 0, 0, 255}));
    }
    // A negative amount darkens the corners.
    TestImage gray(21, 21);
    for (uint64_t y = 0; y < 21; ++y)
        for (uint64_t x = 0; x < 21; ++x) gray.set(x, y, 200, 200, 200, 255);
    CameraRawOpticsParams p;
    p.vignetteAmount = -50;
    cameraRawOpticsPass(gray.buffer(), p);
    EXPECT_LT(pixelAt(gray, 0, 0)[0], 200);
    EXPECT_EQ(pixelAt(gray, 10, 10)[0], 200);
}

TEST(CameraRawOptics, DistortionResamplesACopyOfTheBuffer)
{
    // The strength goes to the lens distortion resampling unchanged; rows
    // with spare bytes after them keep those bytes.
    const TestImage src = test::randomImage(33, 21, 4, true, 12);
    for (const double k : {0.35, -0.2}) {
        TestImage img = src;
        CameraRawOpticsParams p;
        p.distortionAmount = k;
        cameraRawOpticsPass(img.buffer(), p);
        TestImage expected(src.width, src.height, 12);
        resampleLensDistortion(src.buffer(), expected.buffer(), k);
        for (uint64_t y = 0; y < src.height; ++y)
            for (uint64_t x = 0; x < src.width; ++x) ASSERT_EQ(pixelAt(img, x, y), pixelAt(expected, x, y)) << k;
        EXPECT_TRUE(img.paddingIntact());
    }
}

TEST(CameraRawOptics, NeutralSettingsKeepEveryValidPixel)
{
    TestImage img = test::allValidPairs(4);
    const auto before = img.bytes;
    cameraRawOpticsPass(img.buffer(), {});
    EXPECT_EQ(img.bytes, before);
    EXPECT_TRUE(img.paddingIntact());
}

} // namespace
} // namespace lv::kernels
