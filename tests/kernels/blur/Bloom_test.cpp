// The glow of Bloom / Glow: every pair of bytes against the Screen formula in
// double precision, and colours that never pass their alpha.
#include "kernels/blur/Bloom.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace lv::kernels {
namespace {

TEST(ScreenGlow, EveryPairOfBytesFollowsTheScreenFormula)
{
    // Row y holds the byte y in all four channels, glow x in column x.
    std::vector<uint8_t> pixels(256 * 256 * 4), glow(256 * 256 * 4);
    for (float strength : {1.0f, 0.5f, 1.6f}) {
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x)
                for (int c = 0; c < 4; ++c) {
                    pixels[size_t((y * 256 + x) * 4 + c)] = uint8_t(y);
                    glow[size_t((y * 256 + x) * 4 + c)] = uint8_t(x);
                }
        screenGlow(gfx::MutablePixelView::rgba(pixels.data(), 256, 256, 1024), gfx::PixelView::rgba(glow.data(), 256, 256, 1024),
                   strength);
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x) {
                const double g = std::min(255.0, std::floor(x * std::round(strength * 256) / 256 + 0.5));
                const double expected = std::floor(y + g - y * g / 255 + 0.5);
                ASSERT_NEAR(pixels[size_t((y * 256 + x) * 4)], expected, 0.5) << y << " " << x << " " << strength;
            }
    }
}

TEST(ScreenGlow, ColoursStayWithinAlphaAndNoStrengthChangesNothing)
{
    std::vector<uint8_t> pixels, glow;
    for (int a = 0; a < 256; a += 5)
        for (int c = 0; c <= a; c += 7)
            for (int ga = 0; ga < 256; ga += 15)
                for (int gc = 0; gc <= ga; gc += 13) {
                    pixels.insert(pixels.end(), {uint8_t(c), uint8_t(c), uint8_t(c), uint8_t(a)});
                    glow.insert(glow.end(), {uint8_t(gc), uint8_t(gc), uint8_t(gc), uint8_t(ga)});
                }
    const uint64_t n = pixels.size() / 4;
    const std::vector<uint8_t> before = pixels;
    screenGlow(gfx::MutablePixelView::rgba(pixels.data(), n, 1, n * 4), gfx::PixelView::rgba(glow.data(), n, 1, n * 4), 0);
    EXPECT_EQ(pixels, before);
    screenGlow(gfx::MutablePixelView::rgba(pixels.data(), n, 1, n * 4), gfx::PixelView::rgba(glow.data(), n, 1, n * 4), 2);
    for (uint64_t i = 0; i < n; ++i) ASSERT_LE(pixels[4 * i], pixels[4 * i + 3]) << i;
}

} // namespace
} // namespace lv::kernels
