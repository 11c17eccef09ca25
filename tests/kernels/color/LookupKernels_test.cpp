/*
 * Holds the channel table, colour cube and histogram kernels to the plain versions in
 * LookupKernelsReference.h and to pixels worked out by hand. The helpers build two sorts of tables
 * and cubes: identities, which must return valid pixels unchanged, and seeded random ones with
 * values outside 0 to 1, which drive the clamps. The comparisons run both versions on equal inputs
 * and ask for equal bytes, or equal doubles in the histogram, so a change of rounding in one of
 * them shows. Fixed seeds make a failure repeatable.
 */
#include "kernels/color/LookupKernels.h"

#include "LookupKernelsReference.h"
#include "support/TestPictures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace lv::kernels {
namespace {

using test::TestImage;

// Serves as the length of one contiguous run starting at bytes.data(), so it fits only pictures
// without row padding.
uint64_t pixelCount(const TestImage& img)
{
    return img.width * img.height;
}

// Every byte pair, valid or not, with the three channels differing.
TestImage allBytePairs()
{
    TestImage img(256, 256);
    // Alpha follows the row and red the column, so red is above alpha wherever c > a. The blue
    // byte wraps: c = 40 gives 280, stored as 24.
    for (int a = 0; a < 256; ++a)
        for (int c = 0; c < 256; ++c) img.set(c, a, uint8_t(c), uint8_t(255 - c), uint8_t(c * 7), uint8_t(a));
    return img;
}

ChannelTables identityTables()
{
    ChannelTables t;
    for (int i = 0; i < 768; ++i) t[i] = float(i % 256) / 255.0f;
    return t;
}

// Random entries from −0.3 to 1.3 with a few extreme ones set on top: infinity at red level 17,
// minus infinity at green 44 (300 − 256), NaN at blue 88 (600 − 512), and 40 at blue's last level.
// They must pass through interpolation and clamp alike in both versions.
ChannelTables wildTables(uint32_t seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> d(-0.3f, 1.3f);
    ChannelTables t;
    for (float& v : t) v = d(rng);
    t[17] = std::numeric_limits<float>::infinity();
    t[300] = -std::numeric_limits<float>::infinity();
    t[600] = std::numeric_limits<float>::quiet_NaN();
    t[767] = 40.0f;
    return t;
}

std::vector<float> identityCube(int n)
{
    std::vector<float> cube(size_t(4) * n * n * n);
    for (int b = 0; b < n; ++b)
        for (int g = 0; g < n; ++g)
            for (int r = 0; r < n; ++r) {
                // Must match the kernel's layout, red fastest and blue slowest; with red and blue
                // swapped, the identity would exchange these channels.
                float* e = cube.data() + 4 * (r + n * g + n * n * b);
                e[0] = float(r) / float(n - 1), e[1] = float(g) / float(n - 1), e[2] = float(b) / float(n - 1);
                e[3] = 1;
            }
    return cube;
}

// The fourth float of each entry is random too, so a version that let it into the colour would
// differ from the reference.
std::vector<float> wildCube(int n, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> d(-0.2f, 1.2f);
    std::vector<float> cube(size_t(4) * n * n * n);
    for (float& v : cube) v = d(rng);
    return cube;
}

// Dividing by alpha, interpolating and multiplying back has to land on the starting byte for every
// valid pair, in both versions.
TEST(ChannelLUTs, IdentityKeepsEveryValidPixel)
{
    TestImage img = test::allValidPairs();
    const auto before = img.bytes;
    applyChannelLUTs(img.bytes.data(), pixelCount(img), identityTables());
    EXPECT_EQ(img.bytes, before);
    reference::applyChannelLUTs(img.bytes.data(), pixelCount(img), identityTables());
    EXPECT_EQ(img.bytes, before);
}

TEST(ChannelLUTs, FastFormMatchesReference)
{
    for (uint32_t seed : {1u, 2u, 3u}) {
        const ChannelTables t = wildTables(seed);
        // The byte-pair picture is long enough for the whole-table form.
        for (const TestImage& source : {allBytePairs(), test::randomImage(97, 31, seed, true)}) {
            TestImage fast = source, ref = source;
            applyChannelLUTs(fast.bytes.data(), pixelCount(fast), t);
            reference::applyChannelLUTs(ref.bytes.data(), pixelCount(ref), t);
            ASSERT_EQ(fast.bytes, ref.bytes) << "seed " << seed;
            // Colour above alpha is not valid premultiplied data, so even infinite or oversized
            // entries must end at or below alpha. Transparent pixels are left out, because their
            // stray bytes are kept and may exceed 0.
            for (size_t i = 0; i < fast.bytes.size(); i += 4)
                for (int c = 0; c < 3 && fast.bytes[i + 3] > 0; ++c)
                    ASSERT_LE(fast.bytes[i + c], fast.bytes[i + 3]) << "clamped to alpha";
        }
    }
}

TEST(ChannelLUTs, EdgeLevels)
{
    // Entries not set below are 0. At level 255 the first pixel gives red 0.5 · 100 = 50, green 2
    // · 100 cut to 100, and blue 0. The −1 at blue level 254 must not leak into level 255, where
    // the fraction is 0.
    ChannelTables t{};
    t[255] = 0.5f;        // red at full level
    t[256 + 255] = 2.0f;  // green above 1: clamped to alpha
    t[512 + 254] = -1.0f; // blue below 0 near the top
    TestImage img(3, 1);
    img.set(0, 0, 100, 100, 100, 100); // colour = alpha reads level 255
    img.set(1, 0, 200, 150, 90, 80);   // colour above alpha: level 255 too
    img.set(2, 0, 9, 8, 7, 0);         // transparent: untouched
    applyChannelLUTs(img.bytes.data(), 3, t);
    EXPECT_EQ(std::vector<uint8_t>(img.bytes.begin(), img.bytes.end()),
              (std::vector<uint8_t>{50, 100, 0, 100, 40, 80, 0, 80, 9, 8, 7, 0}));
}

TEST(ColorCube, IdentityKeepsEveryValidPixel)
{
    // With n = 2 a single cell spans the whole range and interpolation does all the work; 17 and
    // 33 spread the levels over many cells.
    for (int n : {2, 17, 33}) {
        const std::vector<float> cube = identityCube(n);
        TestImage img = test::allValidPairs();
        const auto before = img.bytes;
        applyColorCubeLUT(img.bytes.data(), pixelCount(img), cube, n);
        EXPECT_EQ(img.bytes, before) << "n " << n;
    }
}

TEST(ColorCube, VectorFormMatchesReference)
{
    // With n = 2 the base index is always 0. The random pictures have 101 · 29 = 2929 and 37 · 3 =
    // 111 pixels, odd counts that leave a remainder after any even vector step.
    for (int n : {2, 5, 33}) {
        const std::vector<float> cube = wildCube(n, uint32_t(n));
        // The invalid picture puts transparent pixels with colour beside visible ones.
        for (const TestImage& source : {allBytePairs(), test::randomImage(101, 29, uint32_t(n), true),
                                        test::randomImage(37, 3, uint32_t(n), false)}) {
            TestImage fast = source, ref = source;
            applyColorCubeLUT(fast.bytes.data(), pixelCount(fast), cube, n);
            reference::applyColorCubeLUT(ref.bytes.data(), pixelCount(ref), cube, n);
            ASSERT_EQ(fast.bytes, ref.bytes) << "n " << n;
        }
    }
}

TEST(ColorCube, FullLevelReadsTheLastPlaneAndBadCubesAreRefused)
{
    const int n = 4;
    std::vector<float> cube = identityCube(n);
    // The far corner holds a marker colour; full red, green and blue land on it exactly.
    float* corner = cube.data() + 4 * (3 + n * 3 + n * n * 3);
    corner[0] = 0.2f, corner[1] = 0.4f, corner[2] = 1.5f;
    TestImage img(2, 1);
    img.set(0, 0, 200, 200, 200, 200);
    img.set(1, 0, 9, 8, 7, 0);
    // Level 255 in all channels must read the corner alone: 0.2 · 200 = 40, 0.4 · 200 = 80, and
    // 1.5 · 200 cut to alpha 200. A share of a neighbouring entry would change these bytes.
    applyColorCubeLUT(img.bytes.data(), 2, cube, n);
    EXPECT_EQ(std::vector<uint8_t>(img.bytes.begin(), img.bytes.end()),
              (std::vector<uint8_t>{40, 80, 200, 200, 9, 8, 7, 0}));

    TestImage untouched = test::randomImage(8, 8, 5);
    const auto before = untouched.bytes;
    // Three refusals: one float too few, a side below 2, and a side of 2^30 whose cube overflows
    // 64 bits. Each must leave the picture as it was.
    applyColorCubeLUT(untouched.bytes.data(), 64, std::span<const float>(cube).first(cube.size() - 1), n);
    applyColorCubeLUT(untouched.bytes.data(), 64, cube, 1);
    applyColorCubeLUT(untouched.bytes.data(), 64, cube, 1 << 30);
    EXPECT_EQ(untouched.bytes, before);
}

TEST(Histogram, OpaqueRedPixel)
{
    TestImage img(2, 1);
    img.set(0, 0, 255, 0, 0, 255);
    img.set(1, 0, 200, 100, 50, 0); // transparent: counts nowhere
    HistogramBins bins{};
    accumulateHistogram(img.bytes.data(), nullptr, 2, bins);
    HistogramBins expected{};
    expected[256 + 255] = 1;
    expected[512 + 0] = 1;
    expected[768 + 0] = 1;
    expected[255] = 1.0 / 3.0;
    // Green and blue are both at level 0, so two thirds land in the combined bin 0. They are
    // written as a sum because the kernel's result is compared exactly.
    expected[0] = 1.0 / 3.0 + 1.0 / 3.0;
    EXPECT_EQ(bins, expected);
}

TEST(Histogram, WeightsFollowAlphaAndMask)
{
    TestImage img(3, 1);
    img.set(0, 0, 51, 51, 51, 51);    // straight 255 at alpha 0.2
    img.set(1, 0, 200, 90, 10, 100);  // invalid red: level 255
    img.set(2, 0, 128, 128, 128, 255);
    const uint8_t mask[3] = {255, 0, 51};
    HistogramBins bins{};
    // The first pixel weighs 51 / 255 = 0.2 at level 255, the third 0.2 at level 128 through its
    // mask of 51. The second is at red level 255 too, but its mask of 0 keeps that bin at 0.2.
    accumulateHistogram(img.bytes.data(), mask, 3, bins);
    EXPECT_DOUBLE_EQ(bins[256 + 255], 0.2);
    EXPECT_EQ(bins[256 + 229], 0.0) << "mask 0 weighs nothing";
    EXPECT_DOUBLE_EQ(bins[256 + 128], 0.2);
    EXPECT_DOUBLE_EQ(bins[128], 0.2);
}

// Adding d n times rounds after each step, which x + n · d does not reproduce. From
// 9007199254740990, adding 1 stops at 2^53 = 9007199254740992, where a further 1 is rounded away.
// repeatedSum has to return the same double as the loop, rounding included.
TEST(Histogram, RepeatedSumEqualsAdditionOneByOne)
{
    std::mt19937_64 rng(3);
    const double third = (255.0 / 255.0) / 3.0;
    std::vector<double> starts = {0.0,        0.1,        0.5,       0.75, 1.0, 1.0 / 3.0, 7.25, 1e6 + 0.3,
                                  4503599627370000.0, 9007199254740990.0, 123456.0, 0.999999};
    // A random 53-bit whole number scaled by 2^−60 to 2^−21 gives full mantissas from below 2^−7
    // up to almost 2^32.
    for (int i = 0; i < 40; ++i) starts.push_back(std::ldexp(double(rng() >> 11), int(rng() % 40) - 60));
    for (double x : starts)
        for (double d : {1.0, third, 0.2, 0.0625, 0.3 / 255.0 * 0.7, 3.0})
            for (uint64_t n : {1ull, 2ull, 3ull, 5ull, 100ull, 4097ull, 250'000ull}) {
                double slow = x;
                for (uint64_t k = 0; k < n; ++k) slow += d;
                // Exact equality on purpose: a tolerance would hide a rounding step that was
                // skipped.
                ASSERT_EQ(repeatedSum(x, d, n), slow) << "x " << x << " d " << d << " n " << n;
            }
}

TEST(Histogram, FastFormMatchesReferenceBitForBit)
{
    std::vector<uint8_t> mask(256 * 256);
    std::mt19937 rng(9);
    for (auto& m : mask) m = uint8_t(rng());
    // Long opaque and transparent runs (counted) broken by soft pixels and
    // short runs (added one by one), with bins already holding fractions.
    TestImage runs(256, 256);
    for (uint64_t y = 0; y < 256; ++y)
        for (uint64_t x = 0; x < 256; ++x) {
            const uint32_t v = uint32_t(rng());
            // Every fifth row has random alpha. In the others 20 of 300 positions are transparent
            // and the rest opaque, and the pattern shifts by 7 per row, so runs end at varying
            // places.
            const uint8_t a = y % 5 == 4 ? uint8_t(v >> 24) : (x + 7 * y) % 300 < 20 ? 0 : 255;
            // The remainder by a + 1 keeps colour at or below alpha, and gives 0 when alpha is 0.
            const uint8_t c = uint8_t(v % (a + 1u)), g = uint8_t((v >> 8) % (a + 1u));
            runs.set(x, y, c, g, uint8_t(x % (a + 1u)), a);
        }
    std::vector<uint8_t> selection(256 * 256);
    // Each thousand mask bytes hold 700 at full, 200 at zero and 100 changing from pixel to pixel,
    // so mask runs and picture runs end at different places.
    for (size_t i = 0; i < selection.size(); ++i) selection[i] = i % 1000 < 700 ? 255 : i % 1000 < 900 ? 0 : uint8_t(i);
    for (const TestImage& source : {allBytePairs(), test::randomImage(256, 256, 4, false), runs}) {
        for (const uint8_t* m : {static_cast<const uint8_t*>(nullptr), static_cast<const uint8_t*>(mask.data()),
                                 static_cast<const uint8_t*>(selection.data())}) {
            HistogramBins fast{}, ref{};
            // Two calls into the same bins, as callers accumulate several runs.
            for (int pass = 0; pass < 2; ++pass) {
                accumulateHistogram(source.bytes.data(), m, pixelCount(source), fast);
                reference::accumulateHistogram(source.bytes.data(), m, pixelCount(source), ref);
            }
            EXPECT_EQ(fast, ref) << (m ? "masked" : "unmasked");
        }
    }
}

} // namespace
} // namespace lv::kernels
