/*
 * Tests spot healing from its building blocks up to whole runs in the three modes. The blocks are
 * the noise hash, the bounds of the mask, the score of a displaced box along the ring around the
 * hole, and the solver that spreads ring values into the hole. The whole runs check that pixels
 * outside the mask stay as they were, that thread count does not alter the bytes, and that cases
 * with a known answer, such as flat colour or a repeating pattern, come out exactly.
 */
#include "kernels/healing/SpotHealing.h"

#include "kernels/noise/NoiseKernels.h"
#include "kernels/PixelBounds.h"
#include "platform/base/Parallel.h"
#include "platform/gfx/PixelView.h"
#include "support/TestPictures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

namespace lv::kernels {
namespace {

using test::TestImage;

constexpr HealingMode allModes[] = {HealingMode::contentAware, HealingMode::createTexture, HealingMode::proximityMatch};

TestImage noisy(uint64_t w, uint64_t h, uint32_t seed, bool translucent = false)
{
    std::mt19937 rng(seed);
    TestImage img = TestImage::zeroed(w, h, 4);
    for (uint64_t y = 0; y < h; ++y)
        for (uint64_t x = 0; x < w; ++x) {
            const uint8_t a = translucent ? uint8_t(rng() % 256) : 255;
            // The remainder modulo a + 1 keeps each colour at or below alpha, so the input is
            // valid premultiplied data, even for a = 0.
            img.set(x, y, uint8_t(rng() % (a + 1)), uint8_t(rng() % (a + 1)), uint8_t(rng() % (a + 1)), a);
        }
    return img;
}

std::vector<uint8_t> disc(uint64_t w, uint64_t h, double cx, double cy, double r, bool soft = false)
{
    std::vector<uint8_t> m(w * h, 0);
    for (uint64_t y = 0; y < h; ++y)
        for (uint64_t x = 0; x < w; ++x) {
            const double d = std::hypot(double(x) - cx, double(y) - cy);
            // Dividing by r + 1 keeps the rim above zero: with r = 6 a pixel at distance 6 gets
            // 255 · (1 - 6/7), rounded to 36. A soft disc therefore covers the same pixels as a
            // hard one.
            if (d <= r) m[y * w + x] = soft ? uint8_t(std::lround(255 * (1 - d / (r + 1)))) : 255;
        }
    return m;
}

HealResult heal(TestImage& img, const std::vector<uint8_t>& mask, HealingMode mode, float opacity = 1.0f,
                uint32_t seed = 99)
{
    return healMaskedRegion(img.buffer(), mask.data(), mode, opacity, seed);
}

TEST(SpotHealing, NoiseHashFollowsItsDefinition)
{
    // mix(0) = 0; the uniform sample keeps the top 24 bits of the mix.
    EXPECT_EQ(noiseMix(0), 0u);
    uint32_t x = 1;
    x ^= x >> 16, x *= 0x7FEB352Du, x ^= x >> 15, x *= 0x846CA68Bu, x ^= x >> 16;
    EXPECT_EQ(noiseMix(1), x);
    // 24 bits fit a float exactly, so the largest result is 16777215/16777216. Converting all 32
    // bits could round up to 1.0, which the next check forbids.
    EXPECT_EQ(noiseUnit(1), float(x >> 8) / 16777216.0f);
    EXPECT_LT(noiseUnit(0xFFFFFFFFu), 1.0f);
}

TEST(SpotHealing, MaskBounds)
{
    std::vector<uint8_t> mask(7 * 5, 0);
    const gfx::PixelView buf = gfx::PixelView::gray(mask.data(), 6, 5, 7); // the seventh byte of a row is padding
    EXPECT_EQ(maskNonZeroBounds(buf), PixelBounds{});
    mask[3 * 7 + 6] = 9; // padding only
    EXPECT_EQ(maskNonZeroBounds(buf), PixelBounds{});
    mask[2 * 7 + 4] = 1;
    // Bounds are half-open: the single pixel (4, 2) gives right 5 and bottom 3. Adding (0, 4)
    // below moves the left edge to 0 and the bottom to 5.
    EXPECT_EQ(maskNonZeroBounds(buf), (PixelBounds{4, 2, 5, 3}));
    mask[4 * 7 + 0] = 200;
    EXPECT_EQ(maskNonZeroBounds(buf), (PixelBounds{0, 2, 5, 5}));
    EXPECT_EQ(maskNonZeroBounds(gfx::PixelView::gray(mask.data(), 0, 5, 7)), PixelBounds{});
}

TEST(SpotHealing, OnlyMaskedPixelsChangeAndResultsRepeat)
{
    const TestImage original = noisy(90, 70, 4, true);
    auto mask = disc(90, 70, 40, 30, 6, true);
    // The box around the mask now runs from (34, 24) to (80, 65) and is mostly unmasked, so a mode
    // that wrote the whole box would be caught.
    mask[65 * 90 + 80] = 255; // a stray pixel far away stretches the box
    for (HealingMode mode : allModes) {
        TestImage one = original, many = original;
        withMaxConcurrency(1, [&] { EXPECT_EQ(heal(one, mask, mode), HealResult::done); });
        withMaxConcurrency(4, [&] { EXPECT_EQ(heal(many, mask, mode), HealResult::done); });
        EXPECT_EQ(one.bytes, many.bytes) << int(mode);
        int changed = 0;
        for (uint64_t y = 0; y < 70; ++y)
            for (uint64_t x = 0; x < 90; ++x) {
                const uint8_t* p = one.px(x, y);
                // Premultiplied colour may never exceed alpha, and random alpha in the input makes
                // a blend that breaks this likely to show.
                EXPECT_TRUE(p[0] <= p[3] && p[1] <= p[3] && p[2] <= p[3]) << "invalid pixel at " << x << "," << y;
                if (!mask[y * 90 + x])
                    ASSERT_EQ(std::memcmp(p, original.px(x, y), 4), 0) << int(mode) << " at " << x << "," << y;
                else
                    changed += std::memcmp(p, original.px(x, y), 4) != 0;
            }
        // The disc has 113 pixels. The bound is well below that because low mask values near the
        // rim, or a chance match, can leave a pixel as it was.
        EXPECT_GT(changed, 50) << int(mode);
    }
}

TEST(SpotHealing, NothingToDo)
{
    const TestImage original = noisy(30, 20, 2);
    for (HealingMode mode : allModes) {
        // One image passes through all four calls, so the single comparison at the end covers each
        // of them.
        TestImage img = original;
        EXPECT_EQ(heal(img, std::vector<uint8_t>(600, 0), mode), HealResult::done);
        EXPECT_EQ(heal(img, std::vector<uint8_t>(600, 1), mode), HealResult::done); // no ring left
        EXPECT_EQ(heal(img, disc(30, 20, 15, 10, 4), mode, 0.0f), HealResult::done);
        // A NaN opacity must act like 0 instead of reaching the pixels.
        EXPECT_EQ(heal(img, disc(30, 20, 15, 10, 4), mode, std::nanf("")), HealResult::done);
        EXPECT_EQ(img.bytes, original.bytes) << int(mode);
    }
}

TEST(SpotHealing, FlatAreaAndSoftEdges)
{
    // On a flat picture texture synthesis gives back the flat colour: the
    // ring has no fine detail, so there is no grain.
    TestImage flat = TestImage::zeroed(40, 40);
    for (uint64_t y = 0; y < 40; ++y)
        for (uint64_t x = 0; x < 40; ++x) flat.set(x, y, 120, 60, 30, 255);
    const TestImage original = flat;
    EXPECT_EQ(heal(flat, disc(40, 40, 20, 20, 5, true), HealingMode::createTexture, 1.0f, 12345), HealResult::done);
    EXPECT_EQ(flat.bytes, original.bytes);

    // A spot of lower alpha (colour unchanged, so still no detail): full mask
    // values restore it, a half value moves alpha half way:
    // (255 − 200) · 128/255 + 200 = 227.6 → 228.
    TestImage spot = original;
    std::vector<uint8_t> mask(1600, 0);
    for (uint64_t y = 18; y < 22; ++y)
        for (uint64_t x = 18; x < 22; ++x) {
            // Premultiplied colour is the same in the spot and around it, so only alpha has to
            // move and the colour check below can be exact.
            spot.set(x, y, 120, 60, 30, 200);
            mask[y * 40 + x] = x == 18 ? 128 : 255;
        }
    EXPECT_EQ(heal(spot, mask, HealingMode::createTexture, 1.0f, 12345), HealResult::done);
    for (uint64_t y = 18; y < 22; ++y)
        for (uint64_t x = 18; x < 22; ++x) {
            const uint8_t* p = spot.px(x, y);
            EXPECT_EQ(p[3], x == 18 ? 228 : 255) << x << "," << y;
            EXPECT_TRUE(p[0] == 120 && p[1] == 60 && p[2] == 30) << x << "," << y;
        }
}

TEST(SpotHealing, SourceHealingRestoresARepeatingPattern)
{
    // A pattern repeating every 4 columns and 3 rows: some displacement near a
    // ring candidate matches the ring exactly, the difference field is 0, and
    // the hole gets the pattern back.
    const uint64_t w = 120, h = 90;
    TestImage img = TestImage::zeroed(w, h);
    // The largest value is 17 · 3 + 70 · 2 = 191, so nothing wraps, and the 12 cells of a period
    // all differ. Only displacements by multiples of 4 columns and 3 rows match everywhere.
    auto pattern = [](uint64_t x, uint64_t y) { return uint8_t(17 * (x % 4) + 70 * (y % 3)); };
    for (uint64_t y = 0; y < h; ++y)
        for (uint64_t x = 0; x < w; ++x) img.set(x, y, pattern(x, y), uint8_t(255 - pattern(x, y)), 40, 255);
    const auto mask = disc(w, h, 60, 45, 5);
    for (HealingMode mode : {HealingMode::contentAware, HealingMode::proximityMatch}) {
        TestImage damaged = img;
        // The damage colour does not occur in the pattern, so a masked pixel left alone would fail
        // the comparison.
        for (uint64_t i = 0; i < w * h; ++i)
            if (mask[i]) damaged.set(i % w, i / w, 255, 0, 255, 255);
        EXPECT_EQ(heal(damaged, mask, mode), HealResult::done);
        EXPECT_EQ(damaged.bytes, img.bytes) << int(mode);
    }
}

TEST(SpotHealing, HugeHoleFallsBackToTexture)
{
    // The box fills the picture: every displaced box leaves it.
    const TestImage original = noisy(40, 30, 8);
    const auto mask = disc(40, 30, 20, 15, 11);
    // Serves as the expected result: with the same opacity and seed, both source modes must give
    // exactly these bytes once no displacement fits.
    TestImage texture = original;
    heal(texture, mask, HealingMode::createTexture, 0.8f, 5);
    for (HealingMode mode : {HealingMode::contentAware, HealingMode::proximityMatch}) {
        TestImage img = original;
        heal(img, mask, mode, 0.8f, 5);
        EXPECT_EQ(img.bytes, texture.bytes) << int(mode);
    }
    TestImage otherSeed = original;
    heal(otherSeed, mask, HealingMode::createTexture, 0.8f, 6);
    // A different seed must change the picture; otherwise the equalities above could hold without
    // the seed being used.
    EXPECT_NE(otherSeed.bytes, texture.bytes);
}

TEST(SpotHealing, RingDistance)
{
    TestImage img = TestImage::zeroed(10, 4);
    for (uint64_t y = 0; y < 4; ++y)
        for (uint64_t x = 0; x < 10; ++x) img.set(x, y, uint8_t(10 * x), 0, 0, 255);
    // A 2 × 2 box at (1, 1) whose top row is ring.
    const uint8_t labels[4] = {healRing, healRing, healHole, healHole};
    const gfx::PixelView buf = img.buffer();
    // The ring pixels (1, 1) and (2, 1) meet (4, 1) and (5, 1). Both differ by 30, and the result
    // is 900, not 1800, so the score is a mean over ring pixels.
    EXPECT_EQ(offsetRingDistance(buf, labels, 1, 1, 2, 2, 3, 0), 900.0); // every red differs by 30
    // Here the reds differ by 20. The moved box starts at x = 3, right beside the original, which
    // ends at x = 2: touching is allowed, overlapping is not.
    EXPECT_EQ(offsetRingDistance(buf, labels, 1, 1, 2, 2, 2, -1), 400.0);
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        int64_t dx, dy, w, h;
    };
    // In order: two boxes that overlap their old place, then ones leaving the picture on the left,
    // on the right (x reaches 10) and at the bottom (y reaches 4), and last an empty box. Infinity
    // means the displacement cannot be used.
    for (const Case& c : {Case{1, 0, 2, 2}, Case{-1, 1, 2, 2}, Case{-2, 0, 2, 2}, Case{8, 0, 2, 2}, Case{2, 3, 2, 2},
                          Case{3, 0, 0, 2}})
        EXPECT_EQ(offsetRingDistance(buf, labels, 1, 1, c.w, c.h, c.dx, c.dy), inf) << c.dx << "," << c.dy;
    const uint8_t holes[4] = {healHole, healHole, healHole, healHole};
    // Without a ring pixel there is nothing to average, which must give infinity and not a perfect
    // 0.
    EXPECT_EQ(offsetRingDistance(buf, holes, 1, 1, 2, 2, 3, 0), inf);
}

TEST(SpotHealing, MembraneInterpolatesALinearRing)
{
    // A harmonic function (linear) on the ring is continued into the hole;
    // the box is large enough for several coarser levels.
    const int64_t W = 70, H = 50;
    std::vector<uint8_t> labels(size_t(W * H), healRing);
    std::vector<float> field(size_t(W * H * 4), 0.0f);
    for (int64_t y = 0; y < H; ++y)
        for (int64_t x = 0; x < W; ++x) {
            const int64_t i = y * W + x;
            const bool hole = x >= 4 && x < W - 4 && y >= 4 && y < H - 4;
            labels[size_t(i)] = hole ? healHole : healRing;
            // Each channel gets its own slope, so mixed-up channels would show. In a linear field
            // every value is the mean of its four neighbours: channel 0 at (10, 10) is 30, between
            // 29, 31, 28 and 32. The constant 50 is a start far from most of the answers.
            for (int c = 0; c < 4; ++c) field[size_t(4 * i + c)] = hole ? 50.0f : float((c + 1) * x + 2 * y);
        }
    solveMembrane(field.data(), labels.data(), W, H, 0);
    for (int64_t y = 0; y < H; ++y)
        for (int64_t x = 0; x < W; ++x)
            for (int c = 0; c < 4; ++c)
                ASSERT_NEAR(field[size_t(4 * (y * W + x) + c)], float((c + 1) * x + 2 * y), 0.5f) << x << "," << y;
}

} // namespace
} // namespace lv::kernels
