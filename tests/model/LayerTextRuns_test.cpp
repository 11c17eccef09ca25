#include "model/LayerTextRuns.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lv {
namespace {

constexpr PaletteColor red{1, 0, 0}, blue{0, 0, 1}, black{0, 0, 0};

LayerTextStyle hello()
{
    LayerTextStyle s;
    s.content = std::string("Hello");
    s.fontName = std::string("A");
    return s;
}

LayerTextColorRun colorRun(int64_t location, int64_t length, PaletteColor c)
{
    return {location, length, c.red, c.green, c.blue};
}

using ColorRuns = std::optional<std::vector<LayerTextColorRun>>;

TEST(LayerTextRuns, ColouringKeepsTheNormalForm)
{
    LayerTextStyle s = hello();
    applyTextColor(s, 1, 3, red);
    EXPECT_EQ(s.colorRuns, ColorRuns({colorRun(1, 3, red)}));
    applyTextColor(s, 2, 1, blue);
    EXPECT_EQ(s.colorRuns, ColorRuns({colorRun(1, 1, red), colorRun(2, 1, blue), colorRun(3, 1, red)}));
    // Touching runs of one colour merge; a run never holds the base colour.
    applyTextColor(s, 2, 1, red);
    EXPECT_EQ(s.colorRuns, ColorRuns({colorRun(1, 3, red)}));
    applyTextColor(s, 0, 2, black);
    EXPECT_EQ(s.colorRuns, ColorRuns({colorRun(2, 2, red)}));

    // An empty range, the whole text or a range clamped to it recolour the
    // base and drop every run.
    for (const auto& [location, length] : std::vector<std::pair<int64_t, int64_t>>{{3, 0}, {0, 5}, {-2, 100}}) {
        LayerTextStyle t = hello();
        applyTextColor(t, 1, 2, red);
        applyTextColor(t, location, length, blue);
        EXPECT_EQ(t.colorRuns, std::nullopt);
        EXPECT_EQ(t.blue, 1);
    }
}

TEST(LayerTextRuns, FontsFoldIntoTheBaseWhenOneFontIsLeft)
{
    LayerTextStyle s = hello();
    applyTextFontName(s, "B", 0, 2);
    ASSERT_TRUE(s.fontRuns);
    EXPECT_EQ(*s.fontRuns, (std::vector<LayerTextFontRun>{{0, 2, "B"}}));
    applyTextFontName(s, "B", 2, 3);
    EXPECT_EQ(s.fontName, "B");
    EXPECT_EQ(s.fontRuns, std::nullopt);

    // Names that are empty, too long or hold a line break change nothing.
    std::vector<std::string> bads = {"", "Bad\nName", "Bad\u2028Name"};
    bads.emplace_back(201, 'x');
    for (const std::string& bad : bads) {
        LayerTextStyle t = hello();
        applyTextFontName(t, bad, 1, 2);
        EXPECT_EQ(t, hello()) << bad;
    }
    LayerTextStyle longName = hello();
    applyTextFontName(longName, std::string(200, 'x'), 1, 2);
    EXPECT_TRUE(longName.fontRuns);
}

TEST(LayerTextRuns, TypingTakesTheValueOfTheUnitBefore)
{
    struct Case {
        int64_t location, length, replacement;
        ColorRuns expected;
    };
    const std::vector<Case> cases = {
        {2, 0, 1, ColorRuns({colorRun(0, 3, red)})},  // typed after a red unit
        {0, 0, 1, ColorRuns({colorRun(0, 3, red)})},  // typed at the start: the first unit's colour
        {4, 0, 1, ColorRuns({colorRun(0, 2, red)})},  // typed after a black unit
        {1, 3, 0, ColorRuns({colorRun(0, 1, red)})},  // deleted
        {0, 5, 2, ColorRuns({colorRun(0, 2, red)})},  // the whole text replaced: the old first colour
    };
    for (const Case& c : cases) {
        LayerTextStyle s = hello();
        s.colorRuns = ColorRuns({colorRun(0, 2, red)});
        adjustTextRunsForReplacement(s, c.location, c.length, c.replacement);
        EXPECT_EQ(s.colorRuns, c.expected) << c.location << "+" << c.length << "→" << c.replacement;
    }
    // Without runs, typing never makes any.
    LayerTextStyle plain = hello();
    adjustTextRunsForReplacement(plain, 2, 0, 3);
    EXPECT_EQ(plain.colorRuns, std::nullopt);
    EXPECT_EQ(plain.fontRuns, std::nullopt);

    // A font run that ends up covering everything becomes the base font.
    LayerTextStyle fonts = hello();
    fonts.fontRuns = std::vector<LayerTextFontRun>{{0, 2, "B"}};
    adjustTextRunsForReplacement(fonts, 2, 3, 0);
    EXPECT_EQ(fonts.fontName, "B");
    EXPECT_EQ(fonts.fontRuns, std::nullopt);
}

TEST(LayerTextRuns, FontOfARangeAndOfAnOffset)
{
    LayerTextStyle s = hello();
    s.fontRuns = std::vector<LayerTextFontRun>{{1, 2, "B"}};
    EXPECT_EQ(uniformTextFontName(s, 2, 0), std::nullopt);
    EXPECT_EQ(uniformTextFontName(s, 0, 2), std::nullopt); // half base, half B
    EXPECT_EQ(uniformTextFontName(s, 1, 2), "B");
    EXPECT_EQ(uniformTextFontName(s, 3, 2), "A");
    EXPECT_EQ(uniformTextFontName(hello(), 0, 5), "A");
    EXPECT_EQ(textFontNameAtOffset(s, 1), "B");
    EXPECT_EQ(textFontNameAtOffset(s, 99), "A");
    EXPECT_EQ(textFontNameAtOffset(hello(), 2), "A");
}

TEST(LayerTextRuns, RangesCountUtf16Units)
{
    // "a😀b": the emoji takes two units, so "b" is unit 3.
    LayerTextStyle s;
    s.content = "a\U0001F600b";
    applyTextColor(s, 3, 1, red);
    EXPECT_EQ(s.colorRuns, ColorRuns({colorRun(3, 1, red)}));
    EXPECT_EQ(unitTextColors(s).size(), 4u);
}

} // namespace
} // namespace lv
