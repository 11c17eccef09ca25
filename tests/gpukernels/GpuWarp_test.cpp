// Smudge and liquify on the graphics processor against the processor steps.

#include "gpukernels/GpuWarp.h"

#include "GpuTesting.h"
#include "paint/engine/PaintFixtures.h"
#include "support/CanvasDocuments.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

namespace lv {
namespace {

using namespace test;

std::unique_ptr<WarpStroke> warpOn(const gfx::ImageRef& picture, WarpMode mode, double diameter, double hardness,
                                   double strength, bool onDevice)
{
    const ImageLayer layer = layerWith(picture);
    auto stroke = WarpStroke::make(layer, mode, diameter, hardness, strength, picture->width(), picture->height(),
                                   layer.transform, 1'000'000'000, nullptr,
                                   onDevice ? WarpProviderFactory(gpukernels::makeGpuWarp) : WarpProviderFactory());
    if (!stroke) throw std::runtime_error(stroke.error().message());
    return std::move(*stroke);
}

TEST(GpuWarp, StepsEqualTheProcessorSteps)
{
    LV_REQUIRE_KERNEL_DEVICE();
    struct Case {
        const char* name;
        WarpMode mode;
        double diameter, hardness, strength;
        std::vector<gfx::Point> path;
        int largest; // levels per channel
    };
    // Smudge is the same arithmetic; one liquify push samples the same
    // place (one level for float rounding). A push across the border reads
    // the nearest border pixels on both sides.
    const Case cases[] = {
        {"smudge", WarpMode::smudge, 14, 0.3, 0.8, {{20, 20}, {40, 26}, {52, 30}}, 1},
        {"smudge from outside", WarpMode::smudge, 12, 0, 1, {{-3, 10}, {12, 14}}, 1},
        {"one push", WarpMode::liquify, 16, 0.2, 1, {{30, 20}, {30.4, 20.2}}, 1},
        {"one push at the border", WarpMode::liquify, 16, 0.5, 0.7, {{2, 3}, {2.45, 3.3}}, 1},
    };
    const gfx::ImageRef picture = makePatternImage(64, 48, 5);
    for (const Case& c : cases) {
        auto device = warpOn(picture, c.mode, c.diameter, c.hardness, c.strength, true);
        auto processor = warpOn(picture, c.mode, c.diameter, c.hardness, c.strength, false);
        ASSERT_TRUE(device->hasProvider()) << c.name;
        ASSERT_FALSE(processor->hasProvider()) << c.name;
        for (const gfx::Point& p : c.path) {
            device->addPoint(p);
            processor->addPoint(p);
        }
        ASSERT_EQ(device->points().size(), processor->points().size()) << c.name;
        auto a = device->currentImage(), b = processor->currentImage();
        ASSERT_TRUE(a && b) << c.name;
        const Difference d = differenceOf(a->pixels(), b->pixels(), 0);
        EXPECT_LE(d.largest, c.largest) << c.name;
        EXPECT_LE(d.beyond * 200, d.values) << c.name;
    }
}

TEST(GpuWarp, RepeatedPushesSampleTheUntouchedLayerOnce)
{
    LV_REQUIRE_KERNEL_DEVICE();
    // Half a pixel there and half a pixel back under the brush's full-weight
    // core: the displacements cancel, so the layer comes back exactly, where
    // the processor, resampling its pushed pixels, has blurred it.
    const gfx::ImageRef picture = makePatternImage(64, 48, 9);
    std::array<gfx::ImageRef, 2> results;
    for (const bool onDevice : {true, false}) {
        auto stroke = warpOn(picture, WarpMode::liquify, 30, 0.9, 0.5, onDevice);
        ASSERT_EQ(stroke->hasProvider(), onDevice);
        stroke->addPoint({32, 24});
        stroke->addPoint({33, 24});
        stroke->addPoint({32, 24});
        results[onDevice ? 0 : 1] = stroke->currentImage();
    }
    int deviceLargest = 0, processorLargest = 0;
    for (int y = 14; y <= 34; ++y)
        for (int x = 22; x <= 42; ++x) {
            if (std::hypot(x - 32, y - 24) > 10) continue;
            const Rgba want = rgbaAt(*picture, x, y), device = rgbaAt(*results[0], x, y),
                       processor = rgbaAt(*results[1], x, y);
            for (size_t k = 0; k < 4; ++k) {
                deviceLargest = std::max(deviceLargest, std::abs(int(device[k]) - int(want[k])));
                processorLargest = std::max(processorLargest, std::abs(int(processor[k]) - int(want[k])));
            }
        }
    EXPECT_LE(deviceLargest, 1);
    EXPECT_GT(processorLargest, 4);
}

TEST(GpuWarp, AStrokeWithoutTheDeviceRunsOnTheProcessor)
{
    gpukernels::setKernelsEnabled(false);
    auto stroke = warpOn(makePatternImage(20, 20, 1), WarpMode::smudge, 8, 0, 1, true);
    EXPECT_FALSE(stroke->hasProvider());
    gpukernels::setKernelsEnabled(true);
}

} // namespace
} // namespace lv
