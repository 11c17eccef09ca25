// Invert and the selection limit shared by Invert, Levels and Hue/Saturation:
// every premultiplied pixel against the straight-colour restatement, masks,
// and jobs limited to a selection, soft edges included.
#include "adjustments/engine/HueSaturationRendering.h"
#include "adjustments/engine/LevelsRendering.h"
#include "adjustments/engine/PixelInvert.h"
#include "adjustments/engine/SelectionBlend.h"

#include <gtest/gtest.h>

#include <cmath>

namespace lv {
namespace {

gfx::ImageRef imageOf(int w, int h, gfx::PixelFormat format, const std::function<void(uint8_t*, int, int)>& fill)
{
    auto bitmap = gfx::Bitmap::make(w, h, format);
    EXPECT_TRUE(bitmap);
    const int channels = format == gfx::PixelFormat::gray8 ? 1 : 4;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) fill(bitmap->row(y) + x * channels, x, y);
    return std::move(*bitmap).intoImage();
}

// A uniform coverage of `value` over the rect (one pixel of it for an empty rect).
SelectionClip clipOf(gfx::IntRect rect, uint8_t value)
{
    return {rect, imageOf(std::max<int>(int(rect.width), 1), std::max<int>(int(rect.height), 1), gfx::PixelFormat::gray8,
                          [&](uint8_t* p, int, int) { p[0] = value; })};
}

TEST(PixelInvert, EveryPremultipliedPixelInvertsItsStraightColour)
{
    // All 256 × 256 (colour, alpha) pairs with colour ≤ alpha: the straight
    // colour c/a inverted is (1 − c/a), premultiplied again a − c, exactly.
    const gfx::ImageRef image = imageOf(256, 256, gfx::PixelFormat::rgba8Premultiplied, [](uint8_t* p, int x, int y) {
        const int a = y, c = std::min(x, y);
        p[0] = uint8_t(c), p[1] = uint8_t(a - c), p[2] = uint8_t(c / 2), p[3] = uint8_t(a);
    });
    auto inverted = render(PixelInvertJob{image, false, {}, std::nullopt});
    ASSERT_TRUE(inverted);
    const gfx::PixelView in = image->pixels(), out = (*inverted)->pixels();
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            const uint8_t* s = in.row(y) + 4 * x;
            const uint8_t* d = out.row(y) + 4 * x;
            const double a = s[3];
            for (int c = 0; c < 3; ++c) {
                const double expected = a == 0 ? 0 : std::round((1 - s[c] / a) * a);
                ASSERT_EQ(d[c], expected) << "colour " << int(s[c]) << " alpha " << a;
            }
            ASSERT_EQ(d[3], s[3]);
        }
}

TEST(PixelInvert, ExamplesAndMasks)
{
    const gfx::ImageRef two = imageOf(2, 1, gfx::PixelFormat::rgba8Premultiplied, [](uint8_t* p, int x, int) {
        const uint8_t v[2][4] = {{10, 20, 30, 40}, {255, 255, 255, 255}};
        std::copy_n(v[x], 4, p);
    });
    auto out = render(PixelInvertJob{two, false, {}, std::nullopt});
    ASSERT_TRUE(out);
    const uint8_t* d = (*out)->pixels().row(0);
    EXPECT_EQ(std::vector<int>(d, d + 8), (std::vector<int>{30, 20, 10, 40, 0, 0, 0, 255}));

    const gfx::ImageRef mask = imageOf(256, 1, gfx::PixelFormat::gray8, [](uint8_t* p, int x, int) { p[0] = uint8_t(x); });
    auto invertedMask = render(PixelInvertJob{mask, true, {}, std::nullopt});
    ASSERT_TRUE(invertedMask);
    ASSERT_TRUE((*invertedMask)->isGray());
    for (int v = 0; v < 256; ++v) ASSERT_EQ((*invertedMask)->pixels().row(0)[v], 255 - v);
}

TEST(PixelInvert, OnlyTheSelectedPartChanges)
{
    const gfx::ImageRef image = imageOf(8, 4, gfx::PixelFormat::rgba8Premultiplied, [](uint8_t* p, int x, int y) {
        p[0] = uint8_t(20 * x), p[1] = uint8_t(30 * y), p[2] = 7, p[3] = 255;
    });
    struct Case {
        const char* name;
        std::optional<SelectionClip> selection;
        gfx::AffineTransform pixelToDocument;
        std::function<int(int x, int y)> weight; // 0...255 of the inverted pixel
    };
    const Case cases[] = {
        {"left half", clipOf({0, 0, 4, 4}, 255), {}, [](int x, int) { return x < 4 ? 255 : 0; }},
        {"soft coverage", clipOf({0, 0, 8, 4}, 128), {}, [](int, int) { return 128; }},
        {"no coverage", SelectionClip{{0, 0, 8, 4}, nullptr}, {}, [](int, int) { return 0; }},
        {"empty rect", clipOf({0, 0, 0, 0}, 255), {}, [](int, int) { return 0; }},
        // The image stands at document x 100: the clip's rect is in document space.
        {"moved image", clipOf({102, 0, 2, 4}, 255), {1, 0, 0, 1, 100, 0},
         [](int x, int) { return x == 2 || x == 3 ? 255 : 0; }},
    };
    for (const Case& c : cases) {
        auto out = render(PixelInvertJob{image, false, c.pixelToDocument, c.selection});
        ASSERT_TRUE(out) << c.name;
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 8; ++x)
                for (int ch = 0; ch < 4; ++ch) {
                    const int v = image->pixels().row(y)[4 * x + ch];
                    const int inverted = ch == 3 ? v : 255 - v;
                    const int w = c.weight(x, y);
                    const int expected = (inverted * w + v * (255 - w) + 127) / 255;
                    ASSERT_NEAR((*out)->pixels().row(y)[4 * x + ch], expected, 0) << c.name << " at " << x << "," << y;
                }
    }
}

TEST(PixelInvert, LevelsAndHueSaturationJobsKeepToTheSelection)
{
    const gfx::ImageRef image = imageOf(6, 2, gfx::PixelFormat::rgba8Premultiplied, [](uint8_t* p, int x, int) {
        p[0] = uint8_t(40 * x), p[1] = 100, p[2] = 200, p[3] = 255;
    });
    const SelectionClip right = clipOf({3, 0, 3, 2}, 255);
    LevelsSettings levels;
    levels.ranges[0].outputWhite = 100;
    HueSaturationSettings hue = HueSaturationSettings::neutral();
    hue.adjustments.set(ColorRange::master, {120, 0, 0});
    auto leveled = render(LevelsJob{image, levels, right, {}});
    auto whole = render(LevelsJob{image, levels, std::nullopt, {}});
    auto shifted = render(HueSaturationJob{image, hue, right, {}});
    auto shiftedWhole = render(HueSaturationJob{image, hue, std::nullopt, {}});
    ASSERT_TRUE(leveled && whole && shifted && shiftedWhole);
    for (int x = 0; x < 6; ++x)
        for (int ch = 0; ch < 4; ++ch) {
            const int original = image->pixels().row(1)[4 * x + ch];
            EXPECT_EQ((*leveled)->pixels().row(1)[4 * x + ch], x < 3 ? original : (*whole)->pixels().row(1)[4 * x + ch]);
            EXPECT_EQ((*shifted)->pixels().row(1)[4 * x + ch],
                      x < 3 ? original : (*shiftedWhole)->pixels().row(1)[4 * x + ch]);
        }
}

} // namespace
} // namespace lv
