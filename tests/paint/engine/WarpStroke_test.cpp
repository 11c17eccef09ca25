// Smudge and liquify on the processor: the steps' formulas and the stroke
// that walks them along the pointer.

#include "paint/engine/WarpStroke.h"

#include "PaintFixtures.h"
#include "kernels/paint/WarpKernels.h"
#include "support/CanvasDocuments.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace lv {
namespace {

using namespace test;

std::unique_ptr<WarpStroke> warpOn(const gfx::ImageRef& picture, WarpMode mode, double diameter, double hardness,
                                   double strength)
{
    const ImageLayer layer = layerWith(picture);
    auto stroke = WarpStroke::make(layer, mode, diameter, hardness, strength, picture->width(), picture->height(),
                                   layer.transform, 1'000'000'000);
    if (!stroke) throw std::runtime_error(stroke.error().message());
    return std::move(*stroke);
}

bool samePixels(const gfx::Image& a, const gfx::Image& b)
{
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (rgbaAt(a, x, y) != rgbaAt(b, x, y)) return false;
    return true;
}

TEST(WarpStroke, ZeroMotionLeavesThePixelsAsTheyAre)
{
    const gfx::ImageRef picture = makePatternImage(64, 48, 5);
    for (const WarpMode mode : {WarpMode::smudge, WarpMode::liquify}) {
        auto stroke = warpOn(picture, mode, 20, 0.3, 1);
        stroke->addPoint({30, 20});
        stroke->addPoint({30.2, 20.1}); // closer than the spacing: waits
        EXPECT_TRUE(stroke->points().empty());
        EXPECT_TRUE(samePixels(*stroke->currentImage(), *picture));
    }
    // The steps themselves with no move, and a smudge that lays down what it just picked up.
    auto bitmap = gfx::Bitmap::make(64, 48, gfx::PixelFormat::rgba8Premultiplied);
    for (int y = 0; y < 48; ++y) std::memcpy(bitmap->row(y), picture->pixels().row(uint64_t(y)), 64 * 4);
    kernels::WarpBrush brush{30, 20, 10, 10, 0.3f, 1};
    kernels::PushScratch scratch;
    std::vector<float> carried(21 * 21 * 4);
    kernels::pushPixels(bitmap->mutableView(), brush, 0, 0, scratch);
    kernels::pickUpPixels(bitmap->view(), brush, carried.data());
    kernels::smudgePixels(bitmap->mutableView(), brush, carried.data());
    EXPECT_TRUE(samePixels(*std::move(*bitmap).intoImage(), *picture));
}

// One liquify step as its formula reads: every pixel of the brush's square
// with a weight above 0 takes the bilinear mix of the region's copy at
// w × move behind it, rounded half away from zero.
void referencePush(gfx::MutablePixelView image, const kernels::WarpBrush& b, float moveX, float moveY)
{
    const int64_t r = b.radius, w = int64_t(image.width), h = int64_t(image.height);
    const int64_t m = int64_t(std::ceil(std::max(std::fabs(moveX), std::fabs(moveY)))) + 2;
    const int64_t x0 = std::max<int64_t>(b.centerX - r - m, 0), x1 = std::min<int64_t>(b.centerX + r + m, w - 1);
    const int64_t y0 = std::max<int64_t>(b.centerY - r - m, 0), y1 = std::min<int64_t>(b.centerY + r + m, h - 1);
    if (x1 < x0 || y1 < y0) return;
    const int64_t aw = x1 - x0 + 1, ah = y1 - y0 + 1;
    std::vector<float> copy;
    for (int64_t y = y0; y <= y1; ++y)
        for (int64_t x = x0; x <= x1; ++x)
            for (int c = 0; c < 4; ++c) copy.push_back(float(image.row(uint64_t(y))[x * 4 + c]));
    for (int64_t dy = -r; dy <= r; ++dy)
        for (int64_t dx = -r; dx <= r; ++dx) {
            const int64_t x = b.centerX + dx, y = b.centerY + dy;
            const float weight = kernels::warpWeight(std::sqrt(float(dx * dx + dy * dy)) / b.weightRadius, b.hardness);
            if (x < x0 || x > x1 || y < y0 || y > y1 || !(weight > 0)) continue;
            const float sx = std::clamp(float(x - x0) - weight * moveX, 0.0f, float(aw - 1));
            const float sy = std::clamp(float(y - y0) - weight * moveY, 0.0f, float(ah - 1));
            const int64_t ix = std::min<int64_t>(int64_t(std::floor(sx)), aw - 2);
            const int64_t iy = std::min<int64_t>(int64_t(std::floor(sy)), ah - 2);
            if (ix < 0 || iy < 0) continue;
            const float fx = sx - float(ix), fy = sy - float(iy);
            for (int c = 0; c < 4; ++c) {
                const auto at = [&](int64_t px, int64_t py) { return copy[size_t((py * aw + px) * 4 + c)]; };
                const float top = at(ix, iy) * (1 - fx) + at(ix + 1, iy) * fx;
                const float bottom = at(ix, iy + 1) * (1 - fx) + at(ix + 1, iy + 1) * fx;
                image.row(uint64_t(y))[x * 4 + c] = uint8_t(std::clamp(std::round(top * (1 - fy) + bottom * fy), 0.0f, 255.0f));
            }
        }
}

// A stroke's steps with one scratch, the brush changing between them (its
// weights must follow), against the formula, byte for byte.
TEST(WarpStroke, LiquifyStepsFollowTheirFormulaToTheByte)
{
    // Premultiplied noise, partly transparent, so that every channel changes.
    auto ours = gfx::Bitmap::make(70, 50, gfx::PixelFormat::rgba8Premultiplied);
    auto expected = gfx::Bitmap::make(70, 50, gfx::PixelFormat::rgba8Premultiplied);
    uint32_t seed = 11;
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 70; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const uint32_t a = 64 + (seed >> 25);
            uint8_t* p = ours->row(y) + 4 * x;
            for (int c = 0; c < 3; ++c) p[c] = uint8_t((seed >> (8 * c)) % (a + 1));
            p[3] = uint8_t(a);
            std::memcpy(expected->row(y) + 4 * x, p, 4);
        }
    struct Step {
        kernels::WarpBrush brush;
        float moveX, moveY;
    };
    const Step steps[] = {
        {{35, 25, 12, 11.5f, 0.3f, 0.8f}, 2.4f, 0},      // inside
        {{38, 26, 12, 11.5f, 0.3f, 0.8f}, 2.4f, 0.7f},   // the same brush again
        {{4, 3, 12, 11.5f, 0.3f, 0.8f}, -3.1f, -1.9f},   // over the top left corner
        {{66, 47, 8, 7.5f, 0.0f, 0.5f}, 1.25f, 5.5f},    // another radius, over the bottom right corner
        {{30, 20, 8, 7.5f, 0.9f, 0.5f}, -0.5f, 0.25f},   // another hardness
        {{69, 10, 20, 19.0f, 0.5f, 1.0f}, 30.0f, -12.0f}, // a move longer than the brush, at the right edge
    };
    kernels::PushScratch scratch;
    for (const Step& step : steps) {
        kernels::pushPixels(ours->mutableView(), step.brush, step.moveX, step.moveY, scratch);
        referencePush(expected->mutableView(), step.brush, step.moveX, step.moveY);
        EXPECT_TRUE(samePixels(*ours->makeImage().value(), *expected->makeImage().value()))
            << "step at " << step.brush.centerX << ", " << step.brush.centerY;
    }
}

TEST(WarpStroke, AFullStrengthSmudgeDragsThePickedUpPixelsAlong)
{
    // A red square on white: the brush picks it up and carries it right.
    auto bitmap = gfx::Bitmap::make(80, 40, gfx::PixelFormat::rgba8Premultiplied);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 80; ++x) {
            const bool red = x >= 15 && x < 25 && y >= 15 && y < 25;
            uint8_t* p = bitmap->row(y) + 4 * x;
            p[0] = 255, p[1] = p[2] = red ? 0 : 255, p[3] = 255;
        }
    auto stroke = warpOn(std::move(*bitmap).intoImage(), WarpMode::smudge, 20, 0.98, 1);
    stroke->addPoint({20, 20});
    stroke->addPoint({40, 20});
    const gfx::ImageRef moved = stroke->currentImage();
    EXPECT_EQ(rgbaAt(*moved, 40, 20), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(stroke->points().size(), 20u); // one step a pixel (0.5 % of 20, at least 1)
}

TEST(WarpStroke, SmudgeFromTheEdgeCarriesTransparencyIn)
{
    auto stroke = warpOn(solidImage(60, 40, {0, 0, 255, 255}), WarpMode::smudge, 20, 0.5, 1);
    stroke->addPoint({0, 20});
    stroke->addPoint({20, 20});
    EXPECT_LT(rgbaAt(*stroke->currentImage(), 18, 20)[3], 255);
}

TEST(WarpStroke, ALiquifyDragMovesTheCentreByTheStrengthTimesTheDrag)
{
    // A vertical black line at x = 30 on white; a 10-pixel drag right at half
    // strength moves it to about x = 35 at the brush's centre.
    auto bitmap = gfx::Bitmap::make(80, 60, gfx::PixelFormat::rgba8Premultiplied);
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 80; ++x) {
            uint8_t* p = bitmap->row(y) + 4 * x;
            p[0] = p[1] = p[2] = x == 30 ? 0 : 255;
            p[3] = 255;
        }
    auto stroke = warpOn(std::move(*bitmap).intoImage(), WarpMode::liquify, 40, 0.5, 0.5);
    stroke->addPoint({30, 30});
    stroke->addPoint({40, 30});
    const gfx::ImageRef moved = stroke->currentImage();
    int darkest = 0;
    for (int x = 25; x < 45; ++x)
        if (rgbaAt(*moved, x, 30)[0] < rgbaAt(*moved, darkest, 30)[0]) darkest = x;
    EXPECT_NEAR(darkest, 35, 1);
    EXPECT_EQ(rgbaAt(*moved, 30, 2)[0], 0); // outside the brush the line stays
}

TEST(WarpStroke, SettingsAreHeldToTheirRanges)
{
    auto stroke = warpOn(solidImage(10, 10, {0, 0, 0, 255}), WarpMode::liquify, 1, 1, 0.001);
    EXPECT_EQ(stroke->diameter(), 2);
    EXPECT_DOUBLE_EQ(stroke->hardness(), 0.98);
    EXPECT_DOUBLE_EQ(stroke->strength(), 0.01);
}

TEST(WarpStroke, AWorkingCopyOverItsMemoryIsRefusedBeforeItIsMade)
{
    const ImageLayer layer = layerWith(solidImage(10, 10, {0, 0, 0, 255}));
    auto stroke = WarpStroke::make(layer, WarpMode::liquify, 20, 0, 1, 30'000, 30'000, layer.transform, 800'000'000);
    ASSERT_FALSE(stroke);
    EXPECT_EQ(stroke.error().code, PaintError::Code::render);
}

TEST(WarpStroke, AProviderIsMadeOnlyWhereItsCopiesFitTheBudget)
{
    // The provider's copies take 32 bytes a pixel besides the processor's 8:
    // at a budget between the two the stroke stays on the processor.
    struct NoSteps final : WarpProvider {
        void pickUp(const Dab&) override {}
        void smudge(const Dab&) override {}
        void push(const Dab&, gfx::Point, gfx::Point) override {}
        void flush() override {}
        bool readBack(gfx::MutablePixelView) override { return true; }
    };
    const ImageLayer layer = layerWith(solidImage(10, 10, {0, 0, 0, 255}));
    int made = 0;
    const WarpProviderFactory factory = [&](gfx::PixelView pixels) -> std::unique_ptr<WarpProvider> {
        EXPECT_EQ(pixels.width, 100u);
        ++made;
        return std::make_unique<NoSteps>();
    };
    struct Case {
        int64_t budget;
        bool provider;
    };
    for (const Case c : {Case{100 * 100 * 8, false}, Case{100 * 100 * 32, true}}) {
        auto stroke = WarpStroke::make(layer, WarpMode::liquify, 20, 0, 1, 100, 100, layer.transform, c.budget, nullptr,
                                       factory);
        ASSERT_TRUE(stroke) << c.budget;
        EXPECT_EQ((*stroke)->hasProvider(), c.provider) << c.budget;
    }
    EXPECT_EQ(made, 1);
}

} // namespace
} // namespace lv
