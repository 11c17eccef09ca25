#include "kernels/noise/GrainVignette.h"

#include "detail/NoiseReference.h"
#include "support/TestPictures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace lv::kernels {
namespace {

using test::TestImage;

TestImage uniform(uint64_t w, uint64_t h, uint8_t v, uint8_t a = 255)
{
    TestImage img(w, h);
    for (uint64_t y = 0; y < h; ++y)
        for (uint64_t x = 0; x < w; ++x) img.set(x, y, v, v, v, a);
    return img;
}

FilmGrainSettings grain(double amount = 60, double size = 3, double roughness = 40)
{
    FilmGrainSettings s;
    s.seed = 1234;
    s.amount = amount;
    s.size = size;
    s.roughness = roughness;
    return s;
}

TEST(FilmGrain, NothingToDoLeavesTheBufferAlone)
{
    const TestImage original = test::randomImage(20, 7, 5, false);
    for (FilmGrainSettings s : {grain(0), grain(-3), grain(NAN)}) {
        TestImage img = original;
        addFilmGrain(img.buffer(), s);
        EXPECT_EQ(img.bytes, original.bytes);
    }
    FilmGrainSettings noScale = grain();
    noScale.scale = 0;
    TestImage img = original;
    addFilmGrain(img.buffer(), noScale);
    EXPECT_EQ(img.bytes, original.bytes);
}

// The cached-lattice form equals the per-pixel form over cells smaller and
// larger than a pixel, odd scales, far origins and clamped settings.
TEST(FilmGrain, MatchesReferenceAcrossSettings)
{
    struct Case {
        double size, roughness, scale, originX, originY, amount;
    };
    const Case cases[] = {
        {3, 40, 1, 0, 0, 60},       {0, 0, 1, 0, 0, 100},          {0.3, 100, 0.37, -5.25, 17.5, 30},
        {7.5, 150, 2.5, 1e3, -1e3, 250}, {1, -10, 1, 6.5e12, -3.3e15, 80}, {40, 50, 0.5, -2, -2, 45},
    };
    for (const Case& c : cases) {
        FilmGrainSettings s = grain(c.amount, c.size, c.roughness);
        s.scale = c.scale, s.originX = c.originX, s.originY = c.originY;
        // Tall enough that the kernel's rows go in several regions.
        TestImage fast = test::randomImage(61, 1500, 77, false, 8), ref = fast;
        addFilmGrain(fast.buffer(), s);
        reference::addFilmGrain(ref.buffer(), s);
        EXPECT_EQ(fast.bytes, ref.bytes) << "size " << c.size << " scale " << c.scale << " origin " << c.originX;
        EXPECT_TRUE(fast.paddingIntact());
    }
    // Amount above 100 acts as 100.
    TestImage a = test::randomImage(30, 5, 9), b = a;
    addFilmGrain(a.buffer(), grain(100));
    addFilmGrain(b.buffer(), grain(180));
    EXPECT_EQ(a.bytes, b.bytes);
}

TEST(FilmGrain, GrainIsFixedInNoiseSpace)
{
    // A crop rendered with its offset as origin reproduces the full render.
    const TestImage source = test::randomImage(40, 30, 11);
    TestImage full = source;
    addFilmGrain(full.buffer(), grain());
    TestImage crop(13, 9);
    for (uint64_t y = 0; y < 9; ++y)
        for (uint64_t x = 0; x < 13; ++x) std::memcpy(crop.px(x, y), source.px(x + 21, y + 17), 4);
    FilmGrainSettings shifted = grain();
    shifted.originX = 21, shifted.originY = 17;
    addFilmGrain(crop.buffer(), shifted);
    for (uint64_t y = 0; y < 9; ++y)
        for (uint64_t x = 0; x < 13; ++x) ASSERT_EQ(std::memcmp(crop.px(x, y), full.px(x + 21, y + 17), 4), 0);

    // A half-size preview at scale 2 samples the full field at twice the
    // spacing: its pixel (x, y) lands where full pixel (2x, 2y) does when the
    // full render is shifted by half a pixel.
    TestImage half = uniform(20, 15, 100), whole = uniform(40, 30, 100);
    FilmGrainSettings preview = grain();
    preview.scale = 2;
    addFilmGrain(half.buffer(), preview);
    FilmGrainSettings offset = grain();
    offset.originX = offset.originY = 0.5;
    addFilmGrain(whole.buffer(), offset);
    for (uint64_t y = 0; y < 15; ++y)
        for (uint64_t x = 0; x < 20; ++x) ASSERT_EQ(std::memcmp(half.px(x, y), whole.px(2 * x, 2 * y), 4), 0);
}

TEST(FilmGrain, StrongestInTheMidtones)
{
    // The weight is 0.4 at black and 1.0 at mid gray: the largest upward
    // change on black is 0.4 of the largest on gray, within rounding.
    TestImage black = uniform(200, 200, 0), gray = uniform(200, 200, 128);
    addFilmGrain(black.buffer(), grain(100, 2, 50));
    addFilmGrain(gray.buffer(), grain(100, 2, 50));
    int upBlack = 0, upGray = 0;
    for (uint64_t i = 0; i < black.bytes.size(); i += 4) {
        upBlack = std::max(upBlack, int(black.bytes[i]));
        upGray = std::max(upGray, int(gray.bytes[i]) - 128);
        ASSERT_EQ(gray.bytes[i], gray.bytes[i + 1]) << "monochrome";
        ASSERT_EQ(gray.bytes[i + 3], 255);
    }
    ASSERT_GT(upGray, 20);
    EXPECT_NEAR(double(upBlack) / upGray, 0.4, 0.03);
}

VignetteSettings vignette(double amount)
{
    VignetteSettings v;
    v.rectWidth = 9, v.rectHeight = 9;
    v.amount = amount;
    v.red = 1.0, v.green = 0.5, v.blue = 0.0;
    return v;
}

TEST(Vignette, CentreStaysCornersTakeTheColour)
{
    TestImage img = uniform(9, 9, 200);
    applyVignette(img.buffer(), vignette(100));
    const uint8_t* centre = img.px(4, 4);
    EXPECT_EQ(centre[0], 200);
    EXPECT_EQ(centre[1], 200);
    const uint8_t* corner = img.px(0, 0);
    EXPECT_EQ(corner[0], 255);
    EXPECT_EQ(corner[1], 128);
    EXPECT_EQ(corner[2], 0);
    EXPECT_EQ(corner[3], 255);
}

TEST(Vignette, TransparentPixels)
{
    // Off: transparent pixels and alpha are left alone.
    TestImage clear = uniform(9, 9, 0, 0);
    clear.set(4, 0, 50, 60, 70, 128);
    const TestImage before = clear;
    applyVignette(clear.buffer(), vignette(100));
    for (uint64_t y = 0; y < 9; ++y)
        for (uint64_t x = 0; x < 9; ++x) {
            EXPECT_EQ(clear.px(x, y)[3], before.px(x, y)[3]);
            if (before.px(x, y)[3] == 0) {
                EXPECT_EQ(std::memcmp(clear.px(x, y), before.px(x, y), 4), 0);
            }
        }
    // On: a transparent corner gets the colour at alpha round(255 × coverage);
    // amount 50 gives coverage 0.5 where the falloff is complete.
    TestImage painted = uniform(9, 9, 0, 0);
    VignetteSettings v = vignette(50);
    v.paintTransparent = true;
    applyVignette(painted.buffer(), v);
    const uint8_t* corner = painted.px(0, 0);
    EXPECT_EQ(corner[3], 128);
    EXPECT_EQ(corner[0], 128);
    EXPECT_EQ(corner[1], 64);
    EXPECT_EQ(corner[2], 0);
    EXPECT_EQ(painted.px(4, 4)[3], 0) << "the centre is never painted";
}

TEST(Vignette, FeatherBelowFiveActsAsFive)
{
    TestImage a = test::randomImage(31, 23, 4), b = a;
    VignetteSettings v = vignette(80);
    v.rectWidth = 31, v.rectHeight = 23, v.midpoint = 40, v.feather = 1;
    applyVignette(a.buffer(), v);
    v.feather = 5;
    applyVignette(b.buffer(), v);
    EXPECT_EQ(a.bytes, b.bytes);
}

// The vignette's vector form gives the plain per-pixel form's bytes: frames
// inside and around the picture, every roundness, feather and highlight
// setting worth telling apart, the colour laid over transparent pixels or
// not, over rows longer than a block of a picture
// with transparent and partly transparent pixels, of an opaque one (every
// byte value under alpha 255, which has a path of its own), and of an opaque
// one with a translucent pixel here and there.
TEST(Vignette, MatchesReferenceAcrossSettings)
{
    struct Case {
        double x, y, w, h, amount, midpoint, roundness, feather, highlights;
        bool paintTransparent;
    };
    const Case cases[] = {
        {0, 0, 301, 23, 100, 50, 0, 50, 0, false},      {-40, 5, 380, 10, 60, 20, 100, 3, 40, false},
        {30, -8, 150, 40, 35, 90, -100, 100, -80, false}, {0, 0, 301, 23, 250, 0, 50, 0, 100, false},
        {10, 2, 200, 15, 80, 40, 30, 20, 25, true},       {-40, 5, 380, 10, 100, 20, 100, 3, -80, true},
        {0, 0, 301, 23, 250, 0, -100, 0, 100, true},
    };
    const TestImage mixed = test::randomImage(301, 23, 41, false, 4);
    TestImage opaque = mixed, dotted = mixed;
    for (uint64_t y = 0; y < 23; ++y)
        for (uint64_t x = 0; x < 301; ++x) {
            const uint8_t* p = mixed.px(x, y);
            opaque.set(x, y, p[0], p[1], p[2], 255);
            const uint8_t a = (x * 7 + y * 3) % 97 == 0 ? 90 : 255;
            dotted.set(x, y, std::min(p[0], a), std::min(p[1], a), std::min(p[2], a), a);
        }
    const TestImage* pictures[] = {&mixed, &opaque, &dotted};
    for (const Case& c : cases)
        for (int k = 0; k < 3; ++k) {
            VignetteSettings v;
            v.rectX = c.x, v.rectY = c.y, v.rectWidth = c.w, v.rectHeight = c.h, v.amount = c.amount;
            v.midpoint = c.midpoint, v.roundness = c.roundness, v.feather = c.feather, v.highlights = c.highlights;
            v.paintTransparent = c.paintTransparent, v.red = 0.9, v.green = 0.3, v.blue = 0.05;
            TestImage fast = *pictures[k], ref = *pictures[k];
            applyVignette(fast.buffer(), v);
            reference::applyVignette(ref.buffer(), v);
            EXPECT_EQ(fast.bytes, ref.bytes) << "frame " << c.x << "," << c.y << " roundness " << c.roundness
                                             << " highlights " << c.highlights << " picture " << k;
            EXPECT_TRUE(fast.paddingIntact());
        }
}

} // namespace
} // namespace lv::kernels
