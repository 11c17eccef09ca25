#include "detail/CameraRawHelpers.h"

#include "detail/CameraRawBlock.h"
#include "kernels/WorkMemory.h"
#include "platform/base/CheckedMath.h"
#include "platform/base/Parallel.h"
#include "platform/gfx/PixelView.h"
#include "platform/gfx/RowRegions.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <new>
#include <sys/mman.h>

namespace lv::kernels {

namespace {

// Horizontal running sums of N rows at once (the sums of different rows are
// independent, so interleaving them hides the latency of each row's chain).
// The window at x = 0 is summed from its left end; each step adds the sample
// entering on the right, then removes the one leaving on the left.
LV_KERNEL_BUILDS_TEMPLATE(int N, N, avx512, void, blurRows, (const float* src, float* out, int64_t w, int64_t r), (src, out, w, r))
{
    const double n = static_cast<double>(2 * r + 1);
    const int64_t last = w - 1;
    double sum[N];
    for (int k = 0; k < N; ++k) {
        const float* row = src + k * w;
        double s = 0.0;
        for (int64_t i = -r; i <= r; ++i) s += row[std::clamp<int64_t>(i, 0, last)];
        sum[k] = s;
        out[k * w] = static_cast<float>(s / n);
    }
    const auto step = [&](int64_t x, int64_t add, int64_t sub) {
        for (int k = 0; k < N; ++k) {
            sum[k] = (sum[k] + src[k * w + add]) - src[k * w + sub];
            out[k * w + x] = static_cast<float>(sum[k] / n);
        }
    };
    int64_t x = 1;
    // Steps near the ends clamp their indices; the interior runs without.
    for (const int64_t leftEnd = std::min(w, r + 1); x < leftEnd; ++x)
        step(x, std::min(x + r, last), std::max<int64_t>(x - 1 - r, 0));
    for (const int64_t interiorEnd = std::max(x, w - r); x < interiorEnd; ++x) step(x, x + r, x - 1 - r);
    for (; x < w; ++x) step(x, std::min(x + r, last), std::max<int64_t>(x - 1 - r, 0));
}

// Row sums without rounding: a row whose values all lie on the grid of
// exact sums for the radius (see sumGridBase) may have its window sums
// formed in any order. Luminance and saturation planes of 8-bit pixels
// always meet this; a row that does not takes the running sum.
LV_KERNEL_BUILDS(avx512, bool, rowOnGrid, (const float* __restrict row, int64_t w, int32_t base), (row, w, base))
{
    uint32_t bad = 0;
    for (int64_t i = 0; i < w; ++i) bad |= cameraraw::lane::offSumGrid(row[i], base);
    return bad == 0;
}

// The window sums of such a row: small windows summed directly; otherwise
// S(x) − S(x − 1) is the sample entering less the one leaving, and
// S(x) = S(x − 8) + the last eight of those differences, which vectorises.
// The first eight sums are taken directly.
// `diff` and `sums` hold w doubles each.
LV_KERNEL_BUILDS(avx512, void, blurRowOnGrid, (const float* __restrict src, float* __restrict out, int64_t w, int64_t r, double* __restrict diff, double* __restrict sums), (src, out, w, r, diff, sums))
{
    const double n = static_cast<double>(2 * r + 1);
    const int64_t last = w - 1;
    if (r <= 3) {
        // Small windows are summed directly; the ends repeat the edge samples.
        const int64_t lo = std::min(w, r), hi = std::max(lo, w - r);
        for (int64_t x = 0; x < lo; ++x) {
            double s = 0.0;
            for (int64_t i = x - r; i <= x + r; ++i) s += src[std::clamp<int64_t>(i, 0, last)];
            sums[x] = s;
        }
        // A window offset at a time over blocks of columns, so that the
        // loops run along the row in vector code.
        for (int64_t x0 = lo; x0 < hi; x0 += 512) {
            const int64_t x1 = std::min(hi, x0 + 512);
            for (int64_t x = x0; x < x1; ++x) sums[x] = 0.0;
            for (int64_t i = -r; i <= r; ++i)
                for (int64_t x = x0; x < x1; ++x) sums[x] += static_cast<double>(src[x + i]);
        }
        for (int64_t x = hi; x < w; ++x) {
            double s = 0.0;
            for (int64_t i = x - r; i <= x + r; ++i) s += src[std::clamp<int64_t>(i, 0, last)];
            sums[x] = s;
        }
        for (int64_t x = 0; x < w; ++x) out[x] = static_cast<float>(sums[x] / n);
        return;
    }
    const int64_t lo = std::min(w, r + 1), hi = std::max(lo, w - r);
    for (int64_t x = 1; x < lo; ++x)
        diff[x] = static_cast<double>(src[std::min(x + r, last)]) - static_cast<double>(src[0]);
    for (int64_t x = std::max<int64_t>(1, lo); x < hi; ++x)
        diff[x] = static_cast<double>(src[x + r]) - static_cast<double>(src[x - 1 - r]);
    for (int64_t x = std::max<int64_t>(1, hi); x < w; ++x)
        diff[x] = static_cast<double>(src[last]) - static_cast<double>(src[std::max<int64_t>(x - 1 - r, 0)]);
    const int64_t head = std::min<int64_t>(8, w);
    for (int64_t x = 0; x < head; ++x) {
        double s = 0.0;
        for (int64_t i = x - r; i <= x + r; ++i) s += src[std::clamp<int64_t>(i, 0, last)];
        sums[x] = s;
    }
    for (int64_t x = 8; x < w; ++x)
        sums[x] = sums[x - 8] + (((diff[x - 7] + diff[x - 6]) + (diff[x - 5] + diff[x - 4])) +
                                 ((diff[x - 3] + diff[x - 2]) + (diff[x - 1] + diff[x])));
    for (int64_t x = 0; x < w; ++x) out[x] = static_cast<float>(sums[x] / n);
}

// Column sums of the fused blur: the first row, or one more added.
LV_KERNEL_BUILDS(avx512, void, addRows, (double* __restrict sums, const float* __restrict row, int64_t w, bool first), (sums, row, w, first))
{
    if (first)
        for (int64_t x = 0; x < w; ++x) sums[x] = static_cast<double>(row[x]);
    else
        for (int64_t x = 0; x < w; ++x) sums[x] += static_cast<double>(row[x]);
}

// One step down: the row entering added, the row leaving removed.
LV_KERNEL_BUILDS(avx512, void, slideRows, (double* __restrict sums, const float* __restrict add, const float* __restrict sub, int64_t w), (sums, add, sub, w))
{
    for (int64_t x = 0; x < w; ++x) sums[x] = (sums[x] + static_cast<double>(add[x])) - static_cast<double>(sub[x]);
}

LV_KERNEL_BUILDS(avx512, void, meanRow, (float* __restrict out, const double* __restrict sums, int64_t w, double n), (out, sums, w, n))
{
    for (int64_t x = 0; x < w; ++x) out[x] = static_cast<float>(sums[x] / n);
}

// Vertical running sums over columns [x0, x1), row by row so that each step
// runs along contiguous memory; per column the arithmetic is the same as a
// column walk.
LV_KERNEL_BUILDS(avx512, void, blurColumns, (const float* src, float* dst, int64_t w, int64_t h, int64_t r, int64_t x0, int64_t x1), (src, dst, w, h, r, x0, x1))
{
    constexpr int64_t kBlock = 512;
    double sums[kBlock];
    const double n = static_cast<double>(2 * r + 1);
    const int64_t last = h - 1;
    for (int64_t bx = x0; bx < x1; bx += kBlock) {
        const int64_t bw = std::min(kBlock, x1 - bx);
        for (int64_t i = 0; i < bw; ++i) sums[i] = 0.0;
        for (int64_t k = -r; k <= r; ++k) {
            const float* row = src + std::clamp<int64_t>(k, 0, last) * w + bx;
            for (int64_t i = 0; i < bw; ++i) sums[i] += row[i];
        }
        float* out = dst + bx;
        for (int64_t i = 0; i < bw; ++i) out[i] = static_cast<float>(sums[i] / n);
        for (int64_t y = 1; y < h; ++y) {
            const float* add = src + std::min(y + r, last) * w + bx;
            const float* sub = src + std::max<int64_t>(y - 1 - r, 0) * w + bx;
            out = dst + y * w + bx;
            for (int64_t i = 0; i < bw; ++i) {
                sums[i] = (sums[i] + add[i]) - sub[i];
                out[i] = static_cast<float>(sums[i] / n);
            }
        }
    }
}

} // namespace

namespace {

void blurWith(const float* src, float* dst, uint64_t width, uint64_t height, int64_t r, float* tmp, bool plain)
{
    const auto w = static_cast<int64_t>(width);
    const auto h = static_cast<int64_t>(height);
    const int32_t base = cameraraw::lane::sumGridBase(r);
    gfx::forEachRowRegion(width, height, gfx::RowWork::perWorker, [&](const gfx::RowRegion& region) {
        const uint64_t y0 = region.first, y1 = region.end;
        const std::unique_ptr<double[]> scratch(plain ? nullptr : new (std::nothrow) double[2 * width]);
        uint64_t y = y0;
        while (y < y1) {
            const float* row = src + y * width;
            if (!plain && scratch && rowOnGrid(row, w, base)) {
                blurRowOnGrid(row, tmp + y * width, w, r, scratch.get(), scratch.get() + width);
                ++y;
            } else if (y + 8 <= y1) {
                blurRows<8>(row, tmp + y * width, w, r);
                y += 8;
            } else {
                blurRows<1>(row, tmp + y * width, w, r);
                ++y;
            }
        }
    });
    // Columns in strips of whole groups of 64, split like the rows.
    constexpr int64_t group = 64;
    gfx::forEachRowRegion(height * group, static_cast<uint64_t>((w + group - 1) / group), gfx::RowWork::perWorker,
                          [&](const gfx::RowRegion& strip) {
                              blurColumns(tmp, dst, w, h, r, static_cast<int64_t>(strip.first) * group,
                                          std::min(w, static_cast<int64_t>(strip.end) * group));
                          });
}

// Both passes in one sweep, for planes whose values (and whose row sums'
// means) lie on the exact grid above: each chunk of output rows keeps the
// row-blurred rows of its window in a ring of 2r + 2 rows and carries the
// column sums down. Column sums of grid values are exact too, so starting
// them at the chunk's first row gives the doubles of the running sum from
// the top. Returns false (dst then holds nothing useful) when a row or a
// row mean is off the grid, the ring would be large, or memory is short;
// src and dst must be different planes.
bool blurFused(const float* src, float* dst, int64_t w, int64_t h, int64_t r)
{
    const int64_t ringRows = 2 * r + 2;
    // The ring is meant to stay in the core's cache.
    if (ringRows * w > (int64_t(1) << 18)) return false;
    const double n = static_cast<double>(2 * r + 1);
    const int32_t base = cameraraw::lane::sumGridBase(r);
    std::atomic<bool> exact{true};
    gfx::forEachRowRegion(static_cast<uint64_t>(w), static_cast<uint64_t>(h), gfx::RowWork::perWorker, [&](const gfx::RowRegion& region) {
        const uint64_t c0 = region.first, c1 = region.end;
        const auto y0 = static_cast<int64_t>(c0), y1 = static_cast<int64_t>(c1);
        const std::unique_ptr<float[]> ring(new (std::nothrow) float[static_cast<size_t>(ringRows * w)]);
        const std::unique_ptr<double[]> scratch(new (std::nothrow) double[static_cast<size_t>(3 * w)]);
        if (!ring || !scratch) {
            exact.store(false, std::memory_order_relaxed);
            return;
        }
        double* sums = scratch.get() + 2 * w;
        const auto slot = [&](int64_t k) { return ring.get() + ((k % ringRows + ringRows) % ringRows) * w; };
        // Row k of the row-blurred plane (k clamped to the picture) into its
        // ring slot; false when off the grid.
        const auto produce = [&](int64_t k) {
            const float* row = src + std::clamp<int64_t>(k, 0, h - 1) * w;
            if (!exact.load(std::memory_order_relaxed) || !rowOnGrid(row, w, base)) return false;
            float* out = slot(k);
            blurRowOnGrid(row, out, w, r, scratch.get(), scratch.get() + w);
            return rowOnGrid(out, w, base);
        };
        for (int64_t k = y0 - r; k <= y0 + r; ++k)
            if (!produce(k)) {
                exact.store(false, std::memory_order_relaxed);
                return;
            }
        addRows(sums, slot(y0 - r), w, true);
        for (int64_t k = y0 - r + 1; k <= y0 + r; ++k) addRows(sums, slot(k), w, false);
        meanRow(dst + y0 * w, sums, w, n);
        for (int64_t y = y0 + 1; y < y1; ++y) {
            if (!produce(y + r)) {
                exact.store(false, std::memory_order_relaxed);
                return;
            }
            slideRows(sums, slot(y + r), slot(y - 1 - r), w);
            meanRow(dst + y * w, sums, w, n);
        }
    });
    return exact.load();
}

} // namespace

bool boxBlurFloatPlane(const float* src, float* dst, uint64_t width, uint64_t height, int32_t radius) noexcept
{
    if (width == 0 || height == 0) return true;
    if (src == nullptr || dst == nullptr) return false;
    const auto count = checkedMulU(width, height);
    if (!count) return false;
    if (radius <= 0) {
        if (src != dst) std::copy(src, src + *count, dst);
        return true;
    }
    auto work = cameraraw::FloatPlane::make(width, height);
    if (!work) return false;
    blurWith(src, dst, width, height, radius, work.data(), false);
    return true;
}

namespace cameraraw {

bool boxBlurFused(const float* src, float* dst, uint64_t width, uint64_t height, int32_t radius) noexcept
{
    if (width == 0 || height == 0) return true;
    if (radius <= 0 || src == dst || width > uint64_t(INT32_MAX) || height > uint64_t(INT32_MAX)) return false;
    return blurFused(src, dst, static_cast<int64_t>(width), static_cast<int64_t>(height), radius);
}

void boxBlurWithWorkPlane(const float* src, float* dst, uint64_t width, uint64_t height, int32_t radius,
                          float* work, bool plain) noexcept
{
    if (width == 0 || height == 0) return;
    if (radius <= 0) {
        if (src != dst) std::copy(src, src + width * height, dst);
        return;
    }
    if (!plain && src != dst && boxBlurFused(src, dst, width, height, radius)) return;
    blurWith(src, dst, width, height, radius, work, plain);
}

} // namespace cameraraw

namespace cameraraw {

bool floatPlanesFit(uint64_t planes, uint64_t width, uint64_t height) noexcept
{
    const auto count = checkedMulU(width, height);
    if (!count) return false;
    const auto perPlane = checkedMulU(*count, sizeof(float));
    if (!perPlane) return false;
    const auto total = checkedMulU(*perPlane, planes);
    return total && workBytesFit(*total);
}

bool workBytesFit(uint64_t bytes) noexcept
{
    return workBytes(bytes, 1).has_value();
}

const double* straightValueTable() noexcept
{
    struct Table {
        double values[256 * 256] = {};
        Table()
        {
            for (uint32_t a = 1; a < 256; ++a)
                for (uint32_t c = 0; c < 256; ++c) values[a * 256 + c] = straight(uint8_t(c), uint8_t(a));
        }
    };
    static const Table table;
    return table.values;
}

void WorkBuffer::Free::operator()(uint8_t* p) const noexcept
{
    std::free(p);
}

WorkBuffer WorkBuffer::make(uint64_t bytes) noexcept
{
    WorkBuffer buffer;
    if (!workBytesFit(bytes)) return buffer;
    constexpr uint64_t kHuge = uint64_t(2) << 20;
    if (bytes >= 2 * kHuge) {
        const uint64_t rounded = (bytes + kHuge - 1) / kHuge * kHuge;
        void* p = std::aligned_alloc(kHuge, rounded);
        if (p != nullptr) (void)madvise(p, rounded, MADV_HUGEPAGE);
        buffer.data_.reset(static_cast<uint8_t*>(p));
    } else {
        buffer.data_.reset(static_cast<uint8_t*>(std::malloc(bytes == 0 ? 1 : bytes)));
    }
    return buffer;
}

float* workspacePlane(CameraRawWorkspace& workspace, int slot, uint64_t width, uint64_t height) noexcept
{
    if (!floatPlanesFit(1, width, height)) return nullptr;
    return reinterpret_cast<float*>(workspace.block(slot, width * height * sizeof(float)));
}

FloatPlane FloatPlane::make(uint64_t width, uint64_t height) noexcept
{
    FloatPlane plane;
    if (!floatPlanesFit(1, width, height)) return plane;
    plane.buffer_ = WorkBuffer::make(width * height * sizeof(float));
    return plane;
}

// The four bytes of a pixel as one word, R in the lowest byte (one load on
// a little-endian machine).
inline uint32_t pixelWord(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

inline double byteLane(uint32_t word, int shift)
{
    return static_cast<double>(static_cast<int32_t>((word >> shift) & 255u));
}

inline void loadLane(ColourRun& run, int i, uint32_t word)
{
    const double a = byteLane(word, 24);
    const bool clear = a == 0.0;
    const double divisor = lane::pick(clear, 1.0, a);
    const double r = byteLane(word, 0) / divisor;
    const double g = byteLane(word, 8) / divisor;
    const double b = byteLane(word, 16) / divisor;
    // min(1, q) of a quotient q ≥ 0.
    run.r[i] = lane::pick(clear, 0.0, lane::clamp01(r));
    run.g[i] = lane::pick(clear, 0.0, lane::clamp01(g));
    run.b[i] = lane::pick(clear, 0.0, lane::clamp01(b));
    run.alpha[i] = a;
}

LV_KERNEL_BUILDS(avx512, void, loadRun, (ColourRun& run, const uint8_t* __restrict pixels, int n) noexcept, (run, pixels, n))
{
    run.n = n;
    for (int i = 0; i < n; ++i) loadLane(run, i, pixelWord(pixels + 4 * i));
}

LV_KERNEL_BUILDS(avx512, void, loadRunWords, (ColourRun& run, const uint32_t* __restrict words, int n) noexcept, (run, words, n))
{
    run.n = n;
    for (int i = 0; i < n; ++i) loadLane(run, i, words[i]);
}

// round(v·alpha), halves away from zero, within 0..alpha (see writeBack).
// min and max as the standard library writes them: the conversion of a
// select to an integer would not vectorise.
inline uint32_t roundLane(double v, double alpha)
{
    const double x = lane::clampBits(v * alpha, alpha);
    const auto t = static_cast<int32_t>(x);
    return static_cast<uint32_t>(t + static_cast<int32_t>(x - static_cast<double>(t) >= 0.5));
}

inline uint32_t storeLane(const ColourRun& run, int i, uint32_t old)
{
    const double alpha = run.alpha[i];
    const uint32_t colour =
        roundLane(run.r[i], alpha) | (roundLane(run.g[i], alpha) << 8) | (roundLane(run.b[i], alpha) << 16);
    // Transparent pixels keep every byte; the others keep their alpha.
    const uint32_t keep = 0u - static_cast<uint32_t>((old >> 24) == 0);
    return (old & keep) | ((colour | (old & 0xFF000000u)) & ~keep);
}

LV_KERNEL_BUILDS(avx512, void, storeWords, (const ColourRun& run, uint32_t* __restrict words, const uint8_t* __restrict pixels), (run, words, pixels))
{
    for (int i = 0; i < run.n; ++i) words[i] = storeLane(run, i, pixelWord(pixels + 4 * i));
}

LV_KERNEL_BUILDS(avx512, void, storeRunWords, (const ColourRun& run, uint32_t* __restrict words) noexcept, (run, words))
{
    for (int i = 0; i < run.n; ++i) words[i] = storeLane(run, i, words[i]);
}

void storeRun(const ColourRun& run, uint8_t* pixels) noexcept
{
    alignas(64) uint32_t words[kBlock];
    storeWords(run, words, pixels);
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(pixels, words, 4 * static_cast<size_t>(run.n));
    } else {
        for (int i = 0; i < run.n; ++i)
            for (int c = 0; c < 4; ++c) pixels[4 * i + c] = static_cast<uint8_t>(words[i] >> (8 * c));
    }
}

LV_KERNEL_BUILDS(avx512, void, luminanceRun, (const ColourRun& run, float* __restrict out), (run, out))
{
    for (int i = 0; i < run.n; ++i) {
        const auto y = static_cast<float>(lane::luminance(run.r[i], run.g[i], run.b[i]));
        out[i] = run.alpha[i] == 0.0 ? 0.0f : y;
    }
}

void fillLuminancePlane(gfx::PixelView pixels, float* plane) noexcept
{
    const uint64_t w = pixels.width;
    gfx::forEachRowRegion(w, pixels.height, gfx::RowWork::perWorker, [&](const gfx::RowRegion& region) {
        const uint64_t y0 = region.first, y1 = region.end;
        ColourRun run;
        for (uint64_t y = y0; y < y1; ++y) {
            const uint8_t* row = pixels.row(y);
            for (uint64_t x = 0; x < w; x += kBlock) {
                const int n = static_cast<int>(std::min<uint64_t>(kBlock, w - x));
                loadRun(run, row + 4 * x, n);
                luminanceRun(run, plane + y * w + x);
            }
        }
    });
}

} // namespace cameraraw
} // namespace lv::kernels
