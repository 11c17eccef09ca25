// A stroke's coverage integrated on the graphics processor against the
// processor's dabs along the same path.

#include "gpukernels/GpuBrushCoverage.h"

#include "GpuTesting.h"
#include "paint/engine/PaintFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <span>
#include <vector>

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

// The continuous coverage worked out on the processor, pixel by pixel in
// double precision: the reference the kernel must equal.
class ReferenceCoverage final : public BrushCoverageProvider {
public:
    struct Tile final : TileState {
        std::vector<double> settled;
    };
    Expected<std::unique_ptr<TileState>, PaintError> makeTile(int width, int height) override
    {
        auto tile = std::make_unique<Tile>();
        tile->settled.assign(size_t(width) * size_t(height), 0.0);
        return std::unique_ptr<TileState>(std::move(tile));
    }
    Expected<void, PaintError> render(std::span<const Job> jobs, std::span<const PathSegment> permanent,
                                      std::span<const PathSegment> tail, const Run& run) override
    {
        const auto& m = run.pixelToDocument;
        const double r = run.settings.diameter / 2, hardness = run.settings.hardness;
        const double aa = std::max(0.001, std::min(std::hypot(m.a, m.b), std::hypot(m.c, m.d)));
        const auto coverage = [&](double squared) {
            const double d = std::sqrt(squared);
            if (hardness >= 1) return std::clamp((r - d) / aa + 0.5, 0.0, 1.0);
            const double t = std::clamp((d / r - hardness) / (1 - hardness), 0.0, 1.0);
            return std::max(0.0, (std::exp(-2.5 * t * t) - std::exp(-2.5)) / (1 - std::exp(-2.5)));
        };
        const auto density = [&](double squared) { return -std::log(std::max(1 - coverage(squared), 0.001)); };
        const auto distance2 = [](double px, double py, const PathSegment& s) {
            const double vx = s.x1 - s.x0, vy = s.y1 - s.y0;
            const double t = std::clamp(((px - s.x0) * vx + (py - s.y0) * vy) / std::max(vx * vx + vy * vy, 1e-12), 0.0, 1.0);
            const double dx = px - (s.x0 + t * vx), dy = py - (s.y0 + t * vy);
            return dx * dx + dy * dy;
        };
        const auto segmentDensity = [&](double px, double py, const PathSegment& s) {
            const double vx = s.x1 - s.x0, vy = s.y1 - s.y0, L = std::hypot(vx, vy);
            const double qx = px - s.x0, qy = py - s.y0;
            if (L < 1e-6) return density(qx * qx + qy * qy);
            const double ux = vx / L, uy = vy / L, along = qx * ux + qy * uy;
            const double ax = qx - along * ux, ay = qy - along * uy, across2 = ax * ax + ay * ay;
            if (across2 >= r * r) return 0.0;
            const double reach = std::sqrt(r * r - across2);
            const double lo = std::max(0.0, along - reach), hi = std::min(L, along + reach);
            if (hi <= lo) return 0.0;
            const double mid = (lo + hi) / 2, half = (hi - lo) / 2;
            const double nodes[4] = {0.1834346425, 0.5255324099, 0.7966664774, 0.9602898565};
            const double weights[4] = {0.3626837834, 0.3137066459, 0.2223810345, 0.1012285363};
            double sum = 0;
            for (int k = 0; k < 4; ++k) {
                const double a = mid - half * nodes[k] - along, b = mid + half * nodes[k] - along;
                sum += weights[k] * (density(across2 + a * a) + density(across2 + b * b));
            }
            return sum * half / run.spacing;
        };
        for (const Job& job : jobs) {
            auto& settled = static_cast<Tile*>(job.state)->settled;
            for (int64_t y = 0; y < job.tile.height; ++y)
                for (int64_t x = 0; x < job.tile.width; ++x) {
                    const double gx = double(job.tile.x + x) + 0.5, gy = double(job.tile.y + y) + 0.5;
                    const double px = m.a * gx + m.c * gy + m.tx, py = m.b * gx + m.d * gy + m.ty;
                    uint8_t& shown = job.coverage.row(uint64_t(y))[x];
                    if (px < 0 || py < 0 || px >= run.canvasWidth || py >= run.canvasHeight) {
                        shown = 0;
                        continue;
                    }
                    double& value = settled[size_t(y * job.tile.width + x)];
                    double shownValue;
                    if (hardness >= 1) {
                        for (const auto& s : permanent) value = std::max(value, coverage(distance2(px, py, s)));
                        double t = 0;
                        for (const auto& s : tail) t = std::max(t, coverage(distance2(px, py, s)));
                        shownValue = std::max(value, t);
                    } else {
                        for (const auto& s : permanent) value += segmentDensity(px, py, s);
                        double t = 0;
                        for (const auto& s : tail) t += segmentDensity(px, py, s);
                        shownValue = 1 - std::exp(-std::min(value + t, 20.0));
                        value = std::min(value, 20.0);
                    }
                    shown = uint8_t(std::floor(shownValue * 255 + 0.5));
                }
        }
        return {};
    }
};

struct StrokeCase {
    const char* name;
    BrushSettings settings;
    std::vector<gfx::Point> path;
    double rotation;
};

const std::vector<gfx::Point> curve{{20.3, 30.1}, {60.7, 45.2}, {100.1, 30.8}, {140.4, 60.5}, {150.2, 90.6}};

std::pair<std::unique_ptr<BrushStroke>, std::unique_ptr<BrushStroke>> drawBoth(const StrokeCase& c,
                                                                               BrushCoverageProvider* second)
{
    auto onDevice = strokeWith(c.settings, &gpukernels::gpuBrushCoverage(), 180, 110, c.rotation);
    auto other = strokeWith(c.settings, second, 180, 110, c.rotation);
    for (const gfx::Point& p : c.path) {
        EXPECT_TRUE(onDevice->addPoint(p)) << c.name;
        EXPECT_TRUE(other->addPoint(p)) << c.name;
    }
    EXPECT_TRUE(onDevice->finishPath()) << c.name;
    EXPECT_TRUE(other->finishPath()) << c.name;
    return {std::move(onDevice), std::move(other)};
}

TEST(GpuBrushCoverage, TheKernelEqualsItsProcessorReference)
{
    LV_REQUIRE_KERNEL_DEVICE();
    ASSERT_TRUE(gpukernels::GpuBrushCoverage::isAvailable());
    // Single against double precision: one level at most.
    const StrokeCase cases[] = {
        {"hard curve", brush(12, 1), curve, 0},
        {"soft curve", brush(16, 0.3), curve, 0},
        {"soft click", brush(20, 0), {{80.4, 50.6}}, 0},
        {"soft line on a layer turned 30 degrees", brush(14, 0.5), {{30, 40}, {140, 70}, {150, 30}}, 30},
        {"hard line over the canvas edge", brush(18, 1), {{-4, 20}, {60, -3}}, 0},
    };
    ReferenceCoverage reference;
    for (const StrokeCase& c : cases) {
        auto [onDevice, onReference] = drawBoth(c, &reference);
        const Comparison d = compareCoverage(*onDevice, *onReference, 0);
        EXPECT_LE(d.largest, 1) << c.name;
        EXPECT_GT(coverageSum(*onDevice), 10) << c.name;
    }
}

// Where the processor's dabs and the integral may part, pixel by pixel.
struct DabDifference {
    int awayFromEnds = 0;        // largest, over pixels farther than r + 1.5 from the path's ends
    int64_t beyondOne = 0, awayPixels = 0;
    int outsideHalfShift = 0;    // soft: beyond the device's values half a pixel either way
    int outsideWholeShift = 0;   // hard: beyond the device's values one pixel either way
    int offRim = 0;              // hard: largest where neither side has a partial pixel near
};

DabDifference dabDifferenceOf(const BrushStroke& device, const BrushStroke& dabs, const StrokeCase& c)
{
    DabDifference d;
    const gfx::Point first = c.path.front(), last = c.path.back();
    const double nearEnd = c.settings.diameter / 2 + 1.5;
    const auto partialNear = [](const BrushStroke& s, int64_t x, int64_t y) {
        for (int64_t j = y - 1; j <= y + 1; ++j)
            for (int64_t i = x - 1; i <= x + 1; ++i)
                if (const uint8_t v = coverageAt(s, i, j); v > 0 && v < 255) return true;
        return false;
    };
    for (int64_t y = 1; y + 1 < dabs.height(); ++y)
        for (int64_t x = 1; x + 1 < dabs.width(); ++x) {
            const int own = coverageAt(device, x, y), dab = coverageAt(dabs, x, y);
            const int diff = std::abs(own - dab);
            const gfx::Point p = dabs.pixelToDocument().apply(gfx::Point{double(x) + 0.5, double(y) + 0.5});
            if (std::hypot(p.x - first.x, p.y - first.y) > nearEnd && std::hypot(p.x - last.x, p.y - last.y) > nearEnd) {
                d.awayFromEnds = std::max(d.awayFromEnds, diff);
                d.beyondOne += diff > 1 ? 1 : 0;
                ++d.awayPixels;
            }
            int halfLo = 255, halfHi = 0, wholeLo = 255, wholeHi = 0;
            for (int64_t j = -1; j <= 1; ++j)
                for (int64_t i = -1; i <= 1; ++i) {
                    const int v = coverageAt(device, x + i, y + j);
                    wholeLo = std::min(wholeLo, v);
                    wholeHi = std::max(wholeHi, v);
                    halfLo = std::min(halfLo, (v + own) / 2);
                    halfHi = std::max(halfHi, (v + own + 1) / 2);
                }
            d.outsideHalfShift = std::max({d.outsideHalfShift, halfLo - dab, dab - halfHi});
            d.outsideWholeShift = std::max({d.outsideWholeShift, wholeLo - dab, dab - wholeHi});
            if (!partialNear(device, x, y) && !partialNear(dabs, x, y)) d.offRim = std::max(d.offRim, diff);
        }
    return d;
}

TEST(GpuBrushCoverage, StrokesEqualTheProcessorDabs)
{
    LV_REQUIRE_KERNEL_DEVICE();
    ASSERT_TRUE(gpukernels::GpuBrushCoverage::isAvailable());
    // On a turned layer the dabs draw the tip's exact profile at each pixel
    // centre; upright, they are tip images placed on whole pixels.
    const StrokeCase cases[] = {
        {"soft click", brush(20, 0), {{80.4, 50.6}}, 0},
        {"soft line", brush(16, 0.4), {{30.2, 40.7}, {140.6, 70.1}}, 0},
        {"soft curve", brush(16, 0), curve, 0},
        {"small soft line (40 dabs a pixel)", brush(10, 0), {{30.2, 40.7}, {140.6, 70.1}}, 0},
        {"soft line, layer turned 30 degrees", brush(10, 0), {{30.2, 40.7}, {140.6, 70.1}}, 30},
        {"soft curve, layer turned 30 degrees", brush(16, 0), curve, 30},
        {"harder curve, layer turned 30 degrees", brush(10, 0.8), curve, 30},
        {"hard line", brush(10, 1), {{30.2, 40.7}, {140.6, 70.1}}, 0},
        {"hard curve", brush(12, 1), curve, 0},
        {"hard curve, layer turned 30 degrees", brush(12, 1), curve, 30},
    };
    for (const StrokeCase& c : cases) {
        auto [onDevice, onProcessor] = drawBoth(c, nullptr);
        const DabDifference d = dabDifferenceOf(*onDevice, *onProcessor, c);
        const bool soft = c.settings.hardness < 1, turned = c.rotation != 0;
        const double deviceSum = coverageSum(*onDevice), dabSum = coverageSum(*onProcessor);
        if (soft || turned) {
            EXPECT_NEAR(deviceSum, dabSum, 0.03 * dabSum) << c.name;
        } else {
            // Hard tips combine by the maximum, so dabs moved onto whole
            // pixels widen the stroke, by a pixel at most.
            double length = 0;
            for (size_t i = 1; i < c.path.size(); ++i)
                length += std::hypot(c.path[i].x - c.path[i - 1].x, c.path[i].y - c.path[i - 1].y);
            EXPECT_GE(dabSum, 0.99 * deviceSum) << c.name;
            EXPECT_LE(dabSum - deviceSum, length) << c.name;
        }
        if (soft) {
            // The dabs are 8-bit tips of a 25-stop profile screened in 8 bits,
            // the integral float: along the stroke 5 levels at most, on under
            // half a percent of the pixels more than one.
            if (turned) {
                EXPECT_LE(d.awayFromEnds, 5) << c.name;
                EXPECT_LE(double(d.beyondOne), 0.005 * double(d.awayPixels)) << c.name;
            }
            // Upright dabs land on whole pixels, up to half a pixel from the
            // path, and a stroke's ends carry up to half a dab more or less
            // than the integral (which counts its ends as half a dab each):
            // every pixel lies within the device's coverage moved by half a
            // pixel, and those 5 levels.
            EXPECT_LE(d.outsideHalfShift, 5) << c.name;
        } else {
            // Hard tips agree off the rim. On the rim: turned, within a level
            // except near the ends, where the last dab stops up to a spacing
            // short; upright, within the device's coverage moved by a whole
            // pixel (the tip image is area-sampled and lands on whole pixels).
            EXPECT_EQ(d.offRim, 0) << c.name;
            if (turned) {
                EXPECT_LE(d.awayFromEnds, 1) << c.name;
            }
            EXPECT_EQ(d.outsideWholeShift, 0) << c.name;
        }
    }
}

TEST(GpuBrushCoverage, ASlowStrokeEqualsAFastOneAlongThePath)
{
    LV_REQUIRE_KERNEL_DEVICE();
    // The same straight path given by two events and by forty uneven ones:
    // the paint follows the distance travelled, not the events.
    struct Case {
        const char* name;
        BrushSettings settings;
        gfx::Point from, to;
        double rotation;
    };
    const Case cases[] = {
        {"soft", brush(16, 0), {20.3, 30.7}, {150.9, 80.2}, 0},
        {"half-hard, layer turned 30 degrees", brush(12, 0.5), {160.2, 20.4}, {25.6, 90.1}, 30},
        {"hard", brush(10, 1), {15.5, 70.25}, {165.1, 40.6}, 0},
    };
    for (const Case& c : cases) {
        auto fast = strokeWith(c.settings, &gpukernels::gpuBrushCoverage(), 180, 110, c.rotation);
        auto slow = strokeWith(c.settings, &gpukernels::gpuBrushCoverage(), 180, 110, c.rotation);
        ASSERT_TRUE(fast->addPoint(c.from));
        ASSERT_TRUE(fast->addPoint(c.to));
        ASSERT_TRUE(fast->finishPath());
        double t = 0;
        for (int i = 0; t < 1; ++i) {
            ASSERT_TRUE(slow->addPoint({c.from.x + (c.to.x - c.from.x) * t, c.from.y + (c.to.y - c.from.y) * t}));
            t += i % 3 == 0 ? 0.041 : 0.013;
        }
        ASSERT_TRUE(slow->addPoint(c.to));
        ASSERT_TRUE(slow->finishPath());
        const Comparison d = compareCoverage(*fast, *slow, 1);
        EXPECT_LE(d.largest, 1) << c.name;
        EXPECT_GT(coverageSum(*fast), 100) << c.name;
    }
}

TEST(GpuBrushCoverage, AHardEdgeIsSmoothedOverOneRasterPixelAtAnyZoom)
{
    LV_REQUIRE_KERNEL_DEVICE();
    // A layer of w × h pixels shown over the 180 × 120 document: a raster
    // pixel is 180 / w document pixels. A level stroke's upper edge at
    // document y = 48.3 (in raster pixels e) gives each pixel of a column
    // clamp(centre − e + 0.5, 0, 1): one partial pixel, or two, whatever the
    // zoom.
    for (const int w : {360, 180, 90, 45}) {
        const double scale = 180.0 / w;
        ImageLayer layer = layerWith(solidImage(w, w * 2 / 3, {0, 0, 0, 0}));
        layer.transform.size = {180, 120};
        auto made = BrushStroke::make(layer, false, brush(24, 1), true, 180, 120, &gpukernels::gpuBrushCoverage());
        ASSERT_TRUE(made) << w;
        BrushStroke& stroke = **made;
        ASSERT_TRUE(stroke.addPoint({10, 60.3}));
        ASSERT_TRUE(stroke.addPoint({170, 60.3}));
        ASSERT_TRUE(stroke.finishPath());
        const double edge = 48.3 / scale;
        for (const double documentX : {60.0, 90.0, 120.0}) {
            const int64_t x = int64_t(documentX / scale);
            int partial = 0;
            for (int64_t y = 0; y < int64_t(60.3 / scale); ++y) {
                const double expected = 255 * std::clamp(double(y) + 0.5 - edge + 0.5, 0.0, 1.0);
                EXPECT_NEAR(coverageAt(stroke, x, y), expected, 1.0) << "zoom " << 1 / scale << " at " << x << "," << y;
                partial += coverageAt(stroke, x, y) > 0 && coverageAt(stroke, x, y) < 255 ? 1 : 0;
            }
            EXPECT_GE(partial, 1) << "zoom " << 1 / scale;
            EXPECT_LE(partial, 2) << "zoom " << 1 / scale;
        }
    }
}

TEST(GpuBrushCoverage, SettledPaintStaysOnTheDevice)
{
    LV_REQUIRE_KERNEL_DEVICE();
    // An event sends its segments and brings back the 8-bit coverage of the
    // tiles it touched (a byte a pixel), never the settled floats, and the
    // paint settled by earlier events is still there.
    auto stroke = strokeWith(brush(30, 0.3), &gpukernels::gpuBrushCoverage(), 700, 300);
    ASSERT_TRUE(stroke->addPoint({40, 150}));
    ASSERT_TRUE(stroke->addPoint({200, 120}));
    ASSERT_TRUE(stroke->addPoint({360, 160}));
    // A pixel on the rim of the first, settled stretch, in the tile that
    // later events redraw.
    int64_t rimY = 100;
    while (rimY < 200 && (coverageAt(*stroke, 120, rimY) < 60 || coverageAt(*stroke, 120, rimY) > 200)) ++rimY;
    ASSERT_LT(rimY, 200);
    const uint8_t settledEarly = coverageAt(*stroke, 120, rimY);
    const int64_t before = gpukernels::brushCoverageBytesMoved();
    ASSERT_TRUE(stroke->addPoint({520, 130}));
    const int64_t moved = gpukernels::brushCoverageBytesMoved() - before;
    const int64_t tilePixels = int64_t(stroke->tileKeys().size()) * BrushStroke::tileSize * BrushStroke::tileSize;
    EXPECT_GT(moved, 0);
    EXPECT_LE(moved, tilePixels + 64 * 1024);
    ASSERT_TRUE(stroke->addPoint({660, 150}));
    ASSERT_TRUE(stroke->finishPath());
    EXPECT_EQ(coverageAt(*stroke, 120, rimY), settledEarly);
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
