#include "kernels/color/LookupKernels.h"

#include "detail/KernelBuilds.h"
#include "kernels/WorkMemory.h"
#include "platform/gfx/PixelMath.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace lv::kernels {

namespace {

constexpr uint64_t kMaxCount = UINT64_MAX / 4;

// Straight level of colour byte c under alpha a > 0 for the table kernels:
// the product first, then the quotient, in single precision, at most 255.
inline float straightLevel(uint32_t c, uint32_t a)
{
    return std::min(static_cast<float>(c) * 255.0f / static_cast<float>(a), 255.0f);
}

inline uint8_t channelLUT(const float* t, uint32_t c, uint32_t a)
{
    const float v = straightLevel(c, a);
    const int i = static_cast<int>(v);
    const float f = v - static_cast<float>(i);
    const int j = i < 255 ? i + 1 : 255;
    const float y = ((t[j] - t[i]) * f + t[i]) * static_cast<float>(a);
    return static_cast<uint8_t>(gfx::roundClamped(y, static_cast<int32_t>(a)));
}

bool cubeIsUsable(std::span<const float> cube, int32_t n)
{
    if (n < 2) return false;
    uint64_t entries = 0, floats = 0;
    const auto side = static_cast<uint64_t>(n);
    if (__builtin_mul_overflow(side, side, &entries) || __builtin_mul_overflow(entries, side, &entries) ||
        __builtin_mul_overflow(entries, uint64_t(4), &floats))
        return false;
    return cube.data() != nullptr && cube.size() >= floats;
}

// Four lanes hold red, green, blue and the unused fourth value of an entry.
typedef float Lanes __attribute__((vector_size(16)));

inline Lanes loadEntry(const float* p)
{
    Lanes v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Alpha bytes of eight consecutive pixels all 255.
inline bool eightOpaque(const uint8_t* p)
{
    uint64_t w[4];
    std::memcpy(w, p, sizeof w);
    const uint64_t all = w[0] & w[1] & w[2] & w[3];
    return (all & 0xFF000000FF000000ull) == 0xFF000000FF000000ull;
}

} // namespace

namespace {

// Long runs with partly transparent pixels go through a table of every
// (alpha, colour byte) result, each alpha's row filled on first use with the
// very same arithmetic: 192 KiB, worth it once a run is this long.
constexpr uint64_t kMinTabledRun = 1 << 16;

struct SoftTable {
    std::unique_ptr<uint8_t[]> bytes; // [alpha][colour][channel]
    bool filled[256] = {};
};

} // namespace

void applyChannelLUTs(uint8_t* pixels, uint64_t count, const ChannelTables& tables) noexcept
{
    if (pixels == nullptr || count > kMaxCount) return;
    // Opaque pixels (most of most pictures) go through per-channel byte
    // tables made with the very same arithmetic.
    uint8_t opaque[3][256];
    for (int ch = 0; ch < 3; ++ch)
        for (uint32_t c = 0; c < 256; ++c) opaque[ch][c] = channelLUT(tables.data() + 256 * ch, c, 255);

    SoftTable soft;
    if (count >= kMinTabledRun) soft.bytes = allocateWork<uint8_t>(256 * 256 * 3);
    const float* tr = tables.data();
    const float* tg = tables.data() + 256;
    const float* tb = tables.data() + 512;
    uint64_t k = 0;
    while (k < count) {
        if (k + 8 <= count && eightOpaque(pixels + 4 * k)) {
            for (uint64_t e = k + 8; k < e; ++k) {
                uint8_t* p = pixels + 4 * k;
                p[0] = opaque[0][p[0]];
                p[1] = opaque[1][p[1]];
                p[2] = opaque[2][p[2]];
            }
            continue;
        }
        uint8_t* p = pixels + 4 * k;
        const uint32_t a = p[3];
        if (a == 255) {
            p[0] = opaque[0][p[0]];
            p[1] = opaque[1][p[1]];
            p[2] = opaque[2][p[2]];
        } else if (a != 0 && soft.bytes) {
            uint8_t* row = soft.bytes.get() + 768 * a;
            if (!soft.filled[a]) {
                for (uint32_t c = 0; c < 256; ++c) {
                    row[3 * c] = channelLUT(tr, c, a);
                    row[3 * c + 1] = channelLUT(tg, c, a);
                    row[3 * c + 2] = channelLUT(tb, c, a);
                }
                soft.filled[a] = true;
            }
            p[0] = row[3 * p[0]];
            p[1] = row[3 * p[1] + 1];
            p[2] = row[3 * p[2] + 2];
        } else if (a != 0) {
            p[0] = channelLUT(tr, p[0], a);
            p[1] = channelLUT(tg, p[1], a);
            p[2] = channelLUT(tb, p[2], a);
        }
        ++k;
    }
}

namespace {

// The cube works on blocks of pixels in two loops. The first finds every
// pixel's grid cell and fractions: a straight loop over the block with no
// branches, which the compiler turns into vector code, dividing eight or
// sixteen pixels at once. The second interpolates two pixels at a time, one
// in each half of eight lanes: each lane does the scalar interpolation of its
// channel, step for step. Pixels with alpha 0 go through both loops (as alpha
// 1, which keeps every index inside the cube) and are then left as they were.
constexpr int kCubeBlock = 64;

// The eight-lane helpers below are internal and inlined into the cube loop,
// so the baseline build passing them in memory rather than in AVX registers
// is no concern (the compiler reports it at the end of the file, hence no
// pop).
#pragma GCC diagnostic ignored "-Wpsabi"

typedef float PairLanes __attribute__((vector_size(32)));
typedef int32_t PairIntLanes __attribute__((vector_size(32)));
typedef uint8_t PairBytes __attribute__((vector_size(8)));

// Entry p in the low half, entry q in the high half.
inline PairLanes loadPair(const float* p, const float* q)
{
    return __builtin_shufflevector(loadEntry(p), loadEntry(q), 0, 1, 2, 3, 4, 5, 6, 7);
}

inline PairLanes splitLanes(float low, float high)
{
    return PairLanes{low, low, low, low, high, high, high, high};
}

inline PairLanes lerp(const PairLanes& lower, const PairLanes& upper, const PairLanes& f)
{
    return (upper - lower) * f + lower;
}

// gfx::roundClamped (platform/gfx/PixelMath.h), lane by lane, with a limit per lane.
inline PairIntLanes roundClamped(const PairLanes& y, const PairIntLanes& limit)
{
    const PairLanes zero = {}, top = splitLanes(256.0f, 256.0f), half = splitLanes(0.5f, 0.5f);
    const PairLanes x = y > zero ? (y < top ? y : top) : zero;
    const PairIntLanes t = __builtin_convertvector(x, PairIntLanes);
    const PairIntLanes up = (x - __builtin_convertvector(t, PairLanes)) >= half; // -1 where rounding up
    const PairIntLanes r = t - up;
    return r < limit ? r : limit;
}

struct CubeBlock {
    alignas(64) uint32_t words[kCubeBlock];
    alignas(64) int32_t ir[kCubeBlock];
    alignas(64) int32_t ig[kCubeBlock];
    alignas(64) int32_t ib[kCubeBlock];
    alignas(64) float fr[kCubeBlock];
    alignas(64) float fg[kCubeBlock];
    alignas(64) float fb[kCubeBlock];
};

// cubeAxis of the three colour bytes of every pixel of the block.
inline void cubeBlockAxes(CubeBlock& b, float s, int32_t n)
{
    const int32_t last = n - 2;
    for (int k = 0; k < kCubeBlock; ++k) {
        const uint32_t w = b.words[k];
        const uint32_t a = w >> 24;
        const float d = static_cast<float>(a != 0 ? a : 1u);
        const float vr = static_cast<float>(w & 0xFF) * 255.0f / d;
        const float vg = static_cast<float>((w >> 8) & 0xFF) * 255.0f / d;
        const float vb = static_cast<float>((w >> 16) & 0xFF) * 255.0f / d;
        const float xr = (255.0f < vr ? 255.0f : vr) * s;
        const float xg = (255.0f < vg ? 255.0f : vg) * s;
        const float xb = (255.0f < vb ? 255.0f : vb) * s;
        const int32_t tr = static_cast<int32_t>(xr), tg = static_cast<int32_t>(xg), tb = static_cast<int32_t>(xb);
        const int32_t ir = tr < last ? tr : last, ig = tg < last ? tg : last, ib = tb < last ? tb : last;
        b.ir[k] = ir;
        b.ig[k] = ig;
        b.ib[k] = ib;
        b.fr[k] = xr - static_cast<float>(ir);
        b.fg[k] = xg - static_cast<float>(ig);
        b.fb[k] = xb - static_cast<float>(ib);
    }
}

// Pixels k and k + 1 of the block through the cube; alpha stays, and a pixel
// with alpha 0 keeps its word.
inline void cubePair(CubeBlock& b, int k, const float* cube, uint64_t N)
{
    const uint32_t wp = b.words[k], wq = b.words[k + 1];
    if ((wp | wq) < 0x01000000u) return; // both transparent
    const auto at = [&](int j) {
        return cube + 4 * ((static_cast<uint64_t>(b.ib[j]) * N + static_cast<uint64_t>(b.ig[j])) * N +
                           static_cast<uint64_t>(b.ir[j]));
    };
    const float* p = at(k);
    const float* q = at(k + 1);
    const uint64_t dg = 4 * N, db = 4 * N * N;
    const PairLanes fr = splitLanes(b.fr[k], b.fr[k + 1]);
    const PairLanes c00 = lerp(loadPair(p, q), loadPair(p + 4, q + 4), fr);
    const PairLanes c10 = lerp(loadPair(p + dg, q + dg), loadPair(p + dg + 4, q + dg + 4), fr);
    const PairLanes c01 = lerp(loadPair(p + db, q + db), loadPair(p + db + 4, q + db + 4), fr);
    const PairLanes c11 = lerp(loadPair(p + db + dg, q + db + dg), loadPair(p + db + dg + 4, q + db + dg + 4), fr);
    const PairLanes fg = splitLanes(b.fg[k], b.fg[k + 1]);
    const PairLanes c0 = lerp(c00, c10, fg);
    const PairLanes c1 = lerp(c01, c11, fg);
    const int32_t ap = static_cast<int32_t>(wp >> 24), aq = static_cast<int32_t>(wq >> 24);
    const PairLanes y = lerp(c0, c1, splitLanes(b.fb[k], b.fb[k + 1])) *
                        splitLanes(static_cast<float>(ap), static_cast<float>(aq));
    const PairIntLanes limit = {ap, ap, ap, ap, aq, aq, aq, aq};
    const PairBytes bytes = __builtin_convertvector(roundClamped(y, limit), PairBytes);
    uint64_t both = 0;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(&both, &bytes, sizeof both);
    } else {
        for (int c = 0; c < 8; ++c) both |= uint64_t(bytes[c]) << (8 * c);
    }
    // Colour from the cube, alpha as it was (little-endian words: red lowest).
    const uint32_t np = (static_cast<uint32_t>(both) & 0x00FFFFFFu) | (wp & 0xFF000000u);
    const uint32_t nq = (static_cast<uint32_t>(both >> 32) & 0x00FFFFFFu) | (wq & 0xFF000000u);
    b.words[k] = wp >= 0x01000000u ? np : wp;
    b.words[k + 1] = wq >= 0x01000000u ? nq : wq;
}

} // namespace

LV_KERNEL_BUILDS(avx512, void, applyColorCubeLUT, (uint8_t* pixels, uint64_t count, std::span<const float> cube, int32_t n) noexcept, (pixels, count, cube, n))
{
    if (pixels == nullptr || count > kMaxCount || !cubeIsUsable(cube, n)) return;
    const float s = static_cast<float>(n - 1) / 255.0f;
    const float* data = cube.data();
    const auto N = static_cast<uint64_t>(n);
    CubeBlock block;
    for (uint64_t first = 0; first < count; first += kCubeBlock) {
        const int m = static_cast<int>(std::min<uint64_t>(kCubeBlock, count - first));
        uint8_t* run = pixels + 4 * first;
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(block.words, run, 4 * static_cast<size_t>(m));
        } else {
            for (int k = 0; k < m; ++k) {
                const uint8_t* p = run + 4 * k;
                block.words[k] = uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) |
                                 (uint32_t(p[3]) << 24);
            }
        }
        for (int k = m; k < kCubeBlock; ++k) block.words[k] = 0; // transparent filler
        cubeBlockAxes(block, s, n);
        for (int k = 0; k < m; k += 2) cubePair(block, k, data, N);
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(run, block.words, 4 * static_cast<size_t>(m));
        } else {
            for (int k = 0; k < m; ++k)
                for (int c = 0; c < 4; ++c) run[4 * k + c] = static_cast<uint8_t>(block.words[k] >> (8 * c));
        }
    }
}

namespace {

// Pixels of weight exactly 1 (opaque and fully selected) or exactly 0
// (transparent or unselected) form runs in which every addition into a bin is
// the same constant: 1 into a channel bin, 1/3 into the combined one. Such a
// run is counted in integers and the counts are then added as that many
// repeated floating-point additions, which gives the bins the very bits the
// pixel-by-pixel sums give, since all the additions a bin receives within the
// run are equal and their order among themselves cannot matter.
constexpr uint64_t kMinCountedRun = 256;
constexpr uint64_t kMaxCountedRun = uint64_t(1) << 24; // keeps the 32-bit counts exact

inline bool weighsZeroOrOne(uint32_t a, uint32_t m)
{
    return a == 0 || m == 0 || (a & m) == 255;
}

struct RunCounts {
    // Two interleaved sets so that equal neighbours do not wait on each other.
    uint32_t n[2][3][256];
};

void countRun(const uint8_t* pixels, const uint8_t* mask, uint64_t first, uint64_t end, RunCounts& c)
{
    std::memset(&c, 0, sizeof c);
    uint64_t k = first;
    for (; k + 2 <= end; k += 2) {
        for (int s = 0; s < 2; ++s) {
            const uint8_t* p = pixels + 4 * (k + s);
            const uint32_t m = mask ? mask[k + s] : 255;
            const uint32_t one = (p[3] & m) == 255; // else it weighs 0
            c.n[s][0][p[0]] += one;
            c.n[s][1][p[1]] += one;
            c.n[s][2][p[2]] += one;
        }
    }
    for (; k < end; ++k) {
        const uint8_t* p = pixels + 4 * k;
        const uint32_t m = mask ? mask[k] : 255;
        const uint32_t one = (p[3] & m) == 255;
        c.n[0][0][p[0]] += one;
        c.n[0][1][p[1]] += one;
        c.n[0][2][p[2]] += one;
    }
}

void addCounts(const RunCounts& c, double third, HistogramBins& bins)
{
    for (uint32_t i = 0; i < 256; ++i) {
        uint64_t combined = 0;
        for (int ch = 0; ch < 3; ++ch) {
            const uint64_t n = uint64_t(c.n[0][ch][i]) + c.n[1][ch][i];
            if (n == 0) continue;
            double& bin = bins[256 * (ch + 1) + i];
            bin = repeatedSum(bin, 1.0, n);
            combined += n;
        }
        if (combined != 0) bins[i] = repeatedSum(bins[i], third, combined);
    }
}

} // namespace

double repeatedSum(double x, double d, uint64_t n) noexcept
{
    if (n == 0) return x;
    if (!std::isfinite(x) || !(d > 0.0) || !std::isfinite(d)) {
        for (; n > 0; --n) x += d;
        return x;
    }
    // Whole numbers below 2^53 add whole numbers exactly.
    constexpr double exact = 9007199254740992.0;
    if (d == 1.0 && x >= 0.0 && x < exact && static_cast<double>(n) < exact - x &&
        static_cast<double>(static_cast<uint64_t>(x)) == x)
        return x + static_cast<double>(n);
    const uint64_t dBits = std::bit_cast<uint64_t>(d);
    const int dExponent = static_cast<int>(dBits >> 52);
    const uint64_t dMantissa = (dBits & 0xFFFFFFFFFFFFFull) | (dExponent != 0 ? 1ull << 52 : 0);
    while (n > 0) {
        const double y = x + d;
        if (y == x) return x; // the addition no longer changes the sum
        const int exponent = static_cast<int>(std::bit_cast<uint64_t>(x) >> 52); // sign bit 0: x ≥ d > 0
        if (x < d || n < 4 || exponent <= 53 || exponent >= 0x7FE) {
            x = y;
            --n;
            continue;
        }
        // x and the sums ahead lie in the binade [top / 2, top) with spacing
        // u. Away from a tie (d a whole number of u plus exactly half of one),
        // x + d rounds by the same amount for every x on that grid, so the
        // step y − x (exact: x ≥ d gives y ≤ 2x) repeats until the sums near
        // top, where the spacing changes.
        const double top = std::bit_cast<double>(static_cast<uint64_t>(exponent + 1) << 52);
        const double u = std::bit_cast<double>(static_cast<uint64_t>(exponent - 52) << 52);
        const int shift = exponent - std::max(dExponent, 1); // bits of d below u
        const bool tie = shift >= 1 && shift <= 63 && (dMantissa & ((1ull << shift) - 1)) == 1ull << (shift - 1);
        const double step = y - x;
        const double limit = top - u - std::max(d, step);
        if (tie || !(x <= limit)) {
            x = y;
            --n;
            continue;
        }
        uint64_t k = std::min<uint64_t>(n, static_cast<uint64_t>((limit - x) / step) + 1);
        while (k > 1 && x + static_cast<double>(k - 1) * step > limit) --k;
        x += static_cast<double>(k) * step;
        n -= k;
    }
    return x;
}

void accumulateHistogram(const uint8_t* pixels, const uint8_t* mask, uint64_t count, HistogramBins& bins) noexcept
{
    if (pixels == nullptr || count > kMaxCount) return;
    double weight[256], third[256];
    for (int a = 0; a < 256; ++a) {
        weight[a] = static_cast<double>(a) / 255.0;
        third[a] = weight[a] / 3.0;
    }
    double* combined = bins.data();
    double* red = bins.data() + 256;
    double* green = bins.data() + 512;
    double* blue = bins.data() + 768;
    RunCounts counts;
    uint64_t k = 0;
    while (k < count) {
        uint64_t e = k;
        const uint64_t scanEnd = std::min(count, k + kMaxCountedRun);
        if (mask == nullptr) {
            while (e < scanEnd && weighsZeroOrOne(pixels[4 * e + 3], 255)) ++e;
        } else {
            while (e < scanEnd && weighsZeroOrOne(pixels[4 * e + 3], mask[e])) ++e;
        }
        if (e - k >= kMinCountedRun) {
            countRun(pixels, mask, k, e, counts);
            addCounts(counts, third[255], bins);
            k = e;
            continue;
        }
        // Short runs and pixels of other weights, one by one, up to and
        // including the first pixel that ended the scan.
        const uint64_t stop = std::min(count, e + 1);
        for (; k < stop; ++k) {
            const uint8_t* p = pixels + 4 * k;
            const uint32_t a = p[3];
            if (a == 0) continue;
            // The straight level: min(255, round(c × 255 / a)), halves away from zero.
            const uint8_t* level = gfx::unpremultiplyTable.data() + 256 * a;
            const uint32_t r = level[p[0]], g = level[p[1]], b = level[p[2]];
            double w = weight[a], w3 = third[a];
            if (mask != nullptr) {
                w = weight[mask[k]] * weight[a];
                w3 = w / 3.0;
            }
            red[r] += w;
            combined[r] += w3;
            green[g] += w;
            combined[g] += w3;
            blue[b] += w;
            combined[b] += w3;
        }
    }
}

} // namespace lv::kernels
