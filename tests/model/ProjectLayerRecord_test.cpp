#include "model/ProjectLayerRecordJson.h"

#include "JsonEdits.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace lv {
namespace {

// A record with every optional field present and every nested kind filled.
ProjectLayerRecord fullRecord()
{
    ProjectLayerRecord r;
    r.id = Uuid::random();
    r.name = "Glow";
    r.isVisible = false;
    r.transform = {{10, 20}, {30, 40}, 15, true, false, LayerSampling::smooth};
    r.imageFile = layerImageFileName(r.id);
    r.parentID = Uuid::random();
    r.isGroup = false;
    r.opacity = 0.5;
    r.blendMode = LayerBlendMode::linearDodge;
    r.maskFile = layerMaskFileName(r.id);
    r.maskEnabled = false;
    r.maskSourceID = Uuid::random();
    r.adjustment = LayerAdjustment{};
    r.adjustment->kind = AdjustmentKind::addNoise;
    r.adjustment->noiseAmount = 12;
    r.adjustment->hsvSettings = HueSaturationSettings::neutral();
    r.maskPlacement = LayerTransform{{1, 2}, {3, 4}, 0, false, true, LayerSampling::nearest};
    r.maskLinked = false;
    r.shape = LayerShapeStyle{ShapeKind::line, 0.1, 0.2, 0.3, 0, 2, gfx::Point{0, 0}, gfx::Point{1, 1}};
    r.effects = LayerEffects{};
    r.effects->addNew(LayerEffectKind::shadow, PaletteColor::white());
    r.text = LayerTextStyle{};
    r.text->boxSize = gfx::Size{100, 50};
    r.text->colorRuns = std::vector<LayerTextColorRun>{{0, 2, 1, 0, 0}};
    return r;
}

ProjectLayerRecord requiredOnly()
{
    ProjectLayerRecord r;
    r.id = Uuid::random();
    r.name = "Layer";
    r.transform = {{0, 0}, {8, 8}, 0, false, false, LayerSampling::high};
    return r;
}

TEST(ProjectLayerRecord, JsonRoundTrips)
{
    const ProjectLayerRecord full = fullRecord();
    const nlohmann::json j = test::written(full);
    EXPECT_EQ(j.size(), 18u);
    EXPECT_EQ(j["id"], full.id.toString());
    EXPECT_EQ(j["blendMode"], "Linear Dodge (Add)");
    EXPECT_EQ(j["transform"]["sampling"], "Smooth");
    const auto read = projectLayerRecordFromJson(nlohmann::json::parse(j.dump()));
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(*read, full);

    const ProjectLayerRecord required = requiredOnly();
    const nlohmann::json minimal = test::written(required);
    EXPECT_EQ(minimal.size(), 4u) << "absent optional fields write no key";
    EXPECT_EQ(*projectLayerRecordFromJson(minimal), required);

    nlohmann::json nulls = minimal;
    for (const char* key : {"imageFile", "parentID", "opacity", "blendMode", "adjustment", "effects", "text"})
        nulls[key] = nullptr;
    nulls["futureKey"] = "ignored";
    const auto withNulls = projectLayerRecordFromJson(nulls);
    ASSERT_TRUE(withNulls) << withNulls.error();
    EXPECT_EQ(*withNulls, required);
}

TEST(ProjectLayerRecord, MalformedJson)
{
    const nlohmann::json good = test::written(fullRecord());
    const test::JsonEdit edits[] = {
        {"/id", {}, "\"id\" is missing"},
        {"/id", "layer-1", "\"id\" is not a UUID"},
        {"/name", 3, "\"name\" is not a string"},
        {"/isVisible", 1, "\"isVisible\" is not a Boolean"},
        {"/transform", {}, "\"transform\" is missing"},
        {"/transform", nlohmann::json::array(), "\"transform\" is not an object"},
        {"/transform/rotation", {}, "\"transform\" > \"rotation\" is missing"},
        {"/parentID", 5, "\"parentID\" is not a string"},
        {"/opacity", "1", "\"opacity\" is not a number"},
        {"/blendMode", "Plus Lighter", "\"blendMode\" has the unknown value \"Plus Lighter\""},
        {"/maskSourceID", "", "\"maskSourceID\" is not a UUID"},
        {"/adjustment/kind", "Sepia", "\"adjustment\" > \"kind\" has the unknown value \"Sepia\""},
        {"/maskPlacement/size", nlohmann::json::array({1}), "\"maskPlacement\" > \"size\" is not an array of two numbers"},
        {"/shape/kind", {}, "\"shape\" > \"kind\" is missing"},
        {"/effects/shadow/blur", {}, "\"effects\" > \"shadow\" > \"blur\" is missing"},
        {"/text/colorRuns/0/red", "1", "\"text\" > \"colorRuns\"[0] > \"red\" is not a number"},
    };
    for (const auto& e : edits) {
        const auto r = projectLayerRecordFromJson(test::edited(good, e));
        ASSERT_FALSE(r) << e.pointer;
        EXPECT_EQ(r.error(), e.errorMentions) << e.pointer;
    }
    EXPECT_FALSE(projectLayerRecordFromJson(nlohmann::json::array()));
}

// JSON has no spelling for NaN or the infinities: the manifest writer refuses
// them wherever they hide, rather than writing null.
TEST(ProjectLayerRecord, WritingRefusesNumbersThatAreNotFinite)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case { const char* error; std::function<void(ProjectLayerRecord&)> spoil; };
    const Case cases[] = {
        {"\"opacity\" is not a finite number", [&](auto& r) { r.opacity = nan; }},
        {"\"transform\" > \"rotation\" is not a finite number", [&](auto& r) { r.transform.rotation = inf; }},
        {"\"maskPlacement\" > \"origin\" is not a finite number", [&](auto& r) { r.maskPlacement->origin.y = -inf; }},
        {"\"adjustment\" > \"noiseAmount\" is not a finite number", [&](auto& r) { r.adjustment->noiseAmount = nan; }},
        {"\"adjustment\" > \"levels\" > \"ranges\"[3] > \"white\" is not a finite number",
         [&](auto& r) { r.adjustment->levels.ranges[3].white = inf; }},
        {"\"adjustment\" > \"curves\" > \"channels\"[2][1] > \"x\" is not a finite number",
         [&](auto& r) { r.adjustment->curves.channels[2][1].x = nan; }},
        {"\"adjustment\" > \"hsvSettings\" > \"bands\"[3] > \"rangeEnd\" is not a finite number",
         [&](auto& r) { r.adjustment->hsvSettings->bands[ColorRange::reds].rangeEnd = inf; }},
        {"\"shape\" > \"end\" is not a finite number", [&](auto& r) { r.shape->end->y = nan; }},
        {"\"effects\" > \"shadow\" > \"opacity\" is not a finite number", [&](auto& r) { r.effects->shadow->opacity = nan; }},
        {"\"text\" > \"boxSize\" is not a finite number", [&](auto& r) { r.text->boxSize->width = inf; }},
        {"\"text\" > \"colorRuns\"[0] > \"green\" is not a finite number", [&](auto& r) { (*r.text->colorRuns)[0].green = nan; }},
    };
    for (const Case& c : cases) {
        ProjectLayerRecord record = fullRecord();
        c.spoil(record);
        const StoredJson j = toJson(record);
        ASSERT_FALSE(j) << c.error;
        EXPECT_EQ(j.error(), c.error);
    }
}

} // namespace
} // namespace lv
