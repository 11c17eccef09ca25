#include "cameraraw/CameraRawPicking.h"

#include "cameraraw/CameraRawRender.h"

#include <gtest/gtest.h>

#include <cmath>

namespace lv {
namespace {

TEST(CameraRawPicking, WhiteBalanceMakesTheSampleGray)
{
    const auto gray = neutralWhiteBalanceLinear(0.5, 0.5, 0.5).value();
    EXPECT_NEAR(gray.temperature, 0, 1e-12);
    EXPECT_NEAR(gray.tint, 0, 1e-12);
    const auto bluish = neutralWhiteBalanceLinear(0.4, 0.5, 0.6).value();
    EXPECT_NEAR(bluish.temperature, 57.9, 0.05);
    EXPECT_NEAR(bluish.tint, 9.0, 0.05);
    // The pipeline's gains turn the sample into a gray.
    const CameraRawGains g = whiteBalanceGains(bluish.temperature, bluish.tint);
    EXPECT_NEAR(0.4 * g.red, 0.5 * g.green, 1e-9);
    EXPECT_NEAR(0.6 * g.blue, 0.5 * g.green, 1e-9);
    EXPECT_FALSE(neutralWhiteBalanceLinear(0.5, 0.0001, 0.5).has_value());
    EXPECT_FALSE(neutralWhiteBalance(0, 0.5, 0.5).has_value());
    EXPECT_FALSE(neutralWhiteBalanceLinear(NAN, 0.5, 0.5).has_value());
}

TEST(CameraRawPicking, DefringeChoosesTheNearerFringe)
{
    struct Case {
        double hue;
        bool purple;
        double low, high;
    };
    for (const Case& c : std::vector<Case>{{300, true, 275, 325}, {190, false, 165, 215}, {10, false, 0, 35}}) {
        const CameraRawOpticsSettings o = defringingAt({}, c.hue);
        EXPECT_EQ(c.purple ? o.purpleHueLow : o.greenHueLow, c.low) << c.hue;
        EXPECT_EQ(c.purple ? o.purpleHueHigh : o.greenHueHigh, c.high) << c.hue;
        EXPECT_EQ(c.purple ? o.purpleAmount : o.greenAmount, 50) << c.hue;
        EXPECT_EQ(c.purple ? o.greenAmount : o.purpleAmount, 0) << c.hue;
    }
    CameraRawOpticsSettings set;
    set.purpleAmount = 20;
    EXPECT_EQ(defringingAt(set, 300).purpleAmount, 20);
}

TEST(CameraRawPicking, SamplesAndReadout)
{
    EXPECT_FALSE(previewSample({10, 10, 10, 0}).has_value());
    EXPECT_FALSE(cameraRawReadout({10, 10, 10, 0}).has_value());
    const auto s = previewSample({128, 0, 0, 128}).value();
    EXPECT_EQ(s.hue, 0);
    EXPECT_EQ(s.saturation, 1);
    EXPECT_EQ(s.lightness, 0.5);
    EXPECT_NEAR(s.luminance, 0.2126, 1e-12);
    EXPECT_EQ(cameraRawReadout({64, 32, 200, 128}).value(), (std::array<int, 3>{128, 64, 255}));
}

TEST(CameraRawPicking, TargetedDragsMeasureFromThePress)
{
    CameraRawDrag drag;
    drag.startY = 500;
    drag.tone = 0.25; // on the split: darks
    CameraRawDragTarget curve{.curve = true, .mixer = true};
    EXPECT_NEAR(draggedSettings(drag, curve, 400).curve.darks, 35, 1e-9);
    EXPECT_EQ(draggedSettings(drag, curve, 500), drag.settings);
    EXPECT_EQ(draggedSettings(drag, curve, -10000).curve.darks, 100);
    drag.tone = 0.75;
    EXPECT_NEAR(draggedSettings(drag, curve, 400).curve.highlights, 35, 1e-9);

    curve.curvePage = CameraRawCurvePage::point;
    drag.settings.curve.rgb = {{0, 0}, {0.5, 0.4}, {1, 1}};
    drag.tone = 0.45;
    EXPECT_NEAR(draggedSettings(drag, curve, 400).curve.rgb[1].y, 0.75, 1e-9);

    // Halfway between Yellows (60) and Greens (120) at 90: each band moves by
    // its weight (0.25) times the movement.
    CameraRawDragTarget mixer{.mixer = true, .mixerTab = CameraRawMixerTab::saturation};
    drag.hue = 90;
    const CameraRawSettings m = draggedSettings(drag, mixer, 400);
    EXPECT_NEAR(m.mixer.saturation[2], 0.25 * 35, 1e-9);
    EXPECT_NEAR(m.mixer.saturation[3], 0.25 * 35, 1e-9);
    EXPECT_EQ(m.mixer.hue, drag.settings.mixer.hue);
}

// Once a colour existed, every pick used to overwrite it; picks with no
// colour chosen to re-target now add colours until there are eight.
TEST(CameraRawPicking, PicksWithNoneChosenReachEightColours)
{
    CameraRawMixerSettings mixer;
    CameraRawPreviewSample sample;
    for (int i = 0; i < 10; ++i) {
        sample.hue = 30.0 * i;
        const CameraRawPointPick pick = pickingPointColor(mixer, -1, sample);
        mixer = pick.mixer;
        EXPECT_EQ(pick.pickedIndex, i < 8 ? i : -1);
        EXPECT_EQ(mixer.points.size(), size_t(std::min(i + 1, 8)));
    }
    EXPECT_EQ(mixer.points[7].hue, 210);
    EXPECT_EQ(mixer.points[0].hueRange, 30);
    EXPECT_EQ(mixer.points[0].luminanceRange, 0.4);

    // A chosen colour is re-targeted: shifts kept, ranges and the view reset.
    mixer.points[2].hueShift = 40, mixer.points[2].hueRange = 90, mixer.points[2].visualize = true;
    sample.hue = 123, sample.saturation = 0.3, sample.lightness = 0.6;
    const CameraRawPointPick pick = pickingPointColor(mixer, 2, sample);
    EXPECT_EQ(pick.pickedIndex, 2);
    ASSERT_EQ(pick.mixer.points.size(), 8u);
    const CameraRawPointColor& p = pick.mixer.points[2];
    EXPECT_EQ(p.hue, 123);
    EXPECT_EQ(p.saturation, 0.3);
    EXPECT_EQ(p.luminance, 0.6);
    EXPECT_EQ(p.hueShift, 40);
    EXPECT_EQ(p.hueRange, 30);
    EXPECT_FALSE(p.visualize);
    EXPECT_EQ(pick.mixer.points[3], mixer.points[3]);
    // A target outside the list counts as none.
    EXPECT_EQ(pickingPointColor({}, 5, sample).pickedIndex, 0);
}

TEST(CameraRawPicking, AGuideOfNoLengthOnlyTurnsGuidedOn)
{
    const CameraRawGeometrySettings g = addingGuide({}, {0.3, 0.3, 0.3, 0.3});
    EXPECT_EQ(g.upright, CameraRawUprightMode::guided);
    EXPECT_TRUE(g.guides.empty());
    EXPECT_EQ(addingGuide(g, {0.1, 0.5, 0.9, 0.45}).guides.size(), 1u);
}

} // namespace
} // namespace lv
