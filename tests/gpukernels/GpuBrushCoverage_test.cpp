// A stroke's coverage integrated on the graphics processor against the
// processor's dabs along the same path.

#include "gpukernels/GpuBrushCoverage.h"

#include "GpuTesting.h"
#include "paint/engine/PaintFixtures.h"

#include <gtest/gtest.h>

#include <cmath>

namespace lv {
namespace {

using namespace test;

std::unique_ptr<BrushStroke> strokeWith(const BrushSettings& settings, BrushCoverageProvider* provider, int64_t w,
                                        int64_t h, double rotation = 0)
{
    ImageLayer layer = emptyLayer(double(w), double(h));
    layer.transform.rotation = rotation;
    auto stroke = BrushStroke::make(layer, false, settings, true, w, h, provider);
    if (!stroke) throw std::runtime_error(stroke.error().message());
    return std::move(*stroke);
}

struct Comparison {
    int largest = 0;
    int64_t beyond = 0, pixels = 0;
};

Comparison compareCoverage(const BrushStroke& a, const BrushStroke& b, int beyond)
{
    Comparison c;
    for (int64_t y = 0; y < a.height(); ++y)
        for (int64_t x = 0; x < a.width(); ++x) {
            const int d = std::abs(int(coverageAt(a, x, y)) - int(coverageAt(b, x, y)));
            c.largest = std::max(c.largest, d);
            c.beyond += d > beyond ? 1 : 0;
            ++c.pixels;
        }
    return c;
}

TEST(GpuBrushCoverage, StrokesEqualTheProcessorDabs)
{
    LV_REQUIRE_KERNEL_DEVICE();
    ASSERT_TRUE(gpukernels::GpuBrushCoverage::isAvailable());
    struct Case {
        const char* name;
        BrushSettings settings;
        std::vector<gfx::Point> path;
        double rotation;
    };
    const std::vector<gfx::Point> curve{{20.3, 30.1}, {60.7, 45.2}, {100.1, 30.8}, {140.4, 60.5}, {150.2, 90.6}};
    const Case cases[] = {
        {"hard curve", brush(12, 1), curve, 0},
        {"soft curve", brush(16, 0.3), curve, 0},
        {"soft click", brush(20, 0), {{80.4, 50.6}}, 0},
        {"hard line, layer turned 30 degrees", brush(10, 1), {{30, 40}, {140, 70}}, 30},
    };
    for (const Case& c : cases) {
        auto onDevice = strokeWith(c.settings, &gpukernels::gpuBrushCoverage(), 180, 110, c.rotation);
        auto onProcessor = strokeWith(c.settings, nullptr, 180, 110, c.rotation);
        for (const gfx::Point& p : c.path) {
            ASSERT_TRUE(onDevice->addPoint(p)) << c.name;
            ASSERT_TRUE(onProcessor->addPoint(p)) << c.name;
        }
        ASSERT_TRUE(onDevice->finishPath()) << c.name;
        ASSERT_TRUE(onProcessor->finishPath()) << c.name;
        // Integrated floats against 8-bit tips at the spacing: close along
        // the stroke, a rim one pixel wide where antialiasing differs.
        const Comparison d = compareCoverage(*onDevice, *onProcessor, 8);
        EXPECT_LE(d.largest, 64) << c.name;
        EXPECT_LE(d.beyond * 100, d.pixels) << c.name; // under 1 % of the pixels beyond 8 levels
        EXPECT_NEAR(coverageSum(*onDevice), coverageSum(*onProcessor), 0.03 * coverageSum(*onProcessor)) << c.name;
    }
}

TEST(GpuBrushCoverage, TheTailIsNeverAccumulated)
{
    LV_REQUIRE_KERNEL_DEVICE();
    // Moving back and forth over the same stretch: the tail shows, then
    // gives way, and only settled segments add up.
    auto stroke = strokeWith(brush(14, 0.2), &gpukernels::gpuBrushCoverage(), 160, 80);
    ASSERT_TRUE(stroke->addPoint({20, 40}));
    ASSERT_TRUE(stroke->addPoint({120, 40}));
    const uint8_t firstTail = coverageAt(*stroke, 70, 40);
    ASSERT_TRUE(stroke->addPoint({120.5, 40}));
    ASSERT_TRUE(stroke->addPoint({121, 40}));
    // The stretch 20 … 120 is settled once now, the tail sits at its end.
    EXPECT_NEAR(coverageAt(*stroke, 70, 40), firstTail, 2);
    EXPECT_GT(coverageAt(*stroke, 121, 40), 0);
}

} // namespace
} // namespace lv
