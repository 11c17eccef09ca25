#include "kernels/cameraraw/CameraRawOptics.h"

#include "detail/CameraRawBlock.h"
#include "detail/CameraRawHelpers.h"
#include "detail/CameraRawReference.h"
#include "kernels/cameraraw/LensDistortion.h"
#include "kernels/WorkMemory.h"
#include "platform/base/CheckedMath.h"
#include "platform/gfx/PixelView.h"
#include "platform/gfx/RowRegions.h"

#include <cmath>
#include <cstring>
#include <new>

namespace lv::kernels {

using namespace cameraraw;

namespace {

// Lateral chromatic aberration scales red and blue about the image centre, so
// its correction samples red from nearer the centre and blue from farther out
// on both sides. The shift is horizontal only: the horizontal part of a radial
// displacement of (r × 0.45) × 2.5 × r pixels, r the distance from the centre
// over the half-diagonal. On the horizontal line through the centre that is
// the whole displacement; it fades to nothing on the vertical centre line, so
// the two halves mirror each other without a seam.
struct AberrationGeometry {
    double hw, hh, halfDiagonal;
    explicit AberrationGeometry(gfx::MutablePixelView px)
        : hw(static_cast<double>(px.width) / 2.0), hh(static_cast<double>(px.height) / 2.0),
          halfDiagonal(std::hypot(hw, hh))
    {
    }
    double shift(double dx, double r) const { return dx / halfDiagonal * (r * 0.45) * 2.5; }
};

// Red from the pixel `red` columns away, blue from `blue`, green the pixel's
// own; each straight value under its own pixel's alpha (at least 1), capped
// at 1, and premultiplied again by the pixel's alpha.
void aberrationPixelPlain(uint8_t* q, const uint8_t* copy, uint64_t x, int64_t redX, int64_t blueX)
{
    const uint8_t a = q[3];
    const uint8_t* red = copy + 4 * redX;
    const uint8_t* blue = copy + 4 * blueX;
    const double rv = std::min(1.0, static_cast<double>(red[0]) / std::max(1.0, double(red[3])));
    const double bv = std::min(1.0, static_cast<double>(blue[2]) / std::max(1.0, double(blue[3])));
    const double gv = straight(copy[4 * x + 1], a);
    q[0] = writeBack(rv, a);
    q[1] = writeBack(gv, a);
    q[2] = writeBack(bv, a);
}

// roundHalfAway for column positions (well inside the 32-bit range).
inline int32_t roundLane(double v)
{
    const auto t = static_cast<int32_t>(v);
    const double f = v - static_cast<double>(t);
    return t + static_cast<int32_t>(f >= 0.5) - static_cast<int32_t>(f <= -0.5);
}

// Sources of a run of one row: the red and blue columns per pixel.
LV_KERNEL_BUILDS(avx512, void, aberrationColumns, (int32_t* __restrict redX, int32_t* __restrict blueX, int n, double first, double dy, const AberrationGeometry& geo, int32_t last), (redX, blueX, n, first, dy, geo, last))
{
    const double hw = geo.hw, hd = geo.halfDiagonal;
    for (int i = 0; i < n; ++i) {
        const double x = first + static_cast<double>(i);
        const double dx = x + 0.5 - hw;
        const double r = lane::hypot(dx, dy) / hd;
        const double s = dx / hd * (r * 0.45) * 2.5;
        const int32_t rx = roundLane(x - s);
        const int32_t bx = roundLane(x + s);
        redX[i] = std::min(std::max(rx, 0), last);
        blueX[i] = std::min(std::max(bx, 0), last);
    }
}

LV_KERNEL_BUILDS(avx512, void, aberrationValues, (ColourRun& run, const double* __restrict redC, const double* __restrict redA, const double* __restrict blueC, const double* __restrict blueA), (run, redC, redA, blueC, blueA))
{
    for (int i = 0; i < run.n; ++i) {
        run.r[i] = std::min(1.0, redC[i] / std::max(1.0, redA[i]));
        run.b[i] = std::min(1.0, blueC[i] / std::max(1.0, blueA[i]));
    }
}

// True when no pixel of the run at columns first .. first + n − 1 moves red
// or blue: the shift (dx / D) · (r · 0.45) · 2.5, with r = |(dx, dy)| / D,
// is at most 1.125 · r², so below 0.49 everywhere when r² is small enough
// at the run's end farthest from the centre; x ∓ shift then rounds to x.
bool aberrationFree(const AberrationGeometry& geo, double first, int n, double dy)
{
    const double dx = std::max(std::fabs(first + 0.5 - geo.hw),
                               std::fabs((first + static_cast<double>(n - 1)) + 0.5 - geo.hw));
    const double r2 = (dx * dx + dy * dy) / (geo.halfDiagonal * geo.halfDiagonal);
    return r2 * 1.125 < 0.49;
}

// A step that leaves a pixel's straight colour as it is still writes it
// back: each colour byte becomes its straight value min(1, c / a)
// premultiplied again, which is c for c ≤ a and a for c > a. Transparent
// pixels keep their bytes. (The aberration step of a pixel that takes red
// and blue from itself is such a step.)
LV_KERNEL_BUILDS(avx512, void, clampColourToAlpha, (uint32_t* __restrict words, int n), (words, n))
{
    for (int i = 0; i < n; ++i) {
        const uint32_t word = words[i];
        const uint32_t a = word >> 24;
        const uint32_t r = std::min(word & 255u, a), g = std::min((word >> 8) & 255u, a),
                       b = std::min((word >> 16) & 255u, a);
        const uint32_t keep = 0u - static_cast<uint32_t>(a == 0);
        words[i] = (word & keep) | ((r | (g << 8) | (b << 16) | (word & 0xFF000000u)) & ~keep);
    }
}

// The plain form of the aberration step.
void removeChromaticAberration(gfx::MutablePixelView px, CameraRawWorkspace& workspace)
{
    const uint64_t w = px.width, h = px.height;
    if (w > uint64_t(INT32_MAX)) return;
    const uint64_t chunks = gfx::splitRows(w, h, gfx::RowWork::perWorker).count;
    const auto rowCopyBytes = checkedMulU(w, 4);
    const auto scratchBytes = rowCopyBytes ? workBytes(*rowCopyBytes, chunks) : std::nullopt;
    if (!scratchBytes) return;
    uint8_t* const scratch = workspace.block(1, *scratchBytes);
    if (scratch == nullptr) return;

    const AberrationGeometry geo(px);
    gfx::forEachRowRegion(w, h, gfx::RowWork::perWorker, [&](const gfx::RowRegion& region) {
        const uint64_t chunk = region.index, y0 = region.first, y1 = region.end;
        uint8_t* copy = scratch + chunk * *rowCopyBytes;
        for (uint64_t y = y0; y < y1; ++y) {
            uint8_t* row = px.row(y);
            std::memcpy(copy, row, *rowCopyBytes);
            const double dy = static_cast<double>(y) + 0.5 - geo.hh;
            for (uint64_t x = 0; x < w; ++x) {
                uint8_t* q = row + 4 * x;
                if (q[3] == 0) continue;
                const double dx = static_cast<double>(x) + 0.5 - geo.hw;
                const double s = geo.shift(dx, std::hypot(dx, dy) / geo.halfDiagonal);
                const auto last = static_cast<int64_t>(w - 1);
                aberrationPixelPlain(q, copy, x, std::clamp(roundHalfAway(static_cast<double>(x) - s), int64_t(0), last),
                                     std::clamp(roundHalfAway(static_cast<double>(x) + s), int64_t(0), last));
            }
        }
    });
}

bool hueInRange(double h, double low, double high)
{
    return low <= high ? (low <= h && h <= high) : (h >= low || h <= high);
}

struct Fringe {
    double purple, green; // amounts / 100, 0 when off
    double purpleLow, purpleHigh, greenLow, greenHigh;
    double mid, v;
    Fringe(const CameraRawOpticsParams& p, double vignette)
        : purple(p.purpleAmount > 0.0 ? std::max(0.0, p.purpleAmount / 100.0) : 0.0),
          green(p.greenAmount > 0.0 ? p.greenAmount / 100.0 : 0.0), purpleLow(p.purpleHueLow),
          purpleHigh(p.purpleHueHigh), greenLow(p.greenHueLow), greenHigh(p.greenHueHigh),
          mid(p.vignetteMidpoint / 100.0 * 0.85), v(vignette)
    {
    }
};

void defringePixelPlain(uint8_t* q, const Fringe& f, double nx, double ny)
{
    CameraRawRGB c = straightColour(q);
    if (f.purple > 0.0 || f.green > 0.0) {
        const double mx = std::max(std::max(c.r, c.g), c.b);
        const double mn = std::min(std::min(c.r, c.g), c.b);
        const double d = mx - mn;
        if (d >= 1e-6) {
            const double hue = hueDegrees(c, mx, d);
            double m = 0.0;
            if (f.purple > 0.0 && hueInRange(hue, f.purpleLow, f.purpleHigh)) m = f.purple;
            if (f.green > 0.0 && hueInRange(hue, f.greenLow, f.greenHigh)) m = std::max(m, f.green);
            if (m > 0.0) {
                const double Y = luminance(c);
                const double k = 1.0 - m * d / mx;
                c.r = clampTo((c.r - Y) * k + Y, 0.0, 1.0);
                c.g = clampTo((c.g - Y) * k + Y, 0.0, 1.0);
                c.b = clampTo((c.b - Y) * k + Y, 0.0, 1.0);
            }
        }
    }
    if (f.v != 0.0) {
        const double t = clampTo((std::hypot(nx, ny) / 1.4142135623730951 - f.mid) / 0.35, 0.0, 1.0);
        const double k = smoothstep(t) * f.v / 100.0;
        if (k > 0.0) {
            c.r = clampTo(c.r + (1.0 - c.r) * k, 0.0, 1.0);
            c.g = clampTo(c.g + (1.0 - c.g) * k, 0.0, 1.0);
            c.b = clampTo(c.b + (1.0 - c.b) * k, 0.0, 1.0);
        } else {
            c = {c.r * (1.0 + k), c.g * (1.0 + k), c.b * (1.0 + k)};
        }
    }
    writeBack(q, c);
}

// How the lens vignetting meets a run of one row. The step's weight t is
// 0 within the midpoint's radius and 1 beyond it by 0.35; a run lying wholly
// in one of those zones needs no distance per pixel: with t = 0 the step
// leaves the colour exactly as it is (C × (1 + 0)), with t = 1 the factor is
// the full amount for every pixel. The zones are tested on the run's nearest
// and farthest pixels with a margin far above the rounding of the distance.
enum class RunVignette { none, full, perPixel };

RunVignette runVignette(const Fringe& f, double first, int n, double width, double ny)
{
    if (f.v == 0.0) return RunVignette::none;
    // A factor that is not finite turns even t = 0 into a change.
    if (!std::isfinite(f.v) || !std::isfinite(f.mid)) return RunVignette::perPixel;
    const double nx0 = 2.0 * (first + 0.5) / width - 1.0;
    const double nx1 = 2.0 * ((first + static_cast<double>(n - 1)) + 0.5) / width - 1.0;
    const double far = std::max(std::fabs(nx0), std::fabs(nx1));
    const double near = nx0 <= 0.0 && nx1 >= 0.0 ? 0.0 : std::min(std::fabs(nx0), std::fabs(nx1));
    constexpr double margin = 1e-9;
    if (std::sqrt(far * far + ny * ny) / 1.4142135623730951 < f.mid - margin) return RunVignette::none;
    if (std::sqrt(near * near + ny * ny) / 1.4142135623730951 > f.mid + 0.35 + margin) return RunVignette::full;
    return RunVignette::perPixel;
}

LV_KERNEL_BUILDS(avx512, void, defringeRun, (ColourRun& run, const Fringe& f, double first, double width, double ny, RunVignette vignette), (run, f, first, width, ny, vignette))
{
    using lane::clamp01;
    using lane::pick;
    const int n = run.n;
    double* __restrict r = run.r;
    double* __restrict g = run.g;
    double* __restrict b = run.b;
    if (f.purple > 0.0 || f.green > 0.0) {
        const double purple = f.purple, green = f.green;
        const double pLow = f.purpleLow, pHigh = f.purpleHigh, gLow = f.greenLow, gHigh = f.greenHigh;
        // Hue, then the amount that applies to it, then the change: three
        // simple loops vectorise where one long one does not.
        alignas(64) double hue[kBlock], amount[kBlock];
        for (int i = 0; i < n; ++i) {
            const double cr = r[i], cg = g[i], cb = b[i];
            const double mx = lane::max3(cr, cg, cb);
            const double d = mx - lane::min3(cr, cg, cb);
            const bool red = cr == mx, grn = cg == mx;
            const double gb = cg - cb, br = cb - cr, rg = cr - cg;
            const double v = pick(red, gb, pick(grn, br, rg)) / d;
            const double h60 = pick(red, v, v + pick(grn, 2.0, 4.0)) * 60.0;
            hue[i] = pick(h60 < 0.0, h60 + 360.0, h60);
        }
        // An amount that is off is 0, which the selects below leave as 0.
        // (Range tests as 0/1 values: selects on combined masks do not
        // vectorise.)
        const bool purpleOrdered = pLow <= pHigh, greenOrdered = gLow <= gHigh;
        int hits = 0;
        for (int i = 0; i < n; ++i) {
            const double h = hue[i];
            const double pa = pick(pLow <= h, 1.0, 0.0), pb = pick(h <= pHigh, 1.0, 0.0);
            const double ga = pick(gLow <= h, 1.0, 0.0), gb = pick(h <= gHigh, 1.0, 0.0);
            const double inPurple = pick(purpleOrdered, pa * pb, pick(pa < pb, pb, pa));
            const double inGreen = pick(greenOrdered, ga * gb, pick(ga < gb, gb, ga));
            const double mp = pick(inPurple > 0.5, purple, 0.0);
            amount[i] = pick(inGreen > 0.5, pick(mp < green, green, mp), mp);
            hits += amount[i] > 0.0;
        }
        // Most runs hold no fringe hue at all.
        if (hits > 0) {
            for (int i = 0; i < n; ++i) {
                const double cr = r[i], cg = g[i], cb = b[i];
                const double mx = lane::max3(cr, cg, cb);
                const double d = mx - lane::min3(cr, cg, cb);
                const double m = amount[i];
                const double y = lane::luminance(cr, cg, cb);
                const double k = 1.0 - m * d / mx;
                const bool apply = (d >= 1e-6) & (m > 0.0);
                r[i] = pick(apply, clamp01((cr - y) * k + y), cr);
                g[i] = pick(apply, clamp01((cg - y) * k + y), cg);
                b[i] = pick(apply, clamp01((cb - y) * k + y), cb);
            }
        }
    }
    if (vignette == RunVignette::none) return;
    const double mid = f.mid, amount = f.v;
    alignas(64) double factor[kBlock];
    if (vignette == RunVignette::full) {
        const double k = lane::smoothstep(1.0) * amount / 100.0;
        for (int i = 0; i < n; ++i) factor[i] = k;
    } else {
        for (int i = 0; i < n; ++i) {
            const double nx = 2.0 * ((first + static_cast<double>(i)) + 0.5) / width - 1.0;
            const double t = clamp01((lane::hypot(nx, ny) / 1.4142135623730951 - mid) / 0.35);
            factor[i] = lane::smoothstep(t) * amount / 100.0;
        }
    }
    for (int i = 0; i < n; ++i) {
        const double k = factor[i];
        const bool lighten = k > 0.0;
        const double darken = 1.0 + k;
        r[i] = pick(lighten, clamp01(r[i] + (1.0 - r[i]) * k), r[i] * darken);
        g[i] = pick(lighten, clamp01(g[i] + (1.0 - g[i]) * k), g[i] * darken);
        b[i] = pick(lighten, clamp01(b[i] + (1.0 - b[i]) * k), b[i] * darken);
    }
}

// Chromatic aberration removal, defringe and lens vignetting of one row in
// one sweep, a run at a time: the corrected run's pixels go on to the next
// step as words, rounded as they would be in the buffer, and reach the
// buffer once. `copy` is the row as it was (the aberration step reads its
// neighbours from it), or null without that step; `fringe` is null when
// neither defringe nor vignetting changes anything.
void opticsRow(uint8_t* row, const uint8_t* copy, uint64_t w, double dy, double ny, const AberrationGeometry& geo,
               const Fringe* fringe)
{
    ColourRun run;
    alignas(64) uint32_t words[kBlock];
    alignas(64) int32_t redX[kBlock], blueX[kBlock];
    alignas(64) double redC[kBlock], redA[kBlock], blueC[kBlock], blueA[kBlock];
    for (uint64_t x = 0; x < w; x += kBlock) {
        const int n = static_cast<int>(std::min<uint64_t>(kBlock, w - x));
        const double first = static_cast<double>(static_cast<int64_t>(x));
        if (copy == nullptr) {
            readWords(words, row + 4 * x, n);
        } else if (aberrationFree(geo, first, n, dy)) {
            readWords(words, copy + 4 * x, n);
            clampColourToAlpha(words, n);
        } else {
            readWords(words, copy + 4 * x, n);
            loadRunWords(run, words, n);
            aberrationColumns(redX, blueX, n, first, dy, geo, static_cast<int32_t>(w - 1));
            for (int i = 0; i < n; ++i) {
                const uint8_t* red = copy + 4 * redX[i];
                const uint8_t* blue = copy + 4 * blueX[i];
                redC[i] = red[0], redA[i] = red[3], blueC[i] = blue[2], blueA[i] = blue[3];
            }
            aberrationValues(run, redC, redA, blueC, blueA);
            storeRunWords(run, words);
        }
        if (fringe != nullptr) {
            const RunVignette vignette = runVignette(*fringe, first, n, static_cast<double>(w), ny);
            if (fringe->purple > 0.0 || fringe->green > 0.0 || vignette != RunVignette::none) {
                loadRunWords(run, words, n);
                defringeRun(run, *fringe, first, static_cast<double>(w), ny, vignette);
                storeRunWords(run, words);
            } else {
                clampColourToAlpha(words, n);
            }
        }
        writeWords(row + 4 * x, words, n);
    }
}

void defringeAndVignettePlain(gfx::MutablePixelView px, const Fringe& f)
{
    const uint64_t w = px.width, h = px.height;
    gfx::forEachRowRegion(w, h, gfx::RowWork::perWorker, [&](const gfx::RowRegion& region) {
        const uint64_t y0 = region.first, y1 = region.end;
        for (uint64_t y = y0; y < y1; ++y) {
            uint8_t* row = px.row(y);
            const double ny = 2.0 * (static_cast<double>(y) + 0.5) / static_cast<double>(h) - 1.0;
            for (uint64_t x = 0; x < w; ++x) {
                uint8_t* q = row + 4 * x;
                if (q[3] == 0) continue;
                const double nx = 2.0 * (static_cast<double>(x) + 0.5) / static_cast<double>(w) - 1.0;
                defringePixelPlain(q, f, nx, ny);
            }
        }
    });
}

// The aberration step (when `aberration`) and the defringe and vignetting
// steps (when `fringe`), fused row by row.
void opticsSweep(gfx::MutablePixelView px, bool aberration, const Fringe* fringe, CameraRawWorkspace& workspace)
{
    const uint64_t w = px.width, h = px.height;
    uint8_t* scratch = nullptr;
    uint64_t rowCopyBytes = 0;
    if (aberration) {
        // Skipped silently, as a stage of its own would be, when its row
        // copies cannot be had.
        const auto copyBytes = checkedMulU(w, 4);
        const auto scratchBytes = copyBytes ? workBytes(*copyBytes, gfx::splitRows(w, h, gfx::RowWork::perWorker).count) : std::nullopt;
        if (w <= uint64_t(INT32_MAX) && scratchBytes) scratch = workspace.block(1, *scratchBytes);
        if (scratch != nullptr) rowCopyBytes = *copyBytes;
    }
    if (scratch == nullptr && fringe == nullptr) return;
    const AberrationGeometry geo(px);
    gfx::forEachRowRegion(w, h, gfx::RowWork::perWorker, [&](const gfx::RowRegion& region) {
        const uint64_t chunk = region.index, y0 = region.first, y1 = region.end;
        uint8_t* copy = scratch ? scratch + chunk * rowCopyBytes : nullptr;
        for (uint64_t y = y0; y < y1; ++y) {
            uint8_t* row = px.row(y);
            if (copy) std::memcpy(copy, row, rowCopyBytes);
            const double dy = static_cast<double>(y) + 0.5 - geo.hh;
            const double ny = 2.0 * (static_cast<double>(y) + 0.5) / static_cast<double>(h) - 1.0;
            opticsRow(row, copy, w, dy, ny, geo, fringe);
        }
    });
}

void opticsPass(gfx::MutablePixelView pixels, const CameraRawOpticsParams& p, CameraRawWorkspace& workspace, bool plain)
{
    if (pixels.width == 0 || pixels.height == 0 || !pixels.isAddressableAs(gfx::PixelFormat::rgba8Premultiplied)) return;
    if (p.distortionAmount != 0.0) {
        // The resampling reads a copy of the buffer laid out like it. Only
        // the bytes the buffer is known to hold are copied: up to the end of
        // the last row's pixels, not a whole row beyond it.
        const auto bytes = workBytes(pixels.height, pixels.rowBytes);
        if (!bytes) return;
        uint8_t* const copy = workspace.block(0, *bytes);
        if (copy == nullptr) return;
        const gfx::PixelView source{copy, pixels.width, pixels.height, pixels.rowBytes};
        // Each chunk copies its own rows; all are copied before any is
        // resampled, since a row reads from rows of other chunks.
        gfx::forEachRowRegion(pixels.width, pixels.height, gfx::RowWork::perWorker, [&](const gfx::RowRegion& region) {
            const uint64_t y0 = region.first, y1 = region.end;
            const uint64_t end = y1 == pixels.height ? (y1 - 1) * pixels.rowBytes + 4 * pixels.width
                                                     : y1 * pixels.rowBytes;
            std::memcpy(copy + y0 * pixels.rowBytes, pixels.row(y0), end - y0 * pixels.rowBytes);
        });
        if (plain) {
            reference::resampleLensDistortion(source, pixels, p.distortionAmount);
        } else {
            gfx::forEachRowRegion(pixels.width, pixels.height, gfx::RowWork::perWorker, [&](const gfx::RowRegion& region) {
                const uint64_t y0 = region.first, y1 = region.end;
                resampleLensDistortionRows(source, pixels, p.distortionAmount, y0, y1);
            });
        }
    }
    const double v = (p.enableLensProfile ? p.profileVignetting / 100.0 : 0.0) * 35.0 + p.vignetteAmount;
    const bool fringeOrVignette = !(p.purpleAmount == 0.0 && p.greenAmount == 0.0 && v == 0.0);
    const Fringe fringe(p, v);
    if (!plain) {
        opticsSweep(pixels, p.removeChromaticAberration, fringeOrVignette ? &fringe : nullptr, workspace);
        return;
    }
    if (p.removeChromaticAberration) removeChromaticAberration(pixels, workspace);
    if (fringeOrVignette) defringeAndVignettePlain(pixels, fringe);
}

} // namespace

void cameraRawOpticsPass(gfx::MutablePixelView pixels, const CameraRawOpticsParams& params,
                         CameraRawWorkspace& workspace) noexcept
{
    opticsPass(pixels, params, workspace, false);
}

void cameraRawOpticsPass(gfx::MutablePixelView pixels, const CameraRawOpticsParams& params) noexcept
{
    CameraRawWorkspace workspace;
    opticsPass(pixels, params, workspace, false);
}

namespace reference {
void cameraRawOpticsPass(gfx::MutablePixelView pixels, const CameraRawOpticsParams& params) noexcept
{
    CameraRawWorkspace workspace;
    opticsPass(pixels, params, workspace, true);
}
} // namespace reference

} // namespace lv::kernels
