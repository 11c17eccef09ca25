#include "kernels/GrayMaskFilter.h"

#include "kernels/WorkMemory.h"
#include "platform/base/Parallel.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace lv::kernels {

namespace {

// Eight lanes of single precision. Each lane does exactly the scalar
// operations of one line, so the lanes give the scalar bits; the compiler maps
// the type onto whatever vector registers the target has.
typedef float Lanes __attribute__((vector_size(32)));
constexpr int64_t laneCount = 8;

// Columns per task of a vertical pass: the running sums of a strip stay in L1.
constexpr int64_t columnStrip = 512;

gfx::ImageError outOfMemory()
{
    return gfx::ImageError{gfx::ImageError::Code::outOfMemory, "There is not enough memory for the mask."};
}

inline int64_t clampIndex(int64_t k, int64_t n)
{
    return k < 0 ? 0 : (k >= n ? n - 1 : k);
}

int64_t rowGrainFor(int64_t width)
{
    return std::max<int64_t>(1, 65536 / std::max<int64_t>(1, width));
}

// The running box mean along one line of n lane groups (in[k] holds sample k
// of eight lines).
void boxMeanLanes(Lanes* out, const Lanes* in, int64_t n, int64_t r, float divisor)
{
    Lanes sum = in[clampIndex(-r, n)];
    for (int64_t k = -r + 1; k <= r; ++k) sum = sum + in[clampIndex(k, n)];
    const Lanes d = {divisor, divisor, divisor, divisor, divisor, divisor, divisor, divisor};
    // Away from the ends the clamps do nothing; split the loop so that the
    // middle runs without them.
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

// Gathers eight rows (each `width` long, `stride` apart) into lane groups.
void gatherRows(Lanes* strip, const float* in, int64_t width, int64_t stride)
{
    for (int64_t x = 0; x < width; ++x) {
        Lanes v;
        for (int l = 0; l < laneCount; ++l) v[l] = in[l * stride + x];
        strip[x] = v;
    }
}

void scatterRows(float* out, const Lanes* strip, int64_t width, int64_t stride)
{
    for (int64_t x = 0; x < width; ++x) {
        const Lanes v = strip[x];
        for (int l = 0; l < laneCount; ++l) out[l * stride + x] = v[l];
    }
}

// Lane scratch for one task; null when it cannot be had (the caller then runs
// the plain per-line form, which needs none).
WorkArray<Lanes> laneScratch(int64_t lanes)
{
    return allocateWork<Lanes>(lanes);
}

// One vertical running-sum pass over columns [x0, x1), calling emit(j, means)
// for each row j with the strip's means in `means` (x0-relative).
template <int N, class Emit>
void columnPass(const float* const (&in)[N], int64_t width, int64_t height, int64_t r, float divisor, int64_t x0,
                int64_t x1, Emit&& emit)
{
    const int64_t w = x1 - x0;
    float sums[N][columnStrip];
    float means[N][columnStrip];
    for (int q = 0; q < N; ++q) {
        const float* first = in[q] + clampIndex(-r, height) * width + x0;
        for (int64_t x = 0; x < w; ++x) sums[q][x] = first[x];
        for (int64_t k = -r + 1; k <= r; ++k) {
            const float* line = in[q] + clampIndex(k, height) * width + x0;
            for (int64_t x = 0; x < w; ++x) sums[q][x] = sums[q][x] + line[x];
        }
    }
    for (int64_t j = 0; j < height; ++j) {
        const int64_t lo = clampIndex(j - r, height) * width + x0;
        const int64_t hi = clampIndex(j + r + 1, height) * width + x0;
        for (int q = 0; q < N; ++q) {
            float* s = sums[q];
            float* m = means[q];
            const float* a = in[q] + lo;
            const float* b = in[q] + hi;
            for (int64_t x = 0; x < w; ++x) {
                m[x] = s[x] / divisor;
                s[x] = (s[x] - a[x]) + b[x];
            }
        }
        emit(j, means, w);
    }
}

} // namespace

namespace reference {

void boxMeanLine(float* out, const float* in, int64_t n, int64_t stride, int64_t r, float divisor)
{
    float sum = in[clampIndex(-r, n) * stride];
    for (int64_t k = -r + 1; k <= r; ++k) sum = sum + in[clampIndex(k, n) * stride];
    for (int64_t j = 0; j < n; ++j) {
        out[j * stride] = sum / divisor;
        sum = (sum - in[clampIndex(j - r, n) * stride]) + in[clampIndex(j + r + 1, n) * stride];
    }
}

void boxMeanRows(float* out, const float* in, int64_t width, int64_t height, int64_t r, float divisor)
{
    if (width < 1) return;
    for (int64_t y = 0; y < height; ++y) boxMeanLine(out + y * width, in + y * width, width, 1, r, divisor);
}

void boxMeanColumns(float* out, const float* in, int64_t width, int64_t height, int64_t r, float divisor)
{
    if (height < 1) return;
    for (int64_t x = 0; x < width; ++x) boxMeanLine(out + x, in + x, height, width, r, divisor);
}

Expected<GrayFloatBuffer, gfx::ImageError> guidedFilter(const GrayFloatBuffer& p, const GrayFloatBuffer& I,
                                                        int64_t r, float eps)
{
    const int64_t w = p.width(), h = p.height(), n = p.count();
    const float d = static_cast<float>(2 * r + 1);
    std::vector<float> tmp(static_cast<size_t>(n)), prod(static_cast<size_t>(n));
    auto box = [&](const float* in) {
        std::vector<float> out(static_cast<size_t>(n));
        boxMeanRows(tmp.data(), in, w, h, r, d);
        boxMeanColumns(out.data(), tmp.data(), w, h, r, d);
        return out;
    };
    const float* Iv = I.data();
    const float* pv = p.data();
    auto meanI = box(Iv);
    auto meanP = box(pv);
    for (int64_t i = 0; i < n; ++i) prod[static_cast<size_t>(i)] = Iv[i] * Iv[i];
    auto corrI = box(prod.data());
    for (int64_t i = 0; i < n; ++i) prod[static_cast<size_t>(i)] = Iv[i] * pv[i];
    auto corrIp = box(prod.data());
    std::vector<float> a(static_cast<size_t>(n)), b(static_cast<size_t>(n));
    for (size_t i = 0; i < static_cast<size_t>(n); ++i) {
        a[i] = (corrIp[i] - meanI[i] * meanP[i]) / ((corrI[i] - meanI[i] * meanI[i]) + eps);
        b[i] = meanP[i] - a[i] * meanI[i];
    }
    auto meanA = box(a.data());
    auto meanB = box(b.data());
    auto q = GrayFloatBuffer::make(w, h);
    if (!q) return q;
    for (int64_t i = 0; i < n; ++i) {
        float v = meanA[static_cast<size_t>(i)] * Iv[i] + meanB[static_cast<size_t>(i)];
        if (v < 0.0f) v = 0.0f;
        if (v > 1.0f) v = 1.0f;
        q->data()[i] = v;
    }
    return q;
}

} // namespace reference

namespace {

// Horizontal pass over rows [y0, y1) of several inputs at once. load(strips,
// y) fills the lane groups of the N inputs for the eight rows from y; rows
// left over (fewer than eight, or no scratch) run line by line on the inputs
// `plain`, after prepare(y) has made row y of them ready.
template <int N, class Load, class Prepare>
void rowPassBlocks(float* const (&outs)[N], const float* const (&plain)[N], int64_t width, int64_t y0, int64_t y1,
                   int64_t r, float divisor, Load&& load, Prepare&& prepare)
{
    auto scratch = laneScratch(width * (N + 1));
    int64_t y = y0;
    if (scratch) {
        Lanes* result = scratch.get() + width * N;
        for (; y + laneCount <= y1; y += laneCount) {
            Lanes* strips[N];
            for (int q = 0; q < N; ++q) strips[q] = scratch.get() + width * q;
            load(strips, y);
            for (int q = 0; q < N; ++q) {
                boxMeanLanes(result, strips[q], width, r, divisor);
                scatterRows(outs[q] + y * width, result, width, width);
            }
        }
    }
    for (; y < y1; ++y) {
        prepare(y);
        for (int q = 0; q < N; ++q)
            reference::boxMeanLine(outs[q] + y * width, plain[q] + y * width, width, 1, r, divisor);
    }
}

} // namespace

void boxMeanRows(float* out, const float* in, int64_t width, int64_t height, int64_t r, float divisor)
{
    if (width < 1 || height < 1) return;
    if (r < 0) r = 0;
    const int64_t grain = std::max<int64_t>(laneCount, rowGrainFor(width) / laneCount * laneCount);
    parallelFor(0, (height + laneCount - 1) / laneCount, std::max<int64_t>(1, grain / laneCount),
                [&](int64_t b0, int64_t b1) {
                    const int64_t y0 = b0 * laneCount, y1 = std::min(height, b1 * laneCount);
                    float* const outs[1] = {out};
                    const float* const plain[1] = {in};
                    rowPassBlocks<1>(
                        outs, plain, width, y0, y1, r, divisor,
                        [&](Lanes* const (&strips)[1], int64_t y) { gatherRows(strips[0], in + y * width, width, width); },
                        [](int64_t) {});
                });
}

void boxMeanColumns(float* out, const float* in, int64_t width, int64_t height, int64_t r, float divisor)
{
    if (width < 1 || height < 1) return;
    if (r < 0) r = 0;
    const int64_t strips = (width + columnStrip - 1) / columnStrip;
    parallelFor(0, strips, 1, [&](int64_t s0, int64_t s1) {
        for (int64_t s = s0; s < s1; ++s) {
            const int64_t x0 = s * columnStrip, x1 = std::min(width, x0 + columnStrip);
            const float* const ins[1] = {in};
            columnPass<1>(ins, width, height, r, divisor, x0, x1, [&](int64_t j, float (&means)[1][columnStrip], int64_t w) {
                std::memcpy(out + j * width + x0, means[0], static_cast<size_t>(w) * sizeof(float));
            });
        }
    });
}

Expected<GrayFloatBuffer, gfx::ImageError> guidedFilter(const GrayFloatBuffer& p, const GrayFloatBuffer& I,
                                                        int64_t r, float eps)
{
    const int64_t w = p.width(), h = p.height(), n = p.count();
    if (r < 0) r = 0;
    const float d = static_cast<float>(2 * r + 1);
    // Six planes besides the result: the four horizontal means, then a and b.
    auto planeBytes = workBytes<float>(n);
    if (!workMemoryFits({planeBytes, planeBytes, planeBytes, planeBytes, planeBytes, planeBytes, planeBytes}))
        return unexpected(outOfMemory());
    auto hI = allocateWork<float>(n), hP = allocateWork<float>(n), hII = allocateWork<float>(n),
         hIp = allocateWork<float>(n), a = allocateWork<float>(n), b = allocateWork<float>(n);
    auto q = GrayFloatBuffer::make(w, h);
    if (!hI || !hP || !hII || !hIp || !a || !b || !q) return unexpected(outOfMemory());
    const float* Iv = I.data();
    const float* pv = p.data();
    const int64_t blockGrain = std::max<int64_t>(1, rowGrainFor(w) / laneCount);
    const int64_t blocks = (h + laneCount - 1) / laneCount;
    const int64_t strips = (w + columnStrip - 1) / columnStrip;

    // Horizontal means of I, p, I·I and I·p; the products are formed while the
    // rows are gathered, exactly as a separate product plane would hold them.
    {
        // Rows on the plain path read their products from a and b, which
        // are free until the coefficients are formed.
        parallelFor(0, blocks, blockGrain, [&](int64_t b0, int64_t b1) {
            const int64_t y0 = b0 * laneCount, y1 = std::min(h, b1 * laneCount);
            float* const outs[4] = {hI.get(), hP.get(), hII.get(), hIp.get()};
            const float* const plain[4] = {Iv, pv, a.get(), b.get()};
            rowPassBlocks<4>(
                outs, plain, w, y0, y1, r, d,
                [&](Lanes* const (&s)[4], int64_t y) {
                    gatherRows(s[0], Iv + y * w, w, w);
                    gatherRows(s[1], pv + y * w, w, w);
                    for (int64_t x = 0; x < w; ++x) {
                        s[2][x] = s[0][x] * s[0][x];
                        s[3][x] = s[0][x] * s[1][x];
                    }
                },
                [&](int64_t y) {
                    for (int64_t i = y * w; i < (y + 1) * w; ++i) {
                        a[i] = Iv[i] * Iv[i];
                        b[i] = Iv[i] * pv[i];
                    }
                });
        });
    }
    // Vertical means, and from them the coefficients a and b.
    parallelFor(0, strips, 1, [&](int64_t s0, int64_t s1) {
        for (int64_t s = s0; s < s1; ++s) {
            const int64_t x0 = s * columnStrip, x1 = std::min(w, x0 + columnStrip);
            const float* const ins[4] = {hI.get(), hP.get(), hII.get(), hIp.get()};
            columnPass<4>(ins, w, h, r, d, x0, x1, [&](int64_t j, float (&m)[4][columnStrip], int64_t len) {
                float* ar = a.get() + j * w + x0;
                float* br = b.get() + j * w + x0;
                for (int64_t x = 0; x < len; ++x) {
                    const float meanI = m[0][x], meanP = m[1][x], corrI = m[2][x], corrIp = m[3][x];
                    const float av = (corrIp - meanI * meanP) / ((corrI - meanI * meanI) + eps);
                    ar[x] = av;
                    br[x] = meanP - av * meanI;
                }
            });
        }
    });
    // Horizontal means of a and b (into the first two planes, free again).
    parallelFor(0, blocks, blockGrain, [&](int64_t b0, int64_t b1) {
        const int64_t y0 = b0 * laneCount, y1 = std::min(h, b1 * laneCount);
        float* const outs[2] = {hI.get(), hP.get()};
        const float* const plain[2] = {a.get(), b.get()};
        rowPassBlocks<2>(
            outs, plain, w, y0, y1, r, d,
            [&](Lanes* const (&s)[2], int64_t y) {
                gatherRows(s[0], a.get() + y * w, w, w);
                gatherRows(s[1], b.get() + y * w, w, w);
            },
            [](int64_t) {});
    });
    // Vertical means of a and b, and the output.
    GrayFloatBuffer& out = *q;
    parallelFor(0, strips, 1, [&](int64_t s0, int64_t s1) {
        for (int64_t s = s0; s < s1; ++s) {
            const int64_t x0 = s * columnStrip, x1 = std::min(w, x0 + columnStrip);
            const float* const ins[2] = {hI.get(), hP.get()};
            columnPass<2>(ins, w, h, r, d, x0, x1, [&](int64_t j, float (&m)[2][columnStrip], int64_t len) {
                const float* guide = Iv + j * w + x0;
                float* o = out.row(j) + x0;
                for (int64_t x = 0; x < len; ++x) {
                    float v = m[0][x] * guide[x] + m[1][x];
                    v = v < 0.0f ? 0.0f : v;
                    v = v > 1.0f ? 1.0f : v;
                    o[x] = v;
                }
            });
        }
    });
    return q;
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

    auto full = gfx::Bitmap::make(w, h, gfx::PixelFormat::gray8);
    if (!full) return unexpected(full.error());
    if (!resampleGray8((*image)->pixels(), full->data(), w, h, static_cast<int64_t>(full->rowBytes())))
        return unexpected(outOfMemory());
    return std::move(*full).intoImage();
}

} // namespace lv::kernels
