/*
 * Checks two kinds of per-channel settings, levels and curves, and how they are stored as JSON.
 * Both hold a list of four entries, RGB first, then red, green and blue. Three steps are kept
 * apart: reading JSON checks structure, types and known names but takes numbers and counts as they
 * come; isValid judges ranges, counts and order; clamping brings a levels range back within its
 * limits. Whoever reads stored settings therefore still has to ask isValid.
 */
#include "model/CurvesSettings.h"
#include "model/LayerAdjustmentJson.h"
#include "model/LevelsSettings.h"

#include "JsonEdits.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

namespace lv {

TEST(LevelsSettings, ChannelNames)
{
    for (LevelsChannel c : allLevelsChannels) EXPECT_EQ(parseLevelsChannel(rawValue(c)), c);
    EXPECT_EQ(rawValue(LevelsChannel::rgb), "RGB");
    EXPECT_FALSE(parseLevelsChannel("rgb"));
    EXPECT_EQ(parseLevelsAuto("Color + neutral midtones"), LevelsAuto::neutral);
    EXPECT_EQ(parseLevelsSample("Gray"), LevelsSample::gray);
}

TEST(LevelsSettings, Clamped)
{
    const double nan = std::nan("");
    struct Case { LevelRange in, out; };
    // Fields are black, gamma, white, output black and output white. In the first case black stops
    // at 254, so that white has room at 255; white 100 then lies below it and is raised to black +
    // 1. Gamma has a floor of 0.1, and NaN falls back to the field's identity value.
    const Case cases[] = {
        {{300, 0.01, 100, -20, 400}, {254, 0.1, 255, 0, 255}},
        {{10, 1, 5, 0, 255}, {10, 1, 11, 0, 255}}, // white pushed one level above black
        {{254, 1, 254, 0, 255}, {254, 1, 255, 0, 255}},
        {{nan, nan, INFINITY, -INFINITY, nan}, LevelRange::identity()},
        {{0, 1, 255, 200, 50}, {0, 1, 255, 200, 50}}, // inverted output stays
        {{12.5, 1.2, 240.25, 3, 250}, {12.5, 1.2, 240.25, 3, 250}}, // fractions kept
    };
    for (const Case& c : cases) EXPECT_EQ(c.in.clamped(), c.out) << c.in.black << " " << c.in.white;
}

TEST(LevelsSettings, IdentityValidityAndCurrentRange)
{
    LevelsSettings s;
    EXPECT_TRUE(s.isIdentity());
    EXPECT_TRUE(s.isValid());
    s.ranges.assign(4, LevelRange{-5, 1, 300, 0, 255});
    EXPECT_TRUE(s.isIdentity()) << "clamps to the identity";
    EXPECT_FALSE(s.isValid()) << "but is not valid as it stands";
    s.ranges.assign(4, LevelRange{});
    s.ranges[2].gamma = 1.0001;
    EXPECT_FALSE(s.isIdentity());
    // An empty list counts as the identity, while validity asks for four ranges, each with white
    // above black.
    EXPECT_TRUE((LevelsSettings{LevelsChannel::rgb, {}}.isIdentity()));
    EXPECT_FALSE((LevelsSettings{LevelsChannel::rgb, std::vector<LevelRange>(3)}.isValid()));
    EXPECT_FALSE((LevelsSettings{LevelsChannel::rgb, std::vector<LevelRange>(4, LevelRange{0, 1, 0, 0, 255})}.isValid()));

    LevelsSettings edit;
    edit.channel = LevelsChannel::green;
    // The new range is clamped before it is stored, white 10 becoming 20 + 1, and goes to index 2
    // for green.
    edit.setCurrentRange({20, 1, 10, 0, 255});
    EXPECT_EQ(edit.ranges[2], (LevelRange{20, 1, 21, 0, 255}));
    EXPECT_EQ(edit.ranges[0], LevelRange::identity());
    EXPECT_EQ(edit.ranges[3], LevelRange::identity());

    LevelsSettings damaged;
    damaged.ranges = {LevelRange{5, 1, 200, 0, 255}};
    damaged.channel = LevelsChannel::blue;
    // Blue needs index 3 but the list has one entry: it is filled up to four with identities, and
    // the range already there is kept.
    damaged.setCurrentRange({10, 1, 100, 0, 255});
    ASSERT_EQ(damaged.ranges.size(), 4u);
    EXPECT_EQ(damaged.ranges[0], (LevelRange{5, 1, 200, 0, 255}));
    EXPECT_EQ(damaged.ranges[2], LevelRange::identity());
    EXPECT_EQ(damaged.ranges[3], (LevelRange{10, 1, 100, 0, 255}));
}

TEST(LevelsSettings, JsonRoundTripKeepsValuesAsStored)
{
    LevelsSettings s;
    s.channel = LevelsChannel::red;
    s.ranges[0] = {12, 1.2, 240, 0, 255};
    const nlohmann::json j = test::written(s);
    EXPECT_EQ(j["channel"], "Red");
    EXPECT_EQ(j["ranges"].size(), 4u);
    EXPECT_EQ(*levelsSettingsFromJson(j), s);

    nlohmann::json wild = j;
    wild["ranges"][0]["black"] = 300;
    wild["ranges"].erase(3);
    const auto read = levelsSettingsFromJson(wild);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->ranges[0].black, 300) << "no clamping when reading";
    EXPECT_EQ(read->ranges.size(), 3u) << "no count check when reading";
}

TEST(LevelsSettings, MalformedJson)
{
    const nlohmann::json good = test::written(LevelsSettings{});
    // An edit with {} takes the key away, hence "is missing", whereas nullptr leaves the key with
    // a JSON null and gives a type error. The message names the place, with the index in the
    // array.
    const test::JsonEdit edits[] = {
        {"/channel", "rgb", "\"channel\" has the unknown value \"rgb\""},
        {"/channel", {}, "\"channel\" is missing"},
        {"/ranges", {}, "\"ranges\" is missing"},
        {"/ranges", nlohmann::json::object(), "\"ranges\" is not an array"},
        {"/ranges/1/outputWhite", {}, "\"ranges\"[1] > \"outputWhite\" is missing"},
        {"/ranges/2/gamma", nullptr, "\"ranges\"[2] > \"gamma\" is not a number"},
        {"/ranges/0", 5, "\"ranges\"[0] is not an object"},
    };
    for (const auto& e : edits) {
        const auto r = levelsSettingsFromJson(test::edited(good, e));
        ASSERT_FALSE(r) << e.pointer;
        EXPECT_THAT(r.error(), testing::HasSubstr(e.errorMentions)) << e.pointer;
    }
}

TEST(CurvesSettings, CurveRule)
{
    const auto withRed = [](Curve red) {
        CurvesSettings s;
        s.channels[1] = std::move(red);
        return s;
    };
    // Here x runs from 0 to exactly 255 in steps of 255 / 32, about 7.97, so the number of points
    // is the one thing wrong with this curve. Multiplying before dividing keeps the last x at 255.
    Curve longCurve;
    for (int i = 0; i < 33; ++i) longCurve.push_back({i * 255.0 / 32, 0});
    Curve maxCurve;
    for (int i = 0; i < 32; ++i) maxCurve.push_back({i * 255.0 / 31, 0});
    struct Case { const char* name; CurvesSettings settings; bool valid; };
    // A valid curve has at most 32 points, with x rising strictly from 0 to 255, so two points are
    // the least. Each y stays within 0 to 255 but may fall from point to point.
    const Case cases[] = {
        {"default", {}, true},
        {"falling curve", withRed({{0, 255}, {128, 10}, {255, 0}}), true},
        {"32 points", withRed(maxCurve), true},
        {"33 points", withRed(longCurve), false},
        {"one point", withRed({{0, 0}}), false},
        {"empty", withRed({}), false},
        {"first x 0.5", withRed({{0.5, 0}, {255, 255}}), false},
        {"last x 254", withRed({{0, 0}, {254, 255}}), false},
        {"repeated x", withRed({{0, 0}, {100, 10}, {100, 20}, {255, 255}}), false},
        {"y above 255", withRed({{0, 0}, {255, 256}}), false},
        {"NaN y", withRed({{0, std::nan("")}, {255, 255}}), false},
        {"three curves", {LevelsChannel::rgb, std::vector<Curve>(3, identityCurve())}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(c.settings.isValid(), c.valid) << c.name;
}

TEST(CurvesSettings, JsonRoundTripAndMalformedCases)
{
    CurvesSettings s;
    s.channel = LevelsChannel::blue;
    s.channels[1] = {{0, 0}, {128, 200}, {255, 255}};
    const nlohmann::json j = test::written(s);
    EXPECT_EQ(j["channels"][1][1], nlohmann::json::parse(R"({"x":128.0,"y":200.0})"));
    EXPECT_EQ(*curvesSettingsFromJson(j), s);

    nlohmann::json unsorted = j;
    // Points are objects with x and y, and reading neither sorts nor refuses them; isValid would
    // reject this curve, since its first x is not 0.
    unsorted["channels"][0] = nlohmann::json::array({{{"x", 255}, {"y", 0}}, {{"x", 0}, {"y", 9}}});
    EXPECT_EQ(curvesSettingsFromJson(unsorted)->channels[0][0].x, 255) << "points are taken as they are";

    const test::JsonEdit edits[] = {
        {"/channel", "Luminosity", "\"channel\" has the unknown value"},
        {"/channels", {}, "\"channels\" is missing"},
        {"/channels/2", "curve", "\"channels\"[2] is not an array"},
        {"/channels/1/1/y", {}, "\"channels\"[1][1] > \"y\" is missing"},
        {"/channels/0/0", nlohmann::json::array({0, 0}), "\"channels\"[0][0] is not an object"},
    };
    for (const auto& e : edits) {
        const auto r = curvesSettingsFromJson(test::edited(j, e));
        ASSERT_FALSE(r) << e.pointer;
        EXPECT_THAT(r.error(), testing::HasSubstr(e.errorMentions)) << e.pointer;
    }
}

} // namespace lv
