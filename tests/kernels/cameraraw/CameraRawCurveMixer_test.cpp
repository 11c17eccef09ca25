#include "kernels/cameraraw/CameraRawCurveMixer.h"

#include "support/TestPictures.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

namespace lv::kernels {
namespace {

using test::TestImage;
using test::Px;

// Identity curves, a zero mixer, no points and blank wheels; tests change
// what they need.
struct MixerSetup {
    std::array<float, 256> master{}, red{}, green{}, blue{};
    std::array<float, 24> mixer{};
    std::vector<CameraRawPointColorParams> points;
    std::array<CameraRawGradeWheelParams, 4> wheels{};
    CameraRawCurveMixerParams params;

    MixerSetup()
    {
        for (int i = 0; i < 256; ++i) master[i] = red[i] = green[i] = blue[i] = float(i) / 255.0f;
    }
    CameraRawCurveMixerParams finish()
    {
        CameraRawCurveMixerParams p = params;
        p.masterCurve = master.data(), p.redCurve = red.data(), p.greenCurve = green.data(),
        p.blueCurve = blue.data();
        p.mixer = mixer.data();
        p.pointCount = int32_t(points.size());
        p.points = points.data();
        p.wheels = wheels.data();
        return p;
    }
    Px run(Px in)
    {
        TestImage img(1, 1);
        img.set(0, 0, in[0], in[1], in[2], in[3]);
        cameraRawCurveMixerPass(img.buffer(), finish());
        const uint8_t* q = img.px(0, 0);
        return {q[0], q[1], q[2], q[3]};
    }
};

// A point that picks exactly the colour of an opaque byte triple.
CameraRawPointColorParams pointAt(Px px, float range)
{
    const double r = px[0] / 255.0, g = px[1] / 255.0, b = px[2] / 255.0;
    const double mx = std::max({r, g, b}), mn = std::min({r, g, b}), d = mx - mn, l = (mx + mn) / 2;
    double h = 0;
    if (d > 0) h = (mx == r ? std::fmod((g - b) / d, 6.0) : mx == g ? (b - r) / d + 2 : (r - g) / d + 4) / 6;
    if (h < 0) h += 1;
    CameraRawPointColorParams p;
    p.hue = float(h), p.saturation = float(d > 0 ? d / (1 - std::fabs(2 * l - 1)) : 0), p.luminance = float(l);
    p.hueRange = p.saturationRange = p.luminanceRange = range;
    return p;
}

TEST(CameraRawCurveMixerPass, NeutralSettingsKeepEveryValidPixel)
{
    MixerSetup s;
    TestImage img = test::allValidPairs(4);
    const auto before = img.bytes;
    cameraRawCurveMixerPass(img.buffer(), s.finish());
    EXPECT_EQ(img.bytes, before);
    EXPECT_TRUE(img.paddingIntact());
}

TEST(CameraRawCurveMixerPass, MixerBandsShareAHueByTheirWeights)
{
    // Red band +1 alone: pure red is also in reach of the orange band (weight
    // 0.25), so the sum 1.25 divides the red band's 30 degrees: 24 degrees.
    MixerSetup s;
    s.mixer[0] = 1.0f;
    EXPECT_EQ(s.run({255, 0, 0, 255}), (Px{255, 102, 0, 255}));
    // At 20 degrees the red band weighs 0.5 and orange 0.75: 12 degrees more.
    EXPECT_EQ(s.run({255, 85, 0, 255}), (Px{255, 136, 0, 255}));
    // Green (120 degrees) lies beyond the red band's reach.
    EXPECT_EQ(s.run({0, 255, 0, 255}), (Px{0, 255, 0, 255}));

    MixerSetup lum;
    lum.mixer[16 + 3] = -1.0f; // greens darker by a quarter of lightness
    EXPECT_EQ(lum.run({0, 255, 0, 255}), (Px{0, 128, 0, 255}));
}

TEST(CameraRawCurveMixerPass, CurvesAndRefineSaturation)
{
    MixerSetup inverted;
    for (int i = 0; i < 256; ++i) inverted.master[i] = 1.0f - float(i) / 255.0f;
    EXPECT_EQ(inverted.run({255, 0, 0, 255}), (Px{0, 255, 255, 255}));

    MixerSetup noRed;
    noRed.red.fill(0.0f);
    EXPECT_EQ(noRed.run({200, 100, 50, 255}), (Px{0, 100, 50, 255}));

    // Refine −100: the master curve acts on luminance alone, so the channel
    // ratios survive a brightening curve.
    MixerSetup lumOnly;
    for (int i = 0; i < 256; ++i) lumOnly.master[i] = std::sqrt(float(i) / 255.0f);
    lumOnly.params.refine = -1.0;
    const Px out = lumOnly.run({100, 50, 25, 255});
    EXPECT_GT(out[0], 100);
    EXPECT_NEAR(out[0] / double(out[1]), 2.0, 0.05);
    EXPECT_NEAR(out[1] / double(out[2]), 2.0, 0.1);
}

TEST(CameraRawCurveMixerPass, PointColoursReachAtLeastAHundredth)
{
    // Ranges 0 still match within 0.01 of the picked hue.
    const Px picked{200, 60, 40, 255};
    MixerSetup s;
    CameraRawPointColorParams p = pointAt(picked, 0.0f);
    p.luminanceShift = -1.0f;
    s.points.push_back(p);
    const Px hit = s.run(picked);
    EXPECT_LT(hit[0], 200);
    MixerSetup away = s;
    away.points[0].hue += 0.011f;
    EXPECT_EQ(away.run(picked), picked);
}

TEST(CameraRawCurveMixerPass, ChainedPointsMeasureHueAcrossTheWrap)
{
    // The first point turns a 354.8-degree pixel by 30 degrees, past the
    // wrap, to 24.8. The second point sits at 18 degrees with a reach of 5:
    // 6.8 degrees away, it must not touch the pixel. (Read as a negative
    // distance it would weigh more than 2 and turn the pixel black.)
    const Px magentaRed{255, 0, 22, 255};
    MixerSetup s;
    CameraRawPointColorParams first = pointAt(magentaRed, 0.2f);
    first.hueRange = 10.0f / 360.0f;
    first.hueShift = 1.0f;
    CameraRawPointColorParams second = first;
    second.hue = 18.0f / 360.0f;
    second.hueRange = 5.0f / 360.0f;
    second.hueShift = 0.0f;
    second.luminanceShift = -1.0f;
    s.points = {first, second};
    const Px out = s.run(magentaRed);
    EXPECT_EQ(out[0], 255);
    EXPECT_EQ(out[2], 0);
    EXPECT_NEAR(out[1], 6.0 * 24.8 / 360.0 * 255.0, 1.0);

    // Within reach across the wrap the weight stays below 1: at 24 degrees
    // the second point darkens by about 0.84 of its slider.
    s.points[1].hue = 24.0f / 360.0f;
    const Px near = s.run(magentaRed);
    const double lightness = (std::max({near[0], near[1], near[2]}) + std::min({near[0], near[1], near[2]})) / 510.0;
    EXPECT_NEAR(lightness, 0.5 - 0.25 * 0.84, 0.01);
}

TEST(CameraRawCurveMixerPass, VisualisedPointDimsTheRest)
{
    const Px picked{40, 90, 200, 255};
    MixerSetup s;
    s.points.push_back(pointAt(picked, 0.1f));
    s.params.visualizedPoint = 0;
    EXPECT_EQ(s.run(picked), picked);
    EXPECT_EQ(s.run({200, 200, 40, 255}), (Px{70, 70, 14, 255}));
    // An index outside the list shows the picture.
    s.params.visualizedPoint = 1;
    EXPECT_EQ(s.run({200, 200, 40, 255}), (Px{200, 200, 40, 255}));
}

TEST(CameraRawCurveMixerPass, GradingWheelsFollowTheirTones)
{
    // Blending 0.5, balance 0: shadows weigh nothing from luminance 0.81 up.
    MixerSetup shadows;
    shadows.wheels[0] = {0.0f, 1.0f, 0.0f}; // red, full saturation
    EXPECT_EQ(shadows.run({230, 230, 230, 255}), (Px{230, 230, 230, 255}));
    const Px dark = shadows.run({40, 40, 40, 255});
    EXPECT_GT(dark[0], 40);
    EXPECT_LT(dark[1], 40);
    EXPECT_EQ(dark[1], dark[2]);

    // The global wheel's luminance lifts every tone by up to a quarter.
    MixerSetup global;
    global.wheels[3] = {0.0f, 0.0f, 1.0f};
    EXPECT_EQ(global.run({100, 100, 100, 255}), (Px{164, 164, 164, 255}));
    // Blending 0 and balance 0: at luminance 0.5 the shadow and highlight
    // weights are equal (0.5 each before the division by their sum with the
    // midtones), so a red shadow wheel and a cyan highlight wheel cancel.
    MixerSetup balanced;
    balanced.params.blending = 0.0;
    balanced.wheels[0] = {0.0f, 1.0f, 0.0f};
    balanced.wheels[2] = {0.5f, 1.0f, 0.0f};
    EXPECT_EQ(balanced.run({127, 127, 127, 254}), (Px{127, 127, 127, 254}));
    balanced.wheels[2] = {0.5f, 0.5f, 0.0f};
    EXPECT_GT(balanced.run({127, 127, 127, 254})[0], 127);
    // A wheel with a hue but no saturation or luminance does nothing.
    MixerSetup hueOnly;
    hueOnly.wheels[1] = {0.3f, 0.0f, 0.0f};
    EXPECT_EQ(hueOnly.run({10, 120, 200, 255}), (Px{10, 120, 200, 255}));
}

TEST(CameraRawCurveMixerPass, MissingTablesChangeNothing)
{
    MixerSetup s;
    s.mixer[0] = 1.0f;
    CameraRawCurveMixerParams p = s.finish();
    p.redCurve = nullptr;
    TestImage img = test::randomImage(8, 8, 1);
    const auto before = img.bytes;
    cameraRawCurveMixerPass(img.buffer(), p);
    EXPECT_EQ(img.bytes, before);
}

} // namespace
} // namespace lv::kernels
