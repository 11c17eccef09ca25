// Layer effects on the graphics processor against the processor's frame, the
// limits checked before allocating, and the fallback to the processor.

#include "gpukernels/GpuEffects.h"

#include "GpuTesting.h"
#include "effects/engine/LayerEffectsRenderer.h"
#include "gpukernels/GpuKernels.h"
#include "platform/gpu/GpuContext.h"

#include <gtest/gtest.h>

#include <cstring>

namespace lv {
namespace {

using namespace test;

// An opaque disc with a soft rim and a half-transparent square: hard and soft
// edges, and coverage below 1 inside.
gfx::ImageRef layerPicture()
{
    const int w = 40, h = 32;
    auto bitmap = gfx::Bitmap::make(w, h, gfx::PixelFormat::rgba8Premultiplied);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = bitmap->row(y) + 4 * x;
            const double d = std::hypot(x + 0.5 - 14, y + 0.5 - 16);
            const double a = std::clamp(11 - d, 0.0, 1.0);
            uint8_t alpha = uint8_t(std::lround(a * 255));
            uint8_t rgb[3] = {uint8_t(std::lround(a * 200)), uint8_t(std::lround(a * 60)), uint8_t(std::lround(a * 30))};
            if (x >= 28 && x < 36 && y >= 6 && y < 26) {
                alpha = 128;
                rgb[0] = 20, rgb[1] = 100, rgb[2] = 120;
            }
            p[0] = rgb[0], p[1] = rgb[1], p[2] = rgb[2], p[3] = alpha;
        }
    return std::move(*bitmap).intoImage();
}

struct EffectCase {
    const char* name;
    LayerEffects effects;
    int largest; // levels per channel
};

std::vector<EffectCase> effectCases()
{
    std::vector<EffectCase> cases;
    LayerEffects e;
    StrokeEffect outside;
    outside.size = 3, outside.red = 1, outside.opacity = 0.8;
    e.stroke = outside;
    cases.push_back({"outside stroke", e, 2});
    e = {};
    StrokeEffect inside = outside;
    inside.inside = true, inside.green = 1;
    e.stroke = inside;
    cases.push_back({"inside stroke", e, 2});
    e = {};
    ShadowEffect shadow;
    shadow.angle = 0, shadow.distance = 3, shadow.blur = 0, shadow.opacity = 0.6; // a whole-pixel move
    e.shadow = shadow;
    cases.push_back({"sharp drop shadow", e, 2});
    shadow.blur = 4;
    e.shadow = shadow;
    cases.push_back({"blurred drop shadow", e, 4});
    e = {};
    ColorOverlayEffect overlay;
    overlay.blue = 1, overlay.opacity = 0.5;
    e.colorOverlay = overlay;
    cases.push_back({"colour overlay", e, 2});
    e = {};
    InnerShadowEffect inner;
    inner.angle = 90, inner.distance = 2, inner.blur = 3, inner.opacity = 0.7;
    e.innerShadow = inner;
    cases.push_back({"inner shadow", e, 4});
    e = {};
    OuterGlowEffect glow;
    glow.size = 5, glow.opacity = 0.9;
    e.outerGlow = glow;
    cases.push_back({"outer glow", e, 4});
    e = {};
    InnerGlowEffect innerGlow;
    innerGlow.size = 4, innerGlow.opacity = 0.8, innerGlow.red = 0.2;
    e.innerGlow = innerGlow;
    cases.push_back({"inner glow", e, 4});
    e = {};
    e.stroke = outside, e.shadow = shadow, e.colorOverlay = overlay, e.innerShadow = inner, e.outerGlow = glow,
    e.innerGlow = innerGlow;
    cases.push_back({"all six", e, 4});
    return cases;
}

TEST(GpuEffects, EachEffectEqualsTheProcessorFrame)
{
    LV_REQUIRE_KERNEL_DEVICE();
    const gfx::ImageRef picture = layerPicture();
    for (const EffectCase& c : effectCases()) {
        const int64_t margin = effectsMargin(c.effects);
        auto onDevice = gpukernels::renderEffectsFrameOnDevice(picture->pixels(), c.effects, margin);
        ASSERT_TRUE(onDevice) << c.name << ": " << onDevice.error().message;
        auto onProcessor = renderEffectsFrameOnProcessor(picture->pixels(), c.effects, margin);
        ASSERT_TRUE(onProcessor) << c.name;
        // Floats composed once against 8-bit steps: a few levels, and only
        // along edges and blurs (under 2 % of the values beyond 1 level).
        const Difference d = differenceOf((*onDevice)->pixels(), (*onProcessor)->pixels(), 1);
        EXPECT_LE(d.largest, c.largest) << c.name;
        EXPECT_LE(d.beyond * 50, d.values) << c.name;
    }
}

TEST(GpuEffects, NoEffectsLeaveTheLayerAsItIsAndSizeZeroGlowsAreNotDrawn)
{
    LV_REQUIRE_KERNEL_DEVICE();
    const gfx::ImageRef picture = layerPicture();
    LayerEffects none;
    // A glow of size 0 draws nothing here, where the processor draws a hairline.
    OuterGlowEffect glow;
    glow.size = 0;
    InnerGlowEffect innerGlow;
    innerGlow.size = 0;
    LayerEffects zeroGlows;
    zeroGlows.outerGlow = glow;
    zeroGlows.innerGlow = innerGlow;
    for (const LayerEffects& e : {none, zeroGlows}) {
        auto frame = gpukernels::renderEffectsFrameOnDevice(picture->pixels(), e, 2);
        ASSERT_TRUE(frame);
        ASSERT_EQ((*frame)->width(), picture->width() + 4);
        for (int y = 0; y < (*frame)->height(); ++y)
            for (int x = 0; x < (*frame)->width(); ++x) {
                const uint8_t* got = (*frame)->pixels().row(uint64_t(y)) + 4 * x;
                const bool inside = x >= 2 && y >= 2 && x < picture->width() + 2 && y < picture->height() + 2;
                uint8_t expected[4] = {0, 0, 0, 0};
                if (inside) std::memcpy(expected, picture->pixels().row(uint64_t(y - 2)) + 4 * (x - 2), 4);
                ASSERT_EQ(std::memcmp(got, expected, 4), 0) << x << "," << y;
            }
    }
}

TEST(GpuEffects, FramesOverTheLimitsAreDeclinedBeforeAnythingIsAllocated)
{
    LV_REQUIRE_KERNEL_DEVICE();
    // A view of 80,000,001 pixels over one row of real memory: only its size is read.
    std::vector<uint8_t> row(4 * 8001, 0);
    const gfx::PixelView huge{row.data(), 8001, 9999, 0, gfx::PixelFormat::rgba8Premultiplied};
    LayerEffects e;
    e.colorOverlay = ColorOverlayEffect{};
    auto over = gpukernels::renderEffectsFrameOnDevice(huge, e, 0);
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error().kind, gpu::GpuError::Kind::overLimit);

    // Within the pixel limit, but over the device's memory budget: nothing is made.
    int64_t inUse = -1;
    ASSERT_TRUE(gpukernels::KernelDevice::shared().run([&](gpu::GpuContext& context) -> Expected<void, gpu::GpuError> {
        context.setMemoryBudgetBytes(gpukernels::effectsFrameDeviceBytes(44 * 36, e) - 1 + context.bytesInUse());
        inUse = context.bytesInUse();
        return {};
    }));
    const gfx::ImageRef picture = layerPicture();
    auto overBudget = gpukernels::renderEffectsFrameOnDevice(picture->pixels(), e, 2);
    ASSERT_FALSE(overBudget);
    EXPECT_EQ(overBudget.error().kind, gpu::GpuError::Kind::overLimit);
    ASSERT_TRUE(gpukernels::KernelDevice::shared().run([&](gpu::GpuContext& context) -> Expected<void, gpu::GpuError> {
        EXPECT_EQ(context.bytesInUse(), inUse);
        context.setMemoryBudgetBytes(int64_t(1) << 40);
        return {};
    }));
    EXPECT_TRUE(gpukernels::renderEffectsFrameOnDevice(picture->pixels(), e, 2));
}

// A frame of exactly 80,000,000 pixels passes the pixel limit and meets the
// device's buffer size and the memory budget before anything is allocated
// (the budget lowered here keeps the test from allocating 320 MB buffers);
// one pixel more is declined by the pixel limit. Either way the frame goes
// to the processor: through the installed engine, a frame the device
// declines is the processor's picture, to the bit.
TEST(GpuEffects, AFrameAtThePixelCapMeetsTheDevicesLimitsAndFallsBackToTheProcessor)
{
    LV_REQUIRE_KERNEL_DEVICE();
    LayerEffects e;
    e.colorOverlay = ColorOverlayEffect{};
    auto& device = gpukernels::KernelDevice::shared();
    int64_t budget = 0, inUse = -1;
    ASSERT_TRUE(device.run([&](gpu::GpuContext& context) -> Expected<void, gpu::GpuError> {
        budget = context.info().memoryBudgetBytes;
        context.setMemoryBudgetBytes(context.bytesInUse() + 1024);
        inUse = context.bytesInUse();
        return {};
    }));
    struct Case {
        const char* name;
        int width, height, margin; // (width + 2 margin) × (height + 2 margin) pixels
        bool overPixelLimit;
    };
    const Case cases[] = {
        {"10,000 x 8,000", 2, 2, 3999, false},
        {"8,001 x 9,999", 1, 1999, 4000, true},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> pixels(size_t(c.width) * size_t(c.height) * 4, 255);
        const gfx::PixelView source{pixels.data(), uint64_t(c.width), uint64_t(c.height), uint64_t(c.width) * 4,
                                    gfx::PixelFormat::rgba8Premultiplied};
        auto frame = gpukernels::renderEffectsFrameOnDevice(source, e, c.margin);
        ASSERT_FALSE(frame) << c.name;
        EXPECT_EQ(frame.error().kind, gpu::GpuError::Kind::overLimit) << c.name;
        EXPECT_EQ(frame.error().message.find("80,000,000") != std::string::npos, c.overPixelLimit)
            << c.name << ": " << frame.error().message;
    }
    gpukernels::installGpuKernels(std::nullopt, true);
    const gfx::ImageRef picture = layerPicture();
    const LayerEffects all = effectCases().back().effects;
    const int64_t margin = effectsMargin(all);
    auto fallen = renderEffectsFrame(picture->pixels(), all, margin);
    setEffectsFrameEngine({});
    ASSERT_TRUE(device.run([&](gpu::GpuContext& context) -> Expected<void, gpu::GpuError> {
        EXPECT_EQ(context.bytesInUse(), inUse);
        context.setMemoryBudgetBytes(budget);
        return {};
    }));
    ASSERT_TRUE(fallen);
    auto reference = renderEffectsFrameOnProcessor(picture->pixels(), all, margin);
    ASSERT_TRUE(reference);
    EXPECT_EQ(differenceOf((*fallen)->pixels(), (*reference)->pixels(), 0).largest, 0);
}

TEST(GpuEffects, AFailingKernelGivesTheProcessorPicture)
{
    LV_REQUIRE_KERNEL_DEVICE();
    gpukernels::installGpuKernels(std::nullopt, true);
    const gfx::ImageRef picture = layerPicture();
    const LayerEffects e = effectCases().back().effects;
    const int64_t margin = effectsMargin(e);
    auto& device = gpukernels::KernelDevice::shared();
    device.overrideSourceForTests("effects.comp", "void main() { this does not compile }\n");
    auto frame = renderEffectsFrame(picture->pixels(), e, margin);
    device.overrideSourceForTests("effects.comp", "");
    setEffectsFrameEngine({});
    ASSERT_TRUE(frame);
    auto reference = renderEffectsFrameOnProcessor(picture->pixels(), e, margin);
    ASSERT_TRUE(reference);
    EXPECT_EQ(differenceOf((*frame)->pixels(), (*reference)->pixels(), 0).largest, 0);
}

} // namespace
} // namespace lv
