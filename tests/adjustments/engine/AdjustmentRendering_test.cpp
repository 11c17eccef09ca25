// An adjustment layer's kind handed to its applier with the defaults of
// absent settings.
#include "adjustments/engine/AdjustmentRendering.h"

#include "AdjustmentTestPictures.h"

#include "kernels/blur/GaussianBlur.h"
#include "kernels/blur/MotionBlur.h"
#include "kernels/noise/NoiseKernels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <limits>
#include <utility>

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

TEST(AdjustmentRendering, NoiseOriginsFarOutWrapAsTheHashDoes)
{
    // An origin beyond the 32-bit range keeps its place in the field modulo
    // 2³² (it once stuck at ±2·10⁹), and rows past 2³¹ − 1 wrap instead of
    // overflowing: the bands give what one pass of the kernel gives.
    auto bitmap = gfx::Bitmap::make(200, 150, gfx::PixelFormat::rgba8Premultiplied);
    ASSERT_TRUE(bitmap);
    std::fill(bitmap->data(), bitmap->data() + 200 * 150 * 4, uint8_t(128));
    const gfx::ImageRef image = std::move(*bitmap).intoImage();
    LayerAdjustment noise = ofKind(AdjustmentKind::addNoise);
    noise.noiseSeed = 4;
    const auto layer = applyLayerAdjustment(noise, image, gfx::Rect(4294967336.0, 2147483600.0, 200, 150), 1);
    ASSERT_TRUE(layer);
    auto onePass = gfx::Bitmap::make(200, 150, gfx::PixelFormat::rgba8Premultiplied);
    ASSERT_TRUE(onePass);
    std::fill(onePass->data(), onePass->data() + 200 * 150 * 4, uint8_t(128));
    kernels::addNoise(onePass->mutableView(), {false, false, 10, 4, 40, 2147483600});
    EXPECT_EQ(test::largestDifference(**layer, *std::move(*onePass).intoImage()), 0);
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

// Motion Blur gives the kernel σ = scale × distance / (2√3) and its angle, in
// both forms; settings from a file out of their ranges are refused.
TEST(AdjustmentRendering, MotionBlurUsesTheDistanceTimesTheScaleAndRefusesBadSettings)
{
    const gfx::ImageRef grid = test::opaqueFixture("grid.rgb", 324, 18);
    const auto kernel = [&](double sigma, double angle) {
        auto bitmap = gfx::Bitmap::make(324, 18, gfx::PixelFormat::rgba8Premultiplied);
        EXPECT_TRUE(bitmap && kernels::motionBlur(grid->pixels(), bitmap->mutableView(), sigma, angle));
        return std::move(*bitmap).intoImage();
    };
    LayerAdjustment motion = ofKind(AdjustmentKind::motionBlur);
    const auto absent = applyLayerAdjustment(motion, grid, std::nullopt, 0.5);
    ASSERT_TRUE(absent);
    EXPECT_EQ(test::largestDifference(**absent, *kernel(0.5 * 10 / (2 * std::sqrt(3.0)), 0)), 0);
    motion.motionAngle = 30;
    motion.motionDistance = 24;
    auto bitmap = gfx::Bitmap::make(324, 18, gfx::PixelFormat::rgba8Premultiplied);
    ASSERT_TRUE(bitmap);
    for (int y = 0; y < 18; ++y) std::copy_n(grid->pixels().row(uint64_t(y)), 324 * 4, bitmap->row(y));
    ASSERT_TRUE(applyLayerAdjustment(motion, bitmap->mutableView(), std::nullopt, 2));
    EXPECT_EQ(test::largestDifference(*std::move(*bitmap).intoImage(), *kernel(2 * 24 / (2 * std::sqrt(3.0)), 30)), 0);

    constexpr double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    for (const auto& [angle, distance] : std::initializer_list<std::pair<double, double>>{
             {nan, 10}, {90.5, 10}, {-inf, 10}, {0, nan}, {0, 0.5}, {0, 2000.5}, {0, inf}}) {
        motion.motionAngle = angle;
        motion.motionDistance = distance;
        const auto out = applyLayerAdjustment(motion, grid, std::nullopt, 1);
        ASSERT_FALSE(out) << angle << " " << distance;
        EXPECT_EQ(out.error().code, AdjustmentError::Code::invalid);
        auto pixels = gfx::Bitmap::make(4, 4, gfx::PixelFormat::rgba8Premultiplied);
        ASSERT_TRUE(pixels);
        const auto inPlace = applyLayerAdjustment(motion, pixels->mutableView(), std::nullopt, 1);
        ASSERT_FALSE(inPlace);
        EXPECT_EQ(inPlace.error().code, AdjustmentError::Code::invalid);
    }
    motion.motionAngle = 0;
    motion.motionDistance = 10;
    EXPECT_FALSE(applyLayerAdjustment(motion, grid, std::nullopt, nan));

    LayerAdjustment badExposure = ofKind(AdjustmentKind::exposure);
    badExposure.exposureSettings = ExposureSettings{20.5, 0, 1};
    const auto out = applyLayerAdjustment(badExposure, grid, std::nullopt, 1);
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error().code, AdjustmentError::Code::invalid);
}

} // namespace
} // namespace lv
