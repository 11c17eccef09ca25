// An adjustment layer's kind handed to its applier with the defaults of
// absent settings.
#include "adjustments/engine/AdjustmentRendering.h"

#include "AdjustmentTestPictures.h"

#include "kernels/blur/GaussianBlur.h"

#include <gtest/gtest.h>

#include <limits>

namespace lv {
namespace {

LayerAdjustment ofKind(AdjustmentKind kind)
{
    LayerAdjustment a;
    a.kind = kind;
    return a;
}

TEST(AdjustmentRendering, DefaultsOfAbsentSettings)
{
    const gfx::ImageRef grid = test::opaqueFixture("grid.rgb", 324, 18);
    // Color Balance without settings is the identity: the very image comes back.
    const auto balanced = applyLayerAdjustment(ofKind(AdjustmentKind::colorBalance), grid, std::nullopt, 1);
    ASSERT_TRUE(balanced);
    EXPECT_EQ(*balanced, grid);
    // Gradient Map without settings maps luminance to a black-to-white ramp: grays stay.
    const auto mapped = applyLayerAdjustment(ofKind(AdjustmentKind::gradientMap), grid, std::nullopt, 1);
    ASSERT_TRUE(mapped);
    const uint8_t* p = (*mapped)->pixels().data;
    const uint8_t* in = grid->pixels().data;
    for (int i = 0; i < 324 * 18; i += 18 * 18 + 18 + 1) EXPECT_NEAR(p[4 * i], in[4 * i], 1) << i; // the gray diagonal
    // Invert inverts.
    const auto inverted = applyLayerAdjustment(ofKind(AdjustmentKind::invert), grid, std::nullopt, 1);
    ASSERT_TRUE(inverted);
    EXPECT_EQ((*inverted)->pixels().data[4 * 5], 255 - in[4 * 5]);
}

TEST(AdjustmentRendering, NoiseOriginIsTheRectangleInImagePixels)
{
    auto bitmap = gfx::Bitmap::make(200, 150, gfx::PixelFormat::rgba8Premultiplied);
    ASSERT_TRUE(bitmap);
    std::fill(bitmap->data(), bitmap->data() + 200 * 150 * 4, uint8_t(128));
    const gfx::ImageRef image = std::move(*bitmap).intoImage();
    LayerAdjustment noise = ofKind(AdjustmentKind::addNoise);
    noise.noiseSeed = 9;
    const auto layer = applyLayerAdjustment(noise, image, gfx::Rect(100, 50, 400, 300), 0.5);
    const auto direct = addNoise(image, {10, false, false, 9, 50, 25});
    ASSERT_TRUE(layer && direct);
    EXPECT_EQ(test::largestDifference(**layer, **direct), 0);
    const auto elsewhere = addNoise(image, {10, false, false, 9, 0, 0});
    EXPECT_GT(test::largestDifference(**layer, **elsewhere), 0);
}

TEST(AdjustmentRendering, GaussianBlurUsesTheRadiusTimesTheScaleWithTransparentSurroundings)
{
    const gfx::ImageRef grid = test::opaqueFixture("grid.rgb", 324, 18);
    LayerAdjustment blur = ofKind(AdjustmentKind::gaussianBlur);
    blur.blurRadius = 4;
    const auto out = applyLayerAdjustment(blur, grid, std::nullopt, 0.5);
    ASSERT_TRUE(out);
    const gfx::PixelView src = grid->pixels(), got = (*out)->pixels();
    std::vector<uint8_t> packed;
    for (uint64_t y = 0; y < src.height; ++y) packed.insert(packed.end(), src.row(y), src.row(y) + 4 * src.width);
    const std::vector<uint8_t> expected =
        kernels::reference::gaussianBlur(packed, int64_t(src.width), int64_t(src.height), 4, 2, kernels::BlurEdges::transparent);
    int most = 0;
    for (uint64_t y = 0; y < got.height; ++y)
        for (uint64_t x = 0; x < 4 * got.width; ++x)
            most = std::max(most, std::abs(int(got.row(y)[x]) - int(expected[size_t(y * 4 * got.width + x)])));
    EXPECT_LE(most, 1);
    blur.blurRadius = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(applyLayerAdjustment(blur, grid, std::nullopt, 1).error().code, AdjustmentError::Code::invalid);
}

TEST(AdjustmentRendering, MotionBlurIsNotDrawnYetAndSaysSo)
{
    const gfx::ImageRef grid = test::opaqueFixture("grid.rgb", 324, 18);
    {
        const auto out = applyLayerAdjustment(ofKind(AdjustmentKind::motionBlur), grid, std::nullopt, 1);
        ASSERT_FALSE(out);
        EXPECT_EQ(out.error().code, AdjustmentError::Code::unavailable);
    }
    LayerAdjustment badExposure = ofKind(AdjustmentKind::exposure);
    badExposure.exposureSettings = ExposureSettings{20.5, 0, 1};
    const auto out = applyLayerAdjustment(badExposure, grid, std::nullopt, 1);
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error().code, AdjustmentError::Code::invalid);
}

} // namespace
} // namespace lv
