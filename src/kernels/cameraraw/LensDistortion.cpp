#include "kernels/cameraraw/LensDistortion.h"

#include "detail/CameraRawBlock.h"
#include "detail/CameraRawHelpers.h"
#include "detail/CameraRawReference.h"
#include "platform/gfx/PixelMath.h"
#include "platform/gfx/PixelView.h"
#include "platform/gfx/RowRegions.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace lv::kernels {

namespace {

bool overlap(gfx::PixelView a, gfx::PixelView b)
{
    const auto span = [](gfx::PixelView p) { return (p.height - 1) * p.rowBytes + 4 * p.width; };
    const auto* a0 = a.data;
    const auto* b0 = b.data;
    return a0 < b0 + span(b) && b0 < a0 + span(a);
}

bool usable(gfx::PixelView source, gfx::MutablePixelView destination)
{
    return destination.width != 0 && destination.height != 0 && source.width == destination.width &&
           source.height == destination.height && source.isAddressableAs(gfx::PixelFormat::rgba8Premultiplied) && destination.isAddressableAs(gfx::PixelFormat::rgba8Premultiplied) &&
           !overlap(source, destination);
}

struct Geometry {
    double hx, hy, R2, width, height;
    explicit Geometry(uint64_t W, uint64_t H)
        : hx(static_cast<double>(W) * 0.5), hy(static_cast<double>(H) * 0.5), R2(hx * hx + hy * hy),
          width(static_cast<double>(W)), height(static_cast<double>(H))
    {
    }
};

void plainRow(gfx::PixelView source, gfx::MutablePixelView destination, double k, const Geometry& geo, uint64_t y)
{
    const uint64_t W = destination.width, H = destination.height;
    uint8_t* out = destination.row(y);
    const double dy = (static_cast<double>(y) + 0.5) - geo.hy;
    for (uint64_t x = 0; x < W; ++x) {
        const double dx = (static_cast<double>(x) + 0.5) - geo.hx;
        const double g = 1.0 - ((dx * dx + dy * dy) * k) / geo.R2;
        const double sx = dx * g + geo.hx - 0.5, sy = g * dy + geo.hy - 0.5;
        double sum[4] = {0, 0, 0, 0};
        // Positions beyond the source on any side (or not numbers) read nothing.
        if (sx > -1.0 && sx < geo.width && sy > -1.0 && sy < geo.height) {
            const double x0 = std::floor(sx), y0 = std::floor(sy);
            const double fx = sx - x0, fy = sy - y0;
            const int64_t ix = static_cast<int64_t>(x0), iy = static_cast<int64_t>(y0);
            const struct {
                int64_t x, y;
                double weight;
            } taps[4] = {{ix, iy, (1 - fy) * (1 - fx)},
                         {ix + 1, iy, (1 - fy) * fx},
                         {ix, iy + 1, (1 - fx) * fy},
                         {ix + 1, iy + 1, fy * fx}};
            for (const auto& t : taps) {
                if (t.weight == 0.0 || t.x < 0 || t.y < 0 || t.x >= static_cast<int64_t>(W) ||
                    t.y >= static_cast<int64_t>(H))
                    continue;
                const uint8_t* p = source.row(static_cast<uint64_t>(t.y)) + 4 * static_cast<uint64_t>(t.x);
                for (int c = 0; c < 4; ++c) sum[c] += static_cast<double>(p[c]) * t.weight;
            }
        }
        for (int c = 0; c < 4; ++c) out[4 * x + c] = static_cast<uint8_t>(gfx::roundClamped(sum[c], 255));
    }
}

// ---- Run form: a run of destination pixels at a time, in loops that the
// compiler turns into vector code. A tap outside the source reads the
// nearest pixel inside with weight 0, which adds +0 to a sum that is never
// −0: the same as skipping it. Skipping a tap of weight 0 is likewise the
// same as adding it. ----

using cameraraw::kBlock;

struct TapRun {
    alignas(64) int32_t col0[kBlock], col1[kBlock], row0[kBlock], row1[kBlock];
    alignas(64) double w00[kBlock], w10[kBlock], w01[kBlock], w11[kBlock];
};

LV_KERNEL_BUILDS(avx512, void, tapsOfRun, (TapRun& run, int n, double first, double dy, double k, const Geometry& geo), (run, n, first, dy, k, geo))
{
    using cameraraw::lane::pick;
    const double hx = geo.hx, hy = geo.hy, R2 = geo.R2, width = geo.width, height = geo.height;
    const double lastX = width - 1.0, lastY = height - 1.0;
    for (int i = 0; i < n; ++i) {
        const double dx = ((first + static_cast<double>(i)) + 0.5) - hx;
        const double g = 1.0 - ((dx * dx + dy * dy) * k) / R2;
        const double sx0 = dx * g + hx - 0.5, sy0 = g * dy + hy - 0.5;
        const bool inside = (sx0 > -1.0) & (sx0 < width) & (sy0 > -1.0) & (sy0 < height);
        // Outside (or not a number) every weight is 0 and the position is
        // moved to the first pixel, so that nothing beyond the image is read.
        const double sx = pick(inside, sx0, 0.0), sy = pick(inside, sy0, 0.0);
        const double x0 = std::floor(sx), y0 = std::floor(sy);
        const double fx = sx - x0, fy = sy - y0;
        const double x1 = x0 + 1.0, y1 = y0 + 1.0;
        const bool c0 = x0 >= 0.0, c1 = x1 <= lastX, r0 = y0 >= 0.0, r1 = y1 <= lastY;
        // The weights are products of a column and a row factor, (1 − fy) ·
        // (1 − fx) and so on; a factor of a column or row outside the source
        // (or of a position outside it) is 0, which makes the weight +0.
        // (Selects are nested: a select on a combined mask does not
        // vectorise.)
        const double col0 = pick(c0, 1 - fx, 0.0), col1 = pick(c1, fx, 0.0);
        const double row0 = pick(inside, pick(r0, 1 - fy, 0.0), 0.0), row1 = pick(inside, pick(r1, fy, 0.0), 0.0);
        run.w00[i] = row0 * col0;
        run.w10[i] = row0 * col1;
        run.w01[i] = col0 * row1;
        run.w11[i] = row1 * col1;
        run.col0[i] = static_cast<int32_t>(pick(c0, x0, 0.0));
        run.col1[i] = static_cast<int32_t>(pick(c1, x1, lastX));
        run.row0[i] = static_cast<int32_t>(pick(r0, y0, 0.0));
        run.row1[i] = static_cast<int32_t>(pick(r1, y1, lastY));
    }
}

inline uint32_t channel(uint32_t word, int c)
{
    return (word >> (8 * c)) & 255u;
}

// round (halves away from zero) of a sum in 0..255 or slightly above.
inline uint32_t roundLane(double y)
{
    const double x = cameraraw::lane::clampBits(y, 256.0);
    const auto t = static_cast<int32_t>(x);
    const int32_t up = (x - static_cast<double>(t)) >= 0.5;
    const int32_t v = t + up;
    return static_cast<uint32_t>(v < 255 ? v : 255);
}

LV_KERNEL_BUILDS(avx512, void, blendRun, (const TapRun& run, const uint32_t* __restrict t00, const uint32_t* __restrict t10, const uint32_t* __restrict t01, const uint32_t* __restrict t11, int n, uint32_t* __restrict out), (run, t00, t10, t01, t11, n, out))
{
    for (int i = 0; i < n; ++i) {
        const double w00 = run.w00[i], w10 = run.w10[i], w01 = run.w01[i], w11 = run.w11[i];
        uint32_t word = 0;
        for (int c = 0; c < 4; ++c) {
            const double sum = (((0.0 + static_cast<double>(static_cast<int32_t>(channel(t00[i], c))) * w00) +
                                 static_cast<double>(static_cast<int32_t>(channel(t10[i], c))) * w10) +
                                static_cast<double>(static_cast<int32_t>(channel(t01[i], c))) * w01) +
                               static_cast<double>(static_cast<int32_t>(channel(t11[i], c))) * w11;
            word |= roundLane(sum) << (8 * c);
        }
        out[i] = word;
    }
}

void runRow(gfx::PixelView source, gfx::MutablePixelView destination, double k, const Geometry& geo, uint64_t y)
{
    const uint64_t W = destination.width;
    uint8_t* out = destination.row(y);
    const double dy = (static_cast<double>(y) + 0.5) - geo.hy;
    TapRun run;
    alignas(64) uint32_t t00[kBlock], t10[kBlock], t01[kBlock], t11[kBlock], words[kBlock];
    for (uint64_t x = 0; x < W; x += kBlock) {
        const int n = static_cast<int>(std::min<uint64_t>(kBlock, W - x));
        tapsOfRun(run, n, static_cast<double>(x), dy, k, geo);
        for (int i = 0; i < n; ++i) {
            const uint8_t* above = source.row(static_cast<uint64_t>(run.row0[i]));
            const uint8_t* below = source.row(static_cast<uint64_t>(run.row1[i]));
            std::memcpy(&t00[i], above + 4 * static_cast<uint64_t>(run.col0[i]), 4);
            std::memcpy(&t10[i], above + 4 * static_cast<uint64_t>(run.col1[i]), 4);
            std::memcpy(&t01[i], below + 4 * static_cast<uint64_t>(run.col0[i]), 4);
            std::memcpy(&t11[i], below + 4 * static_cast<uint64_t>(run.col1[i]), 4);
        }
        blendRun(run, t00, t10, t01, t11, n, words);
        // The words hold the bytes R, G, B, A from the lowest up.
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(out + 4 * x, words, 4 * static_cast<size_t>(n));
            continue;
        }
        for (int i = 0; i < n; ++i) {
            uint8_t* p = out + 4 * (x + static_cast<uint64_t>(i));
            p[0] = static_cast<uint8_t>(words[i]);
            p[1] = static_cast<uint8_t>(words[i] >> 8);
            p[2] = static_cast<uint8_t>(words[i] >> 16);
            p[3] = static_cast<uint8_t>(words[i] >> 24);
        }
    }
}

} // namespace

void resampleLensDistortionRows(gfx::PixelView source, gfx::MutablePixelView destination, double k, uint64_t firstRow,
                                uint64_t endRow) noexcept
{
    if (!usable(source, destination)) return;
    endRow = std::min(endRow, destination.height);
    const Geometry geo(destination.width, destination.height);
    // Column and row numbers of the run form are 32-bit.
    const bool runs = destination.width < (uint64_t(1) << 31) && destination.height < (uint64_t(1) << 31);
    for (uint64_t y = firstRow; y < endRow; ++y) {
        if (runs) runRow(source, destination, k, geo, y);
        else plainRow(source, destination, k, geo, y);
    }
}

void resampleLensDistortion(gfx::PixelView source, gfx::MutablePixelView destination, double k) noexcept
{
    if (!usable(source, destination)) return;
    gfx::forEachRowRegion(destination.width, destination.height, gfx::RowWork::perWorker, [&](const gfx::RowRegion& region) {
        const uint64_t y0 = region.first, y1 = region.end;
        resampleLensDistortionRows(source, destination, k, y0, y1);
    });
}

namespace reference {
void resampleLensDistortion(gfx::PixelView source, gfx::MutablePixelView destination, double k) noexcept
{
    if (!usable(source, destination)) return;
    const Geometry geo(destination.width, destination.height);
    for (uint64_t y = 0; y < destination.height; ++y) plainRow(source, destination, k, geo, y);
}
} // namespace reference

} // namespace lv::kernels
