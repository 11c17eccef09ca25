#include "cameraraw/CameraRawSettings.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <functional>
#include <limits>

namespace lv {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// One row per field: its accessor, range and the value a non-finite entry takes.
struct FieldCase {
    const char* name;
    std::function<double&(CameraRawSettings&)> field;
    double low, high, fallback;
};

std::vector<FieldCase> fieldCases()
{
    using S = CameraRawSettings;
    std::vector<FieldCase> c = {
        {"exposure", [](S& s) -> double& { return s.exposure; }, -5, 5, 0},
        {"glow", [](S& s) -> double& { return s.glow; }, 0, 100, 0},
        {"vignetteMidpoint", [](S& s) -> double& { return s.vignetteMidpoint; }, 0, 100, 50},
        {"vignetteFeather", [](S& s) -> double& { return s.vignetteFeather; }, 0, 100, 50},
        {"vignetteHighlights", [](S& s) -> double& { return s.vignetteHighlights; }, 0, 100, 0},
        {"grainAmount", [](S& s) -> double& { return s.grainAmount; }, 0, 100, 0},
        {"grainSize", [](S& s) -> double& { return s.grainSize; }, 0, 100, 25},
        {"grainRoughness", [](S& s) -> double& { return s.grainRoughness; }, 0, 100, 50},
        {"curve.shadows", [](S& s) -> double& { return s.curve.shadows; }, -100, 100, 0},
        {"curve.refineSaturation", [](S& s) -> double& { return s.curve.refineSaturation; }, -100, 100, 0},
        {"grading.blending", [](S& s) -> double& { return s.grading.blending; }, 0, 100, 50},
        {"grading.balance", [](S& s) -> double& { return s.grading.balance; }, -100, 100, 0},
        {"grading.shadows.hue", [](S& s) -> double& { return s.grading.shadows.hue; }, 0, 360, 0},
        {"grading.global.saturation", [](S& s) -> double& { return s.grading.global.saturation; }, 0, 100, 0},
        {"grading.midtones.luminance", [](S& s) -> double& { return s.grading.midtones.luminance; }, -100, 100, 0},
        {"detail.sharpenAmount", [](S& s) -> double& { return s.detail.sharpenAmount; }, 0, 150, 0},
        {"detail.sharpenRadius", [](S& s) -> double& { return s.detail.sharpenRadius; }, 0, 100, 10},
        {"detail.sharpenDetail", [](S& s) -> double& { return s.detail.sharpenDetail; }, 0, 100, 25},
        {"detail.noiseLuminanceDetail", [](S& s) -> double& { return s.detail.noiseLuminanceDetail; }, 0, 100, 50},
        {"detail.noiseColorSmoothness", [](S& s) -> double& { return s.detail.noiseColorSmoothness; }, 0, 100, 50},
        {"optics.profileDistortion", [](S& s) -> double& { return s.optics.profileDistortion; }, 0, 100, 100},
        {"optics.profileVignetting", [](S& s) -> double& { return s.optics.profileVignetting; }, 0, 100, 100},
        {"optics.distortion", [](S& s) -> double& { return s.optics.distortion; }, -100, 100, 0},
        {"optics.vignetteMidpoint", [](S& s) -> double& { return s.optics.vignetteMidpoint; }, 0, 100, 50},
        {"geometry.rotate", [](S& s) -> double& { return s.geometry.rotate; }, -45, 45, 0},
        {"geometry.offsetY", [](S& s) -> double& { return s.geometry.offsetY; }, -100, 100, 0},
        {"calibration.blueSaturation", [](S& s) -> double& { return s.calibration.blueSaturation; }, -100, 100, 0},
    };
    // The signed top-level sliders share one rule.
    for (auto f : {&S::temperature, &S::tint, &S::contrast, &S::highlights, &S::shadows, &S::whites, &S::blacks,
                   &S::vibrance, &S::saturation, &S::texture, &S::clarity, &S::dehaze, &S::glowRange, &S::glowSpread,
                   &S::glowWarmth, &S::vignetteAmount, &S::vignetteRoundness})
        c.push_back({"signed slider", [f](S& s) -> double& { return s.*f; }, -100, 100, 0});
    return c;
}

TEST(CameraRawSettings, EveryFieldIsClampedAndNonFiniteTakesItsDefault)
{
    for (const FieldCase& c : fieldCases()) {
        SCOPED_TRACE(c.name);
        for (auto [in, out] : std::vector<std::pair<double, double>>{
                 {c.low - 1000, c.low}, {c.high + 1000, c.high}, {(c.low + c.high) / 2, (c.low + c.high) / 2},
                 {nan, c.fallback}, {inf, c.fallback}, {-inf, c.fallback}}) {
            CameraRawSettings s;
            c.field(s) = in;
            CameraRawSettings sane = s.sanitized();
            EXPECT_EQ(c.field(sane), out) << "from " << in;
            EXPECT_TRUE(sane.isValid());
        }
    }
}

TEST(CameraRawSettings, DefaultsAreNeutralValidAndEverySectionInactive)
{
    const CameraRawSettings s;
    EXPECT_TRUE(s.isNeutral());
    EXPECT_TRUE(s.isValid());
    EXPECT_FALSE(s.curve.isActive());
    EXPECT_FALSE(s.mixer.isActive());
    EXPECT_FALSE(s.grading.isActive());
    EXPECT_EQ(s.sanitized(), s);
}

TEST(CameraRawSettings, SplitsStayInOrderAlsoWhenADefaultIsSubstituted)
{
    struct Case {
        double shadow, dark, light, wantShadow, wantDark, wantLight;
    };
    for (const Case& c : std::vector<Case>{
             {95, 50, 75, 90, 92, 94},
             // A non-finite dark split takes 50 and is then held above the
             // shadow split, so the splits never cross.
             {90, nan, 75, 90, 92, 94},
             {25, 96, nan, 25, 95, 97},
             {nan, nan, nan, 25, 50, 75}}) {
        CameraRawCurveSettings curve;
        curve.shadowSplit = c.shadow, curve.darkSplit = c.dark, curve.lightSplit = c.light;
        const CameraRawCurveSettings s = curve.sanitized();
        EXPECT_EQ(s.shadowSplit, c.wantShadow);
        EXPECT_EQ(s.darkSplit, c.wantDark);
        EXPECT_EQ(s.lightSplit, c.wantLight);
        EXPECT_LT(s.shadowSplit, s.darkSplit);
        EXPECT_LT(s.darkSplit, s.lightSplit);
    }
}

TEST(CameraRawSettings, CurvePointsAreNormalised)
{
    struct Case {
        CameraRawCurve in, want;
    };
    for (const Case& c : std::vector<Case>{
             {{{0.5, 0.5}}, {{0, 0}, {1, 1}}},
             {{{nan, 0}, {0.3, inf}}, {{0, 0}, {1, 1}}},
             {{{0.5, 2}, {0.2, 0.3}, {0.205, 0.9}, {0.9, 0.5}}, {{0, 0.3}, {0.205, 0.9}, {0.5, 1}, {1, 0.5}}},
             // Interior points too close to the one before are dropped.
             {{{0, 0}, {0.005, 0.2}, {0.5, 0.5}, {0.505, 0.6}, {1, 1}}, {{0, 0}, {0.5, 0.5}, {1, 1}}},
         }) {
        EXPECT_EQ(normalizedCurvePoints(c.in), c.want);
    }
}

TEST(CameraRawSettings, PointColoursAreCutToEightAndRangesHeld)
{
    CameraRawMixerSettings m;
    m.points.resize(9);
    m.points[0].hueRange = 200;
    m.points[0].saturationRange = 0.01;
    m.points[1].hue = nan, m.points[1].hueRange = nan, m.points[1].luminanceRange = inf;
    m.points[8].hueShift = 50;
    m.hue = {nan, 200, 0, 0, 0, 0, 0, 0};
    const CameraRawMixerSettings s = m.sanitized();
    ASSERT_EQ(s.points.size(), 8u);
    EXPECT_EQ(s.points[0].hueRange, 180);
    EXPECT_EQ(s.points[0].saturationRange, 0.05);
    EXPECT_EQ(s.points[1].hue, 0);
    EXPECT_EQ(s.points[1].hueRange, 30);
    EXPECT_EQ(s.points[1].luminanceRange, 0.4);
    EXPECT_EQ(s.hue, (std::vector<double>{0, 100, 0, 0, 0, 0, 0, 0}));
    m.hue.assign(8, 0.0);
    EXPECT_TRUE(m.isActive());
    EXPECT_FALSE(m.sanitized().isActive()); // the ninth point's shift went with it
}

TEST(CameraRawSettings, DefringePairsAreOrderedAndGuidesFiltered)
{
    CameraRawOpticsSettings o;
    o.purpleHueLow = 330, o.purpleHueHigh = 300, o.greenHueHigh = 400, o.greenHueLow = nan;
    const CameraRawOpticsSettings so = o.sanitized();
    EXPECT_EQ(so.purpleHueLow, 300);
    EXPECT_EQ(so.purpleHueHigh, 330);
    EXPECT_EQ(so.greenHueLow, 60);
    EXPECT_EQ(so.greenHueHigh, 360);

    CameraRawGeometrySettings g;
    g.guides = {{0, 0, 0.01, 0}, {0, 0, 0.0101, 0}, {nan, 0, 1, 1}, {0, 0, 0, 0}};
    const CameraRawGeometrySettings sg = g.sanitized();
    ASSERT_EQ(sg.guides.size(), 1u);
    EXPECT_EQ(sg.guides[0].endX, 0.0101);
}

TEST(CameraRawSettings, NeutralityReadsOnlyWhatChangesPixels)
{
    using S = CameraRawSettings;
    const std::vector<std::pair<const char*, std::function<void(S&)>>> neutral = {
        {"auto white balance", [](S& s) { s.whiteBalance = CameraRawWhiteBalance::automatic; }},
        {"process", [](S& s) { s.calibration.process = CameraRawProcessVersion::version2; }},
        {"constrain crop", [](S& s) { s.geometry.constrainCrop = true; }},
        {"grain size", [](S& s) { s.grainSize = 80; }},
        {"point colour without shifts", [](S& s) { s.mixer.points.push_back({.visualize = true}); }},
        {"wheel hue alone", [](S& s) { s.grading.shadows.hue = 120; }},
        {"guided without guides", [](S& s) { s.geometry.upright = CameraRawUprightMode::guided; }},
    };
    for (const auto& [name, change] : neutral) {
        S s;
        change(s);
        EXPECT_TRUE(s.isNeutral()) << name;
    }
    const std::vector<std::pair<const char*, std::function<void(S&)>>> changing = {
        {"identity-looking curve", [](S& s) { s.curve.rgb = {{0, 0}, {0.5, 0.5}, {1, 1}}; }},
        {"refine saturation", [](S& s) { s.curve.refineSaturation = 10; }},
        {"NaN exposure", [](S& s) { s.exposure = nan; }},
        {"lens profile", [](S& s) { s.optics.enableLensProfile = true; }},
        {"guided with a guide", [](S& s) {
             s.geometry.upright = CameraRawUprightMode::guided;
             s.geometry.guides = {{0.1, 0.5, 0.9, 0.45}};
         }},
        {"calibration", [](S& s) { s.calibration.shadowTint = 1; }},
        {"sharpen", [](S& s) { s.detail.sharpenAmount = 1; }},
    };
    for (const auto& [name, change] : changing) {
        S s;
        change(s);
        EXPECT_FALSE(s.isNeutral()) << name;
    }
}

TEST(CameraRawSettings, EnumerationTitlesRoundTrip)
{
    EXPECT_EQ(lookupTitle<CameraRawWhiteBalance>("Auto"), CameraRawWhiteBalance::automatic);
    EXPECT_EQ(lookupTitle<CameraRawProcessVersion>("Version 6"), CameraRawProcessVersion::version6);
    EXPECT_EQ(lookupTitle<CameraRawMixerPage>("Point Color"), CameraRawMixerPage::point);
    EXPECT_EQ(lookupTitle<CameraRawGradePage>("Three-Way"), CameraRawGradePage::threeWay);
    EXPECT_EQ(lookupTitle<CameraRawVignetteStyle>("highlight priority"), std::nullopt);
    for (CameraRawGlowStyle v : allCases<CameraRawGlowStyle>()) EXPECT_EQ(lookupTitle<CameraRawGlowStyle>(title(v)), v);
}

TEST(CameraRawSettings, GuideStoredFormRoundTripsWithItsFourKeys)
{
    const CameraRawGeometryGuide guide{0.1, 0.2, 0.75, 0.9};
    const auto json = toJson(guide);
    ASSERT_TRUE(json.has_value());
    EXPECT_EQ(json->size(), 4u);
    for (const char* key : {"startX", "startY", "endX", "endY"}) EXPECT_TRUE(json->contains(key)) << key;
    EXPECT_EQ(cameraRawGeometryGuideFromJson(*json).value(), guide);
    EXPECT_FALSE(cameraRawGeometryGuideFromJson(nlohmann::json{{"startX", 0}, {"startY", 0}, {"endX", 1}}).has_value());
    EXPECT_FALSE(toJson(CameraRawGeometryGuide{nan, 0, 1, 1}).has_value());
}

} // namespace
} // namespace lv
