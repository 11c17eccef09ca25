#include "kernels/masks/GrayMaskFilter.h"

#include "detail/KernelBuilds.h"
#include "kernels/WorkMemory.h"
#include "platform/base/Parallel.h"
#include "platform/gfx/PixelView.h"
#include "platform/gfx/Resample.h"
#include "platform/gfx/RowRegions.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

namespace lv::kernels {

// The hot passes are built for AVX2 beside the baseline (LV_KERNEL_BUILDS);
// both do the same single-precision operations, so they give the same bits.

namespace {

// Eight lanes of single precision: one lane per line, each doing exactly the
// scalar operations of its line.
typedef float Lanes __attribute__((vector_size(32)));
constexpr int64_t laneCount = 8;

// Columns per task of a vertical pass: the running sums of a strip stay in L1.
constexpr int64_t columnStrip = 256;

gfx::ImageError outOfMemory()
{
    return gfx::ImageError{gfx::ImageError::Code::outOfMemory, "There is not enough memory for the mask."};
}

inline int64_t clampIndex(int64_t k, int64_t n)
{
    return k < 0 ? 0 : (k >= n ? n - 1 : k);
}

inline void loadLanes(Lanes& v, const float* p)
{
    std::memcpy(&v, p, sizeof v);
}

inline void storeLanes(float* p, const Lanes& v)
{
    std::memcpy(p, &v, sizeof v);
}

// In-place 8 × 8 transpose: afterwards v[j][i] is what v[i][j] was.
inline void transpose8(Lanes (&v)[8])
{
    Lanes t[8], u[8];
    for (int i = 0; i < 8; i += 2) {
        t[i] = __builtin_shufflevector(v[i], v[i + 1], 0, 8, 1, 9, 4, 12, 5, 13);
        t[i + 1] = __builtin_shufflevector(v[i], v[i + 1], 2, 10, 3, 11, 6, 14, 7, 15);
    }
    for (int i = 0; i < 8; i += 4) {
        u[i] = __builtin_shufflevector(t[i], t[i + 2], 0, 1, 8, 9, 4, 5, 12, 13);
        u[i + 1] = __builtin_shufflevector(t[i], t[i + 2], 2, 3, 10, 11, 6, 7, 14, 15);
        u[i + 2] = __builtin_shufflevector(t[i + 1], t[i + 3], 0, 1, 8, 9, 4, 5, 12, 13);
        u[i + 3] = __builtin_shufflevector(t[i + 1], t[i + 3], 2, 3, 10, 11, 6, 7, 14, 15);
    }
    for (int i = 0; i < 4; ++i) {
        v[i] = __builtin_shufflevector(u[i], u[i + 4], 0, 1, 2, 3, 8, 9, 10, 11);
        v[i + 4] = __builtin_shufflevector(u[i], u[i + 4], 4, 5, 6, 7, 12, 13, 14, 15);
    }
}

// Eight rows (`stride` floats apart) into lane groups: strip[x] holds column x.
LV_KERNEL_BUILDS(avx2, void, gatherRows, (Lanes* strip, const float* in, int64_t width, int64_t stride), (strip, in, width, stride))
{
    int64_t x = 0;
    for (; x + 8 <= width; x += 8) {
        Lanes v[8];
        for (int l = 0; l < 8; ++l) loadLanes(v[l], in + l * stride + x);
        transpose8(v);
        for (int j = 0; j < 8; ++j) strip[x + j] = v[j];
    }
    for (; x < width; ++x)
        for (int l = 0; l < laneCount; ++l) strip[x][l] = in[l * stride + x];
}

LV_KERNEL_BUILDS(avx2, void, scatterRows, (float* out, const Lanes* strip, int64_t width, int64_t stride), (out, strip, width, stride))
{
    int64_t x = 0;
    for (; x + 8 <= width; x += 8) {
        Lanes v[8];
        for (int j = 0; j < 8; ++j) v[j] = strip[x + j];
        transpose8(v);
        for (int l = 0; l < 8; ++l) storeLanes(out + l * stride + x, v[l]);
    }
    for (; x < width; ++x)
        for (int l = 0; l < laneCount; ++l) out[l * stride + x] = strip[x][l];
}

// The running box mean along one line of n lane groups.
LV_KERNEL_BUILDS(avx2, void, boxMeanLanes, (Lanes* __restrict out, const Lanes* __restrict in, int64_t n, int64_t r, float divisor), (out, in, n, r, divisor))
{
    Lanes sum = in[clampIndex(-r, n)];
    for (int64_t k = -r + 1; k <= r; ++k) sum = sum + in[clampIndex(k, n)];
    const Lanes d = {divisor, divisor, divisor, divisor, divisor, divisor, divisor, divisor};
    // Away from the ends the clamps do nothing; the middle runs without them.
    const int64_t midBegin = std::min(n, r);
    const int64_t midEnd = std::max(midBegin, n - r - 1);
    int64_t j = 0;
    for (; j < midBegin; ++j) {
        out[j] = sum / d;
        sum = (sum - in[clampIndex(j - r, n)]) + in[clampIndex(j + r + 1, n)];
    }
    for (; j < midEnd; ++j) {
        out[j] = sum / d;
        sum = (sum - in[j - r]) + in[j + r + 1];
    }
    for (; j < n; ++j) {
        out[j] = sum / d;
        sum = (sum - in[clampIndex(j - r, n)]) + in[clampIndex(j + r + 1, n)];
    }
}

// Products I·I and I·p of gathered lanes.
LV_KERNEL_BUILDS(avx2, void, laneProducts, (Lanes* __restrict ii, Lanes* __restrict ip, const Lanes* I, const Lanes* p, int64_t n), (ii, ip, I, p, n))
{
    for (int64_t x = 0; x < n; ++x) {
        ii[x] = I[x] * I[x];
        ip[x] = I[x] * p[x];
    }
}

// Starting sums of a vertical pass over columns [x0, x0 + w).
void startColumnSums(float* sums, const float* in, int64_t width, int64_t height, int64_t r, int64_t x0, int64_t w)
{
    const float* first = in + clampIndex(-r, height) * width + x0;
    for (int64_t x = 0; x < w; ++x) sums[x] = first[x];
    for (int64_t k = -r + 1; k <= r; ++k) {
        const float* line = in + clampIndex(k, height) * width + x0;
        for (int64_t x = 0; x < w; ++x) sums[x] = sums[x] + line[x];
    }
}

// Vertical box means of columns [x0, x0 + w).
LV_KERNEL_BUILDS(avx2, void, columnMeans, (float* __restrict out, const float* __restrict in, int64_t width, int64_t height, int64_t r, float d, int64_t x0, int64_t w), (out, in, width, height, r, d, x0, w))
{
    float s[columnStrip];
    startColumnSums(s, in, width, height, r, x0, w);
    for (int64_t j = 0; j < height; ++j) {
        const float* a = in + clampIndex(j - r, height) * width + x0;
        const float* b = in + clampIndex(j + r + 1, height) * width + x0;
        float* o = out + j * width + x0;
        for (int64_t x = 0; x < w; ++x) {
            o[x] = s[x] / d;
            s[x] = (s[x] - a[x]) + b[x];
        }
    }
}

// Vertical means of the four horizontal means of the guided filter, and from
// them its coefficients a and b, over columns [x0, x0 + w).
LV_KERNEL_BUILDS(avx2, void, columnCoefficients, (float* __restrict aOut, float* __restrict bOut, const float* hI, const float* hP, const float* hII, const float* hIp, int64_t width, int64_t height, int64_t r, float d, float eps, int64_t x0, int64_t w), (aOut, bOut, hI, hP, hII, hIp, width, height, r, d, eps, x0, w))
{
    float sI[columnStrip], sP[columnStrip], sII[columnStrip], sIp[columnStrip];
    startColumnSums(sI, hI, width, height, r, x0, w);
    startColumnSums(sP, hP, width, height, r, x0, w);
    startColumnSums(sII, hII, width, height, r, x0, w);
    startColumnSums(sIp, hIp, width, height, r, x0, w);
    for (int64_t j = 0; j < height; ++j) {
        const int64_t lo = clampIndex(j - r, height) * width + x0, hi = clampIndex(j + r + 1, height) * width + x0;
        float* ar = aOut + j * width + x0;
        float* br = bOut + j * width + x0;
        for (int64_t x = 0; x < w; ++x) {
            const float meanI = sI[x] / d, meanP = sP[x] / d, corrI = sII[x] / d, corrIp = sIp[x] / d;
            const float av = (corrIp - meanI * meanP) / ((corrI - meanI * meanI) + eps);
            ar[x] = av;
            br[x] = meanP - av * meanI;
            sI[x] = (sI[x] - hI[lo + x]) + hI[hi + x];
            sP[x] = (sP[x] - hP[lo + x]) + hP[hi + x];
            sII[x] = (sII[x] - hII[lo + x]) + hII[hi + x];
            sIp[x] = (sIp[x] - hIp[lo + x]) + hIp[hi + x];
        }
    }
}

// Vertical means of the horizontal means of a and b, and the filtered output
// meanA · I + meanB clamped to 0..1, over columns [x0, x0 + w).
LV_KERNEL_BUILDS(avx2, void, columnOutput, (float* __restrict q, const float* hA, const float* hB, const float* I, int64_t width, int64_t height, int64_t r, float d, int64_t x0, int64_t w), (q, hA, hB, I, width, height, r, d, x0, w))
{
    float sA[columnStrip], sB[columnStrip];
    startColumnSums(sA, hA, width, height, r, x0, w);
    startColumnSums(sB, hB, width, height, r, x0, w);
    for (int64_t j = 0; j < height; ++j) {
        const int64_t lo = clampIndex(j - r, height) * width + x0, hi = clampIndex(j + r + 1, height) * width + x0;
        const float* guide = I + j * width + x0;
        float* o = q + j * width + x0;
        for (int64_t x = 0; x < w; ++x) {
            float v = (sA[x] / d) * guide[x] + sB[x] / d;
            v = v < 0.0f ? 0.0f : v;
            v = v > 1.0f ? 1.0f : v;
            o[x] = v;
            sA[x] = (sA[x] - hA[lo + x]) + hA[hi + x];
            sB[x] = (sB[x] - hB[lo + x]) + hB[hi + x];
        }
    }
}

// Radii of three box means whose sequence approximates a Gaussian of
// standard deviation sigma (each box 2r + 1 wide).
std::array<int64_t, 3> threeBoxRadii(double sigma)
{
    constexpr int passes = 3;
    const double ideal = std::sqrt(12 * sigma * sigma / passes + 1);
    int64_t lower = static_cast<int64_t>(std::floor(ideal));
    if (lower % 2 == 0) --lower;
    const int64_t upper = lower + 2;
    const double mIdeal = (12 * sigma * sigma - passes * double(lower) * double(lower) - 4.0 * passes * double(lower) -
                           3.0 * passes) /
                          (-4.0 * double(lower) - 4);
    const long m = std::lround(mIdeal);
    std::array<int64_t, 3> radii{};
    for (int i = 0; i < passes; ++i) radii[static_cast<size_t>(i)] = ((i < m ? lower : upper) - 1) / 2;
    return radii;
}

// Values the three-box blur takes through the box means at once.
constexpr int64_t blurBandValues = int64_t(1) << 22;

inline uint8_t roundedByte(float v) { return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L)); }

// Runs body(x0, w) over the column strips of a width × height plane, in
// parallel.
template <class Body>
void forColumnStrips(int64_t width, int64_t height, Body&& body)
{
    const int64_t strips = (width + columnStrip - 1) / columnStrip;
    gfx::forEachRowRegion(columnStrip * height, strips, gfx::RowWork::light, [&](const gfx::RowRegion& region) {
        for (auto s = static_cast<int64_t>(region.first); s < static_cast<int64_t>(region.end); ++s) {
            const int64_t x0 = s * columnStrip;
            body(x0, std::min(width, x0 + columnStrip) - x0);
        }
    });
}

} // namespace

namespace scalar {

void boxMeanLine(float* out, const float* in, int64_t n, int64_t stride, int64_t r, float divisor)
{
    float sum = in[clampIndex(-r, n) * stride];
    for (int64_t k = -r + 1; k <= r; ++k) sum = sum + in[clampIndex(k, n) * stride];
    for (int64_t j = 0; j < n; ++j) {
        out[j * stride] = sum / divisor;
        sum = (sum - in[clampIndex(j - r, n) * stride]) + in[clampIndex(j + r + 1, n) * stride];
    }
}

} // namespace scalar

void boxMeanRows(float* out, const float* in, int64_t width, int64_t height, int64_t r, float divisor)
{
    if (width < 1 || height < 1) return;
    if (r < 0) r = 0;
    const int64_t blocks = (height + laneCount - 1) / laneCount;
    gfx::forEachRowRegion(width * laneCount, blocks, gfx::RowWork::light, [&](const gfx::RowRegion& region) {
        const auto b0 = static_cast<int64_t>(region.first), b1 = static_cast<int64_t>(region.end);
        const int64_t y1 = std::min(height, b1 * laneCount);
        int64_t y = b0 * laneCount;
        // Lane scratch; without it the rows run line by line, which needs none.
        auto scratch = allocatePlane<Lanes>(2 * width);
        for (; scratch && y + laneCount <= y1; y += laneCount) {
            gatherRows(scratch.get(), in + y * width, width, width);
            boxMeanLanes(scratch.get() + width, scratch.get(), width, r, divisor);
            scatterRows(out + y * width, scratch.get() + width, width, width);
        }
        for (; y < y1; ++y) scalar::boxMeanLine(out + y * width, in + y * width, width, 1, r, divisor);
    });
}

void boxMeanColumns(float* out, const float* in, int64_t width, int64_t height, int64_t r, float divisor)
{
    if (width < 1 || height < 1) return;
    if (r < 0) r = 0;
    forColumnStrips(width, height, [&](int64_t x0, int64_t w) { columnMeans(out, in, width, height, r, divisor, x0, w); });
}

Expected<GrayFloatBuffer, gfx::ImageError> guidedFilter(const GrayFloatBuffer& p, const GrayFloatBuffer& I,
                                                        int64_t r, float eps)
{
    const int64_t w = p.width(), h = p.height(), n = p.count();
    if (r < 0) r = 0;
    const float d = static_cast<float>(2 * r + 1);
    // Five planes besides the result: the four horizontal means and b; a
    // lives in the result's plane until the output overwrites it.
    auto planeBytes = workBytes<float>(n);
    if (!workMemoryFits({planeBytes, planeBytes, planeBytes, planeBytes, planeBytes, planeBytes}))
        return unexpected(outOfMemory());
    auto hI = allocatePlane<float>(n), hP = allocatePlane<float>(n), hII = allocatePlane<float>(n),
         hIp = allocatePlane<float>(n), bPlane = allocatePlane<float>(n);
    auto q = GrayFloatBuffer::make(w, h);
    if (!hI || !hP || !hII || !hIp || !bPlane || !q) return unexpected(outOfMemory());
    float* a = q->data();
    float* b = bPlane.get();
    const float* Iv = I.data();
    const float* pv = p.data();
    const int64_t blocks = (h + laneCount - 1) / laneCount;

    // Horizontal means of I, p, I·I and I·p; the products are formed on the
    // gathered rows, exactly as separate product planes would hold them.
    gfx::forEachRowRegion(w * laneCount, blocks, gfx::RowWork::light, [&](const gfx::RowRegion& region) {
        const auto b0 = static_cast<int64_t>(region.first), b1 = static_cast<int64_t>(region.end);
        const int64_t y1 = std::min(h, b1 * laneCount);
        int64_t y = b0 * laneCount;
        auto scratch = allocatePlane<Lanes>(5 * w);
        for (; scratch && y + laneCount <= y1; y += laneCount) {
            Lanes* sI = scratch.get();
            Lanes* sP = sI + w;
            Lanes* sII = sP + w;
            Lanes* sIp = sII + w;
            Lanes* result = sIp + w;
            gatherRows(sI, Iv + y * w, w, w);
            gatherRows(sP, pv + y * w, w, w);
            laneProducts(sII, sIp, sI, sP, w);
            const Lanes* from[4] = {sI, sP, sII, sIp};
            float* to[4] = {hI.get(), hP.get(), hII.get(), hIp.get()};
            for (int k = 0; k < 4; ++k) {
                boxMeanLanes(result, from[k], w, r, d);
                scatterRows(to[k] + y * w, result, w, w);
            }
        }
        // Rows left over read their products from a and b, free until the
        // coefficients are formed.
        for (; y < y1; ++y) {
            for (int64_t i = y * w; i < (y + 1) * w; ++i) {
                a[i] = Iv[i] * Iv[i];
                b[i] = Iv[i] * pv[i];
            }
            const int64_t o = y * w;
            scalar::boxMeanLine(hI.get() + o, Iv + o, w, 1, r, d);
            scalar::boxMeanLine(hP.get() + o, pv + o, w, 1, r, d);
            scalar::boxMeanLine(hII.get() + o, a + o, w, 1, r, d);
            scalar::boxMeanLine(hIp.get() + o, b + o, w, 1, r, d);
        }
    });
    forColumnStrips(w, h, [&](int64_t x0, int64_t len) {
        columnCoefficients(a, b, hI.get(), hP.get(), hII.get(), hIp.get(), w, h, r, d, eps, x0, len);
    });
    // Horizontal means of a and b, into planes that are free again.
    boxMeanRows(hI.get(), a, w, h, r, d);
    boxMeanRows(hP.get(), b, w, h, r, d);
    GrayFloatBuffer& out = *q;
    forColumnStrips(w, h, [&](int64_t x0, int64_t len) {
        columnOutput(out.data(), hI.get(), hP.get(), Iv, w, h, r, d, x0, len);
    });
    return q;
}

bool blurGrayInPlace(gfx::MutablePixelView pixels, double sigma)
{
    if (!(sigma > 0) || !std::isfinite(sigma) || !pixels.data || pixels.width < 1 || pixels.height < 1) return true;
    const int64_t width = static_cast<int64_t>(pixels.width), height = static_cast<int64_t>(pixels.height);
    // Boxes wider than any image side already average a whole line; the limit
    // keeps the radii whole numbers.
    const std::array<int64_t, 3> radii = threeBoxRadii(std::min(sigma, 1.0e6));
    // Rows are taken a band of whole rows at a time; columns a band of whole
    // columns at a time, each column laid out as a row, so both directions run
    // through the row means.
    const int64_t bandRows = std::clamp<int64_t>(blurBandValues / width, 1, height);
    const int64_t bandColumns = std::clamp<int64_t>(blurBandValues / height, 1, width);
    const uint64_t planeValues = static_cast<uint64_t>(std::max(bandRows * width, bandColumns * height));
    auto a = allocatePlane<float>(planeValues), b = allocatePlane<float>(planeValues);
    if (!a || !b) return false;
    // The three means of `lines` lines of `length` values, from a into b.
    const auto threeMeans = [&](int64_t length, int64_t lines) {
        boxMeanRows(b.get(), a.get(), length, lines, radii[0], static_cast<float>(2 * radii[0] + 1));
        boxMeanRows(a.get(), b.get(), length, lines, radii[1], static_cast<float>(2 * radii[1] + 1));
        boxMeanRows(b.get(), a.get(), length, lines, radii[2], static_cast<float>(2 * radii[2] + 1));
    };
    for (int64_t y0 = 0; y0 < height; y0 += bandRows) {
        const int64_t rows = std::min(bandRows, height - y0);
        gfx::forEachRowRegion(width, rows, gfx::RowWork::light, [&](const gfx::RowRegion& region) {
            const auto r0 = static_cast<int64_t>(region.first), r1 = static_cast<int64_t>(region.end);
            for (int64_t r = r0; r < r1; ++r) {
                const uint8_t* in = pixels.row(static_cast<uint64_t>(y0 + r));
                float* line = a.get() + r * width;
                for (int64_t x = 0; x < width; ++x) line[x] = in[x];
            }
        });
        threeMeans(width, rows);
        gfx::forEachRowRegion(width, rows, gfx::RowWork::light, [&](const gfx::RowRegion& region) {
            const auto r0 = static_cast<int64_t>(region.first), r1 = static_cast<int64_t>(region.end);
            for (int64_t r = r0; r < r1; ++r) {
                uint8_t* out = pixels.row(static_cast<uint64_t>(y0 + r));
                const float* line = b.get() + r * width;
                for (int64_t x = 0; x < width; ++x) out[x] = roundedByte(line[x]);
            }
        });
    }
    for (int64_t x0 = 0; x0 < width; x0 += bandColumns) {
        const int64_t columns = std::min(bandColumns, width - x0);
        gfx::forEachRowRegion(height, columns, gfx::RowWork::light, [&](const gfx::RowRegion& region) {
            const auto c0 = static_cast<int64_t>(region.first), c1 = static_cast<int64_t>(region.end);
            for (int64_t y = 0; y < height; ++y) {
                const uint8_t* in = pixels.row(static_cast<uint64_t>(y)) + x0;
                for (int64_t c = c0; c < c1; ++c) a[static_cast<size_t>(c * height + y)] = in[c];
            }
        });
        threeMeans(height, columns);
        gfx::forEachRowRegion(height, columns, gfx::RowWork::light, [&](const gfx::RowRegion& region) {
            const auto c0 = static_cast<int64_t>(region.first), c1 = static_cast<int64_t>(region.end);
            for (int64_t y = 0; y < height; ++y) {
                uint8_t* out = pixels.row(static_cast<uint64_t>(y)) + x0;
                for (int64_t c = c0; c < c1; ++c) out[c] = roundedByte(b[static_cast<size_t>(c * height + y)]);
            }
        });
    }
    return true;
}

Expected<gfx::ImageRef, gfx::ImageError> guidedFilterGrayImage(const gfx::Image& mask, const gfx::Image& guide,
                                                               double radius, double workingSide)
{
    auto invalid = [] {
        return unexpected(gfx::ImageError{gfx::ImageError::Code::invalidArgument,
                                          "The mask refinement needs a positive radius and working size."});
    };
    if (!std::isfinite(radius) || !std::isfinite(workingSide) || radius <= 0 || workingSide <= 0) return invalid();
    const int64_t w = mask.width(), h = mask.height();
    const double s = std::min(workingSide / static_cast<double>(std::max(w, h)), 1.0);
    const double scaledRadius = std::round(s * radius);
    // Sizes never exceed the mask's own; the radius must fit a whole number
    // that its running sums can walk.
    if (!(scaledRadius < 1.0e9)) return invalid();
    const int64_t gw = std::max<int64_t>(1, static_cast<int64_t>(std::round(s * static_cast<double>(w))));
    const int64_t gh = std::max<int64_t>(1, static_cast<int64_t>(std::round(s * static_cast<double>(h))));
    const int64_t r = std::max<int64_t>(1, static_cast<int64_t>(scaledRadius));

    auto p = grayFloatBuffer(mask, gw, gh);
    if (!p) return unexpected(p.error());
    auto I = grayFloatBuffer(guide, gw, gh);
    if (!I) return unexpected(I.error());
    auto q = guidedFilter(*p, *I, r, 0.0001f);
    if (!q) return unexpected(q.error());
    auto image = grayImageFromFloatBuffer(*q);
    if (!image) return image;
    if (gw == w && gh == h) return image;

    auto full = gfx::resizeHighQuality((*image)->pixels(), w, h);
    if (!full) return unexpected(full.error());
    return std::move(*full).intoImage();
}

} // namespace lv::kernels
