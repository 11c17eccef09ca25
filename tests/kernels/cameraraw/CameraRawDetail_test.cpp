#include "kernels/cameraraw/CameraRawDetail.h"

#include "detail/CameraRawReference.h"
#include "support/TestPictures.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

namespace lv::kernels {
namespace {

using test::TestImage;
using test::filledImage;
using test::Px;
using test::pixelAt;

double lightness(Px p)
{
    return (std::max({p[0], p[1], p[2]}) + std::min({p[0], p[1], p[2]})) / 510.0;
}

TEST(CameraRawSharpenMask, FlatIsBlackAndMaskingCutsWeakEdges)
{
    CameraRawSharpenMaskParams flatParams;
    flatParams.sharpenDetail = 0;
    TestImage plain = filledImage(6, 5, {90, 140, 30, 200});
    renderSharpenMaskPreview(plain.buffer(), flatParams);
    EXPECT_EQ(pixelAt(plain, 2, 2), (Px{0, 0, 0, 200}));

    // Masking 100, detail 100: an edge must differ by a mean above
    // 0.35 / 1.5 ≈ 0.233 to show. Next to a black-to-white step three of the
    // eight neighbours differ by 1 (mean 0.375); by a half-gray step, 0.19.
    CameraRawSharpenMaskParams p;
    p.sharpenMasking = 100;
    p.sharpenDetail = 100;
    for (const uint8_t right : {uint8_t(255), uint8_t(128)}) {
        TestImage step = filledImage(8, 5, {0, 0, 0, 255});
        for (uint64_t y = 0; y < 5; ++y)
            for (uint64_t x = 4; x < 8; ++x) step.set(x, y, right, right, right, 255);
        renderSharpenMaskPreview(step.buffer(), p);
        EXPECT_EQ(pixelAt(step, 3, 2), right == 255 ? (Px{255, 255, 255, 255}) : (Px{0, 0, 0, 255})) << int(right);
        EXPECT_EQ(pixelAt(step, 1, 2), (Px{0, 0, 0, 255})) << int(right);
    }
}

TEST(CameraRawDetailPass, NothingToDoLeavesTheBufferAlone)
{
    TestImage img = test::randomImage(12, 9, 2, false);
    const auto before = img.bytes;
    CameraRawDetailParams p; // sharpening and both noise reductions at 0
    p.sharpenRadius = 80;
    cameraRawDetailPass(img.buffer(), p);
    EXPECT_EQ(img.bytes, before);
}

TEST(CameraRawDetailPass, LuminanceNoiseKeepsStrongEdgesAtFullDetail)
{
    TestImage checker(9, 9);
    for (uint64_t y = 0; y < 9; ++y)
        for (uint64_t x = 0; x < 9; ++x) {
            const uint8_t v = (x + y) % 2 ? 255 : 0;
            checker.set(x, y, v, v, v, 255);
        }
    const auto before = checker.bytes;
    CameraRawDetailParams p;
    p.noiseLuminance = 100;
    p.noiseLuminanceDetail = 100;
    cameraRawDetailPass(checker.buffer(), p);
    EXPECT_EQ(checker.bytes, before);

    // Without detail protection the same amount smooths a noisy flat area.
    TestImage noisy = filledImage(9, 9, {120, 120, 120, 255});
    noisy.set(4, 4, 160, 160, 160, 255);
    p.noiseLuminanceDetail = 0;
    cameraRawDetailPass(noisy.buffer(), p);
    EXPECT_LT(pixelAt(noisy, 4, 4)[0], 130);
    EXPECT_GT(pixelAt(noisy, 4, 5)[0], 120);
}

TEST(CameraRawDetailPass, ColourNoiseSmoothsSaturationOnly)
{
    CameraRawDetailParams p;
    p.noiseColor = 100;
    p.noiseColorDetail = 0;

    // Lightness never changes (to within the rounding of the bytes).
    TestImage img = test::randomImage(40, 30, 9);
    const TestImage before = img;
    cameraRawDetailPass(img.buffer(), p);
    for (uint64_t y = 0; y < 30; ++y)
        for (uint64_t x = 0; x < 40; ++x) {
            const Px a = pixelAt(before, x, y), b = pixelAt(img, x, y);
            if (a[3] == 0) {
                ASSERT_EQ(a, b);
                continue;
            }
            ASSERT_NEAR(lightness(a) * 255 / a[3], lightness(b) * 255 / a[3], 1.0 / a[3] + 1e-9) << x << "," << y;
        }

    // A saturated speck in gray loses its colour towards the blurred value; a
    // gray pixel among saturated ones takes the blurred saturation at hue 0.
    TestImage speck = filledImage(9, 9, {128, 128, 128, 255});
    speck.set(4, 4, 200, 60, 60, 255);
    cameraRawDetailPass(speck.buffer(), p);
    const Px s = pixelAt(speck, 4, 4);
    EXPECT_LT(s[0] - s[1], 140 / 4);
    EXPECT_EQ(s[1], s[2]);

    TestImage ring = filledImage(9, 9, {60, 200, 60, 255});
    ring.set(4, 4, 128, 128, 128, 255);
    cameraRawDetailPass(ring.buffer(), p);
    const Px g = pixelAt(ring, 4, 4);
    EXPECT_GT(g[0], g[1]);
    EXPECT_EQ(g[1], g[2]);
}

TEST(CameraRawDetailPass, SharpeningRaisesEdgeContrast)
{
    TestImage step = filledImage(12, 6, {70, 70, 70, 255});
    for (uint64_t y = 0; y < 6; ++y)
        for (uint64_t x = 6; x < 12; ++x) step.set(x, y, 170, 170, 170, 255);
    CameraRawDetailParams p;
    p.sharpenAmount = 150;
    cameraRawDetailPass(step.buffer(), p);
    EXPECT_LT(pixelAt(step, 5, 3)[0], 70);
    EXPECT_GT(pixelAt(step, 6, 3)[0], 170);
    EXPECT_EQ(pixelAt(step, 1, 3), (Px{70, 70, 70, 255})); // flat areas have no edge
}

TEST(CameraRawDetailPass, ParallelTilesMatchTheSerialWalk)
{
    // Large enough to be split into tiles; every stage on.
    const TestImage src = test::randomImage(700, 420, 21);
    CameraRawDetailParams p;
    p.noiseLuminance = 60, p.noiseLuminanceDetail = 40, p.noiseLuminanceContrast = 30;
    p.noiseColor = 50, p.sharpenAmount = 80, p.sharpenMasking = 20;
    TestImage tiled = src, serial = src;
    cameraRawDetailPass(tiled.buffer(), p);
    reference::cameraRawDetailPass(serial.buffer(), p);
    EXPECT_EQ(tiled.bytes, serial.bytes);
    EXPECT_NE(tiled.bytes, src.bytes);
}

} // namespace
} // namespace lv::kernels
