/*
 * Checks the adjustment attached to a layer: the names of its kinds, its JSON form, its validity
 * limits and its equality. Two builders supply the extremes, one with every optional part present
 * and one with none, and the JSON tests read, edit and compare what these write. Decoding and
 * validity are separate steps: the reader rejects wrong types and missing required keys but keeps
 * numbers that are out of range, and isValid() then judges those. Settings for one kind may be
 * present on an adjustment of another kind, and they are stored and checked all the same.
 */
#include "model/LayerAdjustment.h"
#include "model/LayerAdjustmentJson.h"

#include "JsonEdits.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace lv {

namespace {

// Every field away from its default, every optional present.
LayerAdjustment fullAdjustment()
{
    // JsonRoundTrips asserts that this value is valid, so values changed here must stay within the
    // limits tested under Validity. A field left at its default could be lost in the JSON form
    // without the round trip noticing.
    LayerAdjustment a;
    a.kind = AdjustmentKind::colorBalance;
    a.hue = -12.5;
    a.saturation = 40;
    a.lightness = -3;
    a.colorize = true;
    a.hsvSettings = HueSaturationSettings::colorizeDefaults();
    // One band is changed so that the nested settings differ from the fixed colorize defaults.
    a.hsvSettings->bands.set(ColorRange::reds, {300, 340, 20, 50});
    a.levels.channel = LevelsChannel::blue;
    // Index 3 is the last of the four ranges a valid adjustment must have. The black value 5 has
    // to stay below the white value 200.
    a.levels.ranges[3] = {5, 0.8, 200, 10, 245};
    a.curves.channels[0] = {{0, 10}, {90, 120}, {255, 250}};
    a.exposureSettings = ExposureSettings{1, 0.1, 1.2};
    a.gradientMapSettings = GradientMapSettings{{0.2, 0, 0.4}, {1, 0.9, 0.5}, true};
    a.grainSettings = GrainSettings{30, 2, 60, 123456};
    a.blackWhiteSettings = BlackWhiteSettings{50, 50, 50, 50, 50, 50, true, 200, 30};
    a.colorBalanceSettings = ColorBalanceSettings{1, -2, 3, -4, 5, -6, 7, -8, 9, false};
    a.blurRadius = 2.5;
    a.motionAngle = -45;
    a.motionDistance = 300;
    a.noiseAmount = 12;
    a.noiseGaussian = true;
    a.noiseMonochromatic = false;
    // This is 2^32 - 1, the largest seed the JSON form accepts.
    a.noiseSeed = 4294967295u;
    return a;
}

// The smallest stored adjustment: the five scalar keys, "levels" and "curves".
nlohmann::json minimalJson()
{
    LayerAdjustment a;
    a.kind = AdjustmentKind::levels;
    return test::written(a);
}

} // namespace

TEST(AdjustmentKind, RawValuesAreTitlesInOrder)
{
    const char* titles[] = {"Hue/Saturation", "Levels", "Curves", "Exposure", "Gradient Map", "Grain",
                            "Add Noise", "Gaussian Blur", "Motion Blur", "Invert", "Black & White", "Color Balance"};
    // Titles and kinds are paired by index, and the loop runs to adjustmentKindCount. A new kind
    // therefore needs its title at the same place in the list above, or the loop would read past
    // its end.
    for (size_t i = 0; i < adjustmentKindCount; ++i) {
        EXPECT_EQ(rawValue(allAdjustmentKinds[i]), titles[i]);
        EXPECT_EQ(parseAdjustmentKind(titles[i]), allAdjustmentKinds[i]);
    }
    // Parsing is exact: neither a different case nor a trailing space is forgiven.
    EXPECT_FALSE(parseAdjustmentKind("Hue/saturation"));
    EXPECT_FALSE(parseAdjustmentKind("Levels "));
    EXPECT_EQ(symbolName(AdjustmentKind::motionBlur), "wind");
}

TEST(LayerAdjustment, MinimalObjectDecodesWithEveryOptionalAbsent)
{
    const nlohmann::json j = minimalJson();
    // Absent optional parts are left out of the object rather than written as null, which leaves
    // exactly seven keys.
    EXPECT_EQ(j.size(), 7u);
    EXPECT_FALSE(j.contains("blurRadius"));
    const auto a = layerAdjustmentFromJson(j);
    // Later lines dereference the result, so a failed read has to stop the test here and show its
    // error.
    ASSERT_TRUE(a) << a.error();
    EXPECT_EQ(a->kind, AdjustmentKind::levels);
    EXPECT_FALSE(a->hsvSettings || a->exposureSettings || a->gradientMapSettings || a->grainSettings ||
                 a->blackWhiteSettings || a->colorBalanceSettings || a->blurRadius || a->motionAngle ||
                 a->motionDistance || a->noiseAmount || a->noiseGaussian || a->noiseMonochromatic || a->noiseSeed);
    EXPECT_TRUE(a->isValid());
}

TEST(LayerAdjustment, JsonRoundTrips)
{
    const LayerAdjustment full = fullAdjustment();
    // An invalid starting value would make the round trip prove less, so this is checked first.
    ASSERT_TRUE(full.isValid());
    const auto read = layerAdjustmentFromJson(test::written(full));
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(*read, full);
    EXPECT_EQ(test::written(full)["kind"], "Color Balance");
    // The seed must be written as a positive number; passing it through a signed 32-bit integer
    // would turn it into -1.
    EXPECT_EQ(test::written(full)["noiseSeed"], 4294967295u);

    LayerAdjustment plain;
    EXPECT_EQ(*layerAdjustmentFromJson(test::written(plain)), plain);

    // Optional keys holding null read as absent.
    nlohmann::json nulls = minimalJson();
    // These keys cover nested settings, a number, a Boolean and the seed, since each type is read
    // in its own way.
    for (const char* key : {"hsvSettings", "exposureSettings", "blurRadius", "noiseGaussian", "noiseSeed"})
        nulls[key] = nullptr;
    const auto withNulls = layerAdjustmentFromJson(nulls);
    ASSERT_TRUE(withNulls) << withNulls.error();
    EXPECT_EQ(*withNulls, *layerAdjustmentFromJson(minimalJson()));

    // Unknown keys are ignored.
    nlohmann::json extra = minimalJson();
    // An object with keys this reader does not know must still load.
    extra["futureKey"] = {1, 2};
    EXPECT_TRUE(layerAdjustmentFromJson(extra));
}

TEST(LayerAdjustment, MalformedJson)
{
    // The full adjustment is needed here because the pointers reach into optional settings, which
    // the minimal form does not have.
    const nlohmann::json good = test::written(fullAdjustment());
    // An empty value removes the key, while nullptr stores a JSON null. A null is accepted for
    // optional keys, but for a required one such as "hue" it is an error of type. Nested faults
    // are reported with the path from the outermost key inwards, and the seed must be a whole
    // number from 0 to 4294967295, so -1 and 4294967296 both fail.
    const test::JsonEdit edits[] = {
        {"/kind", {}, "\"kind\" is missing"},
        {"/kind", "hue/Saturation", "\"kind\" has the unknown value \"hue/Saturation\""},
        {"/kind", 3, "\"kind\" is not a string"},
        {"/hue", nullptr, "\"hue\" is not a number"},
        {"/saturation", {}, "\"saturation\" is missing"},
        {"/lightness", "5", "\"lightness\" is not a number"},
        {"/colorize", {}, "\"colorize\" is missing"},
        {"/levels", {}, "\"levels\" is missing"},
        {"/levels", nullptr, "\"levels\" is not an object"},
        {"/levels/channel", "red", "\"levels\" > \"channel\""},
        {"/curves", {}, "\"curves\" is missing"},
        {"/curves/channels/0/1/x", true, "\"curves\" > \"channels\"[0][1] > \"x\" is not a number"},
        {"/hsvSettings", 1, "\"hsvSettings\" is not an object"},
        {"/hsvSettings/invertRange", {}, "\"hsvSettings\" > \"invertRange\" is missing"},
        {"/exposureSettings/gamma", {}, "\"exposureSettings\" > \"gamma\" is missing"},
        {"/gradientMapSettings/shadows/red", "0", "\"gradientMapSettings\" > \"shadows\" > \"red\""},
        {"/grainSettings/seed", {}, "\"grainSettings\" > \"seed\" is missing"},
        {"/blackWhiteSettings/tint", "no", "\"blackWhiteSettings\" > \"tint\" is not a Boolean"},
        {"/colorBalanceSettings/midCyanRed", {}, "\"colorBalanceSettings\" > \"midCyanRed\" is missing"},
        {"/blurRadius", "10", "\"blurRadius\" is not a number"},
        {"/noiseGaussian", 1, "\"noiseGaussian\" is not a Boolean"},
        {"/noiseSeed", -1, "\"noiseSeed\""},
        {"/noiseSeed", 4294967296LL, "\"noiseSeed\""},
        {"/noiseSeed", "7", "\"noiseSeed\""},
    };
    for (const auto& e : edits) {
        const auto r = layerAdjustmentFromJson(test::edited(good, e));
        // The error text exists only on failure, so an unexpected success must stop the test
        // before it is read.
        ASSERT_FALSE(r) << e.pointer << " " << e.errorMentions;
        EXPECT_THAT(r.error(), testing::HasSubstr(e.errorMentions)) << e.pointer;
    }
    // The top level itself must be an object; an empty array or a null does not read as an
    // adjustment with defaults.
    EXPECT_FALSE(layerAdjustmentFromJson(nlohmann::json::array()));
    EXPECT_FALSE(layerAdjustmentFromJson(nullptr));
}

TEST(LayerAdjustment, DecodingKeepsOutOfRangeValues)
{
    nlohmann::json j = minimalJson();
    // Hue may go up to 360 and a noise amount of 0 is too low, so either value alone makes the
    // adjustment invalid. Reading still succeeds and keeps both as stored, without clamping.
    j["hue"] = 720;
    j["noiseAmount"] = 0;
    const auto a = layerAdjustmentFromJson(j);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->hue, 720);
    EXPECT_EQ(a->noiseAmount, 0.0);
    EXPECT_FALSE(a->isValid());
}

TEST(LayerAdjustment, EffectiveHueSaturationSettings)
{
    LayerAdjustment a;
    a.hue = 30;
    a.saturation = -20;
    a.lightness = 5;
    a.colorize = true;
    // With no stored hsvSettings, the settings are built from the four flat fields: hue,
    // saturation and lightness become the single Master entry (30, -20, 5), colorize is carried
    // over, and every range gets its default band.
    const HueSaturationSettings s = a.hueSaturationSettings();
    EXPECT_EQ(s.range, ColorRange::master);
    EXPECT_TRUE(s.colorize);
    EXPECT_FALSE(s.invertRange);
    EXPECT_EQ(s.adjustments.size(), 1u);
    EXPECT_EQ(*s.adjustments.find(ColorRange::master), (RangeAdjustment{30, -20, 5}));
    for (ColorRange r : allColorRanges) EXPECT_EQ(*s.bands.find(r), HueBand::defaultBand(r));

    // The stored settings are empty while the flat hue is still 30. The result must be empty too,
    // because stored settings replace the flat fields and are not merged with them.
    a.hsvSettings = HueSaturationSettings{};
    EXPECT_EQ(a.hueSaturationSettings(), HueSaturationSettings{}) << "stored settings win unchanged";
}

TEST(LayerAdjustment, Validity)
{
    using Edit = std::function<void(LayerAdjustment&)>;
    const double nan = std::nan("");
    struct Case { const char* name; Edit edit; bool valid; };
    // Limits are inclusive, so hue passes at 360 and -360 but fails at 360.5. Optional numbers are
    // checked only when present, which is why the defaults pass although a noise amount of 0
    // fails. The kind does not narrow the check: an empty curve fails even on a Levels layer. Band
    // angles need only be finite, so -700 and 900 pass and infinity does not.
    const Case cases[] = {
        {"defaults", [](auto&) {}, true},
        {"hue 360", [](auto& a) { a.hue = 360; }, true},
        {"hue -360", [](auto& a) { a.hue = -360; }, true},
        {"hue 360.5", [](auto& a) { a.hue = 360.5; }, false},
        {"saturation NaN", [&](auto& a) { a.saturation = nan; }, false},
        {"lightness -100.5", [](auto& a) { a.lightness = -100.5; }, false},
        {"three levels ranges", [](auto& a) { a.levels.ranges.resize(3); }, false},
        {"levels white = black", [](auto& a) { a.levels.ranges[1] = {40, 1, 40, 0, 255}; }, false},
        {"levels channel is not tested", [](auto& a) { a.levels.channel = LevelsChannel::green; }, true},
        {"empty curve on a Levels layer", [](auto& a) { a.kind = AdjustmentKind::levels; a.curves.channels[2].clear(); }, false},
        {"noiseAmount 0", [](auto& a) { a.noiseAmount = 0; }, false},
        {"noiseAmount 400", [](auto& a) { a.noiseAmount = 400; }, true},
        {"blurRadius 0.05", [](auto& a) { a.blurRadius = 0.05; }, false},
        {"blurRadius 250", [](auto& a) { a.blurRadius = 250; }, true},
        {"motionAngle 90.5", [](auto& a) { a.motionAngle = 90.5; }, false},
        {"motionDistance 0.5", [](auto& a) { a.motionDistance = 0.5; }, false},
        {"motionDistance infinite", [](auto& a) { a.motionDistance = INFINITY; }, false},
        {"exposure gamma 0", [](auto& a) { a.exposureSettings = ExposureSettings{0, 0, 0}; }, false},
        {"exposure 20", [](auto& a) { a.exposureSettings = ExposureSettings{20, -0.5, 9.99}; }, true},
        {"grain size 0.4", [](auto& a) { a.grainSettings = GrainSettings{25, 0.4, 50, 0}; }, false},
        {"gradient colour 1.1", [](auto& a) { a.gradientMapSettings = GradientMapSettings{{0, 0, 0}, {1.1, 1, 1}, false}; }, false},
        {"black & white tint hue 361", [](auto& a) { BlackWhiteSettings b; b.tintHue = 361; a.blackWhiteSettings = b; }, false},
        {"color balance 100.5", [](auto& a) { ColorBalanceSettings c; c.shadowYellowBlue = 100.5; a.colorBalanceSettings = c; }, false},
        {"hsv range saturation -101",
         [](auto& a) { a.hsvSettings = HueSaturationSettings::neutral(); a.hsvSettings->adjustments.set(ColorRange::cyans, {0, -101, 0}); }, false},
        {"hsv band infinite",
         [](auto& a) { a.hsvSettings = HueSaturationSettings{}; a.hsvSettings->bands.set(ColorRange::reds, {0, 10, INFINITY, 30}); }, false},
        {"hsv band out of the circle is fine",
         [](auto& a) { a.hsvSettings = HueSaturationSettings{}; a.hsvSettings->bands.set(ColorRange::reds, {-700, 10, 900, 30}); }, true},
        {"noise seed and flags are not tested", [](auto& a) { a.noiseSeed = 0; a.noiseGaussian = true; }, true},
    };
    for (const Case& c : cases) {
        // Each case starts from fresh defaults, so a failure can only come from its own edit.
        LayerAdjustment a;
        c.edit(a);
        EXPECT_EQ(a.isValid(), c.valid) << c.name;
    }
}

TEST(LayerAdjustment, Equality)
{
    LayerAdjustment a, b;
    // Doubles compare by value, not by bits, so the sign of zero does not count as a change.
    b.hue = -0.0;
    EXPECT_EQ(a, b) << "0 equals -0";
    b.kind = AdjustmentKind::invert;
    EXPECT_NE(a, b);
    // Copying a again clears the previous edit, so each comparison tests one difference.
    b = a;
    b.blurRadius = 10;
    EXPECT_NE(a, b) << "a present default differs from an absent field";
    b = a;
    // A change to a single point inside a nested list must be noticed, here in the last curve
    // channel.
    b.curves.channels[3][1].y = 254;
    EXPECT_NE(a, b);
    a.lightness = std::nan("");
    const LayerAdjustment copy = a;
    // Even an exact copy is unequal once it holds a NaN, so code that compares adjustments to
    // detect a change would see one every time.
    EXPECT_NE(copy, a) << "NaN equals nothing";
}

} // namespace lv
