#include "kernels/cameraraw/CameraRawDetail.h"

#include "detail/CameraRawBlock.h"
#include "detail/CameraRawHelpers.h"
#include "detail/CameraRawReference.h"
#include "platform/base/Parallel.h"
#include "platform/gfx/PixelView.h"
#include "platform/gfx/RowRegions.h"

#include <cmath>
#include <limits>

namespace lv::kernels {

using namespace cameraraw;

namespace {

// The sharpening edge mask: how much a pixel differs from its neighbours at
// the sharpening radius, scaled by detail and cut by masking.
struct EdgeMask {
    int32_t radius;
    double detailFactor; // detail / 100 + 0.5
    double md, span;

    EdgeMask(double sharpenRadius, double sharpenDetail, double sharpenMasking, double scale)
    {
        const double r = std::max(1.0, std::min(64.0, std::max(0.5, scale * (sharpenRadius / 100.0 * 2.5 + 0.5))));
        radius = static_cast<int32_t>(std::lround(r));
        detailFactor = sharpenDetail / 100.0 + 0.5;
        md = -0.35 * sharpenMasking / 100.0;
        span = std::max(0.04, 0.5 * md + 0.35);
    }

    double at(const float* plane, int64_t x, int64_t y, int64_t w, int64_t h) const
    {
        const float y0 = plane[y * w + x];
        float sum = 0.0f;
        int count = 0;
        const int64_t r = radius;
        for (int64_t dy = -r; dy <= r; dy += r) {
            const int64_t yy = y + dy;
            if (yy < 0 || yy >= h) continue;
            for (int64_t dx = -r; dx <= r; dx += r) {
                const int64_t xx = x + dx;
                if ((dx == 0 && dy == 0) || xx < 0 || xx >= w) continue;
                sum += std::fabs(plane[yy * w + xx] - y0);
                ++count;
            }
        }
        const float edge = count > 0 ? sum / static_cast<float>(count) : 0.0f;
        return clamp01((static_cast<double>(edge) * detailFactor + md) / span);
    }
};

// One pixel of the luminance noise reduction. `earlier` holds the new values
// of the pixels already done (above and to the left), `later` the original
// values of those still to come.
struct LuminanceNoise {
    double amount, detail, contrast;

    // Neighbours in row order: the three above, left, right, the three below.
    float edgeAround(const float* earlier, const float* later, int64_t x, int64_t y, int64_t w, int64_t h,
                     float b) const
    {
        float sum = 0.0f;
        int count = 0;
        for (int64_t dy = -1; dy <= 1; ++dy) {
            const int64_t yy = y + dy;
            if (yy < 0 || yy >= h) continue;
            for (int64_t dx = -1; dx <= 1; ++dx) {
                const int64_t xx = x + dx;
                if ((dx == 0 && dy == 0) || xx < 0 || xx >= w) continue;
                const bool done = dy < 0 || (dy == 0 && dx < 0);
                sum += std::fabs((done ? earlier : later)[yy * w + xx] - b);
                ++count;
            }
        }
        const float mean = count > 0 ? sum / static_cast<float>(count) : 0.0f;
        return std::min(1.0f, 6.0f * mean);
    }

    // The same for a pixel with all eight neighbours, in the same order.
    static float edgeInside(const float* above, const float* here, const float* hereLater, const float* below,
                            int64_t x, float b)
    {
        float sum = 0.0f;
        sum += std::fabs(above[x - 1] - b);
        sum += std::fabs(above[x] - b);
        sum += std::fabs(above[x + 1] - b);
        sum += std::fabs(here[x - 1] - b);
        sum += std::fabs(hereLater[x + 1] - b);
        sum += std::fabs(below[x - 1] - b);
        sum += std::fabs(below[x] - b);
        sum += std::fabs(below[x + 1] - b);
        return std::min(1.0f, 6.0f * (sum / 8.0f));
    }

    // The pixel's new luminance value.
    float value(float b, float p, float edge) const
    {
        const double Q = amount / 100.0 * (1.0 - detail / 100.0 * static_cast<double>(edge));
        float c = static_cast<float>(static_cast<double>(p) * Q + (1.0 - Q) * static_cast<double>(b));
        if (contrast != 0.0)
            c = static_cast<float>(static_cast<double>(c) +
                                   0.25 * contrast / 100.0 * (static_cast<double>(b) - static_cast<double>(p)));
        return c;
    }

    // Rescales the pixel (current luminance b) to the new value c.
    static void apply(uint8_t* q, float b, float c)
    {
        CameraRawRGB colour = straightColour(q);
        rescaleToLuminance(colour, b, clampTo(static_cast<double>(c), 0.0, 1.0));
        writeBack(q, colour);
    }
};

// Rescale of a run to its new luminance values (current luminance `original`).
LV_KERNEL_BUILDS(avx512, void, luminanceRun, (ColourRun& run, const float* __restrict original, const float* __restrict value), (run, original, value))
{
    for (int i = 0; i < run.n; ++i) {
        const double y = original[i];
        lane::rescale(run.r[i], run.g[i], run.b[i], y, lane::clamp01(value[i]));
    }
}

// ---- The noise reduction's recurrence, rows side by side. ----
//
// A pixel's new value needs those of its left neighbour and of the three
// above it, all of which have a smaller wave index x + 2·y; pixels of one
// wave index do not depend on each other. A group of kLanes rows is swept
// wave by wave with one row per vector lane: lane k (row g0 + k) takes the
// pixel at column t − 2k in wave t. In the skewed arrays below, every wave
// is one line of floats, so that the neighbours a lane needs lie in the
// same line position or one position over, kStride floats per wave earlier
// or later: plain vector loads. The arithmetic of each lane is that of the
// pixel-by-pixel walk, operation for operation.

constexpr int kLanes = 32;
constexpr int kStride = kLanes + 1;
constexpr int64_t kSegment = 128; // waves per sweep

struct NoiseSkew {
    // New values: line i holds wave ts − 3 + i; position 0 the row above
    // the group at column t + 2, position k + 1 lane k at column t − 2k.
    alignas(64) float next[(kSegment + 3) * kStride];
    // Original (unblurred) values: line i holds wave ts + i; position j row
    // g0 + j at column t − 2j, up to the row below the group (j = kLanes).
    alignas(64) float original[(kSegment + 3) * kStride];
    // Blurred values of the lanes' own pixels, no number where the pixel is
    // transparent or outside the picture (such pixels keep their value):
    // line i holds wave ts + i, position k lane k.
    alignas(64) float blurred[kSegment * kLanes];
};

// Per lane: whether the rows above and below exist and whether the lane's
// row lies in the picture (1 or 0).
struct LaneRows {
    alignas(64) int32_t above[kLanes], below[kLanes], inside[kLanes];
};

struct NoiseConstants {
    double amount, detail, contrast; // slider / 100, contrast × 0.25 / 100
};

// Where a lane's column x = ts + d stands, with d = i − 2k the offset from
// the segment's first wave: first ≤ d ⟺ x ≥ 0, left ≤ d ⟺ x ≥ 1, d < end ⟺
// x < width, d ≤ right ⟺ x ≤ width − 2. Offsets lie within ±(2·kSegment +
// 2·kLanes), so the bounds are held to ±4096 without changing a test.
struct SegmentColumns {
    int32_t first, left, end, right;
    SegmentColumns(int64_t ts, int64_t width)
        : first(bound(-ts)), left(bound(1 - ts)), end(bound(width - ts)), right(bound(width - 2 - ts))
    {
    }
    static int32_t bound(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, -4096, 4096)); }
};

// One wave of the sweep: the lanes' new values into `out`. The contrast term
// is a template switch: a select on it keeps the loop from vectorising.
template <bool withContrast>
inline void sweepLine(float* __restrict out, const float* __restrict aboveLeft, const float* __restrict aboveMid,
                      const float* __restrict aboveRight, const float* __restrict here,
                      const float* __restrict ahead1, const float* __restrict ahead2,
                      const float* __restrict ahead3, const float* __restrict blurred, const LaneRows& rows,
                      int32_t i, const SegmentColumns& cols, const NoiseConstants& c)
{
    using lane::pick;
    const double amount = c.amount, detail = c.detail, contrast = c.contrast;
    const int32_t first = cols.first, left = cols.left, end = cols.end, right = cols.right;
    const int32_t* __restrict inside = rows.inside;
    const int32_t* __restrict above = rows.above;
    const int32_t* __restrict below = rows.below;
    for (int k = 0; k < kLanes; ++k) {
        const int32_t d = i - 2 * k;
        const bool hasLeft = d >= left, hasRight = d <= right;
        const bool hasAbove = above[k] != 0, hasBelow = below[k] != 0;
        const float b = here[k];
        // Neighbours in row order; one that does not exist adds +0 to a sum
        // that is never −0, as if it were skipped. (Selects are nested: a
        // select on a combined mask does not vectorise.)
        float sum = 0.0f;
        sum += pick(hasAbove, pick(hasLeft, std::fabs(aboveLeft[k] - b), 0.0f), 0.0f);
        sum += pick(hasAbove, std::fabs(aboveMid[k] - b), 0.0f);
        sum += pick(hasAbove, pick(hasRight, std::fabs(aboveRight[k] - b), 0.0f), 0.0f);
        sum += pick(hasLeft, std::fabs(aboveRight[k + 1] - b), 0.0f);
        sum += pick(hasRight, std::fabs(ahead1[k] - b), 0.0f);
        sum += pick(hasBelow, pick(hasLeft, std::fabs(ahead1[k + 1] - b), 0.0f), 0.0f);
        sum += pick(hasBelow, std::fabs(ahead2[k + 1] - b), 0.0f);
        sum += pick(hasBelow, pick(hasRight, std::fabs(ahead3[k + 1] - b), 0.0f), 0.0f);
        const float side = 1.0f + pick(hasLeft, 1.0f, 0.0f) + pick(hasRight, 1.0f, 0.0f);
        const float count = pick(hasAbove, side, 0.0f) + (side - 1.0f) + pick(hasBelow, side, 0.0f);
        const bool any = count > 0.0f;
        const float mean = pick(any, sum / pick(any, count, 1.0f), 0.0f);
        const float spread = 6.0f * mean;
        const float edge = pick(spread < 1.0f, spread, 1.0f);
        const double Q = amount * (1.0 - detail * static_cast<double>(edge));
        const float p = blurred[k];
        const double bd = static_cast<double>(b), pd = static_cast<double>(p);
        auto v = static_cast<float>(pd * Q + (1.0 - Q) * bd);
        if constexpr (withContrast) v = static_cast<float>(static_cast<double>(v) + contrast * (bd - pd));
        // Blurred values of visible pixels are always numbers.
        const float kept = pick(p == p, v, b);
        out[k] = pick(inside[k] != 0, pick(d >= first, pick(d < end, kept, 0.0f), 0.0f), 0.0f);
    }
}

LV_KERNEL_BUILDS_TEMPLATE(bool withContrast, withContrast, avx512, void, sweepWaves, (NoiseSkew& s, const LaneRows& rows, const SegmentColumns& cols, int32_t n, const NoiseConstants& c), (s, rows, cols, n, c))
{
    for (int32_t i = 0; i < n; ++i) {
        const float* aboveLeft = s.next + i * kStride;
        const float* aboveMid = aboveLeft + kStride;
        const float* aboveRight = aboveMid + kStride; // also the left neighbours, one position on
        const float* here = s.original + i * kStride;
        sweepLine<withContrast>(s.next + (i + 3) * kStride + 1, aboveLeft, aboveMid, aboveRight, here,
                                here + kStride, here + 2 * kStride, here + 3 * kStride, s.blurred + i * kLanes,
                                rows, i, cols, c);
    }
}

// Copies entries of one picture row into a skewed array: entry i of `lines`
// (kStride apart) gets row[x0 + i] for i in [0, n), 0 where the column x0 + i
// lies outside the row or the row outside the picture (row null).
inline void skewRow(float* lines, const float* row, int64_t x0, int64_t n, int64_t w)
{
    const int64_t lo = row ? std::clamp<int64_t>(-x0, 0, n) : n;
    const int64_t hi = row ? std::clamp<int64_t>(w - x0, lo, n) : n;
    for (int64_t i = 0; i < lo; ++i) lines[i * kStride] = 0.0f;
    for (int64_t i = lo; i < hi; ++i) lines[i * kStride] = row[x0 + i];
    for (int64_t i = hi; i < n; ++i) lines[i * kStride] = 0.0f;
}

void luminanceNoiseGroup(gfx::MutablePixelView px, const LuminanceNoise& nr, const float* original, float* plane,
                         int64_t g0, int64_t yEnd, int64_t tBegin, int64_t tEnd, NoiseSkew& s)
{
    const auto w = static_cast<int64_t>(px.width);
    const auto h = static_cast<int64_t>(px.height);
    LaneRows rows;
    for (int k = 0; k < kLanes; ++k) {
        const int64_t y = g0 + k;
        rows.inside[k] = y < yEnd;
        rows.above[k] = y >= 1;
        rows.below[k] = y + 1 < h;
    }
    const NoiseConstants c{nr.amount / 100.0, nr.detail / 100.0, 0.25 * nr.contrast / 100.0};
    for (int64_t ts = tBegin; ts < tEnd; ts += kSegment) {
        const int64_t n = std::min(kSegment, tEnd - ts);
        // The three waves before the segment (new values, all final), and
        // the row above the group.
        for (int k = 0; k < kLanes; ++k) {
            const int64_t y = g0 + k;
            skewRow(s.next + k + 1, y < yEnd ? plane + y * w : nullptr, ts - 3 - 2 * k, 3, w);
        }
        skewRow(s.next, g0 >= 1 ? plane + (g0 - 1) * w : nullptr, ts - 1, n + 3, w);
        for (int j = 0; j <= kLanes; ++j) {
            const int64_t y = g0 + j;
            skewRow(s.original + j, y < h ? original + y * w : nullptr, ts - 2 * j, n + 3, w);
        }
        for (int k = 0; k < kLanes; ++k) {
            const int64_t y = g0 + k, x0 = ts - 2 * k;
            float* blurred = s.blurred + k;
            const int64_t lo = y < yEnd ? std::clamp<int64_t>(-x0, 0, n) : n;
            const int64_t hi = y < yEnd ? std::clamp<int64_t>(w - x0, lo, n) : n;
            constexpr float kNone = std::numeric_limits<float>::quiet_NaN();
            for (int64_t i = 0; i < lo; ++i) blurred[i * kLanes] = kNone;
            for (int64_t i = hi; i < n; ++i) blurred[i * kLanes] = kNone;
            if (hi <= lo) continue;
            const float* planeRow = plane + y * w + x0;
            const uint8_t* pixels = px.row(static_cast<uint64_t>(y)) + 4 * x0;
            for (int64_t i = lo; i < hi; ++i) blurred[i * kLanes] = pixels[4 * i + 3] != 0 ? planeRow[i] : kNone;
        }
        if (nr.contrast != 0.0)
            sweepWaves<true>(s, rows, SegmentColumns(ts, w), static_cast<int32_t>(n), c);
        else
            sweepWaves<false>(s, rows, SegmentColumns(ts, w), static_cast<int32_t>(n), c);
        for (int k = 0; k < kLanes && g0 + k < yEnd; ++k) {
            const int64_t y = g0 + k;
            const int64_t x0 = std::max<int64_t>(0, ts - 2 * k), x1 = std::min(w, ts + n - 2 * k);
            for (int64_t x = x0; x < x1; ++x) plane[y * w + x] = s.next[(x + 2 * k - ts + 3) * kStride + k + 1];
        }
    }
}

// Runs the noise reduction over the pixels of rows [y0, y1) whose wave index
// x + 2·y lies in [u0, u1). `plane` starts as the blurred luminance and
// receives each pixel's new value; `original` is the unblurred luminance,
// never written. The rows go in groups of kLanes swept side by side; then
// each row's pixels are rescaled as runs.
void luminanceNoiseTile(gfx::MutablePixelView px, const LuminanceNoise& nr, const float* original, float* plane, int64_t u0,
                        int64_t u1, int64_t y0, int64_t y1)
{
    const auto w = static_cast<int64_t>(px.width);
    ColourRun run;
    NoiseSkew skew;
    for (int64_t g0 = y0; g0 < y1; g0 += kLanes) {
        const int64_t g1 = std::min(y1, g0 + kLanes);
        // The group's waves t = u − 2·g0 met within the tile and the image.
        const int64_t tBegin = std::max<int64_t>(0, u0 - 2 * g0);
        const int64_t tEnd = std::min(u1 - 2 * g0, w + 2 * (g1 - 1 - g0));
        if (tEnd > tBegin) luminanceNoiseGroup(px, nr, original, plane, g0, g1, tBegin, tEnd, skew);
        for (int64_t y = g0; y < g1; ++y) {
            const int64_t xBegin = std::max<int64_t>(0, u0 - 2 * y);
            const int64_t xEnd = std::min(w, u1 - 2 * y);
            uint8_t* row = px.row(static_cast<uint64_t>(y));
            for (int64_t x = xBegin; x < xEnd; x += kBlock) {
                const int n = static_cast<int>(std::min<int64_t>(kBlock, xEnd - x));
                loadRun(run, row + 4 * x, n);
                luminanceRun(run, original + y * w + x, plane + y * w + x);
                storeRun(run, row + 4 * x);
            }
        }
    }
}

// A pixel needs the new values of its left neighbour and of the three above
// it: all have a smaller wave index x + 2·y. Tiles are bands of rows cut
// along ranges of that index (parallelograms), and tile (U, V) runs in step
// U + V, after the tiles (U − 1, V), (U, V − 1) and (U − 1, V − 1) it reads
// from. Tiles of one step read and write no pixel of each other; the result
// is that of the pixel-by-pixel walk in row order.
void luminanceNoiseWavefront(gfx::MutablePixelView px, const LuminanceNoise& nr, const float* original, float* plane)
{
    const auto w = static_cast<int64_t>(px.width);
    const auto h = static_cast<int64_t>(px.height);
    const int64_t span = w + 2 * (h - 1); // wave indices 0 .. span − 1
    if (gfx::splitRows(px.width, px.height, gfx::RowWork::perWorker).count == 1 || parallelConcurrency() == 1) {
        luminanceNoiseTile(px, nr, original, plane, 0, span, 0, h);
        return;
    }
    const int64_t tileU = std::clamp<int64_t>(w / (2 * parallelConcurrency()), 64, 1024);
    constexpr int64_t tileH = kLanes;
    const int64_t tilesU = (span + tileU - 1) / tileU;
    const int64_t tilesV = (h + tileH - 1) / tileH;
    for (int64_t step = 0; step < tilesU + tilesV - 1; ++step) {
        const int64_t vFirst = std::max<int64_t>(0, step - (tilesU - 1));
        const int64_t vEnd = std::min(tilesV, step + 1);
        parallelFor(vFirst, vEnd, 1, [&](int64_t v0, int64_t v1) {
            for (int64_t v = v0; v < v1; ++v) {
                const int64_t u = step - v;
                luminanceNoiseTile(px, nr, original, plane, u * tileU, (u + 1) * tileU, v * tileH,
                                   std::min(h, (v + 1) * tileH));
            }
        });
    }
}

// The plain form: one plane updated in place, pixel by pixel in row order.
void luminanceNoisePlain(gfx::MutablePixelView px, const LuminanceNoise& nr, float* lum, const float* blurred)
{
    const auto w = static_cast<int64_t>(px.width);
    const auto h = static_cast<int64_t>(px.height);
    for (int64_t y = 0; y < h; ++y) {
        for (int64_t x = 0; x < w; ++x) {
            uint8_t* q = px.row(static_cast<uint64_t>(y)) + 4 * x;
            if (q[3] == 0) continue;
            const int64_t i = y * w + x;
            const float b = lum[i];
            const float c = nr.value(b, blurred[i], nr.edgeAround(lum, lum, x, y, w, h, b));
            lum[i] = c;
            LuminanceNoise::apply(q, b, c);
        }
    }
}

LV_KERNEL_BUILDS(avx512, void, saturationRun, (const ColourRun& run, float* __restrict out), (run, out))
{
    for (int i = 0; i < run.n; ++i) {
        const float s = static_cast<float>(lane::hsl(run.r[i], run.g[i], run.b[i], 1e-6).s);
        out[i] = run.alpha[i] == 0.0 ? 0.0f : s;
    }
}

void fillSaturationPlane(gfx::MutablePixelView px, float* plane, bool plain)
{
    const uint64_t w = px.width;
    gfx::forEachRowRegion(w, px.height, gfx::RowWork::perWorker, [&](const gfx::RowRegion& region) {
        const uint64_t y0 = region.first, y1 = region.end;
        ColourRun run;
        for (uint64_t y = y0; y < y1; ++y) {
            const uint8_t* row = px.row(y);
            float* out = plane + y * w;
            if (plain) {
                for (uint64_t x = 0; x < w; ++x) {
                    const uint8_t* q = row + 4 * x;
                    out[x] = q[3] == 0 ? 0.0f : static_cast<float>(rgbToHSL(straightColour(q)).s);
                }
                continue;
            }
            for (uint64_t x = 0; x < w; x += kBlock) {
                const int n = static_cast<int>(std::min<uint64_t>(kBlock, w - x));
                loadRun(run, row + 4 * x, n);
                saturationRun(run, out + x);
            }
        }
    });
}

struct ColourNoise {
    double amount, detail; // slider / 100
    float factor(float P, float Q) const
    {
        const double near = std::min(1.0, 4.0 * static_cast<double>(std::fabs(P - Q)));
        return static_cast<float>(amount * (1.0 - detail * near));
    }
};

LV_KERNEL_BUILDS(avx512, void, colourNoiseRun, (ColourRun& run, const float* __restrict sat, const float* __restrict blurred, const ColourNoise& cn), (run, sat, blurred, cn))
{
    const double amount = cn.amount, detail = cn.detail;
    for (int i = 0; i < run.n; ++i) {
        const float P = sat[i], Q = blurred[i];
        const double d4 = 4.0 * static_cast<double>(std::fabs(P - Q));
        const double near = lane::pick(d4 < 1.0, d4, 1.0);
        const auto k = static_cast<float>(amount * (1.0 - detail * near));
        const float s = P * (1.0f - k) + Q * k;
        const lane::HSLValue hsl = lane::hsl(run.r[i], run.g[i], run.b[i], 1e-6);
        lane::rgb(hsl.h, s, hsl.l, run.r[i], run.g[i], run.b[i]);
    }
}

// `lumOut`, when given, receives the luminance plane of the pixels as they
// leave this stage (it may be the saturation plane: each value is written
// after it was read), so that sharpening need not sweep the picture again.
void colourNoise(gfx::MutablePixelView px, const CameraRawDetailParams& p, double scale, float* sat, float* blurred,
                 float* work, bool plain, float* lumOut)
{
    const uint64_t w = px.width;
    fillSaturationPlane(px, sat, plain);
    boxBlurWithWorkPlane(sat, blurred, w, px.height, blurRadius(scale * (p.noiseColorSmoothness / 40.0 + 1.0)), work,
                         plain);
    const ColourNoise cn{p.noiseColor / 100.0, p.noiseColorDetail / 100.0};
    gfx::forEachRowRegion(w, px.height, gfx::RowWork::perWorker, [&](const gfx::RowRegion& region) {
        const uint64_t y0 = region.first, y1 = region.end;
        ColourRun run;
        for (uint64_t y = y0; y < y1; ++y) {
            uint8_t* row = px.row(y);
            const float* P = sat + y * w;
            const float* Q = blurred + y * w;
            if (plain) {
                for (uint64_t x = 0; x < w; ++x) {
                    uint8_t* q = row + 4 * x;
                    if (q[3] == 0) continue;
                    const float k = cn.factor(P[x], Q[x]);
                    const float s = P[x] * (1.0f - k) + Q[x] * k;
                    const HSL hsl = rgbToHSL(straightColour(q));
                    writeBack(q, hslToRGB(hsl.h, s, hsl.l));
                }
                continue;
            }
            for (uint64_t x = 0; x < w; x += kBlock) {
                const int n = static_cast<int>(std::min<uint64_t>(kBlock, w - x));
                loadRun(run, row + 4 * x, n);
                colourNoiseRun(run, P + x, Q + x, cn);
                storeRun(run, row + 4 * x);
                if (lumOut) {
                    loadRun(run, row + 4 * x, n);
                    luminanceRun(run, lumOut + y * w + x);
                }
            }
        }
    });
}

// Edge mask of the pixels [x0, x0 + n) of row y: the vector form for pixels
// with all eight neighbours at the radius, the plain one near the borders.
LV_KERNEL_BUILDS(avx512, void, maskRunInside, (const float* __restrict lum, int64_t w, int64_t r, int n, double detailFactor, double md, double span, double* __restrict out), (lum, w, r, n, detailFactor, md, span, out))
{
    const float* above = lum - r * w;
    const float* below = lum + r * w;
    for (int i = 0; i < n; ++i) {
        const float y0 = lum[i];
        float sum = 0.0f;
        sum += std::fabs(above[i - r] - y0);
        sum += std::fabs(above[i] - y0);
        sum += std::fabs(above[i + r] - y0);
        sum += std::fabs(lum[i - r] - y0);
        sum += std::fabs(lum[i + r] - y0);
        sum += std::fabs(below[i - r] - y0);
        sum += std::fabs(below[i] - y0);
        sum += std::fabs(below[i + r] - y0);
        const float edge = sum / 8.0f;
        out[i] = lane::clamp01((static_cast<double>(edge) * detailFactor + md) / span);
    }
}

void maskRow(const EdgeMask& mask, const float* lum, int64_t w, int64_t h, int64_t y, int64_t x0, int n,
             double* out)
{
    const int64_t r = mask.radius;
    int64_t begin = x0, end = x0 + n;
    if (y >= r && y + r < h) {
        begin = std::clamp(r, x0, x0 + n);
        end = std::clamp(w - r, begin, x0 + n);
        if (end > begin)
            maskRunInside(lum + y * w + begin, w, r, static_cast<int>(end - begin), mask.detailFactor, mask.md,
                          mask.span, out + (begin - x0));
    } else {
        end = begin;
    }
    for (int64_t x = x0; x < begin; ++x) out[x - x0] = mask.at(lum, x, y, w, h);
    for (int64_t x = end; x < x0 + n; ++x) out[x - x0] = mask.at(lum, x, y, w, h);
}

LV_KERNEL_BUILDS(avx512, void, sharpenRun, (ColourRun& run, const float* __restrict lum, const float* __restrict blurred, const double* __restrict mask, double amount, double detailFactor), (run, lum, blurred, mask, amount, detailFactor))
{
    for (int i = 0; i < run.n; ++i) {
        const float y = lum[i];
        const float diff = y - blurred[i];
        const double target =
            lane::clamp01(static_cast<double>(y) + static_cast<double>(diff) * amount / 100.0 * mask[i] * detailFactor);
        lane::rescale(run.r[i], run.g[i], run.b[i], y, target);
    }
}

// `lumReady`: the luminance plane of the pixels is already in `lum`.
void sharpen(gfx::MutablePixelView px, const CameraRawDetailParams& p, double scale, float* lum, float* blurred, float* work,
             bool plain, bool lumReady)
{
    const uint64_t w = px.width, h = px.height;
    const EdgeMask mask(p.sharpenRadius, p.sharpenDetail, p.sharpenMasking, scale);
    if (!lumReady) fillLuminancePlane(px, lum);
    boxBlurWithWorkPlane(lum, blurred, w, h, mask.radius, work, plain);
    const double amount = p.sharpenAmount;
    const auto iw = static_cast<int64_t>(w), ih = static_cast<int64_t>(h);
    gfx::forEachRowRegion(w, h, gfx::RowWork::perWorker, [&](const gfx::RowRegion& region) {
        const uint64_t y0 = region.first, y1 = region.end;
        ColourRun run;
        alignas(64) double masks[kBlock];
        for (uint64_t y = y0; y < y1; ++y) {
            uint8_t* row = px.row(y);
            const float* Y = lum + y * w;
            const float* B = blurred + y * w;
            if (plain) {
                for (uint64_t x = 0; x < w; ++x) {
                    uint8_t* q = row + 4 * x;
                    if (q[3] == 0) continue;
                    const float diff = Y[x] - B[x];
                    const double m = mask.at(lum, static_cast<int64_t>(x), static_cast<int64_t>(y), iw, ih);
                    const double target = clampTo(
                        static_cast<double>(Y[x]) + static_cast<double>(diff) * amount / 100.0 * m * mask.detailFactor,
                        0.0, 1.0);
                    CameraRawRGB c = straightColour(q);
                    rescaleToLuminance(c, Y[x], target);
                    writeBack(q, c);
                }
                continue;
            }
            for (uint64_t x = 0; x < w; x += kBlock) {
                const int n = static_cast<int>(std::min<uint64_t>(kBlock, w - x));
                loadRun(run, row + 4 * x, n);
                maskRow(mask, lum, iw, ih, static_cast<int64_t>(y), static_cast<int64_t>(x), n, masks);
                sharpenRun(run, Y + x, B + x, masks, amount, mask.detailFactor);
                storeRun(run, row + 4 * x);
            }
        }
    });
}

void detailPass(gfx::MutablePixelView px, const CameraRawDetailParams& p, CameraRawWorkspace& workspace, bool plain)
{
    const uint64_t w = px.width, h = px.height;
    if (w == 0 || h == 0 || !px.isAddressableAs(gfx::PixelFormat::rgba8Premultiplied)) return;
    if (p.sharpenAmount == 0.0 && p.noiseLuminance == 0.0 && p.noiseColor == 0.0) return;
    const double scale = renderScale(p.scale);
    // Two planes and one work plane for every blur, all made before the
    // first stage, so that no stage is left half done.
    if (!floatPlanesFit(3, w, h)) return;
    float* const lum = workspacePlane(workspace, 0, w, h);
    float* const second = workspacePlane(workspace, 1, w, h);
    float* const work = workspacePlane(workspace, 2, w, h);
    if (!lum || !second || !work) return;

    if (p.noiseLuminance > 0.0) {
        fillLuminancePlane(px, lum);
        boxBlurWithWorkPlane(lum, second, w, h, blurRadius(scale * (p.noiseLuminance / 50.0 + 1.0)), work, plain);
        const LuminanceNoise nr{p.noiseLuminance, p.noiseLuminanceDetail, p.noiseLuminanceContrast};
        if (plain) luminanceNoisePlain(px, nr, lum, second);
        else luminanceNoiseWavefront(px, nr, lum, second);
    }
    // The saturation planes and the sharpening planes reuse the two planes.
    // The colour noise stage leaves the luminance plane for sharpening.
    const bool lumFromColourNoise = !plain && p.noiseColor > 0.0 && p.sharpenAmount > 0.0;
    if (p.noiseColor > 0.0) colourNoise(px, p, scale, lum, second, work, plain, lumFromColourNoise ? lum : nullptr);
    if (p.sharpenAmount > 0.0) sharpen(px, p, scale, lum, second, work, plain, lumFromColourNoise);
}

} // namespace

void cameraRawDetailPass(gfx::MutablePixelView pixels, const CameraRawDetailParams& params,
                         CameraRawWorkspace& workspace) noexcept
{
    detailPass(pixels, params, workspace, false);
}

void cameraRawDetailPass(gfx::MutablePixelView pixels, const CameraRawDetailParams& params) noexcept
{
    CameraRawWorkspace workspace;
    detailPass(pixels, params, workspace, false);
}

namespace reference {
void cameraRawDetailPass(gfx::MutablePixelView pixels, const CameraRawDetailParams& params) noexcept
{
    CameraRawWorkspace workspace;
    detailPass(pixels, params, workspace, true);
}
} // namespace reference

void renderSharpenMaskPreview(gfx::MutablePixelView pixels, const CameraRawSharpenMaskParams& p) noexcept
{
    CameraRawWorkspace workspace;
    renderSharpenMaskPreview(pixels, p, workspace);
}

void renderSharpenMaskPreview(gfx::MutablePixelView pixels, const CameraRawSharpenMaskParams& p,
                              CameraRawWorkspace& workspace) noexcept
{
    const uint64_t w = pixels.width, h = pixels.height;
    if (w == 0 || h == 0 || !pixels.isAddressableAs(gfx::PixelFormat::rgba8Premultiplied)) return;
    float* const plane = workspacePlane(workspace, 0, w, h);
    if (!plane) return;
    fillLuminancePlane(pixels, plane);
    const EdgeMask mask(p.sharpenRadius, p.sharpenDetail, p.sharpenMasking, renderScale(p.scale));
    gfx::forEachRowRegion(w, h, gfx::RowWork::perWorker, [&](const gfx::RowRegion& region) {
        const uint64_t y0 = region.first, y1 = region.end;
        for (uint64_t y = y0; y < y1; ++y) {
            uint8_t* row = pixels.row(y);
            for (uint64_t x = 0; x < w; ++x) {
                uint8_t* q = row + 4 * x;
                if (q[3] == 0) continue;
                const double m = mask.at(plane, static_cast<int64_t>(x), static_cast<int64_t>(y),
                                         static_cast<int64_t>(w), static_cast<int64_t>(h));
                const uint8_t v = writeBack(m, q[3]);
                q[0] = q[1] = q[2] = v;
            }
        }
    });
}

} // namespace lv::kernels
