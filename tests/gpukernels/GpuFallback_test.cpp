// A kernel that cannot run (a source that does not compile, textures over the
// memory budget) leaves the work to the processor, with its picture.

#include "GpuTesting.h"
#include "gpukernels/GpuBrushCoverage.h"
#include "gpukernels/GpuNoise.h"
#include "gpukernels/GpuWarp.h"
#include "paint/engine/PaintFixtures.h"
#include "platform/gpu/GpuContext.h"
#include "support/CanvasDocuments.h"

#include <gtest/gtest.h>

#include <cstring>

namespace lv {
namespace {

using namespace test;

// Makes a stroke with the graphics kernel offered as its provider and adds no point, so the answer
// is settled while the stroke is made. A stroke that cannot be made at all also counts as false.
bool warpRunsOnTheDevice(const gfx::ImageRef& picture)
{
    const ImageLayer layer = layerWith(picture);
    auto stroke = WarpStroke::make(layer, WarpMode::liquify, 12, 0, 1, picture->width(), picture->height(),
                                   layer.transform, 1'000'000'000, nullptr, gpukernels::makeGpuWarp);
    return stroke && (*stroke)->hasProvider();
}

TEST(GpuFallback, AKernelThatDoesNotCompileLeavesTheWorkToTheProcessor)
{
    LV_REQUIRE_KERNEL_DEVICE();
    const gfx::ImageRef picture = makePatternImage(24, 16, 2);
    auto& device = gpukernels::KernelDevice::shared();
    struct Case {
        const char* source;
        std::function<bool()> runsOnTheDevice;
    };
    const Case cases[] = {
        {"brush_coverage.comp", [] { return gpukernels::GpuBrushCoverage::isAvailable(); }},
        {"warp.comp", [&] { return warpRunsOnTheDevice(picture); }},
        {"noise.comp",
         [&] {
             gfx::Bitmap pixels = pixelsOf(picture);
             const bool ran = gpukernels::addNoise(pixels.mutableView(), {false, false, 50, 3, 0, 0});
             // Declined: the pixels are as they were, for the processor kernel.
             if (!ran) {
                 EXPECT_EQ(differenceOf(pixels.view(), picture->pixels(), 0).largest, 0);
             }
             return ran;
         }},
    };
    for (const Case& c : cases) {
        // The kernel has to run before its source is replaced; otherwise the refusal below could
        // come from something other than the broken source.
        ASSERT_TRUE(c.runsOnTheDevice()) << c.source;
        device.overrideSourceForTests(c.source, "void main() { not a shader }\n");
        // An expectation rather than an assertion, so a failure here still reaches the next
        // override instead of leaving the broken source on the shared device.
        EXPECT_FALSE(c.runsOnTheDevice()) << c.source;
        device.overrideSourceForTests(c.source, "");
        // Running again shows that the failed compile is not remembered for good.
        EXPECT_TRUE(c.runsOnTheDevice()) << c.source;
    }
}

TEST(GpuFallback, AWarpCopyOverTheMemoryBudgetStaysOnTheProcessor)
{
    LV_REQUIRE_KERNEL_DEVICE();
    const gfx::ImageRef picture = makePatternImage(24, 16, 4);
    auto& device = gpukernels::KernelDevice::shared();
    int64_t budget = 0;
    ASSERT_TRUE(device.run([&](gpu::GpuContext& context) -> Expected<void, gpu::GpuError> {
        budget = context.info().memoryBudgetBytes;
        // The copy needs 24 × 16 × 4 = 1536 bytes and the budget leaves 1535 above what is already
        // in use, so it fails by a single byte.
        context.setMemoryBudgetBytes(context.bytesInUse() + 24 * 16 * 4 - 1); // not even the working copy
        return {};
    }));
    // The result is kept and judged only once the old budget is back, because later tests use the
    // same device.
    const bool onDevice = warpRunsOnTheDevice(picture);
    ASSERT_TRUE(device.run([&](gpu::GpuContext& context) -> Expected<void, gpu::GpuError> {
        context.setMemoryBudgetBytes(budget);
        return {};
    }));
    EXPECT_FALSE(onDevice);
    // The same picture is accepted under the old budget, so the refusal came from the budget
    // alone.
    EXPECT_TRUE(warpRunsOnTheDevice(picture));
}

} // namespace
} // namespace lv
