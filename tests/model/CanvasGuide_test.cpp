/*
 * Covers a guide's JSON form, its equality and its hash. Decoding must reject malformed input with
 * an error that names the offending key, and encoding can fail as well, since JSON has no way to
 * write NaN or infinity.
 */
#include "model/CanvasGuide.h"

#include "JsonEdits.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <limits>

namespace lv {
namespace {

TEST(CanvasGuide, JsonRoundTripsWithUpperCaseId)
{
    const CanvasGuide guide{Uuid::random(), CanvasGuide::Axis::vertical, 120.375};
    const nlohmann::json j = test::written(guide);
    EXPECT_EQ(j["axis"], "vertical");
    EXPECT_EQ(j["id"], guide.id.toString());
    // Goes through text, not just the JSON object, so number formatting and parsing are tested
    // too. 120.375 is exact in binary, which makes the strict comparison fair.
    const auto back = canvasGuideFromJson(nlohmann::json::parse(j.dump()));
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(*back, guide);
}

TEST(CanvasGuide, MalformedKeysAreErrors)
{
    const nlohmann::json valid = test::written(CanvasGuide{Uuid::random(), CanvasGuide::Axis::horizontal, 3});
    struct Case { const char* key; nlohmann::json value; bool remove; };
    // The last column tells a missing key from one that holds null; position is tried both ways.
    // Axis names are case-sensitive, so "Vertical" fails.
    const Case cases[] = {
        {"id", nullptr, true},       {"axis", nullptr, true},        {"position", nullptr, true},
        {"id", "not-a-uuid", false}, {"id", 7, false},               {"axis", "diagonal", false},
        {"axis", "Vertical", false}, {"position", "3", false},       {"position", nullptr, false},
    };
    for (const Case& c : cases) {
        nlohmann::json j = valid;
        if (c.remove) j.erase(c.key);
        else j[c.key] = c.value;
        const auto decoded = canvasGuideFromJson(j);
        ASSERT_FALSE(decoded) << j.dump();
        EXPECT_NE(decoded.error().find(c.key), std::string::npos) << decoded.error();
    }
}

TEST(CanvasGuide, WritingRefusesAPositionThatIsNotFinite)
{
    for (const double position : {std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::infinity()}) {
        const auto j = toJson(CanvasGuide{Uuid::random(), CanvasGuide::Axis::vertical, position});
        ASSERT_FALSE(j);
        EXPECT_EQ(j.error(), "\"position\" is not a finite number");
    }
}

TEST(CanvasGuide, NegativeZeroEqualsAndHashesLikeZero)
{
    const Uuid id = Uuid::random();
    // 0.0 and -0.0 compare equal but differ in their bits. Equal guides need equal hashes, or
    // lookups in unordered containers would miss them.
    const CanvasGuide a{id, CanvasGuide::Axis::horizontal, 0.0}, b{id, CanvasGuide::Axis::horizontal, -0.0};
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<CanvasGuide>{}(a), std::hash<CanvasGuide>{}(b));
    EXPECT_NE(a, (CanvasGuide{id, CanvasGuide::Axis::vertical, 0.0}));
}

} // namespace
} // namespace lv
