#include "model/PaletteColor.h"

#include <gtest/gtest.h>

#include <cmath>

namespace lv {

TEST(PaletteColor, HexStringIsSixUpperCaseDigits)
{
    struct Case { PaletteColor color; const char* hex; };
    const Case cases[] = {
        {{1, 128.0 / 255, 0}, "FF8000"},
        {{0, 0, 0}, "000000"},
        {{1, 1, 1}, "FFFFFF"},
        {{0.5 / 255, 1.5 / 255, 0}, "010200"},   // halves round away from zero
        {{-0.5, 2, std::nan("")}, "00FF00"},     // out of range: limited, NaN as 0
    };
    for (const Case& c : cases) EXPECT_EQ(c.color.hexString(), c.hex) << c.hex;
}

TEST(PaletteColor, FromHex)
{
    struct Case { const char* text; std::optional<PaletteColor> color; };
    const Case cases[] = {
        {"  #ff8000 ", PaletteColor{1, 128.0 / 255, 0}},
        {"\tFF8000", PaletteColor{1, 128.0 / 255, 0}},
        {"F0A", PaletteColor{1, 0, 170.0 / 255}},
        {"#12345", std::nullopt},
        {"GG0000", std::nullopt},
        {"FF 000", std::nullopt},
        {"##FF8000", std::nullopt},
        {"FF8000\n", std::nullopt}, // line breaks are not trimmed
        {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(PaletteColor::fromHex(c.text), c.color) << "\"" << c.text << "\"";
}

TEST(PaletteColor, HexRoundTripsEveryByte)
{
    for (int v = 0; v < 256; ++v) {
        const PaletteColor color{v / 255.0, (255 - v) / 255.0, v / 255.0};
        EXPECT_EQ(PaletteColor::fromHex(color.hexString()), color) << v;
    }
}

TEST(PaletteColor, ClampedAndValid)
{
    EXPECT_EQ((PaletteColor{-0.2, 1.5, std::nan("")}.clamped()), (PaletteColor{0, 1, 0}));
    EXPECT_TRUE((PaletteColor{-0.0, 1, 0.5}.isValid()));
    EXPECT_FALSE((PaletteColor{0, 1.0001, 0}.isValid()));
    EXPECT_FALSE((PaletteColor{0, INFINITY, 0}.isValid()));
}

} // namespace lv
