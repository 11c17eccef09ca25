#include "model/LayerShape.h"
#include "model/LayerShapeJson.h"

#include "JsonEdits.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

namespace lv {

namespace {

LayerShapeStyle line()
{
    return {ShapeKind::line, 0.1, 0.2, 0.3, 0, 2.5, gfx::Point{0.1, 0.9}, gfx::Point{0.8, 0.05}};
}

gfx::ImageRef image()
{
    auto bitmap = gfx::Bitmap::make(1, 1, gfx::PixelFormat::rgba8Premultiplied);
    return std::move(*bitmap).intoImage();
}

} // namespace

TEST(ShapeKind, RawValues)
{
    const char* names[] = {"Rectangle", "Ellipse", "Line"};
    for (size_t i = 0; i < allShapeKinds.size(); ++i) {
        EXPECT_EQ(rawValue(allShapeKinds[i]), names[i]);
        EXPECT_EQ(parseShapeKind(names[i]), allShapeKinds[i]);
    }
    EXPECT_FALSE(parseShapeKind("rectangle"));
}

TEST(LayerShapeStyle, JsonRoundTrips)
{
    const LayerShapeStyle rect{ShapeKind::rectangle, 1, 0.5, 0, 12, {}, {}, {}};
    const nlohmann::json r = test::written(rect);
    EXPECT_EQ(r.size(), 5u) << "a rectangle stores five keys";
    EXPECT_EQ(r["kind"], "Rectangle");
    EXPECT_EQ(*layerShapeStyleFromJson(r), rect);

    const nlohmann::json l = test::written(line());
    EXPECT_EQ(l.size(), 8u) << "a line stores eight";
    EXPECT_EQ(l["start"], nlohmann::json::parse("[0.1, 0.9]"));
    EXPECT_EQ(*layerShapeStyleFromJson(l), line());

    nlohmann::json nulls = l;
    nulls["lineWidth"] = nullptr;
    nulls.erase("start");
    nulls["end"] = nullptr;
    nulls["dash"] = true; // unknown keys are ignored
    const auto read = layerShapeStyleFromJson(nulls);
    ASSERT_TRUE(read) << read.error();
    EXPECT_FALSE(read->lineWidth || read->start || read->end);

    nlohmann::json wild = r;
    wild["cornerRadius"] = -40;
    EXPECT_EQ(layerShapeStyleFromJson(wild)->cornerRadius, -40) << "no range checks";
}

TEST(LayerShapeStyle, MalformedJson)
{
    const nlohmann::json good = test::written(line());
    const test::JsonEdit edits[] = {
        {"/cornerRadius", {}, "\"cornerRadius\" is missing"},
        {"/kind", "rectangle", "\"kind\" has the unknown value \"rectangle\""},
        {"/kind", {}, "\"kind\" is missing"},
        {"/green", "0.2", "\"green\" is not a number"},
        {"/blue", nullptr, "\"blue\""},
        {"/lineWidth", "2", "\"lineWidth\" is not a number"},
        {"/start", nlohmann::json::array({0.5}), "\"start\" is not an array of two numbers"},
        {"/end", nlohmann::json::object({{"x", 0}, {"y", 0}}), "\"end\" is not an array of two numbers"},
        {"/end/1", "0", "\"end\" is not a number"},
    };
    for (const auto& e : edits) {
        const auto res = layerShapeStyleFromJson(test::edited(good, e));
        ASSERT_FALSE(res) << e.pointer;
        EXPECT_THAT(res.error(), testing::HasSubstr(e.errorMentions)) << e.pointer;
    }
}

TEST(LayerShape, EqualityByStyleAndImageIdentity)
{
    LayerShapeStyle a = line(), b = line();
    EXPECT_EQ(a, b);
    b.end.reset();
    EXPECT_NE(a, b);
    b = a;
    b.lineWidth = std::nan("");
    EXPECT_NE(b, b) << "NaN equals nothing";

    const gfx::ImageRef pixels = image();
    EXPECT_EQ((LayerShape{line(), pixels}), (LayerShape{line(), pixels}));
    EXPECT_NE((LayerShape{line(), pixels}), (LayerShape{line(), image()}));
}

} // namespace lv
