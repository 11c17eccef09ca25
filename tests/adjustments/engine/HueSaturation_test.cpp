// Hue/Saturation against ImageMagick's -modulate (HSL) on a grid of colours,
// and the colour cube's own edges.
#include "adjustments/engine/HueSaturationRendering.h"

#include "AdjustmentTestPictures.h"

#include <gtest/gtest.h>

#include <limits>

namespace lv {
namespace {

HueSaturationSettings master(double hue, double saturation, double lightness)
{
    HueSaturationSettings s = HueSaturationSettings::neutral();
    s.adjustments.set(ColorRange::master, {hue, saturation, lightness});
    return s;
}

// -modulate multiplies saturation and lightness and turns the hue, which is
// what Master does for a hue shift, a lower saturation and a darker lightness.
// ImageMagick's results are the exact HSL ones within a level; ours go through
// the 33-step cube with trilinear interpolation, which is exact where the map
// is linear within a cell and cuts the corner where it bends: a lightness
// change bends at lightness one half, by up to 8 levels between cube steps.
TEST(HueSaturation, MasterAsImageMagickModulates)
{
    struct Case {
        const char* expected;
        HueSaturationSettings settings;
        int tolerance;
    };
    const Case cases[] = {
        {"modulate-hue-plus-60.rgb", master(60, 0, 0), 2},
        {"modulate-saturation-minus-50.rgb", master(0, -50, 0), 1},
        {"modulate-lightness-minus-30.rgb", master(0, 0, -30), 8},
        {"modulate-hue-minus-120-saturation-minus-20.rgb", master(-120, -20, 0), 1},
    };
    const gfx::ImageRef grid = test::opaqueFixture("grid.rgb", 324, 18);
    for (const Case& c : cases) {
        const auto ours = render(HueSaturationJob{grid, c.settings, std::nullopt, {}});
        ASSERT_TRUE(ours) << c.expected;
        EXPECT_LE(test::largestDifference(**ours, *test::opaqueFixture(c.expected, 324, 18)), c.tolerance) << c.expected;
    }
}

const float* entry(const ColorCube& cube, int r, int g, int b) { return cube.data() + 4 * (r + 33 * g + 33 * 33 * b); }

TEST(HueSaturation, CubeEdges)
{
    const ColorCube neutral = buildColorCube(HueSaturationSettings::neutral());
    for (int i = 0; i < 33; i += 4)
        for (int j = 0; j < 33; j += 8) {
            const float* e = entry(neutral, i, j, 32 - i);
            EXPECT_NEAR(e[0], i / 32.0, 1e-6);
            EXPECT_NEAR(e[1], j / 32.0, 1e-6);
            EXPECT_EQ(e[3], 1.0f);
        }
    const ColorCube green = buildColorCube(master(120, 0, 0));
    EXPECT_NEAR(entry(green, 32, 0, 0)[0], 0, 1e-6);
    EXPECT_NEAR(entry(green, 32, 0, 0)[1], 1, 1e-6);
    const ColorCube white = buildColorCube(master(0, 0, 100));
    EXPECT_EQ(entry(white, 5, 20, 9)[2], 1.0f);
}

// Settings a damaged file may hold: the cube stays within 0...1 everywhere.
TEST(HueSaturation, NonFiniteSettingsGiveAFiniteCube)
{
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    for (const HueSaturationSettings& s : {master(nan, 0, 0), master(inf, 20, 0), master(10, nan, nan), master(-inf, inf, -inf)})
        for (bool colorize : {false, true}) {
            HueSaturationSettings settings = s;
            settings.colorize = colorize;
            for (float v : buildColorCube(settings)) ASSERT_TRUE(v >= 0 && v <= 1) << v;
        }
}

// A negative colorize hue is a hue like any other: −120 is blue (240), not
// the red that a negative sector would give.
TEST(HueSaturation, NegativeColorizeHueIsNormalised)
{
    HueSaturationSettings s = HueSaturationSettings::colorizeDefaults();
    s.adjustments.set(ColorRange::master, {-120, 100, 0});
    const ColorCube cube = buildColorCube(s);
    const float* mid = entry(cube, 16, 16, 16); // gray 0.5 takes the colorize hue at full saturation
    EXPECT_NEAR(mid[0], 0, 1e-6);
    EXPECT_NEAR(mid[1], 0, 1e-6);
    EXPECT_NEAR(mid[2], 1, 1e-6);
    s.adjustments.set(ColorRange::master, {240, 100, 0});
    EXPECT_EQ(buildColorCube(s), cube);
}

TEST(HueSaturation, CachedCubeIsSharedPerSettings)
{
    const HueSaturationSettings s = master(17, -3, 4);
    const auto first = cachedColorCube(s);
    EXPECT_EQ(cachedColorCube(s), first);
    for (int i = 0; i < 8; ++i) (void)cachedColorCube(master(i + 1, 0, 0));
    EXPECT_NE(cachedColorCube(s), first); // pushed out by eight newer settings
    EXPECT_EQ(*cachedColorCube(s), *first);
}

} // namespace
} // namespace lv
