#include "model/LayerText.h"
#include "model/LayerTextJson.h"

#include "JsonEdits.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace lv {

namespace {

LayerTextStyle styled()
{
    LayerTextStyle s;
    s.content = "Hello\nw\xC3\xB6rld";
    s.fontName = "Helvetica Neue";
    s.fontSize = 36;
    s.red = 0.5;
    s.alignment = TextAlignment::center;
    s.tracking = -10;
    s.leading = 48;
    s.boxSize = gfx::Size{300, 120};
    s.colorRuns = std::vector<LayerTextColorRun>{{0, 5, 1, 0, 0}, {6, 2, 0, 0, 1}};
    s.fontRuns = std::vector<LayerTextFontRun>{{2, 3, "Menlo"}};
    return s;
}

gfx::ImageRef grayImage()
{
    auto bitmap = gfx::Bitmap::make(2, 2, gfx::PixelFormat::gray8);
    return std::move(*bitmap).intoImage();
}

} // namespace

TEST(LayerTextStyle, DefaultStyle)
{
    const LayerTextStyle s;
    EXPECT_EQ(s.content, "Text");
    EXPECT_EQ(s.fontName, "DejaVu Sans");
    EXPECT_EQ(s.fontSize, 72);
    EXPECT_EQ(s.alignment, TextAlignment::left);
    EXPECT_FALSE(s.boxSize || s.colorRuns || s.fontRuns);
    EXPECT_TRUE(s.isValid());
    EXPECT_TRUE(styled().isValid());
    EXPECT_EQ(parseTextAlignment("Center"), TextAlignment::center);
    EXPECT_FALSE(parseTextAlignment("Justify"));
}

TEST(LayerTextStyle, Validity)
{
    using Edit = std::function<void(LayerTextStyle&)>;
    const auto box = [](double w, double h) { return Edit([=](LayerTextStyle& s) { s.boxSize = gfx::Size{w, h}; }); };
    const auto colors = [](std::vector<LayerTextColorRun> runs) {
        return Edit([=](LayerTextStyle& s) { s.content = "0123456789"; s.colorRuns = runs; });
    };
    const auto fonts = [](std::vector<LayerTextFontRun> runs) {
        return Edit([=](LayerTextStyle& s) { s.content = "0123456789"; s.fontRuns = runs; });
    };
    const std::string longest(100'000, 'a');
    const std::string name200(200, 'x');
    struct Case { const char* name; Edit edit; bool valid; };
    const Case cases[] = {
        {"100,000 units", [&](auto& s) { s.content = longest; }, true},
        {"100,001 units", [&](auto& s) { s.content = longest + "b"; }, false},
        {"a supplementary character counts twice", [&](auto& s) { s.content = longest.substr(1) + "\xF0\x9F\x98\x80"; }, false},
        {"box 16 x 16", box(16, 16), true},
        {"box 30,000 x 6,666", box(30'000, 6'666), true},
        {"box 15.5 x 100", box(15.5, 100), false},
        {"box 30,001 x 16", box(30'001, 16), false},
        {"box 30,000 x 6,667", box(30'000, 6'667), false},
        {"box NaN", box(std::nan(""), 100), false},
        {"font size 1", [](auto& s) { s.fontSize = 1; }, true},
        {"font size 2000", [](auto& s) { s.fontSize = 2000; }, true},
        {"font size 0.5", [](auto& s) { s.fontSize = 0.5; }, false},
        {"font size 2000.5", [](auto& s) { s.fontSize = 2000.5; }, false},
        {"blue 1.01", [](auto& s) { s.blue = 1.01; }, false},
        {"red -0", [](auto& s) { s.red = -0.0; }, true},
        {"tracking -100", [](auto& s) { s.tracking = -100; }, true},
        {"tracking 1000", [](auto& s) { s.tracking = 1000; }, true},
        {"tracking -100.5", [](auto& s) { s.tracking = -100.5; }, false},
        {"leading 5000", [](auto& s) { s.leading = 5000; }, true},
        {"leading -1", [](auto& s) { s.leading = -1; }, false},
        {"leading infinite", [](auto& s) { s.leading = INFINITY; }, false},
        {"empty base font", [](auto& s) { s.fontName = ""; }, true},
        {"empty colour runs", colors({}), false},
        {"colour run to the end", colors({{8, 2, 0, 0, 0}}), true},
        {"colour run past the end", colors({{8, 3, 0, 0, 0}}), false},
        {"touching colour runs", colors({{0, 4, 0, 0, 0}, {4, 2, 1, 1, 1}}), true},
        {"overlapping colour runs", colors({{0, 4, 0, 0, 0}, {3, 2, 1, 1, 1}}), false},
        {"colour runs out of order", colors({{5, 1, 0, 0, 0}, {1, 1, 0, 0, 0}}), false},
        {"colour run of length 0", colors({{2, 0, 0, 0, 0}}), false},
        {"colour run at -1", colors({{-1, 2, 0, 0, 0}}), false},
        {"colour run NaN", colors({{0, 1, std::nan(""), 0, 0}}), false},
        {"colour run overflowing", colors({{1, INT64_MAX, 0, 0, 0}}), false},
        {"font run of 200 characters", fonts({{0, 1, name200}}), true},
        {"font run of 201 characters", fonts({{0, 1, name200 + "y"}}), false},
        {"font run of 200 combined characters", fonts({{0, 1, [] {
             std::string n;
             for (int i = 0; i < 200; ++i) n += "e\xCC\x81";
             return n;
         }()}}), true},
        {"empty font run name", fonts({{0, 1, ""}}), false},
        {"font run name with a line break", fonts({{0, 1, "Me\nnlo"}}), false},
        {"font run name with U+2028", fonts({{0, 1, "Me\xE2\x80\xA8nlo"}}), false},
        {"empty font runs", fonts({}), false},
        {"font run past the end", fonts({{0, 11, "Menlo"}}), false},
    };
    for (const Case& c : cases) {
        LayerTextStyle s;
        c.edit(s);
        EXPECT_EQ(s.isValid(), c.valid) << c.name;
    }
}

TEST(LayerTextStyle, Equality)
{
    LayerTextStyle a = styled(), b = styled();
    EXPECT_EQ(a, b);
    b.content = "Hello\nwo\xCC\x88rld"; // o + combining diaeresis
    EXPECT_EQ(a, b) << "canonically equivalent text is equal";
    b = a;
    (*b.colorRuns)[1].blue = 0.5;
    EXPECT_NE(a, b);
    b = a;
    b.fontRuns.reset();
    EXPECT_NE(a, b);
    b = a;
    b.fontName = "helvetica neue";
    EXPECT_NE(a, b);
    b = a;
    b.boxSize.reset();
    EXPECT_NE(a, b);
    b = a;
    b.leading = std::nan("");
    EXPECT_NE(b, b) << "NaN equals nothing";
}

TEST(LayerText, EqualityNeedsTheSameImageObject)
{
    const gfx::ImageRef image = grayImage();
    const LayerText a{styled(), image};
    EXPECT_EQ(a, (LayerText{styled(), image}));
    EXPECT_NE(a, (LayerText{styled(), grayImage()}));
    LayerText otherStyle = a;
    otherStyle.style.fontSize = 12;
    EXPECT_NE(a, otherStyle);
}

TEST(LayerTextStyle, LayerName)
{
    struct Case { std::string text, name; };
    const Case cases[] = {
        {"  Hello\n\nworld  ", "Hello world"},
        {"", "Text"},
        {" \n\t \r\n", "Text"},
        {std::string(50, 'w'), std::string(40, 'w')},
        {"a\xE3\x80\x80" "b", "a b"},                           // ideographic space
        {std::string(39, 'x') + "e\xCC\x81" + "zz", std::string(39, 'x') + "e\xCC\x81"}, // 40 characters
    };
    for (const Case& c : cases) EXPECT_EQ(textLayerName(c.text), c.name) << c.text;
}

TEST(LayerTextStyle, JsonRoundTrips)
{
    const LayerTextStyle full = styled();
    const nlohmann::json j = test::written(full);
    EXPECT_EQ(j["alignment"], "Center");
    EXPECT_EQ(j["boxSize"], nlohmann::json::parse("[300.0, 120.0]"));
    EXPECT_EQ(j["fontRuns"][0], nlohmann::json::parse(R"({"location":2,"length":3,"fontName":"Menlo"})"));
    const auto read = layerTextStyleFromJson(j);
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(*read, full);

    const nlohmann::json plain = test::written(LayerTextStyle{});
    EXPECT_EQ(plain.size(), 9u);
    EXPECT_FALSE(plain.contains("colorRuns") || plain.contains("fontRuns") || plain.contains("boxSize"));
    EXPECT_EQ(*layerTextStyleFromJson(plain), LayerTextStyle{});

    nlohmann::json nulls = j;
    nulls["boxSize"] = nullptr;
    nulls["colorRuns"] = nullptr;
    nulls["fontRuns"] = nullptr;
    nulls["kerning"] = 3; // unknown keys are ignored
    const auto withNulls = layerTextStyleFromJson(nulls);
    ASSERT_TRUE(withNulls) << withNulls.error();
    EXPECT_FALSE(withNulls->boxSize || withNulls->colorRuns || withNulls->fontRuns);

    nlohmann::json invalid = j;
    invalid["colorRuns"] = nlohmann::json::array();
    invalid["fontSize"] = 0;
    const auto kept = layerTextStyleFromJson(invalid);
    ASSERT_TRUE(kept) << "decoding does not validate";
    EXPECT_FALSE(kept->isValid());
}

TEST(LayerTextStyle, MalformedJson)
{
    const nlohmann::json good = test::written(styled());
    const test::JsonEdit edits[] = {
        {"/tracking", {}, "\"tracking\" is missing"},
        {"/content", 5, "\"content\" is not a string"},
        {"/fontName", {}, "\"fontName\" is missing"},
        {"/fontSize", "36", "\"fontSize\" is not a number"},
        {"/red", nullptr, "\"red\""},
        {"/alignment", "Justify", "\"alignment\" has the unknown value \"Justify\""},
        {"/alignment", "left", "\"alignment\" has the unknown value \"left\""},
        {"/leading", {}, "\"leading\" is missing"},
        {"/boxSize", nlohmann::json::array({300}), "\"boxSize\" is not an array of two numbers"},
        {"/boxSize", nlohmann::json::object({{"width", 1}, {"height", 2}}), "\"boxSize\""},
        {"/colorRuns", nlohmann::json::object(), "\"colorRuns\" is not an array"},
        {"/colorRuns/1/green", {}, "\"colorRuns\"[1] > \"green\" is missing"},
        {"/colorRuns/0/location", 1.5, "\"colorRuns\"[0] > \"location\" is not an integer"},
        {"/colorRuns/0/length", 18446744073709551615ULL, "\"colorRuns\"[0] > \"length\""},
        {"/fontRuns/0/fontName", {}, "\"fontRuns\"[0] > \"fontName\" is missing"},
        {"/fontRuns/0", "Menlo", "\"fontRuns\"[0] is not an object"},
    };
    for (const auto& e : edits) {
        const auto r = layerTextStyleFromJson(test::edited(good, e));
        ASSERT_FALSE(r) << e.pointer;
        EXPECT_THAT(r.error(), testing::HasSubstr(e.errorMentions)) << e.pointer;
    }
}

} // namespace lv
