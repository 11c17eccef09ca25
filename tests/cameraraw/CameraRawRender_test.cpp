#include "cameraraw/CameraRawRender.h"

#include "cameraraw/CameraRawCurves.h"
#include "cameraraw/CameraRawGeometry.h"
#include "kernels/cameraraw/CameraRawCurveMixer.h"
#include "kernels/cameraraw/CameraRawDetail.h"
#include "kernels/cameraraw/CameraRawOptics.h"
#include "kernels/cameraraw/CameraRawPresence.h"
#include "kernels/noise/GrainVignette.h"
#include "support/PictureCompare.h"
#include "support/TestPictures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

namespace lv {
namespace {
using namespace lv::test;
using kernels::CameraRawClippingMode;

gfx::ImageRef picture(uint64_t w = 48, uint64_t h = 40, uint32_t seed = 3)
{
    return gfx::Image::copyOf(randomImage(w, h, seed).buffer()).value();
}

TestImage copyOf(const gfx::ImageRef& image)
{
    TestImage t(uint64_t(image->width()), uint64_t(image->height()));
    for (uint64_t y = 0; y < t.height; ++y) std::memcpy(t.px(0, y), image->pixels().row(y), 4 * t.width);
    return t;
}

bool sameBytes(const gfx::ImageRef& a, const TestImage& b)
{
    for (uint64_t y = 0; y < b.height; ++y)
        if (std::memcmp(a->pixels().row(y), b.px(0, y), 4 * b.width) != 0) return false;
    return true;
}

TEST(CameraRawRender, NeutralSettingsGiveTheSourceItself)
{
    const gfx::ImageRef image = picture();
    CameraRawSettings s;
    s.whiteBalance = CameraRawWhiteBalance::automatic;
    s.geometry.constrainCrop = true;
    EXPECT_EQ(renderCameraRaw(image, {}, s).value(), image);
    // Out-of-range values are sanitised first: an infinite exposure is no change.
    s.exposure = std::numeric_limits<double>::infinity();
    EXPECT_EQ(renderCameraRaw(image, {}, s).value(), image);
}

// Each section alone, against the kernels called in the pipeline's order
// with the parameters restated from the sliders.
TEST(CameraRawRender, EachSectionRunsItsPassesInOrder)
{
    const gfx::ImageRef image = picture();
    using Restate = std::function<void(gfx::MutablePixelView)>;
    struct Case {
        const char* name;
        std::function<void(CameraRawSettings&)> change;
        Restate passes;
    };
    const std::vector<Case> cases = {
        {"light",
         [](auto& s) { s.exposure = 0.5, s.temperature = 100, s.contrast = 20; },
         [](gfx::MutablePixelView px) {
             kernels::CameraRawBasicParams p;
             p.gainRed = 1.35, p.gainGreen = 1, p.gainBlue = 0.65, p.exposure = 0.5, p.contrast = 20;
             kernels::cameraRawBasicPass(px, p);
         }},
        {"calibration then tint",
         [](auto& s) { s.calibration.redHue = 30, s.calibration.process = CameraRawProcessVersion::version3, s.tint = 100; },
         [](gfx::MutablePixelView px) {
             kernels::CameraRawCalibrationParams c;
             c.process = 3, c.redHue = 30;
             kernels::cameraRawCalibrationPass(px, c);
             kernels::CameraRawBasicParams p;
             p.gainRed = 1.15, p.gainGreen = 0.7, p.gainBlue = 1.15;
             kernels::cameraRawBasicPass(px, p);
         }},
        {"curve and mixer",
         [](auto& s) { s.curve.shadows = 40, s.mixer.hue[5] = 50, s.grading.global.luminance = 10; },
         [](gfx::MutablePixelView px) {
             CameraRawCurveSettings c;
             c.shadows = 40;
             const auto master = combinedCurveTable(c), identity = pointCurveTable(identityCameraRawCurve());
             std::array<float, 24> mixer{};
             mixer[5] = 0.5f;
             std::array<kernels::CameraRawGradeWheelParams, 4> wheels{};
             wheels[3].luminance = 0.1f;
             kernels::CameraRawCurveMixerParams p;
             p.masterCurve = master.data(), p.redCurve = p.greenCurve = p.blueCurve = identity.data();
             p.mixer = mixer.data(), p.wheels = wheels.data();
             kernels::cameraRawCurveMixerPass(px, p);
         }},
        {"effects then grain",
         [](auto& s) { s.clarity = 30, s.grainAmount = 20; },
         [](gfx::MutablePixelView px) {
             kernels::CameraRawPresenceParams p;
             p.clarity = 30;
             kernels::cameraRawPresencePass(px, p);
             kernels::FilmGrainSettings g;
             g.seed = 9, g.amount = 20, g.size = 25.0 / 100 * 19.5 + 0.5, g.roughness = 50;
             kernels::addFilmGrain(px, g);
         }},
        {"optics then detail",
         [](auto& s) { s.optics.enableLensProfile = true, s.detail.sharpenAmount = 60; },
         [](gfx::MutablePixelView px) {
             kernels::CameraRawOpticsParams o;
             o.enableLensProfile = true, o.distortionAmount = 0.35;
             kernels::cameraRawOpticsPass(px, o);
             kernels::CameraRawDetailParams d;
             d.sharpenAmount = 60;
             kernels::cameraRawDetailPass(px, d);
         }},
    };
    for (const Case& c : cases) {
        CameraRawSettings s;
        c.change(s);
        CameraRawRenderOptions options;
        options.seed = 9;
        const gfx::ImageRef out = renderCameraRaw(image, options, s).value();
        TestImage want = copyOf(image);
        c.passes(want.buffer());
        EXPECT_TRUE(picturesNear(out->pixels(), want.buffer(), 0, std::string("section_") + c.name)) << c.name;
        EXPECT_FALSE(sameBytes(out, copyOf(image))) << c.name << " changed nothing";
    }
}

TEST(CameraRawRender, GeometryRunsFirstAndDiagnosticViewsSkipIt)
{
    const gfx::ImageRef image = picture();
    CameraRawSettings s;
    s.geometry.rotate = 20;
    s.exposure = 1;
    const gfx::ImageRef turned = applyCameraRawGeometry(image, s.geometry).value();
    TestImage want = copyOf(turned);
    kernels::CameraRawBasicParams p;
    p.exposure = 1;
    kernels::cameraRawBasicPass(want.buffer(), p);
    EXPECT_TRUE(sameBytes(renderCameraRaw(image, {}, s).value(), want));

    // Clipping shown: the basic pass alone in its clipping mode, no geometry.
    CameraRawRenderOptions clip;
    clip.clipping = CameraRawClippingMode::highlights;
    TestImage clipped = copyOf(image);
    p.clippingMode = CameraRawClippingMode::highlights;
    kernels::cameraRawBasicPass(clipped.buffer(), p);
    EXPECT_TRUE(sameBytes(renderCameraRaw(image, clip, s).value(), clipped));

    // The sharpening mask: exposure first, then the mask; no geometry.
    CameraRawRenderOptions mask;
    mask.showsSharpenMask = true;
    mask.scale = -3; // counts as 1
    TestImage masked = copyOf(image);
    p.clippingMode = CameraRawClippingMode::none;
    kernels::cameraRawBasicPass(masked.buffer(), p);
    kernels::renderSharpenMaskPreview(masked.buffer(), {10, 25, 0, 1});
    EXPECT_TRUE(sameBytes(renderCameraRaw(image, mask, s).value(), masked));
}

// The clipping views mark exactly the pixels with a channel at 0 or 255.
TEST(CameraRawRender, ClippingViewsMarkExactlyTheClippedPixels)
{
    TestImage t(4, 1);
    t.set(0, 0, 255, 10, 10, 255);
    t.set(1, 0, 0, 128, 200, 255);
    t.set(2, 0, 128, 128, 128, 255);
    t.set(3, 0, 254, 1, 254, 255);
    const gfx::ImageRef image = gfx::Image::copyOf(t.buffer()).value();
    CameraRawRenderOptions o;
    o.clipping = CameraRawClippingMode::highlights;
    const gfx::ImageRef high = renderCameraRaw(image, o, {}).value();
    o.clipping = CameraRawClippingMode::shadows;
    const gfx::ImageRef low = renderCameraRaw(image, o, {}).value();
    auto px = [](const gfx::ImageRef& i, int x) { return std::array<uint8_t, 3>{i->pixels().row(0)[4 * x], i->pixels().row(0)[4 * x + 1], i->pixels().row(0)[4 * x + 2]}; };
    // Highlights: the clipped channel white, the rest black.
    EXPECT_EQ(px(high, 0), (std::array<uint8_t, 3>{255, 0, 0}));
    for (int x : {1, 2, 3}) EXPECT_EQ(px(high, x), (std::array<uint8_t, 3>{0, 0, 0})) << x;
    // Shadows: the clipped channel black, the rest (and unclipped pixels) white.
    EXPECT_EQ(px(low, 1), (std::array<uint8_t, 3>{0, 255, 255}));
    for (int x : {0, 2, 3}) EXPECT_EQ(px(low, x), (std::array<uint8_t, 3>{255, 255, 255})) << x;
}

TEST(CameraRawRender, BadValuesNeverReachThePicture)
{
    const gfx::ImageRef image = picture(32, 24);
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    CameraRawSettings s;
    s.exposure = 1e300, s.contrast = nan, s.clarity = -inf, s.grainAmount = nan, s.grainSize = inf;
    s.curve.rgb = {{nan, 0.5}, {0.5, inf}};
    s.mixer.hue = {nan, 1e9, 0, 0, 0, 0, 0, 0};
    s.mixer.points.assign(12, {.hue = nan, .hueShift = 1e9});
    s.geometry.rotate = nan, s.geometry.scale = -inf, s.geometry.guides = {{nan, nan, nan, nan}, {0, 0, 0, 0}};
    s.geometry.upright = CameraRawUprightMode::guided;
    s.detail.sharpenAmount = inf, s.optics.distortion = nan;
    CameraRawRenderOptions o;
    o.scale = nan;
    o.visualizedPoint = 40;
    const auto out = renderCameraRaw(image, o, s);
    ASSERT_TRUE(out.has_value());
    EXPECT_EQ((*out)->width(), 32);
    EXPECT_EQ(whiteBalanceGains(100, 0), (CameraRawGains{1.35, 1, 0.65}));
}

} // namespace
} // namespace lv
