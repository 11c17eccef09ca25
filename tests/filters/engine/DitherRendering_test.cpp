// The Dither filter around its kernel: the settings' clamps (whole numbers,
// characters cut by user-perceived characters), the parameter record handed
// to the kernel, an ordered dither restated from its definition, pixelation
// into blocks and round dots, the glyph atlas and the scan-line glow.
#include "filters/engine/DitherRendering.h"

#include "kernels/dither/DitherReference.h"
#include "support/PictureCompare.h"

#include <cmath>
#include <limits>

namespace lv {
namespace {

gfx::ImageRef imageFrom(int w, int h, const std::function<std::array<uint8_t, 4>(int x, int y)>& pixel)
{
    auto bitmap = gfx::Bitmap::make(w, h, gfx::PixelFormat::rgba8Premultiplied);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const auto p = pixel(x, y);
            std::copy(p.begin(), p.end(), bitmap->row(y) + 4 * x);
        }
    return std::move(*bitmap).intoImage();
}

std::array<uint8_t, 4> at(const gfx::Image& image, int x, int y)
{
    const uint8_t* p = image.pixels().row(uint64_t(y)) + 4 * x;
    return {p[0], p[1], p[2], p[3]};
}

gfx::ImageRef dithered(const gfx::ImageRef& image, const DitherSettings& s)
{
    auto result = applyDither(image, s);
    if (!result) ADD_FAILURE() << result.error().message;
    return result ? *result : nullptr;
}

// Varied colours, some pixels transparent or half covered.
gfx::ImageRef testPicture(int w, int h)
{
    return imageFrom(w, h, [](int x, int y) -> std::array<uint8_t, 4> {
        if ((x + y) % 11 == 0) return {0, 0, 0, 0};
        const uint8_t a = (x * 3 + y) % 7 == 0 ? 128 : 255;
        const auto c = [&](int v) { return uint8_t(v % 256 * a / 255); };
        return {c(x * 37 + y * 11), c(x * 5 + y * 29 + 40), c(200 - x * 3 + y * 7), a};
    });
}

TEST(DitherSettings, ClampsWholeNumbersAndFractionsToTheirRanges)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    DitherSettings s;
    s.pixelSize = 0.4;
    s.cellSize = nan;
    s.textSize = 6.5;
    s.lineSpacing = 100;
    s.levels = 9;
    s.glow = -3;
    s.wobble = 64.5;
    s.angle = 200;
    s.density = nan;
    s.dark = {nan, 1.5, 0.25};
    DitherSettings t = s.clamped();
    EXPECT_EQ(t.pixelSize, 1);
    EXPECT_EQ(t.cellSize, 8);
    EXPECT_EQ(t.textSize, 7); // halves away from zero
    EXPECT_EQ(t.lineSpacing, 32);
    EXPECT_EQ(t.levels, 8);
    EXPECT_EQ(t.glow, 0);
    EXPECT_EQ(t.wobble, 64);
    EXPECT_EQ(t.angle, 90);
    EXPECT_EQ(t.density, 0);
    EXPECT_EQ(t.dark, (AdjustmentColor{0, 1, 0.25}));
    s.pixelSize = 7.5;
    EXPECT_EQ(s.clamped().pixelSize, 8);
    s.pixelSize = 100;
    EXPECT_EQ(s.clamped().pixelSize, 32);
}

TEST(DitherSettings, CharactersLoseLineBreaksAndKeepTheirFirst64UserPerceivedCharacters)
{
    std::string hundred;
    for (int i = 0; i < 100; ++i) hundred += char('!' + i % 90);
    EXPECT_EQ(clampedDitherCharacters(hundred), hundred.substr(0, 64));
    EXPECT_EQ(clampedDitherCharacters("a\nb\r\nc\u2028d\u0085e"), "abcde");
    // A character of several code points (skin tone, family, flag) is kept
    // whole or not at all: 70 of them become 64, nothing cut in half.
    for (const std::string character : {"\U0001F44D\U0001F3FD", "\U0001F468\u200D\U0001F469\u200D\U0001F467",
                                        "\U0001F1E8\U0001F1ED", "e\u0301"}) {
        std::string seventy;
        for (int i = 0; i < 70; ++i) seventy += character;
        std::string sixtyFour;
        for (int i = 0; i < 64; ++i) sixtyFour += character;
        EXPECT_EQ(clampedDitherCharacters(seventy), sixtyFour);
    }
}

TEST(DitherRendering, HandsTheKernelItsRecordForEveryStyle)
{
    const gfx::ImageRef image = testPicture(29, 23);
    for (DitherStyle style : allDitherStyles) {
        if (style == DitherStyle::ascii) continue; // its glyphs come from the font (below)
        DitherSettings s;
        s.style = style;
        s.pixelSize = 1;
        s.glow = 0;
        s.levels = 3;
        s.diffusion = 80;
        s.density = 30;
        s.contrast = -40;
        s.cellSize = 5;
        s.lineSpacing = 3;
        s.angle = 30;
        s.colors = DitherColors::twoColors;
        s.dark = {0.1, 0.2, 0.3};
        s.light = {0.9, 0.8, 0.5};
        s.lightOnDark = true;
        s.dots = 50;
        s.wobble = 2;
        const gfx::ImageRef ours = dithered(image, s);
        ASSERT_TRUE(ours);

        auto expected = gfx::Bitmap::make(29, 23, gfx::PixelFormat::rgba8Premultiplied);
        for (int y = 0; y < 23; ++y) std::copy_n(image->pixels().row(uint64_t(y)), 29 * 4, expected->row(y));
        kernels::DitherParams p;
        p.style = static_cast<kernels::DitherStyle>(style);
        p.levels = 3;
        p.diffusion = 0.8f;
        p.density = 0.3f;
        p.contrast = -0.4f;
        p.cellSize = style == DitherStyle::scanlines ? 3 : 5;
        p.angle = float(30 * 3.14159265358979323846 / 180);
        p.lightOnDark = true;
        p.dark = {26, 51, 77};
        p.light = {230, 204, 128};
        p.dots = 0.5f;
        p.wobble = 2;
        ASSERT_TRUE(kernels::reference::renderDither(expected->mutableView(), p));
        EXPECT_TRUE(test::picturesNear(ours->pixels(), expected->view(), 0, std::string("dither-") + std::to_string(int(style))));
    }
}

TEST(DitherRendering, Bayer4InBlackAndWhiteFollowsItsDefinition)
{
    // Gray ramps, so the Rec.709 luma is the gray itself.
    const gfx::ImageRef image = imageFrom(32, 16, [](int x, int y) -> std::array<uint8_t, 4> {
        const auto v = uint8_t((x * 8 + y * 3) % 256);
        return {v, v, v, 255};
    });
    DitherSettings s;
    s.style = DitherStyle::bayer4;
    s.pixelSize = 1;
    const gfx::ImageRef ours = dithered(image, s);
    ASSERT_TRUE(ours);
    const int bayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 32; ++x) {
            const double v = at(*image, x, y)[0] / 255.0;
            const double q = std::min(std::floor(v + (bayer[y % 4][x % 4] + 0.5) / 16), 1.0);
            const uint8_t expected = q > 0 ? 255 : 0;
            ASSERT_EQ(at(*ours, x, y), (std::array<uint8_t, 4>{expected, expected, expected, 255})) << x << ", " << y;
        }
}

TEST(DitherRendering, PixelationStylesBlocksAndRoundsThemOnTheDarkColour)
{
    // 10 × 10 in blocks of 4: styled at 3 × 3, enlarged to 12 × 12 and cut.
    const gfx::ImageRef image = testPicture(10, 10);
    DitherSettings s;
    s.style = DitherStyle::floydSteinberg;
    s.pixelSize = 4;
    const gfx::ImageRef square = dithered(image, s);
    ASSERT_TRUE(square);
    ASSERT_EQ(square->width(), 10);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) EXPECT_EQ(at(*square, x, y), at(*square, x / 4 * 4, y / 4 * 4)) << x << ", " << y;

    // Dots: each 8 × 8 block a round dot; the corners take the dark colour
    // (two colours) or black, under the block's alpha.
    const gfx::ImageRef white = imageFrom(16, 16, [](int, int) { return std::array<uint8_t, 4>{255, 255, 255, 255}; });
    s.pixelSize = 8;
    s.pixelShape = DitherPixelShape::dot;
    s.colors = DitherColors::twoColors;
    s.dark = {0.2, 0.4, 0.6};
    s.light = {1, 1, 1};
    const gfx::ImageRef dots = dithered(white, s);
    ASSERT_TRUE(dots);
    EXPECT_EQ(at(*dots, 0, 0), (std::array<uint8_t, 4>{51, 102, 153, 255}));
    EXPECT_EQ(at(*dots, 11, 12), (std::array<uint8_t, 4>{255, 255, 255, 255}));
    s.colors = DitherColors::blackWhite;
    const gfx::ImageRef black = dithered(white, s);
    ASSERT_TRUE(black);
    EXPECT_EQ(at(*black, 15, 8), (std::array<uint8_t, 4>{0, 0, 0, 255}));
}

TEST(DitherRendering, AsciiDrawsEachDistinctCharacterOnceLightestFirst)
{
    const auto atlas = buildGlyphAtlas("AAAB", 14);
    ASSERT_TRUE(atlas) << atlas.error().message;
    ASSERT_EQ(atlas->densities.size(), 2u);
    EXPECT_TRUE(std::is_sorted(atlas->densities.begin(), atlas->densities.end()));
    EXPECT_EQ(std::set<std::string>(atlas->characters.begin(), atlas->characters.end()), (std::set<std::string>{"A", "B"}));
    EXPECT_EQ(atlas->glyphHeight, 14);
    EXPECT_EQ(atlas->masks.size(), size_t(2 * atlas->glyphWidth * atlas->glyphHeight));

    // The default ramp: the space is paper, the densest glyph full ink.
    const auto ramp = buildGlyphAtlas(defaultDitherCharacters, 12);
    ASSERT_TRUE(ramp);
    ASSERT_EQ(ramp->densities.size(), 10u);
    EXPECT_EQ(ramp->characters.front(), " ");
    EXPECT_EQ(ramp->densities.front(), 0);
    EXPECT_GT(ramp->densities.back(), 0.2);

    // An empty set draws the default ramp: white stays paper, black turns to ink.
    const gfx::ImageRef halves = imageFrom(48, 24, [](int x, int) -> std::array<uint8_t, 4> {
        const uint8_t v = x < 24 ? 255 : 0;
        return {v, v, v, 255};
    });
    DitherSettings s;
    s.style = DitherStyle::ascii;
    s.characters.clear();
    s.lightOnDark = false;
    s.textSize = 12;
    const gfx::ImageRef text = dithered(halves, s);
    ASSERT_TRUE(text);
    int inkLeft = 0, inkRight = 0;
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 48; ++x) (x < 24 ? inkLeft : inkRight) += at(*text, x, y)[0] < 128;
    EXPECT_EQ(inkLeft, 0);
    EXPECT_GT(inkRight, 24 * 24 / 5);
}

TEST(DitherRendering, ScanlineGlowAddsABlurredCopyOrNothing)
{
    const gfx::ImageRef image = testPicture(40, 30);
    DitherSettings s;
    s.style = DitherStyle::scanlines;
    s.glow = 0;
    const gfx::ImageRef plain = dithered(image, s);
    s.glow = 100;
    const gfx::ImageRef glowing = dithered(image, s);
    ASSERT_TRUE(plain && glowing);
    // Never darker, never above alpha, and brighter somewhere.
    bool brighter = false;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) {
            const auto a = at(*plain, x, y), b = at(*glowing, x, y);
            ASSERT_EQ(a[3], b[3]);
            for (int c = 0; c < 3; ++c) {
                ASSERT_GE(b[size_t(c)], a[size_t(c)]);
                ASSERT_LE(b[size_t(c)], b[3]);
                brighter |= b[size_t(c)] > a[size_t(c)];
            }
        }
    EXPECT_TRUE(brighter);
}

// On a uniform picture the scan lines are identical bands. With the line
// spacing equal to the glow's reduction (2 and 3 are), every reduced row
// samples the bands at the same height, so the glow must be even over the
// whole picture, to its last row and column, whether or not the sides are
// whole multiples of the reduction. (The reduction's grid is laid from the
// bottom-left corner: its remainder lies at the top, where the extended edge
// fills it.)
TEST(DitherRendering, ScanlineGlowIsEvenToTheLastRowAndColumnOfAUniformPicture)
{
    struct Case {
        int w, h;
        double lineSpacing;
    };
    for (const Case c : {Case{255, 96, 3}, Case{256, 96, 3}, Case{257, 98, 3}, Case{100, 64, 2}, Case{101, 65, 2}}) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h << ", line spacing " << c.lineSpacing);
        const gfx::ImageRef gray = imageFrom(c.w, c.h, [](int, int) -> std::array<uint8_t, 4> { return {128, 128, 128, 255}; });
        DitherSettings s;
        s.style = DitherStyle::scanlines;
        s.lineSpacing = c.lineSpacing;
        s.glow = 0;
        const gfx::ImageRef plain = dithered(gray, s);
        s.glow = 35;
        const gfx::ImageRef glowing = dithered(gray, s);
        ASSERT_TRUE(plain && glowing);
        // The glow added between the beams, where the picture is darkest.
        int darkest = 255;
        for (int y = 0; y < c.h; ++y) darkest = std::min<int>(darkest, at(*plain, 0, y)[0]);
        int low = 255, high = 0;
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x)
                if (at(*plain, x, y)[0] == darkest) {
                    const int glow = at(*glowing, x, y)[0] - darkest;
                    low = std::min(low, glow);
                    high = std::max(high, glow);
                }
        EXPECT_GT(low, 20);
        EXPECT_LE(high - low, 1) << "the glow runs from " << low << " to " << high;
    }
}

} // namespace
} // namespace lv
