/*
 * Checks hue/saturation settings: the angle bands that bound each colour range, the per-range
 * adjustments, and their JSON form. A band is four angles in the order falloffStart, rangeStart,
 * rangeEnd, falloffEnd, read clockwise around a 360 degree circle, so it may pass through 0.
 * Adjustments and bands are maps keyed by range, and a missing entry is distinct from one holding
 * zeros. The JSON tests write settings out, read them back, and then damage a good form to check
 * the error text.
 */
#include "model/HueSaturationSettings.h"
#include "model/LayerAdjustmentJson.h"

#include "JsonEdits.h"

#include <cmath>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace lv {

TEST(HueSaturationSettings, RangesAndDefaultBands)
{
    EXPECT_EQ(rawValue(ColorRange::magentas), "Magentas");
    // Names are matched exactly, so the lower-case form is refused.
    EXPECT_FALSE(parseColorRange("reds"));
    EXPECT_EQ(hueRanges.front(), ColorRange::reds);
    // Reds run through 0: from 315 up to 345, on to 15 and out to 45. Blues are the same shape
    // turned by 240, so 315 + 240 = 555 becomes 195. Master keeps a plain 360, which a normalized
    // angle never is.
    EXPECT_EQ(HueBand::defaultBand(ColorRange::reds), (HueBand{315, 345, 15, 45}));
    EXPECT_EQ(HueBand::defaultBand(ColorRange::master), (HueBand{0, 0, 360, 360}));
    EXPECT_EQ(HueBand::defaultBand(ColorRange::blues), (HueBand{195, 225, 255, 285}));
    EXPECT_EQ(parseHueSampleMode("Sample"), HueSampleMode::replace);
}

TEST(HueSaturationSettings, NormalizeBands)
{
    struct Case { HueBand in, out; };
    // Each angle is first brought into 0 up to but not including 360, then the span from
    // falloffStart to falloffEnd is limited to 350. When it is too wide, falloffStart stays and
    // falloffEnd moves: in the third row 10 + 350 = 360, which is stored as 0.
    const Case cases[] = {
        {{370, 20, 30, 100}, {10, 20, 30, 100}},
        {{0, 10, 20, 355}, {0, 10, 20, 350}},  // span 355 cut to 350
        {{10, 20, 30, 365}, {10, 20, 30, 0}},  // 365 becomes 5, span 355 cut
        {{-30, -10, 10, 30}, {330, 350, 10, 30}},
    };
    for (const Case& c : cases) {
        HueBand band = c.in;
        band.normalize();
        EXPECT_EQ(band, c.out) << c.in.falloffStart << " " << c.in.falloffEnd;
    }
    EXPECT_EQ(normalizedAngle(-10), 350);
    EXPECT_EQ(normalizedAngle(720), 0);
}

TEST(HueSaturationSettings, MovingAHandleKeepsTheBandInOrderOrRefuses)
{
    const HueBand reds{315, 345, 15, 45};
    struct Case {
        HueBand band;
        int handle;
        double angle;
        HueBand expected; // the band itself when refused
    };
    // Order is judged by the offset from falloffStart, not by raw angle. For reds the offsets are
    // 0, 30, 60 and 90: moving handle 2 to 350 gives 35, which still lies between 30 and 90, while
    // moving handle 1 to 20 gives 65 and would pass handle 2 at 60. Neighbouring handles may
    // coincide, but the whole span must be more than 1 and at most 350. A handle index of 4 or a
    // NaN angle is refused as well.
    const Case cases[] = {
        {reds, 3, 400, {315, 345, 15, 40}},                      // 400 wraps to 40
        {reds, 2, -10, {315, 345, 350, 45}},                     // −10 is 350, still after rangeStart
        {reds, 2, 10, {315, 345, 10, 45}},
        {reds, 1, 20, reds},                                     // would pass rangeEnd
        {reds, 0, 50, reds},                                     // span 355 is over 350
        {reds, 2, 50, reds},                                     // would pass falloffEnd
        {{15, 45, 75, 105}, 3, 10, {15, 45, 75, 105}},           // Yellows: offset 355
        {{255, 285, 315, 345}, 3, 360, {255, 285, 315, 0}},      // Magentas: 360 is stored as 0
        {{10, 10, 11, 11}, 3, 11.5, {10, 10, 11, 11.5}},
        {{10, 10, 11, 11.5}, 3, 11, {10, 10, 11, 11.5}},         // a span of 1 is too narrow
        {reds, 4, 10, reds},
        {reds, 3, std::nan(""), reds},
    };
    for (const Case& c : cases) {
        HueBand band = c.band;
        const bool moved = band.moveHandle(c.handle, c.angle);
        EXPECT_EQ(band, c.expected) << c.handle << " to " << c.angle;
        // The expected return value is derived from the table: a refusal leaves the band as it
        // was. This holds because no accepted case moves a handle to where it already stands.
        EXPECT_EQ(moved, !(c.expected == c.band)) << c.handle << " to " << c.angle;
    }
}

TEST(HueSaturationSettings, RangeAccessorsCreateEntriesOnWrite)
{
    HueSaturationSettings s;
    s.adjustments.set(ColorRange::blues, {5, 6, 7});
    // The selected range has no entry yet, so reading its hue must give 0 without adding one.
    s.range = ColorRange::reds;
    EXPECT_EQ(s.rangeHue(), 0);
    EXPECT_EQ(s.adjustments.size(), 1u) << "reading creates nothing";
    s.setRangeHue(30);
    ASSERT_NE(s.adjustments.find(ColorRange::reds), nullptr);
    // The new entry starts from zeros and takes only the hue; the entry for blues must stay
    // untouched.
    EXPECT_EQ(*s.adjustments.find(ColorRange::reds), (RangeAdjustment{30, 0, 0}));
    EXPECT_EQ(*s.adjustments.find(ColorRange::blues), (RangeAdjustment{5, 6, 7}));
}

TEST(HueSaturationSettings, FixedValuesIdentityAndEquality)
{
    const HueSaturationSettings neutral = HueSaturationSettings::neutral();
    EXPECT_TRUE(neutral.isIdentity());
    EXPECT_EQ(neutral.bands.size(), 7u);
    EXPECT_EQ(*neutral.adjustments.find(ColorRange::master), RangeAdjustment{});
    const HueSaturationSettings& colorize = HueSaturationSettings::colorizeDefaults();
    EXPECT_FALSE(colorize.isIdentity());
    EXPECT_EQ(*colorize.adjustments.find(ColorRange::master), (RangeAdjustment{0, 25, 0}));

    HueSaturationSettings empty;
    EXPECT_TRUE(empty.isIdentity());
    // Equality looks at which entries exist, so code that compares settings to detect edits sees a
    // difference here even though both are identities.
    EXPECT_NE(empty, neutral) << "an all-zero entry and a missing one render alike but differ";
    HueSaturationSettings inverted = neutral;
    inverted.invertRange = true;
    // Inverting the range has no effect while there is nothing to apply, so this is still an
    // identity.
    EXPECT_TRUE(inverted.isIdentity());
    EXPECT_NE(inverted, neutral);
}

TEST(HueSaturationSettings, JsonFormOfTheColorizeDefaults)
{
    const nlohmann::json j = test::written(HueSaturationSettings::colorizeDefaults());
    EXPECT_EQ(j["range"], "Master");
    EXPECT_EQ(j["colorize"], true);
    EXPECT_EQ(j["invertRange"], false);
    // A map is stored as one flat array that alternates range name and object. One adjustment
    // therefore takes 2 elements, and seven bands take 14.
    ASSERT_EQ(j["adjustments"].size(), 2u);
    EXPECT_EQ(j["adjustments"][0], "Master");
    EXPECT_EQ(j["adjustments"][1], nlohmann::json::parse(R"({"hue":0.0,"saturation":25.0,"lightness":0.0})"));
    EXPECT_EQ(j["bands"].size(), 14u);
    EXPECT_EQ(*hueSaturationSettingsFromJson(j), HueSaturationSettings::colorizeDefaults());
}

TEST(HueSaturationSettings, JsonMapArrays)
{
    HueSaturationSettings s;
    s.range = ColorRange::cyans;
    s.invertRange = true;
    s.adjustments.set(ColorRange::reds, {10, -20, 30});
    s.bands.set(ColorRange::greens, {70, 100, 140, 170});
    // Only one adjustment and one band are set, and the selected range has neither. The round trip
    // must not fill in the rest, or equality would fail.
    EXPECT_EQ(*hueSaturationSettingsFromJson(test::written(s)), s);

    nlohmann::json j = test::written(s);
    j["adjustments"] = nlohmann::json::array(
        {"Reds", {{"hue", 10}, {"saturation", 0}, {"lightness", 0}}, "Reds", {{"hue", 20}, {"saturation", 0}, {"lightness", 0}}});
    const auto later = hueSaturationSettingsFromJson(j);
    ASSERT_TRUE(later);
    EXPECT_EQ(later->adjustments.size(), 1u);
    EXPECT_EQ(later->adjustments.find(ColorRange::reds)->hue, 20) << "the later pair wins";

    // An empty array is a valid empty map; the default bands are not put back.
    j["bands"] = nlohmann::json::array();
    EXPECT_TRUE(hueSaturationSettingsFromJson(j)->bands.empty());
}

TEST(HueSaturationSettings, MalformedJson)
{
    HueSaturationSettings s = HueSaturationSettings::neutral();
    const nlohmann::json good = test::written(s);
    // A valid band object is reused in the edited arrays, so each holds only the fault its row
    // names.
    const nlohmann::json band = good["bands"][1];
    // The index in an error counts elements of the flat array, not pairs: [0] is the first name
    // and [1] its object. An odd number of elements is reported for the array as a whole.
    const test::JsonEdit edits[] = {
        {"/invertRange", {}, "\"invertRange\" is missing"},
        {"/range", "master", "\"range\" has the unknown value \"master\""},
        {"/colorize", 0, "\"colorize\" is not a Boolean"},
        {"/bands", nlohmann::json::array({"Reds", band, "Greens"}), "\"bands\" does not hold pairs"},
        {"/bands", nlohmann::json::array({"reds", band}), "\"bands\"[0] has the unknown range \"reds\""},
        {"/bands", nlohmann::json::array({3, band}), "\"bands\"[0] is not a range name"},
        {"/bands", nlohmann::json::array({"Reds", "Greens"}), "\"bands\"[1] is not an object"},
        {"/bands/1/rangeEnd", {}, "\"bands\"[1] > \"rangeEnd\" is missing"},
        {"/adjustments/1/lightness", "0", "\"adjustments\"[1] > \"lightness\" is not a number"},
        {"/adjustments", nlohmann::json::object(), "\"adjustments\" is not an array"},
    };
    for (const auto& e : edits) {
        const auto r = hueSaturationSettingsFromJson(test::edited(good, e));
        ASSERT_FALSE(r) << e.pointer << " " << e.errorMentions;
        EXPECT_THAT(r.error(), testing::HasSubstr(e.errorMentions)) << e.pointer;
    }
}

} // namespace lv
