#include "kernels/buffers/BufferKernels.h"

#include "BufferKernelsReference.h"
#include "detail/KernelBuilds.h"
#include "kernels/PixelBounds.h"
#include "platform/gfx/PixelMath.h"
#include "platform/gfx/PixelView.h"
#include "support/TestPictures.h"

#include <gtest/gtest.h>

#include <array>

namespace lv::kernels {
namespace {

using test::TestImage;
using test::Px;

TEST(BufferKernels, WorkedPixels)
{
    struct Case {
        const char* kernel;
        Px in;
        uint8_t mask;
        Px out;
    };
    const Case cases[] = {
        {"unpremultiply", {10, 20, 30, 40}, 0, {64, 128, 191, 255}},
        {"unpremultiply", {200, 0, 0, 100}, 0, {255, 0, 0, 255}},
        {"unpremultiply", {0, 0, 0, 0}, 0, {0, 0, 0, 255}},
        {"unpremultiply", {7, 9, 11, 0}, 0, {0, 0, 0, 255}},
        {"unpremultiply", {12, 200, 255, 255}, 0, {12, 200, 255, 255}},
        {"mask", {255, 128, 1, 255}, 128, {128, 64, 1, 128}},
        {"mask", {255, 128, 1, 255}, 0, {0, 0, 0, 0}},
        {"mask", {255, 128, 1, 7}, 255, {255, 128, 1, 255}},
        {"clamp", {90, 10, 70, 60}, 0, {60, 10, 60, 60}},
        {"clamp", {5, 10, 60, 60}, 0, {5, 10, 60, 60}},
        {"clamp", {9, 9, 9, 0}, 0, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        TestImage img(1, 1);
        img.set(0, 0, c.in[0], c.in[1], c.in[2], c.in[3]);
        const std::string k = c.kernel;
        if (k == "unpremultiply") unpremultiplyToOpaque(img.buffer());
        if (k == "mask") applyMaskAsAlpha(img.buffer(), &c.mask, 1);
        if (k == "clamp") clampColorToAlpha(img.bytes.data(), 1);
        EXPECT_EQ(test::pixelAt(img, 0, 0), c.out) << k << " of " << int(c.in[0]) << "," << int(c.in[1]) << ","
                                             << int(c.in[2]) << "," << int(c.in[3]);
    }
}

// The table and shift forms agree with the plain arithmetic on every byte
// pair, valid or not, and leave row padding alone.
TEST(BufferKernels, FastFormsMatchReferenceOnEveryBytePair)
{
    TestImage img(256, 256, 12);
    for (int a = 0; a < 256; ++a)
        for (int c = 0; c < 256; ++c) img.set(c, a, uint8_t(c), uint8_t(255 - c), uint8_t(c ^ a), uint8_t(a));

    TestImage fast = img, ref = img;
    unpremultiplyToOpaque(fast.buffer());
    reference::unpremultiplyToOpaque(ref.buffer());
    EXPECT_EQ(fast.bytes, ref.bytes);
    EXPECT_TRUE(fast.paddingIntact());

    // The mask byte runs over every value against every colour byte.
    std::vector<uint8_t> mask(256 * 256 + 256 * 3);
    const uint64_t maskRowBytes = 256 + 3;
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) mask[y * maskRowBytes + x] = uint8_t(y);
    fast = img, ref = img;
    applyMaskAsAlpha(fast.buffer(), mask.data(), maskRowBytes);
    reference::applyMaskAsAlpha(ref.buffer(), mask.data(), maskRowBytes);
    EXPECT_EQ(fast.bytes, ref.bytes);
    EXPECT_TRUE(fast.paddingIntact());

    fast = img;
    clampColorToAlpha(fast.bytes.data(), 0);
    EXPECT_EQ(fast.bytes, img.bytes);

    // Opaque runs that the fast form skips, cut at odd widths.
    TestImage runs = test::randomImage(61, 7, 21, true, 5);
    for (uint64_t y = 0; y < 7; ++y)
        for (uint64_t x = 3 + y; x < 40 + y; ++x) runs.px(x, y)[3] = 255;
    fast = runs, ref = runs;
    unpremultiplyToOpaque(fast.buffer());
    reference::unpremultiplyToOpaque(ref.buffer());
    EXPECT_EQ(fast.bytes, ref.bytes);
}

TEST(BufferKernels, ClampLeavesValidPixelsAlone)
{
    TestImage img = test::allValidPairs();
    const auto before = img.bytes;
    clampColorToAlpha(img.bytes.data(), img.width * img.height);
    EXPECT_EQ(img.bytes, before);
}

TEST(BufferKernels, OpaqueBoundsOfSinglePixels)
{
    // Widths around the block size of the word scan, the pixel at every column.
    for (uint64_t w : {1u, 2u, 15u, 16u, 17u, 33u, 70u}) {
        for (uint64_t x = 0; x < w; ++x) {
            TestImage img(w, 3, 4);
            std::fill(img.bytes.begin(), img.bytes.end(), 0);
            img.set(x, 1, 0, 0, 0, 1);
            const PixelBounds expected{x, 1, x + 1, 2};
            EXPECT_EQ(opaquePixelBounds(img.buffer()), expected) << "w=" << w << " x=" << x;
        }
    }
    TestImage clear(40, 5);
    std::fill(clear.bytes.begin(), clear.bytes.end(), 0);
    clear.set(3, 2, 255, 255, 255, 0); // colour without alpha does not count
    EXPECT_EQ(opaquePixelBounds(clear.buffer()), PixelBounds{});
    EXPECT_EQ(opaquePixelBounds(gfx::PixelView{clear.bytes.data(), 0, 5, 160}), PixelBounds{});
    EXPECT_EQ(opaquePixelBounds(gfx::PixelView{clear.bytes.data(), 40, 0, 160}), PixelBounds{});
}

TEST(BufferKernels, OpaqueBoundsMatchReferenceOnSparsePictures)
{
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        std::mt19937 rng(seed);
        const uint64_t w = 1 + rng() % 90, h = 1 + rng() % 12;
        TestImage img(w, h, rng() % 9);
        for (uint64_t y = 0; y < h; ++y)
            for (uint64_t x = 0; x < w; ++x) img.set(x, y, 9, 9, 9, rng() % 97 == 0 ? uint8_t(1 + rng() % 255) : 0);
        EXPECT_EQ(opaquePixelBounds(img.buffer()), reference::opaquePixelBounds(img.buffer())) << "seed " << seed;
    }
}

// The clipping-stack sequence: saving alpha, going opaque and putting alpha
// back returns every valid pixel within the rounding of one un-gfx::premultiply.
TEST(BufferKernels, ClippingStackRoundTrip)
{
    TestImage img = test::allValidPairs(8);
    const TestImage original = img;
    std::vector<uint8_t> alpha(img.width * img.height);
    extractAlphaChannel(img.buffer(), alpha.data(), img.width);
    EXPECT_EQ(img.bytes, original.bytes) << "extracting alpha changes nothing";
    unpremultiplyToOpaque(img.buffer());
    applyMaskAsAlpha(img.buffer(), alpha.data(), img.width);
    EXPECT_TRUE(img.paddingIntact());
    for (uint64_t y = 0; y < img.height; ++y)
        for (uint64_t x = 0; x < img.width; ++x) {
            const uint8_t* o = original.px(x, y);
            const uint8_t* p = img.px(x, y);
            ASSERT_EQ(alpha[y * img.width + x], o[3]);
            ASSERT_EQ(p[3], o[3]);
            for (int c = 0; c < 3; ++c) ASSERT_EQ(p[c], o[c]) << "pixel " << x << "," << y;
        }
}

// Every build interleaves planes as the plain form does, for every colour and
// alpha byte pair in each kind of colour, into pixels that start off a
// vector's alignment, with a count no vector width divides.
TEST(BufferKernels, PlanesInterleaveAsTheReferenceInEveryBuild)
{
    constexpr uint64_t n = 256 * 256 + 13;
    std::vector<uint8_t> planes(4 * n);
    uint8_t *r = planes.data(), *g = r + n, *b = g + n, *a = b + n;
    for (uint64_t i = 0; i < n; ++i)
        r[i] = uint8_t(i), g[i] = uint8_t(255 - i), b[i] = uint8_t(i ^ (i >> 8)), a[i] = uint8_t(i >> 8);
    struct Form {
        const uint8_t* alpha;
        PlaneColour colour;
    };
    const Form forms[] = {{a, PlaneColour::straight}, {a, PlaneColour::overWhite}, {nullptr, PlaneColour::straight}};
    std::vector<uint8_t> expected[3];
    for (int f = 0; f < 3; ++f) {
        expected[f].assign(4 * n + 1, 0);
        reference::interleavePlanes(expected[f].data() + 1, r, g, b, forms[f].alpha, forms[f].colour, n);
    }
    for (gfx::InstructionSet set : {gfx::InstructionSet::baseline, gfx::InstructionSet::avx2, gfx::InstructionSet::avx512}) {
        if (!forceKernelBuildForTesting(set) && set != gfx::InstructionSet::baseline) continue;
        for (int f = 0; f < 3; ++f) {
            std::vector<uint8_t> out(4 * n + 1, 0);
            interleavePlanes(out.data() + 1, r, g, b, forms[f].alpha, forms[f].colour, n);
            EXPECT_TRUE(out == expected[f]) << "form " << f << ", " << gfx::instructionSetName(set);
        }
    }
    forceKernelBuildForTesting(std::nullopt);
    std::vector<uint8_t> untouched(16, 7);
    interleavePlanes(untouched.data(), r, nullptr, b, a, PlaneColour::straight, 4);
    EXPECT_EQ(untouched, std::vector<uint8_t>(16, 7));
}

TEST(BufferKernels, RefusesRowsShorterThanTheirPixels)
{
    TestImage img = test::randomImage(8, 4, 3, false);
    const auto before = img.bytes;
    gfx::MutablePixelView bad{img.bytes.data(), 8, 4, 31};
    unpremultiplyToOpaque(bad);
    std::vector<uint8_t> gray(64, 7);
    applyMaskAsAlpha(img.buffer(), gray.data(), 7); // mask rows too short
    extractAlphaChannel(img.buffer(), nullptr, 8);
    EXPECT_EQ(img.bytes, before);
    EXPECT_EQ(opaquePixelBounds(gfx::PixelView{nullptr, 8, 4, 32}), PixelBounds{});
    EXPECT_EQ(opaquePixelBounds(gfx::PixelView{img.bytes.data(), uint64_t(1) << 62, 4, uint64_t(1) << 62}),
              PixelBounds{});
}

} // namespace
} // namespace lv::kernels
