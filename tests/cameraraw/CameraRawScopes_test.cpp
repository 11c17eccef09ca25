#include "cameraraw/CameraRawScopes.h"

#include "support/TestPictures.h"

#include <gtest/gtest.h>

#include <cmath>

namespace lv {
namespace {
using namespace lv::test;

gfx::ImageRef imageOf(const TestImage& t) { return gfx::Image::copyOf(t.buffer()).value(); }

TEST(CameraRawScopes, HistogramAndVectorscopeWeights)
{
    const CameraRawScope zeros;
    EXPECT_EQ(makeCameraRawScope(imageOf(TestImage::zeroed(5, 4))).value(), zeros);

    const auto gray = makeCameraRawScope(imageOf(filledImage(6, 5, {128, 128, 128, 255}))).value();
    EXPECT_EQ(gray.red[128], 30);
    EXPECT_EQ(gray.green[128], 30);
    EXPECT_EQ(gray.blue[128], 30);
    EXPECT_EQ(gray.vectorscope, zeros.vectorscope);

    TestImage t(2, 1);
    t.set(0, 0, 128, 0, 0, 128); // half-transparent pure red
    t.set(1, 0, 0, 0, 0, 0);
    const auto red = makeCameraRawScope(imageOf(t)).value();
    EXPECT_NEAR(red.red[255], 128.0 / 255, 1e-12);
    EXPECT_NEAR(red.green[0], 128.0 / 255, 1e-12);
    EXPECT_NEAR(red.vectorscope[32 * 64 + 62], 128.0 / 255, 1e-12);
}

TEST(CameraRawScopes, ClippingIndicatorsTintOnlyClippedPixels)
{
    TestImage t(3, 1);
    t.set(0, 0, 255, 255, 255, 255);
    t.set(1, 0, 0, 0, 0, 255);
    t.set(2, 0, 100, 120, 140, 255);
    const gfx::ImageRef image = imageOf(t);
    EXPECT_EQ(clippingOverlayImage(image, false, false).value(), image);
    const gfx::ImageRef both = clippingOverlayImage(image, true, true).value();
    const uint8_t* p = both->pixels().row(0);
    EXPECT_EQ((Px{p[0], p[1], p[2], p[3]}), (Px{255, 89, 89, 255}));
    EXPECT_EQ((Px{p[4], p[5], p[6], p[7]}), (Px{0, 0, 166, 255}));
    EXPECT_EQ((Px{p[8], p[9], p[10], p[11]}), (Px{100, 120, 140, 255}));
}

TEST(CameraRawScopes, AverageLinearColourCountsEveryVisiblePixelOnce)
{
    EXPECT_FALSE(averageLinearColor(imageOf(TestImage::zeroed(3, 3))).has_value());
    TestImage t = TestImage::zeroed(3, 3);
    t.set(1, 1, 1, 0, 0, 1); // alpha 1: unpremultiplied red 1
    const auto one = averageLinearColor(imageOf(t)).value();
    EXPECT_DOUBLE_EQ(one[0], 1);
    EXPECT_DOUBLE_EQ(one[1], 0);
    t.set(0, 0, 0, 0, 255, 255);
    const auto two = averageLinearColor(imageOf(t)).value();
    EXPECT_DOUBLE_EQ(two[0], 0.5);
    EXPECT_DOUBLE_EQ(two[2], 0.5);
}

// The scope always describes the clean picture; a pipeline overlay costs a
// second render and hides the indicators.
TEST(CameraRawScopes, PreviewTakesItsScopeFromTheCleanRender)
{
    const gfx::ImageRef clean = imageOf(filledImage(4, 4, {255, 0, 0, 255}));
    const gfx::ImageRef overlay = imageOf(filledImage(4, 4, {0, 0, 0, 255}));
    std::vector<CameraRawRenderOptions> calls;
    const CameraRawRenderCall render = [&](const CameraRawRenderOptions& o) -> Expected<gfx::ImageRef, gfx::ImageError> {
        calls.push_back(o);
        return o.clipping == kernels::CameraRawClippingMode::none && o.visualizedPoint < 0 && !o.showsSharpenMask ? clean
                                                                                                                   : overlay;
    };
    CameraRawPreviewRequest plain;
    plain.options.seed = 5;
    auto p = renderCameraRawPreview(plain, render).value();
    EXPECT_EQ(p.display, clean);
    EXPECT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].seed, 5u);

    calls.clear();
    CameraRawPreviewRequest clipping;
    clipping.options.clipping = kernels::CameraRawClippingMode::shadows;
    clipping.showsShadowClipping = true;
    p = renderCameraRawPreview(clipping, render).value();
    EXPECT_EQ(p.display, overlay);
    EXPECT_EQ(calls.size(), 2u);
    EXPECT_EQ(p.scope.red[255], 16);

    calls.clear();
    CameraRawPreviewRequest indicators;
    indicators.showsHighlightClipping = true;
    p = renderCameraRawPreview(indicators, render).value();
    EXPECT_EQ(calls.size(), 1u);
    EXPECT_EQ(p.display->pixels().row(0)[1], 0); // red clipped: (1, 0.35·0, 0)
    EXPECT_NE(p.display, clean);

    const CameraRawRenderCall failing = [](const CameraRawRenderOptions&) -> Expected<gfx::ImageRef, gfx::ImageError> {
        return unexpected(gfx::ImageError{gfx::ImageError::Code::renderFailed, gfx::renderFailedMessage});
    };
    EXPECT_FALSE(renderCameraRawPreview(plain, failing).has_value());
}

} // namespace
} // namespace lv
