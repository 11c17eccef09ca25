/*
 * Pins down the value rules of the adjustment settings: their defaults, how clamped() repairs a
 * value, what isValid() accepts, and the JSON form. Clamping and validity are separate paths,
 * since one returns a corrected copy and the other only reports. The JSON tests write settings
 * through test::written, then read them back either untouched or after one edit to the document.
 * Reading is strict: a missing key is an error even where the struct has a default.
 */
#include "model/AdjustmentSettings.h"
#include "model/LayerAdjustmentJson.h"

#include "JsonEdits.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

namespace lv {

namespace {
const double nan = std::nan("");
const double inf = INFINITY;
} // namespace

TEST(AdjustmentSettings, DefaultsAreTheAbsentValues)
{
    // The structs are filled by position, so reordering their fields changes what these lines
    // compare.
    EXPECT_EQ(ExposureSettings{}, (ExposureSettings{0, 0, 1}));
    EXPECT_EQ(GradientMapSettings{}, (GradientMapSettings{{0, 0, 0}, {1, 1, 1}, false}));
    EXPECT_EQ(GrainSettings{}, (GrainSettings{25, 1.5, 50, 0}));
    EXPECT_EQ(BlackWhiteSettings{}, (BlackWhiteSettings{40, 60, 40, 60, 20, 80, false, 40, 20}));
    EXPECT_TRUE(ColorBalanceSettings{}.isIdentity());
    EXPECT_TRUE(ColorBalanceSettings{}.preserveLuminosity);
}

TEST(AdjustmentSettings, Clamps)
{
    // A finite value goes to the nearest bound, 25 to 20 and 0 to 0.01, while NaN becomes the
    // field's default, here 0.
    EXPECT_EQ((ExposureSettings{25, nan, 0}.clamped()), (ExposureSettings{20, 0, 0.01}));
    // Infinity is treated like NaN and not like a very large number: -inf gives the default 0
    // rather than the lower bound, and inf gives 1. Only the finite 0.6 is pulled to its bound of
    // 0.5.
    EXPECT_EQ((ExposureSettings{-inf, 0.6, inf}.clamped()), (ExposureSettings{0, 0.5, 1}));
    // The seed has no narrower range to be clamped to, so it passes through unchanged.
    EXPECT_EQ((GrainSettings{nan, nan, nan, 7}.clamped()), (GrainSettings{25, 1.5, 50, 7}));
    EXPECT_EQ((GrainSettings{101, 0.1, -3, 9}.clamped()), (GrainSettings{100, 0.5, 0, 9}));
    EXPECT_EQ((AdjustmentColor{-0.2, 1.5, nan}.clamped()), (AdjustmentColor{0, 1, 0}));
}

TEST(AdjustmentSettings, Validity)
{
    BlackWhiteSettings tintOff;
    tintOff.tintSaturation = 150;
    EXPECT_FALSE(tintOff.isValid()) << "tint bounds hold while the tint is off";
    BlackWhiteSettings weights;
    // Both bounds are inclusive: -200 and 300 pass together, and 300.5 fails.
    weights.reds = -200;
    weights.magentas = 300;
    EXPECT_TRUE(weights.isValid());
    weights.magentas = 300.5;
    EXPECT_FALSE(weights.isValid());

    ColorBalanceSettings balance;
    // This flag does not count towards identity: with all shifts at zero there is nothing to
    // apply, whichever way it is set.
    balance.preserveLuminosity = false;
    EXPECT_TRUE(balance.isIdentity());
    balance.midYellowBlue = 100;
    EXPECT_TRUE(balance.isValid());
    EXPECT_FALSE(balance.isIdentity());
    balance.highlightCyanRed = -100.5;
    EXPECT_FALSE(balance.isValid());

    // One NaN component in one colour is enough to make the whole gradient map invalid.
    EXPECT_FALSE((GradientMapSettings{{0, 0, nan}, {1, 1, 1}, false}.isValid()));
    EXPECT_TRUE((GradientMapSettings{{0, 0, 0}, {1, 1, 1}, true}.isValid()));
    EXPECT_FALSE((ExposureSettings{0, 0, 10}.isValid()));
    EXPECT_FALSE((GrainSettings{25, 20.5, 50, 0}.isValid()));
}

TEST(AdjustmentSettings, JsonRoundTrips)
{
    // The results are dereferenced without a check, so these lines rely on the reader accepting
    // what the writer produced.
    const ExposureSettings exposure{-1.5, 0.25, 2.2};
    EXPECT_EQ(*exposureSettingsFromJson(test::written(exposure)), exposure);
    const GradientMapSettings map{{0.1, 0.2, 0.3}, {0.9, 0.8, 0.7}, true};
    EXPECT_EQ(*gradientMapSettingsFromJson(test::written(map)), map);
    // 4294967295 is the largest 32-bit unsigned value; a signed or narrower type on the way would
    // change it.
    const GrainSettings grain{60, 3, 10, 4294967295u};
    EXPECT_EQ(*grainSettingsFromJson(test::written(grain)), grain);
    const BlackWhiteSettings bw{-200, 300, 1, 2, 3, 4, true, 359, 99};
    EXPECT_EQ(*blackWhiteSettingsFromJson(test::written(bw)), bw);
    const ColorBalanceSettings balance{1, 2, 3, 4, 5, 6, 7, 8, 9, false};
    EXPECT_EQ(*colorBalanceSettingsFromJson(test::written(balance)), balance);

    const auto grainJson = test::written(grain);
    EXPECT_EQ(grainJson, nlohmann::json::parse(R"({"amount":60.0,"size":3.0,"roughness":10.0,"seed":4294967295})"));
    EXPECT_EQ(test::written(map)["shadows"], nlohmann::json::parse(R"({"red":0.1,"green":0.2,"blue":0.3})"));
}

TEST(AdjustmentSettings, MalformedJson)
{
    using test::JsonEdit;
    const nlohmann::json grain = test::written(GrainSettings{});
    // An empty value removes the key, whereas nullptr leaves it in place holding null. The seed
    // must be a whole number from 0 to 4294967295, so -1, 4294967296 and 1.5 all fail.
    const JsonEdit grainEdits[] = {
        {"/seed", {}, "\"seed\" is missing"}, // the seed has a default but its key is required
        {"/seed", -1, "\"seed\""},
        {"/seed", 4294967296LL, "\"seed\""},
        {"/seed", 1.5, "\"seed\""},
        {"/amount", "25", "\"amount\" is not a number"},
        {"/size", nullptr, "\"size\""},
    };
    for (const JsonEdit& e : grainEdits) {
        const auto r = grainSettingsFromJson(test::edited(grain, e));
        // Stops the test before error() is read from a result that holds settings.
        ASSERT_FALSE(r) << e.pointer;
        EXPECT_THAT(r.error(), testing::HasSubstr(e.errorMentions)) << e.pointer;
    }
    // A number written with a decimal point is accepted as a seed as long as it is whole, so 7.0
    // reads as 7.
    EXPECT_EQ(grainSettingsFromJson(test::edited(grain, {"/seed", 7.0, ""}))->seed, 7u);

    const nlohmann::json map = test::written(GradientMapSettings{});
    const JsonEdit mapEdits[] = {
        {"/reversed", {}, "\"reversed\" is missing"},
        {"/highlights/blue", {}, "\"highlights\" > \"blue\" is missing"},
        {"/shadows", nlohmann::json::array({0, 0, 0}), "\"shadows\" is not an object"},
    };
    // Errors inside a nested object must name the path from the outer key to the inner one, as in
    // "highlights" > "blue".
    for (const JsonEdit& e : mapEdits) {
        const auto r = gradientMapSettingsFromJson(test::edited(map, e));
        ASSERT_FALSE(r) << e.pointer;
        EXPECT_THAT(r.error(), testing::HasSubstr(e.errorMentions)) << e.pointer;
    }

    // For these three types each key is removed in turn, taken from the written JSON itself, so a
    // newly added field is covered without a change here.
    const nlohmann::json others[] = {test::written(ExposureSettings{}), test::written(BlackWhiteSettings{}),
                                     test::written(ColorBalanceSettings{})};
    for (const auto& [key, value] : others[0].items())
        EXPECT_FALSE(exposureSettingsFromJson(test::edited(others[0], {"/" + key, {}, ""}))) << key;
    for (const auto& [key, value] : others[1].items())
        EXPECT_FALSE(blackWhiteSettingsFromJson(test::edited(others[1], {"/" + key, {}, ""}))) << key;
    for (const auto& [key, value] : others[2].items())
        EXPECT_FALSE(colorBalanceSettingsFromJson(test::edited(others[2], {"/" + key, {}, ""}))) << key;
    // The number 1 does not pass for true.
    EXPECT_FALSE(colorBalanceSettingsFromJson(test::edited(others[2], {"/preserveLuminosity", 1, ""})));
}

} // namespace lv
