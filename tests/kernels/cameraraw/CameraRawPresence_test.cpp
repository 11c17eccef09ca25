#include "kernels/cameraraw/CameraRawPresence.h"

#include "support/TestPictures.h"

#include <gtest/gtest.h>

#include <array>

namespace lv::kernels {
namespace {

using test::TestImage;
using test::filledImage;
using test::Px;
using test::pixelAt;

TEST(CameraRawPresencePass, NothingToDoLeavesEvenInvalidBytes)
{
    CameraRawPresenceParams p;
    p.glow = -20; // not above 0: no glow
    p.vignetteMidpoint = 10;
    TestImage img = test::randomImage(16, 16, 3, false);
    const auto before = img.bytes;
    cameraRawPresencePass(img.buffer(), p);
    EXPECT_EQ(img.bytes, before);
}

TEST(CameraRawPresencePass, TextureAndClarityRadiiFollowTheScale)
{
    // A bright dot on gray: with a one-pixel blur a pixel two columns away
    // does not see the dot, with the four-pixel blur of clarity it does. At
    // scale 0.25 both radii are one pixel.
    struct Case {
        const char* name;
        double texture, clarity, scale;
        bool reaches;
    };
    const Case cases[] = {
        {"texture at full scale", 100, 0, 1.0, false},
        {"clarity at full scale", 0, 100, 1.0, true},
        {"clarity at quarter scale", 0, 100, 0.25, false},
        {"scale 0 counts as 1", 0, 100, 0.0, true},
    };
    for (const Case& c : cases) {
        TestImage img = filledImage(15, 15, {100, 100, 100, 255});
        img.set(7, 7, 250, 250, 250, 255);
        CameraRawPresenceParams p;
        p.texture = c.texture, p.clarity = c.clarity, p.scale = c.scale;
        cameraRawPresencePass(img.buffer(), p);
        EXPECT_EQ(pixelAt(img, 9, 7) != (Px{100, 100, 100, 255}), c.reaches) << c.name;
        EXPECT_NE(pixelAt(img, 8, 7), (Px{100, 100, 100, 255})) << c.name;
        EXPECT_GT(pixelAt(img, 7, 7)[0], 250 - 1) << c.name; // the dot itself stands out more
    }
}

TEST(CameraRawPresencePass, DehazeWorkedPixels)
{
    // Dehaze +100 (slope 1.8, base 0.35): gray 0.5 goes to 0.44; gray 0.4 to
    // 0.26, then deepened to 0.12. Gray keeps no colour for the contrast step.
    struct Case {
        Px in, out;
    };
    CameraRawPresenceParams p;
    p.dehaze = 100;
    for (const Case c : {Case{{127, 127, 127, 254}, {112, 112, 112, 254}}, Case{{102, 102, 102, 255}, {31, 31, 31, 255}}}) {
        TestImage img = filledImage(1, 1, c.in);
        cameraRawPresencePass(img.buffer(), p);
        EXPECT_EQ(pixelAt(img, 0, 0), c.out) << int(c.in[0]);
    }
    // Negative dehaze lifts toward haze.
    p.dehaze = -100;
    TestImage dark = filledImage(1, 1, {20, 20, 20, 255});
    cameraRawPresencePass(dark.buffer(), p);
    EXPECT_GT(pixelAt(dark, 0, 0)[0], 20);
}

TEST(CameraRawPresencePass, VignetteSparesTheCentreAndProtectedWhites)
{
    for (const auto style : {CameraRawVignetteStyle::highlightPriority, CameraRawVignetteStyle::colorPriority,
                             CameraRawVignetteStyle::paintOverlay}) {
        TestImage img = filledImage(9, 7, {180, 90, 60, 255});
        CameraRawPresenceParams p;
        p.vignetteAmount = -100;
        p.vignetteStyle = style;
        cameraRawPresencePass(img.buffer(), p);
        EXPECT_EQ(pixelAt(img, 4, 3), (Px{180, 90, 60, 255})) << int(style);
        EXPECT_LT(pixelAt(img, 0, 0)[0], 180) << int(style);
    }
    // Highlight priority with highlights 100 leaves pure white alone.
    TestImage white = filledImage(9, 7, {255, 255, 255, 255});
    CameraRawPresenceParams p;
    p.vignetteAmount = -100;
    p.vignetteHighlights = 100;
    cameraRawPresencePass(white.buffer(), p);
    EXPECT_EQ(pixelAt(white, 0, 0), (Px{255, 255, 255, 255}));
    // Positive amounts lighten toward white.
    TestImage gray = filledImage(9, 7, {100, 100, 100, 255});
    p.vignetteAmount = 100;
    cameraRawPresencePass(gray.buffer(), p);
    EXPECT_GT(pixelAt(gray, 0, 0)[0], 100);
}

TEST(CameraRawPresencePass, GlowComesOnlyFromTheBrightestAreas)
{
    // Range 100: only luminance above 0.95 glows.
    CameraRawPresenceParams p;
    p.glow = 100;
    p.glowRange = 100;
    TestImage img = filledImage(21, 21, {60, 60, 60, 255});
    for (uint64_t y = 8; y < 13; ++y)
        for (uint64_t x = 0; x < 5; ++x) img.set(x, y, 235, 235, 235, 255); // luminance 0.92
    for (uint64_t y = 8; y < 13; ++y)
        for (uint64_t x = 16; x < 21; ++x) img.set(x, y, 255, 255, 255, 255);
    cameraRawPresencePass(img.buffer(), p);
    EXPECT_EQ(pixelAt(img, 6, 10), (Px{60, 60, 60, 255}));
    const Px lit = pixelAt(img, 14, 10);
    EXPECT_GT(lit[0], 60);
    // Diffusion at neutral warmth: red 0.75, green 0.6, blue 0.75.
    EXPECT_EQ(lit[0], lit[2]);
    EXPECT_GT(lit[0], lit[1]);

    // Halation glows red, with blue the weakest.
    p.glowStyle = CameraRawGlowStyle::halation;
    p.glowRange = 0;
    TestImage h = filledImage(21, 21, {60, 60, 60, 255});
    for (uint64_t y = 9; y < 12; ++y)
        for (uint64_t x = 9; x < 12; ++x) h.set(x, y, 255, 255, 255, 255);
    cameraRawPresencePass(h.buffer(), p);
    const Px halo = pixelAt(h, 13, 10);
    EXPECT_GT(halo[0], halo[1]);
    EXPECT_GT(halo[1], halo[2]);
}

} // namespace
} // namespace lv::kernels
