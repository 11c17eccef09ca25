#include "kernels/cameraraw/CameraRawTone.h"

#include "detail/CameraRawReference.h"
#include "platform/gfx/PixelView.h"
#include "support/TestPictures.h"

#include <gtest/gtest.h>

#include <array>

namespace lv::kernels {
namespace {

using test::TestImage;
using test::Px;

Px run(Px in, const auto& pass, const auto& params)
{
    TestImage img(1, 1);
    img.set(0, 0, in[0], in[1], in[2], in[3]);
    pass(img.buffer(), params);
    const uint8_t* p = img.px(0, 0);
    return {p[0], p[1], p[2], p[3]};
}

Px basic(Px in, const CameraRawBasicParams& params)
{
    return run(in, [](gfx::MutablePixelView b, const CameraRawBasicParams& p) { cameraRawBasicPass(b, p); }, params);
}

Px calibrate(Px in, const CameraRawCalibrationParams& params)
{
    return run(in, [](gfx::MutablePixelView b, const CameraRawCalibrationParams& p) { cameraRawCalibrationPass(b, p); }, params);
}

TEST(CameraRawBasicPass, NeutralSettingsKeepEveryValidPixel)
{
    // The round trip through linear light gives back the same bytes.
    TestImage img = test::allValidPairs(4);
    const auto before = img.bytes;
    cameraRawBasicPass(img.buffer(), {});
    EXPECT_EQ(img.bytes, before);
    EXPECT_TRUE(img.paddingIntact());
}

TEST(CameraRawBasicPass, WorkedPixels)
{
    using Mode = CameraRawClippingMode;
    CameraRawBasicParams highClip;
    highClip.clippingMode = Mode::highlights;
    CameraRawBasicParams lowClip;
    lowClip.clippingMode = Mode::shadows;
    CameraRawBasicParams exposure;
    exposure.exposure = 1.0;
    CameraRawBasicParams desaturate;
    desaturate.saturation = -100;
    CameraRawBasicParams vibrance;
    vibrance.vibrance = 100;
    struct Case {
        const char* name;
        CameraRawBasicParams params;
        Px in, out;
    };
    const Case cases[] = {
        {"highlight clipping", highClip, {255, 128, 0, 255}, {255, 0, 0, 255}},
        {"highlight clipping, half alpha", highClip, {128, 64, 0, 128}, {128, 0, 0, 128}},
        {"shadow clipping", lowClip, {255, 128, 0, 255}, {255, 255, 0, 255}},
        {"shadow clipping, nothing clipped", lowClip, {128, 128, 128, 255}, {255, 255, 255, 255}},
        {"shadow clipping, black", lowClip, {0, 0, 0, 255}, {0, 0, 0, 255}},
        // 128/255 in linear light doubled, encoded again: 175.56.
        {"exposure +1", exposure, {128, 128, 128, 255}, {176, 176, 176, 255}},
        // Luminance 0.2126·200 + 0.7152·100 + 0.0722·50 = 117.65 (of 255).
        {"saturation -100", desaturate, {200, 100, 50, 255}, {118, 118, 118, 255}},
        {"vibrance on gray", vibrance, {90, 90, 90, 255}, {90, 90, 90, 255}},
        {"transparent untouched", exposure, {9, 8, 7, 0}, {9, 8, 7, 0}},
    };
    for (const Case& c : cases) EXPECT_EQ(basic(c.in, c.params), c.out) << c.name;
}

TEST(CameraRawBasicPass, WhitesAndBlacksKeepTheirOtherSide)
{
    // Whites act only above luminance 0.75, blacks only below 0.25.
    const TestImage src = test::randomImage(64, 64, 5);
    for (const bool whites : {true, false}) {
        CameraRawBasicParams p;
        (whites ? p.whites : p.blacks) = 100;
        TestImage img = src;
        cameraRawBasicPass(img.buffer(), p);
        int changed = 0;
        for (uint64_t y = 0; y < 64; ++y)
            for (uint64_t x = 0; x < 64; ++x) {
                const uint8_t* a = src.px(x, y);
                const uint8_t* b = img.px(x, y);
                if (a[3] == 0) continue;
                const double lum = (0.2126 * a[0] + 0.7152 * a[1] + 0.0722 * a[2]) / a[3];
                const bool same = std::equal(a, a + 4, b);
                if ((whites && lum <= 0.74) || (!whites && lum >= 0.26)) {
                    ASSERT_TRUE(same) << x << "," << y;
                }
                changed += !same;
            }
        EXPECT_GT(changed, 0) << (whites ? "whites" : "blacks");
    }
}

TEST(CameraRawBasicPass, TablesMatchTheDirectForm)
{
    CameraRawBasicParams p;
    p.gainRed = 1.2, p.gainBlue = 0.8, p.exposure = 0.7, p.contrast = 35, p.highlights = -40, p.shadows = 60,
    p.whites = 20, p.blacks = -30, p.vibrance = 45, p.saturation = 10;
    for (const auto mode : {CameraRawClippingMode::none, CameraRawClippingMode::shadows}) {
        p.clippingMode = mode;
        TestImage fast = test::allValidPairs();
        TestImage plain = fast;
        cameraRawBasicPass(fast.buffer(), p);
        reference::cameraRawBasicPass(plain.buffer(), p);
        EXPECT_EQ(fast.bytes, plain.bytes);
    }
}

TEST(CameraRawCalibrationPass, WorkedPixels)
{
    CameraRawCalibrationParams redHue;
    redHue.process = 1;
    redHue.redHue = 100;
    CameraRawCalibrationParams everything;
    everything.shadowTint = 100, everything.redHue = 100, everything.greenSaturation = -100, everything.blueHue = 50;
    struct Case {
        const char* name;
        CameraRawCalibrationParams params;
        Px in, out;
    };
    const Case cases[] = {
        // 0.55 × 15 degrees: green 6 × 8.25 / 360 = 0.1375 of full scale.
        {"red hue, oldest process", redHue, {255, 0, 0, 255}, {255, 35, 0, 255}},
        {"green pixel not shifted by the red slider", redHue, {0, 255, 0, 255}, {0, 255, 0, 255}},
        {"gray never shifted", everything, {60, 60, 60, 255}, {60, 60, 60, 255}},
        {"half-transparent gray", everything, {30, 30, 30, 128}, {30, 30, 30, 128}},
    };
    for (const Case& c : cases) EXPECT_EQ(calibrate(c.in, c.params), c.out) << c.name;
}

TEST(CameraRawCalibrationPass, ShadowTintTurnsOnlyDarkPixels)
{
    CameraRawCalibrationParams p;
    p.shadowTint = 100;
    // A dark red (lightness below 0.35) turns towards yellow; a light one stays.
    const Px dark = calibrate({120, 20, 20, 255}, p);
    EXPECT_EQ(dark[0], 120);
    EXPECT_GT(dark[1], 20);
    EXPECT_EQ(dark[2], 20);
    EXPECT_EQ(calibrate({250, 150, 150, 255}, p), (Px{250, 150, 150, 255}));
}

TEST(CameraRawTonePasses, NeutralCalibrationKeepsEveryValidPixel)
{
    TestImage img = test::allValidPairs(4);
    const auto before = img.bytes;
    cameraRawCalibrationPass(img.buffer(), {});
    EXPECT_EQ(img.bytes, before);
    EXPECT_TRUE(img.paddingIntact());
}

} // namespace
} // namespace lv::kernels
