/*
 * Checks the gradient map, black and white, colour balance, clipping mark and tonal contrast
 * kernels, which all change a picture in place. Some tests use pixels worked out by hand; others
 * require neutral settings and transparent pixels to come back byte for byte. Two more kinds write
 * the formula out here: in double precision, compared within one level, and in float, compared
 * exactly. The exact ones tie the kernels to an order of operations, so regrouping a float sum can
 * fail them though the formula is unchanged. Expected values are computed from an untouched
 * source, since the kernel overwrites its own copy.
 */
#include "kernels/color/ToneKernels.h"

#include "platform/gfx/PixelMath.h"
#include "platform/gfx/PixelView.h"
#include "support/TestPictures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>

namespace lv::kernels {
namespace {

using test::TestImage;
using test::Px;

TestImage onePixel(Px p)
{
    TestImage img(1, 1);
    img.set(0, 0, p[0], p[1], p[2], p[3]);
    return img;
}

Px pixelOf(const TestImage& img)
{
    const uint8_t* p = img.px(0, 0);
    return {p[0], p[1], p[2], p[3]};
}

TEST(GradientMap, LuminanceIndexesTheTableAndAlphaStays)
{
    std::array<uint8_t, 768> table{};
    // The table holds 256 RGB triples, entry i being (i, 255 − i, 7), so the red and green results
    // tell which entry was read.
    for (int i = 0; i < 256; ++i) table[3 * i] = uint8_t(i), table[3 * i + 1] = uint8_t(255 - i), table[3 * i + 2] = 7;
    TestImage red = onePixel({255, 0, 0, 255});
    // Pure red reads entry 54 = (54, 201, 7), which fits a red weight of 0.2126 (0.2126 · 255 =
    // 54.2). The 0.299 used for colour balance would give entry 76.
    applyGradientMapLUT(red.buffer(), table);
    EXPECT_EQ(pixelOf(red), (Px{54, 201, 7, 255}));

    // Half-transparent white: straight white, entry 255 = (255, 0, 7), premultiplied by 128.
    TestImage white = onePixel({128, 128, 128, 128});
    // Blue shows the rounding after premultiplying: 7 · 128 / 255 = 3.51 becomes 4.
    applyGradientMapLUT(white.buffer(), table);
    EXPECT_EQ(pixelOf(white), (Px{128, 0, 4, 128}));
}

// Kernels whose neutral settings must return every valid pixel exactly, and
// which must leave transparent pixels alone whatever their colour bytes hold.
TEST(ToneKernels, NeutralSettingsKeepEveryValidPixel)
{
    const ColorBalanceShift zero{0, 0, 0};
    const std::pair<const char*, std::function<void(gfx::MutablePixelView)>> cases[] = {
        {"color balance", [&](gfx::MutablePixelView b) { applyColorBalance(b, zero, zero, zero, false); }},
        {"color balance, luminosity kept", [&](gfx::MutablePixelView b) { applyColorBalance(b, zero, zero, zero, true); }},
        {"clipping marks off", [](gfx::MutablePixelView b) { markClippedPixels(b, false, false); }},
    };
    for (const auto& [name, run] : cases) {
        TestImage img = test::allValidPairs(4);
        const auto before = img.bytes;
        run(img.buffer());
        EXPECT_EQ(img.bytes, before) << name;
        // Catches a kernel that writes past the pixels of a row.
        EXPECT_TRUE(img.paddingIntact()) << name;
    }

    // Transparent pixels with stray colour bytes.
    std::array<uint8_t, 768> grayRamp{};
    for (int i = 0; i < 768; ++i) grayRamp[i] = uint8_t(i / 3);
    // These settings are far from neutral, and the four kernels run one after another on the same
    // pixels. Only the rule for alpha 0 can keep the bytes as they are.
    const auto runAll = [&](gfx::MutablePixelView b) {
        applyGradientMapLUT(b, grayRamp);
        applyBlackAndWhiteMix(b, {1, 1, 1, 1, 1, 1}, true, 30, 0.5);
        applyColorBalance(b, {1, 1, 1}, {-1, 0, 1}, {0.5f, 0.5f, 0.5f}, true);
        markClippedPixels(b, true, true);
    };
    TestImage stray(16, 1);
    for (uint64_t x = 0; x < 16; ++x) stray.set(x, 0, uint8_t(x * 16), 200, 3, 0);
    const auto before = stray.bytes;
    runAll(stray.buffer());
    EXPECT_EQ(stray.bytes, before);
}

// Gray is (max − mid) · w1 + (mid − min) · w2 + min. With both weights 1 the differences add up to
// max, with both 0 only min is left: 200 and 50 for the pixel (200, 50, 100). Equal weights make
// the choice of hue weights irrelevant.
TEST(BlackAndWhite, WeightsPickBrightestOrDarkestChannel)
{
    struct Case {
        Px in;
        float weight;
        bool tint;
        double saturation;
        Px out;
    };
    const Case cases[] = {
        {{200, 50, 100, 255}, 1.0f, false, 0.0, {200, 200, 200, 255}}, // all 1: brightest channel
        {{200, 50, 100, 255}, 0.0f, false, 0.0, {50, 50, 50, 255}},    // all 0: darkest channel
        {{20, 90, 60, 128}, 1.0f, false, 0.0, {90, 90, 90, 128}},
        {{200, 50, 100, 255}, 1.0f, true, 0.0, {200, 200, 200, 255}},  // tint without saturation
    };
    for (const Case& c : cases) {
        TestImage img = onePixel(c.in);
        const float w = c.weight;
        // The hue of 200 must not show: either the tint is off, or the saturation of 0 makes its
        // chroma 0.
        applyBlackAndWhiteMix(img.buffer(), {w, w, w, w, w, w}, c.tint, 200.0, c.saturation);
        EXPECT_EQ(pixelOf(img), c.out) << int(c.in[0]) << " weight " << w;
    }
}

TEST(BlackAndWhite, TintFollowsTheHueSector)
{
    // Mid gray tinted at full saturation reaches the hue's pure colour; 120°
    // is green, 240° blue, 420° wraps to 60° (yellow).
    struct Case {
        double hue;
        Px out;
    };
    const Case cases[] = {{0, {255, 0, 0, 255}}, {120, {0, 255, 0, 255}}, {240, {0, 0, 255, 255}},
                          {420, {255, 255, 0, 255}}, {30, {255, 128, 0, 255}}};
    for (const Case& c : cases) {
        // Gray 127.5/255 is not a byte; weights 0.5 on a (255, 0, 0) pixel make it.
        TestImage img = onePixel({255, 0, 0, 255});
        // Max is 1 and mid and min are 0, so gray is 0.5 and the chroma at full saturation is 1.
        // Hue 30 lies halfway through the first sector: red 1, green 0.5, blue 0, and 0.5 · 255 =
        // 127.5 rounds to 128.
        applyBlackAndWhiteMix(img.buffer(), {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f}, true, c.hue, 1.0);
        EXPECT_EQ(pixelOf(img), c.out) << "hue " << c.hue;
    }
}

TEST(ColorBalance, ShiftsFollowTheToneBands)
{
    // Shadows +1 on red: a black pixel's red gains 0.7 (full shadow weight),
    // a white pixel's not at all; highlights −1 on blue darken white's blue.
    TestImage img(2, 1);
    img.set(0, 0, 0, 0, 0, 255);
    img.set(1, 0, 255, 255, 255, 255);
    // Black's red becomes 0.7 · 255 = 178.5, rounded to 179, and white's blue 0.3 · 255 = 76.5,
    // rounded to 77. Black's blue stays 0, because the highlight weight there is 0.
    applyColorBalance(img.buffer(), {1, 0, 0}, {0, 0, 0}, {0, 0, -1}, false);
    EXPECT_EQ(std::vector<uint8_t>(img.bytes.begin(), img.bytes.begin() + 8),
              (std::vector<uint8_t>{179, 0, 0, 255, 255, 255, 77, 255}));

    // With luminosity kept, a black pixel pushed to zero luminance keeps the
    // shifted values (no division by a near-zero luminance).
    TestImage black = onePixel({0, 0, 0, 255});
    applyColorBalance(black.buffer(), {-1, -1, -1}, {0, 0, 0}, {0, 0, 0}, true);
    EXPECT_EQ(pixelOf(black), (Px{0, 0, 0, 255}));

    // Luminosity kept: a red push on mid gray is compensated in luminance.
    TestImage gray = onePixel({128, 128, 128, 255});
    // Mid gray lies fully in the midtone band, so red rises by 0.5 · 0.7 = 0.35, from 0.502 to
    // 0.852. Luminance goes from 0.502 to 0.607, and the ratio 0.827 scales the pixel to about
    // (180, 106, 106), which brings luminance back to 128.
    applyColorBalance(gray.buffer(), {0, 0, 0}, {0.5f, 0, 0}, {0, 0, 0}, true);
    const Px out = pixelOf(gray);
    const double lum = 0.299 * out[0] + 0.587 * out[1] + 0.114 * out[2];
    EXPECT_GT(out[0], 128);
    EXPECT_LT(out[1], 128);
    EXPECT_NEAR(lum, 128.0, 1.0);
}

// Color Balance pixel by pixel in scalar float arithmetic, step for step as
// the kernel's lanes take it: straight colour by a reciprocal of alpha, the
// tone bands' weights, the shifts, luminosity put back by a ratio, rounding
// under alpha; transparent pixels keep their bytes.
Px colorBalanceInFloat(const uint8_t* p, const ColorBalanceShift& shadows, const ColorBalanceShift& midtones,
                       const ColorBalanceShift& highlights, bool preserveLuminosity)
{
    // Returns before any arithmetic, since the final multiplication by alpha 0 would wipe out
    // stray colour bytes.
    if (p[3] == 0) return {p[0], p[1], p[2], p[3]};
    const auto unit = [](float x) { return std::min(std::max(x, 0.0f), 1.0f); };
    // The constant is 0.333 and not a third; the exact comparison depends on that. The max changes
    // nothing in this function, as alpha is at least 1 by now.
    const float inverse = 255.0f / std::max(float(p[3]), 1.0f), third = 0.333f;
    float v[3], after[3];
    for (int c = 0; c < 3; ++c) {
        // The cap handles colour above alpha, which would otherwise start above 1. Multiplying by
        // the two reciprocals instead of dividing is part of the exact result.
        v[c] = std::min(255.0f, float(p[c]) * inverse) * (1.0f / 255.0f);
        // Shadows weigh in full up to about 0.21 and fade out by 0.46. Highlights start at about
        // 0.54 and are full from 0.79. Midtones rise where shadows fall and fall where highlights
        // rise, so at 0.5 only they act, with weight 0.7.
        const float ws = unit(0.5f - 4.0f * (v[c] - third)) * 0.7f;
        const float wm = unit(4.0f * (v[c] - third) + 0.5f) * unit(0.5f - 4.0f * ((v[c] + third) - 1.0f)) * 0.7f;
        const float wh = unit(4.0f * ((v[c] + third) - 1.0f) + 0.5f) * 0.7f;
        // The brackets fix the order of the additions: shadows and midtones, then highlights, then
        // the pixel's own value. Another grouping may round to another byte.
        after[c] = unit(((shadows[size_t(c)] * ws + midtones[size_t(c)] * wm) + highlights[size_t(c)] * wh) + v[c]);
    }
    const float y0 = gfx::rec601LuminanceFloat(v[0], v[1], v[2]);
    const float y1 = gfx::rec601LuminanceFloat(after[0], after[1], after[2]);
    // The floor of 0.0001 only keeps the division finite; when the shifted luminance is that low,
    // the ratio is not used below and the shifted value stays.
    const float ratio = y0 / std::max(y1, 0.0001f);
    Px out{0, 0, 0, p[3]};
    for (int c = 0; c < 3; ++c) {
        const float value = preserveLuminosity && y1 > 0.0001f ? unit(after[c] * ratio) : after[c];
        // Rounding is limited to alpha, so the result remains valid premultiplied colour.
        out[size_t(c)] = uint8_t(gfx::roundClamped(value * float(p[3]), p[3]));
    }
    return out;
}

TEST(ColorBalance, RowsGiveTheBytesOfThePlainSinglePrecisionSteps)
{
    // Every colour byte under every alpha, and a picture with stray bytes
    // (colour above alpha, colour under alpha 0) whose rows end off the
    // eight-pixel step.
    const TestImage pictures[] = {test::allValidPairs(), test::randomImage(61, 37, 9, false)};
    struct Settings {
        ColorBalanceShift shadows, midtones, highlights;
    };
    // The first set touches red midtones alone; the other two mix signs across channels and bands,
    // so overlapping bands can work against each other and values reach the clamps at 0 and 1.
    const Settings settings[] = {{{0, 0, 0}, {0.3f, 0, 0}, {0, 0, 0}},
                                 {{1, 1, 1}, {-1, 0, 1}, {0.5f, 0.5f, 0.5f}},
                                 {{-1, -0.7f, 0.4f}, {1, -1, 0.25f}, {-0.5f, 0.9f, -1}}};
    for (const TestImage& picture : pictures)
        for (const Settings& s : settings)
            for (const bool keep : {false, true}) {
                // The kernel works on a copy; the expected bytes come from the untouched picture
                // at the same place.
                TestImage img = picture;
                applyColorBalance(img.buffer(), s.shadows, s.midtones, s.highlights, keep);
                for (uint64_t y = 0; y < img.height; ++y)
                    for (uint64_t x = 0; x < img.width; ++x)
                        ASSERT_EQ(pixelAt(img, x, y),
                                  colorBalanceInFloat(picture.px(x, y), s.shadows, s.midtones, s.highlights, keep))
                            << x << ", " << y << " midtones " << s.midtones[0] << (keep ? ", luminosity kept" : "");
            }
}

// The marks fit a mix of 35 % pixel and 65 % pure colour, blue for shadows and red for highlights.
// One channel at 0 or at full is enough. The pixel (0, 128, 128) becomes 0.35 · 128 = 45 in green
// and 45 + 166 = 211 in blue. Where both tests hit, red is mixed over the blue result: green goes
// 128, 44.8, 15.7.
TEST(ClippingMarks, WorkedPixels)
{
    struct Case {
        Px in;
        bool shadows, highlights;
        Px out;
    };
    const Case cases[] = {
        {{0, 128, 128, 255}, true, true, {0, 45, 211, 255}},
        {{0, 128, 255, 255}, true, true, {166, 16, 89, 255}}, // blue cast, then its 1.0 blue triggers red
        {{255, 255, 255, 255}, true, true, {255, 89, 89, 255}},
        {{255, 255, 255, 255}, true, false, {255, 255, 255, 255}},
        {{0, 128, 128, 255}, false, true, {0, 128, 128, 255}},
        {{100, 100, 100, 100}, false, true, {100, 35, 35, 100}},
        {{60, 70, 80, 128}, true, true, {60, 70, 80, 128}}, // neither test: written back unchanged
    };
    for (const Case& c : cases) {
        TestImage img = onePixel(c.in);
        markClippedPixels(img.buffer(), c.shadows, c.highlights);
        EXPECT_EQ(pixelOf(img), c.out) << int(c.in[0]) << "," << int(c.in[1]) << "," << int(c.in[2]);
    }
}

// The push contains 4Y(1 − Y), which is 0 at black and white, and the tanh of the difference from
// the blurred luminance, which is 0 in a flat area. These two factors keep the first three pixels
// still.
TEST(TonalContrast, BlackWhiteAndFlatAreasStay)
{
    TestImage img(4, 1), blurred(4, 1);
    img.set(0, 0, 0, 0, 0, 255);
    img.set(1, 0, 255, 255, 255, 255);
    img.set(2, 0, 90, 90, 90, 255); // flat: blurred equals the pixel
    img.set(3, 0, 150, 150, 150, 255);
    blurred.set(0, 0, 128, 128, 128, 255);
    blurred.set(1, 0, 128, 128, 128, 255);
    blurred.set(2, 0, 90, 90, 90, 255);
    blurred.set(3, 0, 100, 100, 100, 255);
    const TestImage blurBefore = blurred;
    // For the last pixel Y is 0.588 against 0.392 in the blurred picture. The push is 0.18 ·
    // tanh(1.18) · 0.97 = 0.144, so 150 ends near 187. An amount of 50 stands for a factor of 1.
    applyTonalContrast(img.buffer(), blurred.buffer(), 50, 100, 100, 100);
    const uint8_t* p = img.bytes.data();
    EXPECT_EQ((Px{p[0], p[1], p[2], p[3]}), (Px{0, 0, 0, 255}));
    EXPECT_EQ((Px{p[4], p[5], p[6], p[7]}), (Px{255, 255, 255, 255}));
    EXPECT_EQ((Px{p[8], p[9], p[10], p[11]}), (Px{90, 90, 90, 255}));
    EXPECT_GT(p[12], 150) << "brighter than its surroundings: pushed brighter";
    EXPECT_EQ(blurred.bytes, blurBefore.bytes);

    // No amount, or all bands at 0: nothing changes.
    TestImage again = img;
    // An amount of 0 makes the factor 0, and three bands at 0 make the band weight 0. Either way
    // the push vanishes, and the bytes must survive the way through straight colour and back.
    applyTonalContrast(again.buffer(), blurred.buffer(), 0, 100, 100, 100);
    applyTonalContrast(again.buffer(), blurred.buffer(), 50, 0, 0, 0);
    EXPECT_EQ(again.bytes, img.bytes);
}

// The formula in double precision with the library's tanh: the single-
// precision vector form stays within one level on every channel.
TEST(TonalContrast, WithinOneLevelOfTheFormulaInDoublePrecision)
{
    const TestImage original = test::randomImage(97, 41, 3);
    // The two pictures come from different seeds and so are unrelated, which gives large luminance
    // differences of both signs.
    const TestImage blurred = test::randomImage(97, 41, 4);
    for (const std::array<double, 4>& s : {std::array<double, 4>{50, 40, 60, 30}, std::array<double, 4>{100, -100, 100, -60}}) {
        TestImage ours = original;
        applyTonalContrast(ours.buffer(), blurred.buffer(), s[0], s[1], s[2], s[3]);
        for (uint64_t y = 0; y < 41; ++y)
            for (uint64_t x = 0; x < 97; ++x) {
                const uint8_t* p = original.px(x, y);
                const uint8_t* q = blurred.px(x, y);
                const uint8_t* o = ours.px(x, y);
                // A transparent blurred pixel has no straight colour to compare with, so the pixel
                // keeps its bytes, just as when it is transparent itself. Leaving here also avoids
                // dividing by alpha 0.
                if (p[3] == 0 || q[3] == 0) {
                    ASSERT_EQ(pixelAt(ours, x, y), pixelAt(original, x, y));
                    continue;
                }
                const auto straight = [](const uint8_t* px, int c) { return std::min(1.0, double(px[c]) / px[3]); };
                const auto luma = [&](const uint8_t* px) {
                    return 0.2126 * straight(px, 0) + 0.7152 * straight(px, 1) + 0.0722 * straight(px, 2);
                };
                const double Y = luma(p), Yb = luma(q);
                // J runs from 0 to 1 as the blurred luminance goes from 0.15 to 0.5, and K as it
                // goes from 0.5 to 0.85.
                const double J = std::clamp((Yb - 0.15) / 0.35, 0.0, 1.0), K = std::clamp((Yb - 0.5) / 0.35, 0.0, 1.0);
                // Smooth steps turn these into band weights: N for shadows, M for highlights and 1
                // − N − M for midtones, which always add up to 1. At Yb = 0.325 J is 0.5, so N is
                // 0.5 and M is 0; bands of 40 and 60 then give W = (0.5 · 40 + 0.5 · 60) / 100 =
                // 0.5.
                const double N = 1 - J * J * (3 - 2 * J), M = K * K * (3 - 2 * K);
                const double W = (M * s[3] + N * s[1] + (1 - N - M) * s[2]) / 100;
                // All three channels get the same push, so the differences between them stay until
                // the clamp cuts one off.
                const double P = 0.18 * std::tanh(6 * (Y - Yb)) * W * static_cast<float>(double(s[0]) / 50.0) * 4 * Y * (1 - Y);
                for (int c = 0; c < 3; ++c) {
                    const double expected = std::round(std::clamp(straight(p, c) + P, 0.0, 1.0) * p[3]);
                    ASSERT_NEAR(o[c], expected, 1) << x << ", " << y << " channel " << c;
                }
                ASSERT_EQ(o[3], p[3]);
            }
    }
}

// The single-precision steps one pixel at a time, as the row loop takes
// them: the row's blocks give the same bytes, at the block edges and in the
// short last block, with every kind of alpha in both pictures.
TEST(TonalContrast, RowsGiveTheBytesOfThePlainSinglePrecisionSteps)
{
    const auto unit = [](float x) { return std::min(std::max(x, 0.0f), 1.0f); };
    // A ratio of polynomials takes the place of tanh. Near 0 it is close to x, and at 4.97 it
    // comes to almost exactly 1; further out it would climb past 1, so the input is held at ±4.97.
    // The library's tanh can differ in the last bits, which this byte comparison would not
    // forgive.
    const auto tanhApprox = [](float x) {
        const float c = std::min(std::max(x, -4.97f), 4.97f);
        const float c2 = c * c;
        const float p = c * (135135.0f + c2 * (17325.0f + c2 * (378.0f + c2)));
        const float q = 135135.0f + c2 * (62370.0f + c2 * (3150.0f + c2 * 28.0f));
        return std::min(std::max(p / q, -1.0f), 1.0f);
    };
    const TestImage original = test::randomImage(203, 9, 7);
    // A far picture (large differences, tanh held at its ends) and the
    // picture one pixel along (small ones, the middle of the curve).
    TestImage along = original;
    // The last column has no right neighbour and keeps its own pixel, so its difference is 0.
    for (uint64_t y = 0; y < 9; ++y)
        for (uint64_t x = 0; x + 1 < 203; ++x) std::copy_n(original.px(x + 1, y), 4, along.px(x, y));
    for (const TestImage& blurred : {test::randomImage(203, 9, 8), along})
        for (const std::array<float, 4>& s : {std::array<float, 4>{50, 40, 60, 30}, std::array<float, 4>{100, -100, 100, -60},
                                              std::array<float, 4>{7, 0, 0, 100}, std::array<float, 4>{100, 100, -100, 0}}) {
            TestImage ours = original;
            applyTonalContrast(ours.buffer(), blurred.buffer(), s[0], s[1], s[2], s[3]);
            for (uint64_t y = 0; y < 9; ++y)
                for (uint64_t x = 0; x < 203; ++x) {
                    const uint8_t* px = original.px(x, y);
                    const uint8_t* qx = blurred.px(x, y);
                    const float a = px[3], ab = qx[3];
                    // Alpha 0 divides by 1 here instead of taking a branch. For a transparent
                    // pixel the final multiplication by a = 0 then gives colour 0.
                    const float ia = 1.0f / std::max(a, 1.0f), ib = 1.0f / std::max(ab, 1.0f);
                    float v[3], b[3];
                    for (int c = 0; c < 3; ++c) {
                        v[c] = std::min(1.0f, float(px[c]) * ia);
                        b[c] = std::min(1.0f, float(qx[c]) * ib);
                    }
                    const float Y = 0.2126f * v[0] + 0.7152f * v[1] + 0.0722f * v[2];
                    const float Yb = 0.2126f * b[0] + 0.7152f * b[1] + 0.0722f * b[2];
                    const float J = unit((Yb - 0.15f) * (1.0f / 0.35f));
                    const float K = unit((Yb - 0.5f) * (1.0f / 0.35f));
                    const float N = 1.0f - (J * J) * (3.0f - 2.0f * J);
                    const float M = (K * K) * (3.0f - 2.0f * K);
                    // Multiplying by 0.01 instead of dividing by 100, and the brackets around the
                    // band terms, are part of the exact result.
                    const float W = (M * s[3] + (N * s[1] + ((1.0f - N) - M) * s[2])) * 0.01f;
                    const float push = (0.18f * tanhApprox(6.0f * (Y - Yb)) * W) * static_cast<float>(double(s[0]) / 50.0) * ((4.0f * Y) * (1.0f - Y));
                    // A transparent blurred pixel gives no push. The pixel still goes through
                    // straight colour and rounding, where the double precision test skips it.
                    const float P = ab > 0.0f ? push : 0.0f;
                    // The limit of 255 is enough: the value before it is at most 1 · a, so colour
                    // cannot exceed alpha.
                    const Px expected = {uint8_t(gfx::roundClamped(unit(v[0] + P) * a, 255)),
                                         uint8_t(gfx::roundClamped(unit(v[1] + P) * a, 255)),
                                         uint8_t(gfx::roundClamped(unit(v[2] + P) * a, 255)), px[3]};
                    ASSERT_EQ(pixelAt(ours, x, y), expected) << x << ", " << y << " settings " << s[0] << " " << s[1];
                }
        }
}

// Black & White with a tint and Color Balance keeping luminosity, written out
// in double precision pixel by pixel: the row loops in vector lanes stay within
// one level of it, and transparent pixels keep their bytes.
TEST(ToneKernels, BlackAndWhiteAndColorBalanceWithinOneLevelOfTheFormulaInDoublePrecision)
{
    const TestImage original = test::randomImage(61, 37, 5);
    // The even places weigh a brightest red, green or blue channel; the odd places weigh the pairs
    // red and green, green and blue, blue and red. The selection of primary and secondary below
    // relies on this order.
    const BlackAndWhiteWeights weights = {0.4f, 0.6f, 0.4f, 0.6f, 0.2f, 0.8f};
    const ColorBalanceShift shadows = {0.3f, -0.2f, 0.1f}, midtones = {-0.5f, 0.4f, 0.0f}, highlights = {0.2f, 0.2f, -0.7f};
    const auto unit = [](double v) { return std::clamp(v, 0.0, 1.0); };
    for (const double hue : {0.0, 75.0, 200.0, 330.0}) {
        TestImage bw = original, balanced = original;
        applyBlackAndWhiteMix(bw.buffer(), weights, true, hue, 0.6);
        applyColorBalance(balanced.buffer(), shadows, midtones, highlights, true);
        for (uint64_t y = 0; y < 37; ++y)
            for (uint64_t x = 0; x < 61; ++x) {
                const uint8_t* p = original.px(x, y);
                if (p[3] == 0) {
                    ASSERT_EQ(pixelAt(bw, x, y), pixelAt(original, x, y));
                    ASSERT_EQ(pixelAt(balanced, x, y), pixelAt(original, x, y));
                    continue;
                }
                double v[3];
                for (int c = 0; c < 3; ++c) v[c] = std::min(1.0, double(p[c]) / p[3]);
                const double mx = std::max({v[0], v[1], v[2]}), mn = std::min({v[0], v[1], v[2]});
                const double mid = v[0] + v[1] + v[2] - mx - mn;
                // These defaults hold when blue is brightest. Red is tested first, then green, so
                // ties have a fixed winner; when the two top channels tie, mx − mid is 0 and the
                // primary weight does not count.
                int primary = 4, secondary = v[1] < v[0] ? 5 : 3;
                if (mx == v[0]) primary = 0, secondary = v[1] < v[2] ? 5 : 1;
                else if (mx == v[1]) primary = 2, secondary = v[0] < v[2] ? 3 : 1;
                // An opaque (200, 50, 100) takes the weights 0.4 for red and 0.8 for blue and red:
                // 100 · 0.4 + 50 · 0.8 + 50 = 130.
                const double gray = unit((mx - mid) * weights[size_t(primary)] + (mid - mn) * weights[size_t(secondary)] + mn);
                // Chroma is largest at middle gray and 0 at black and white, so a tint cannot
                // colour these ends.
                const double chroma = (1 - std::fabs(2 * gray - 1)) * 0.6, h6 = hue / 60;
                // Hue 75 gives h6 = 1.25, hence the second sector with frac = 0.75 · chroma: red
                // 0.75, green 1 and blue 0 times chroma.
                const double frac = chroma * (1 - std::fabs(std::fmod(h6, 2.0) - 1));
                const std::array<std::array<double, 3>, 6> sectors = {{{chroma, frac, 0}, {frac, chroma, 0}, {0, chroma, frac},
                                                                       {0, frac, chroma}, {frac, 0, chroma}, {chroma, 0, frac}}};
                double after[3];
                for (int c = 0; c < 3; ++c) {
                    // Adding gray − chroma / 2 puts the strongest and weakest channel equally far
                    // above and below gray.
                    const double tinted = unit(sectors[size_t(h6)][size_t(c)] + gray - chroma / 2);
                    ASSERT_NEAR(bw.px(x, y)[c], std::round(tinted * p[3]), 1) << x << ", " << y << " hue " << hue;
                    // This uses an exact third where the float steps use 0.333; the one level of
                    // slack absorbs the difference.
                    const double t = 1.0 / 3;
                    const double ws = unit(0.5 - 4 * (v[c] - t)) * 0.7, wh = unit(4 * (v[c] + t - 1) + 0.5) * 0.7;
                    const double wm = unit(4 * (v[c] - t) + 0.5) * unit(0.5 - 4 * (v[c] + t - 1)) * 0.7;
                    after[c] = unit(shadows[size_t(c)] * ws + midtones[size_t(c)] * wm + highlights[size_t(c)] * wh + v[c]);
                }
                const auto luma = [](const double* q) { return 0.299 * q[0] + 0.587 * q[1] + 0.114 * q[2]; };
                // Near-black results keep their shifted values with a ratio of 1, the same rule as
                // in the float version.
                const double ratio = luma(after) > 0.0001 ? luma(v) / luma(after) : 1.0;
                for (int c = 0; c < 3; ++c)
                    ASSERT_NEAR(balanced.px(x, y)[c], std::round(unit(after[c] * ratio) * p[3]), 1) << x << ", " << y;
                ASSERT_EQ(bw.px(x, y)[3], p[3]);
            }
    }
}

} // namespace
} // namespace lv::kernels
