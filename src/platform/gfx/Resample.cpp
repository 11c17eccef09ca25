#include "platform/gfx/Resample.h"

#include "detail/ImageSampler.h"
#include "platform/gfx/InstructionSet.h"
#include "platform/gfx/RowRegions.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <numbers>
#include <string_view>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace lv::gfx {

namespace {

constexpr double lobes = 3;
constexpr double tiny = 1e-9;

double lanczos(double x)
{
    x = std::fabs(x);
    if (x < 1e-12) return 1;
    if (x >= lobes) return 0;
    const double px = std::numbers::pi * x;
    return lobes * std::sin(px) * std::sin(px / lobes) / (px * px);
}

bool isWhole(double v) { return std::fabs(v - std::round(v)) < tiny; }

int32_t clampIndex(int64_t i, int32_t size) { return static_cast<int32_t>(std::clamp<int64_t>(i, 0, size - 1)); }

// round(v) limited to 0..limit, without branches.
inline int toLevel(float v, int limit)
{
    const int i = static_cast<int>(std::min(std::max(v, -1.0f), 256.0f) + 0.5f);
    return std::min(std::max(i, 0), limit);
}

// Clamps a filtered pixel into range: alpha to 0..255, colour to its alpha.
template <int C>
inline void storePixel(const float* sum, uint8_t* out)
{
    if constexpr (C == 1) {
        out[0] = static_cast<uint8_t>(toLevel(sum[0], 255));
    } else {
        const int a = toLevel(sum[3], 255);
        out[0] = static_cast<uint8_t>(toLevel(sum[0], a));
        out[1] = static_cast<uint8_t>(toLevel(sum[1], a));
        out[2] = static_cast<uint8_t>(toLevel(sum[2], a));
        out[3] = static_cast<uint8_t>(a);
    }
}

thread_local std::vector<float> scratch;

// line[j] = Σ_k weights[k] · rows[k][j], the terms added in the order of k to
// a sum that starts at 0: the vertical pass, the bulk of the work. Blocks of
// values keep their sums in registers across all taps, so each source byte is
// read once and each sum written once (rather than the line read and written
// again for every tap). One build per instruction set, picked when the program
// loads; each does the same IEEE operations in the same order (a product,
// then a sum), so all give the same bytes.
void accumulateRowsScalar(float* line, const uint8_t* const* rows, const float* weights, int count, size_t j, size_t n)
{
    for (; j < n; ++j) {
        float sum = 0;
        for (int k = 0; k < count; ++k) sum += weights[k] * static_cast<float>(rows[k][j]);
        line[j] = sum;
    }
}

#if defined(__x86_64__)
// GCC 12 reports the intrinsics' own placeholder for undefined values as used
// uninitialised.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
[[gnu::target("avx512f")]] void accumulateRowsAvx512(float* line, const uint8_t* const* rows, const float* weights,
                                                      int count, size_t n)
{
    constexpr size_t block = 64;
    size_t j = 0;
    for (; j + block <= n; j += block) {
        __m512 s0 = _mm512_setzero_ps(), s1 = s0, s2 = s0, s3 = s0;
        for (int k = 0; k < count; ++k) {
            const uint8_t* r = rows[k] + j;
            const __m512 w = _mm512_set1_ps(weights[k]);
            // (A lambda would not inherit the function's instruction set.)
#define LV_AT(i) _mm512_mul_ps(w, _mm512_cvtepi32_ps(_mm512_cvtepu8_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(r + 16 * (i))))))
            s0 = _mm512_add_ps(s0, LV_AT(0));
            s1 = _mm512_add_ps(s1, LV_AT(1));
            s2 = _mm512_add_ps(s2, LV_AT(2));
            s3 = _mm512_add_ps(s3, LV_AT(3));
#undef LV_AT
        }
        _mm512_storeu_ps(line + j, s0);
        _mm512_storeu_ps(line + j + 16, s1);
        _mm512_storeu_ps(line + j + 32, s2);
        _mm512_storeu_ps(line + j + 48, s3);
    }
    accumulateRowsScalar(line, rows, weights, count, j, n);
}

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

[[gnu::target("avx2")]] void accumulateRowsAvx2(float* line, const uint8_t* const* rows, const float* weights, int count,
                                                 size_t n)
{
    constexpr size_t block = 32;
    size_t j = 0;
    for (; j + block <= n; j += block) {
        __m256 s0 = _mm256_setzero_ps(), s1 = s0, s2 = s0, s3 = s0;
        for (int k = 0; k < count; ++k) {
            const uint8_t* r = rows[k] + j;
            const __m256 w = _mm256_set1_ps(weights[k]);
#define LV_AT(i) _mm256_mul_ps(w, _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(r + 8 * (i))))))
            s0 = _mm256_add_ps(s0, LV_AT(0));
            s1 = _mm256_add_ps(s1, LV_AT(1));
            s2 = _mm256_add_ps(s2, LV_AT(2));
            s3 = _mm256_add_ps(s3, LV_AT(3));
#undef LV_AT
        }
        _mm256_storeu_ps(line + j, s0);
        _mm256_storeu_ps(line + j + 8, s1);
        _mm256_storeu_ps(line + j + 16, s2);
        _mm256_storeu_ps(line + j + 24, s3);
    }
    accumulateRowsScalar(line, rows, weights, count, j, n);
}

void accumulateRowsSse2(float* line, const uint8_t* const* rows, const float* weights, int count, size_t n)
{
    constexpr size_t block = 16;
    size_t j = 0;
    const __m128i zero = _mm_setzero_si128();
    for (; j + block <= n; j += block) {
        __m128 s0 = _mm_setzero_ps(), s1 = s0, s2 = s0, s3 = s0;
        for (int k = 0; k < count; ++k) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[k] + j));
            const __m128 w = _mm_set1_ps(weights[k]);
            const __m128i low = _mm_unpacklo_epi8(bytes, zero), high = _mm_unpackhi_epi8(bytes, zero);
            s0 = _mm_add_ps(s0, _mm_mul_ps(w, _mm_cvtepi32_ps(_mm_unpacklo_epi16(low, zero))));
            s1 = _mm_add_ps(s1, _mm_mul_ps(w, _mm_cvtepi32_ps(_mm_unpackhi_epi16(low, zero))));
            s2 = _mm_add_ps(s2, _mm_mul_ps(w, _mm_cvtepi32_ps(_mm_unpacklo_epi16(high, zero))));
            s3 = _mm_add_ps(s3, _mm_mul_ps(w, _mm_cvtepi32_ps(_mm_unpackhi_epi16(high, zero))));
        }
        _mm_storeu_ps(line + j, s0);
        _mm_storeu_ps(line + j + 4, s1);
        _mm_storeu_ps(line + j + 8, s2);
        _mm_storeu_ps(line + j + 12, s3);
    }
    accumulateRowsScalar(line, rows, weights, count, j, n);
}
#endif

// The vertical pass of reductions by 4 or more in 16-bit fixed point: the
// weights in 1/16384ths, two taps at a time one multiply-add of pairs of
// 16-bit values into 32-bit sums (twice the taps an instruction of the float
// pass does), line[j] = Σ_k q[k] · rows[k][j] / 16384. Integer sums are exact,
// so every build gives the same bytes; the weights' rounding moves a result by
// far less than a level. `pairs` holds (q[2p + 1] << 16) | q[2p] per pair of
// taps, `rows` an even count of rows (the last repeated with weight 0).
constexpr float fixedOne = 16384.0f;

void accumulateFixedScalar(float* line, const uint8_t* const* rows, const int32_t* pairs, int pairCount, size_t j,
                           size_t n)
{
    for (; j < n; ++j) {
        int32_t sum = 0;
        for (int p = 0; p < pairCount; ++p) {
            const auto low = static_cast<int16_t>(pairs[p] & 0xFFFF), high = static_cast<int16_t>(pairs[p] >> 16);
            sum += low * int32_t(rows[2 * p][j]) + high * int32_t(rows[2 * p + 1][j]);
        }
        line[j] = static_cast<float>(sum) * (1.0f / fixedOne);
    }
}

#if defined(__x86_64__)
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
[[gnu::target("avx512f,avx512bw")]] void accumulateFixedAvx512(float* line, const uint8_t* const* rows,
                                                               const int32_t* pairs, int pairCount, size_t n)
{
    constexpr size_t block = 32;
    size_t j = 0;
    const __m512 scale = _mm512_set1_ps(1.0f / fixedOne);
    // unpacklo/hi_epi16 interleave within 128-bit lanes: the low sums hold
    // columns 0-3, 8-11, 16-19, 24-27 and the high ones 4-7, 12-15, ...
    const __m512i firstHalf = _mm512_setr_epi32(0, 1, 2, 3, 16, 17, 18, 19, 4, 5, 6, 7, 20, 21, 22, 23);
    const __m512i secondHalf = _mm512_setr_epi32(8, 9, 10, 11, 24, 25, 26, 27, 12, 13, 14, 15, 28, 29, 30, 31);
    for (; j + block <= n; j += block) {
        __m512i low = _mm512_setzero_si512(), high = low;
        for (int p = 0; p < pairCount; ++p) {
            const __m512i a = _mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[2 * p] + j)));
            const __m512i b = _mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[2 * p + 1] + j)));
            const __m512i w = _mm512_set1_epi32(pairs[p]);
            low = _mm512_add_epi32(low, _mm512_madd_epi16(_mm512_unpacklo_epi16(a, b), w));
            high = _mm512_add_epi32(high, _mm512_madd_epi16(_mm512_unpackhi_epi16(a, b), w));
        }
        const __m512 l = _mm512_mul_ps(_mm512_cvtepi32_ps(low), scale), h = _mm512_mul_ps(_mm512_cvtepi32_ps(high), scale);
        _mm512_storeu_ps(line + j, _mm512_permutex2var_ps(l, firstHalf, h));
        _mm512_storeu_ps(line + j + 16, _mm512_permutex2var_ps(l, secondHalf, h));
    }
    accumulateFixedScalar(line, rows, pairs, pairCount, j, n);
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

[[gnu::target("avx2")]] void accumulateFixedAvx2(float* line, const uint8_t* const* rows, const int32_t* pairs,
                                                  int pairCount, size_t n)
{
    constexpr size_t block = 16;
    size_t j = 0;
    const __m256 scale = _mm256_set1_ps(1.0f / fixedOne);
    for (; j + block <= n; j += block) {
        __m256i low = _mm256_setzero_si256(), high = low;
        for (int p = 0; p < pairCount; ++p) {
            const __m256i a = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[2 * p] + j)));
            const __m256i b = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[2 * p + 1] + j)));
            const __m256i w = _mm256_set1_epi32(pairs[p]);
            low = _mm256_add_epi32(low, _mm256_madd_epi16(_mm256_unpacklo_epi16(a, b), w));
            high = _mm256_add_epi32(high, _mm256_madd_epi16(_mm256_unpackhi_epi16(a, b), w));
        }
        // Low: columns 0-3 and 8-11; high: 4-7 and 12-15.
        const __m256 l = _mm256_mul_ps(_mm256_cvtepi32_ps(low), scale), h = _mm256_mul_ps(_mm256_cvtepi32_ps(high), scale);
        _mm256_storeu_ps(line + j, _mm256_permute2f128_ps(l, h, 0x20));
        _mm256_storeu_ps(line + j + 8, _mm256_permute2f128_ps(l, h, 0x31));
    }
    accumulateFixedScalar(line, rows, pairs, pairCount, j, n);
}

void accumulateFixedSse2(float* line, const uint8_t* const* rows, const int32_t* pairs, int pairCount, size_t n)
{
    constexpr size_t block = 8;
    size_t j = 0;
    const __m128 scale = _mm_set1_ps(1.0f / fixedOne);
    const __m128i zero = _mm_setzero_si128();
    for (; j + block <= n; j += block) {
        __m128i low = _mm_setzero_si128(), high = low;
        for (int p = 0; p < pairCount; ++p) {
            const __m128i a = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(rows[2 * p] + j)), zero);
            const __m128i b = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(rows[2 * p + 1] + j)), zero);
            const __m128i w = _mm_set1_epi32(pairs[p]);
            low = _mm_add_epi32(low, _mm_madd_epi16(_mm_unpacklo_epi16(a, b), w));
            high = _mm_add_epi32(high, _mm_madd_epi16(_mm_unpackhi_epi16(a, b), w));
        }
        _mm_storeu_ps(line + j, _mm_mul_ps(_mm_cvtepi32_ps(low), scale));
        _mm_storeu_ps(line + j + 4, _mm_mul_ps(_mm_cvtepi32_ps(high), scale));
    }
    accumulateFixedScalar(line, rows, pairs, pairCount, j, n);
}
#endif

using AccumulateFixed = void (*)(float*, const uint8_t* const*, const int32_t*, int, size_t);

void accumulateFixedPlain(float* line, const uint8_t* const* rows, const int32_t* pairs, int pairCount, size_t n)
{
    accumulateFixedScalar(line, rows, pairs, pairCount, 0, n);
}

// The row pass of unrotated bilinear sampling: n channels of two source rows
// weighted w0 and w1 (w0 + w1 = 256), each sum within 16 bits. A loop the
// compiler vectorises, and wider builds of the same integer sums.
using BilinearRows = void (*)(const uint8_t* a, const uint8_t* b, uint16_t w0, uint16_t w1, int64_t n, uint16_t* t);

void bilinearRowsScalar(const uint8_t* a, const uint8_t* b, uint16_t w0, uint16_t w1, int64_t n, uint16_t* t)
{
    for (int64_t k = 0; k < n; ++k) t[k] = static_cast<uint16_t>(a[k] * w0 + b[k] * w1);
}

#if defined(__x86_64__)
[[gnu::target("avx2")]] void bilinearRowsAvx2(const uint8_t* a, const uint8_t* b, uint16_t w0, uint16_t w1, int64_t n,
                                              uint16_t* t)
{
    const __m256i top = _mm256_set1_epi16(static_cast<int16_t>(w0)), bottom = _mm256_set1_epi16(static_cast<int16_t>(w1));
    int64_t k = 0;
    for (; k + 16 <= n; k += 16) {
        const __m256i x = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + k)));
        const __m256i y = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(b + k)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(t + k),
                            _mm256_add_epi16(_mm256_mullo_epi16(x, top), _mm256_mullo_epi16(y, bottom)));
    }
    bilinearRowsScalar(a + k, b + k, w0, w1, n - k, t + k);
}

[[gnu::target("avx512f,avx512bw")]] void bilinearRowsAvx512(const uint8_t* a, const uint8_t* b, uint16_t w0,
                                                            uint16_t w1, int64_t n, uint16_t* t)
{
    const __m512i top = _mm512_set1_epi16(static_cast<int16_t>(w0)), bottom = _mm512_set1_epi16(static_cast<int16_t>(w1));
    int64_t k = 0;
    for (; k + 32 <= n; k += 32) {
        const __m512i x = _mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + k)));
        const __m512i y = _mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + k)));
        _mm512_storeu_si512(t + k, _mm512_add_epi16(_mm512_mullo_epi16(x, top), _mm512_mullo_epi16(y, bottom)));
    }
    bilinearRowsScalar(a + k, b + k, w0, w1, n - k, t + k);
}
#endif

// The column pass of unrotated bilinear colour sampling: each output pixel
// weighs its two columns (`offsets`, in channels from `first`) of `rows`, the
// two source rows already weighted into 16-bit sums, by 256 - w and w, and
// rounds the 32-bit total to a byte. Every build forms that exact total, so
// they give the same bytes.
using BilinearColumns = void (*)(const uint16_t* rows, int64_t first, const int32_t* offsets, const uint16_t* weights,
                                 int width, uint8_t* out);

// The four channels in one 64-bit word, two 32-bit lanes at a time.
void bilinearColumnsScalar(const uint16_t* rows, int64_t first, const int32_t* offsets, const uint16_t* weights,
                           int width, uint8_t* out)
{
    constexpr uint64_t evenLanes = 0x0000FFFF0000FFFFull, bytes = 0x000000FF000000FFull, half = 0x0000800000008000ull;
    for (int i = 0; i < width; ++i) {
        const uint64_t wx = weights[i];
        uint64_t left, right;
        std::memcpy(&left, rows + (offsets[2 * i] - first), 8);
        std::memcpy(&right, rows + (offsets[2 * i + 1] - first), 8);
        const uint64_t even = (left & evenLanes) * (256 - wx) + (right & evenLanes) * wx + half;
        const uint64_t odd = ((left >> 16) & evenLanes) * (256 - wx) + ((right >> 16) & evenLanes) * wx + half;
        const uint64_t joined = ((even >> 16) & bytes) | (((odd >> 16) & bytes) << 8);
        const auto pixel = static_cast<uint32_t>(joined | (joined >> 16));
        std::memcpy(out + 4 * i, &pixel, 4);
    }
}

#if defined(__x86_64__)
// The vector builds interleave each channel's left and right sums and take
// both products and their sum in one multiply-add of signed 16-bit pairs. The
// sums (up to 255 · 256) do not fit a signed 16-bit value, so they go in less
// 32768 and the total gets 32768 · 256 back, with the rounding half.
constexpr int32_t bilinearBias = 32768 * 256 + 32768;

// The weights of pixels 0 ..< n as pairs (256 - w, w) for the multiply-add.
inline __m128i bilinearPairs(__m128i w32)
{
    return _mm_or_si128(_mm_slli_epi32(w32, 16), _mm_sub_epi32(_mm_set1_epi32(256), w32));
}

inline __m128i loadTwoPixels(const uint16_t* rows, int64_t a, int64_t b)
{
    return _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(rows + a)),
                              _mm_loadl_epi64(reinterpret_cast<const __m128i*>(rows + b)));
}

// Two pixels at a time.
void bilinearColumnsSse2(const uint16_t* rows, int64_t first, const int32_t* offsets, const uint16_t* weights,
                         int width, uint8_t* out)
{
    const __m128i flip = _mm_set1_epi16(static_cast<int16_t>(0x8000)), bias = _mm_set1_epi32(bilinearBias);
    int i = 0;
    for (; i + 2 <= width; i += 2) {
        const int32_t* o = offsets + 2 * i;
        const __m128i left = _mm_xor_si128(loadTwoPixels(rows, o[0] - first, o[2] - first), flip);
        const __m128i right = _mm_xor_si128(loadTwoPixels(rows, o[1] - first, o[3] - first), flip);
        const __m128i pairs = bilinearPairs(_mm_setr_epi32(weights[i], weights[i + 1], 0, 0));
        const __m128i p0 = _mm_madd_epi16(_mm_unpacklo_epi16(left, right), _mm_shuffle_epi32(pairs, 0x00));
        const __m128i p1 = _mm_madd_epi16(_mm_unpackhi_epi16(left, right), _mm_shuffle_epi32(pairs, 0x55));
        const __m128i levels = _mm_packs_epi32(_mm_srli_epi32(_mm_add_epi32(p0, bias), 16),
                                               _mm_srli_epi32(_mm_add_epi32(p1, bias), 16));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 4 * i), _mm_packus_epi16(levels, levels));
    }
    bilinearColumnsScalar(rows, first, offsets + 2 * i, weights + i, width - i, out + 4 * i);
}

// Four pixels at a time.
[[gnu::target("avx2")]] void bilinearColumnsAvx2(const uint16_t* rows, int64_t first, const int32_t* offsets,
                                                 const uint16_t* weights, int width, uint8_t* out)
{
    const __m256i flip = _mm256_set1_epi16(static_cast<int16_t>(0x8000)), bias = _mm256_set1_epi32(bilinearBias);
    const __m256i evenPixels = _mm256_setr_epi32(0, 0, 0, 0, 2, 2, 2, 2), oddPixels = _mm256_setr_epi32(1, 1, 1, 1, 3, 3, 3, 3);
    int i = 0;
    for (; i + 4 <= width; i += 4) {
        const int32_t* o = offsets + 2 * i;
        // Lane 0: pixels 0 and 1; lane 1: pixels 2 and 3.
        const __m256i left = _mm256_xor_si256(
            _mm256_inserti128_si256(_mm256_castsi128_si256(loadTwoPixels(rows, o[0] - first, o[2] - first)),
                                    loadTwoPixels(rows, o[4] - first, o[6] - first), 1),
            flip);
        const __m256i right = _mm256_xor_si256(
            _mm256_inserti128_si256(_mm256_castsi128_si256(loadTwoPixels(rows, o[1] - first, o[3] - first)),
                                    loadTwoPixels(rows, o[5] - first, o[7] - first), 1),
            flip);
        const __m128i w32 = _mm_cvtepu16_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(weights + i)));
        const __m256i pairs = _mm256_castsi128_si256(bilinearPairs(w32));
        // Pixels 0 and 2, then 1 and 3.
        const __m256i p02 = _mm256_madd_epi16(_mm256_unpacklo_epi16(left, right), _mm256_permutevar8x32_epi32(pairs, evenPixels));
        const __m256i p13 = _mm256_madd_epi16(_mm256_unpackhi_epi16(left, right), _mm256_permutevar8x32_epi32(pairs, oddPixels));
        // Lane 0: pixels 0, 1; lane 1: pixels 2, 3.
        const __m256i levels = _mm256_packs_epi32(_mm256_srli_epi32(_mm256_add_epi32(p02, bias), 16),
                                                  _mm256_srli_epi32(_mm256_add_epi32(p13, bias), 16));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * i),
                         _mm_packus_epi16(_mm256_castsi256_si128(levels), _mm256_extracti128_si256(levels, 1)));
    }
    bilinearColumnsScalar(rows, first, offsets + 2 * i, weights + i, width - i, out + 4 * i);
}

// Eight pixels at a time, as the AVX2 build with four 128-bit lanes.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
[[gnu::target("avx512f,avx512bw")]] void bilinearColumnsAvx512(const uint16_t* rows, int64_t first,
                                                               const int32_t* offsets, const uint16_t* weights,
                                                               int width, uint8_t* out)
{
    const __m512i flip = _mm512_set1_epi16(static_cast<int16_t>(0x8000)), bias = _mm512_set1_epi32(bilinearBias);
    const __m512i evenPixels = _mm512_setr_epi32(0, 0, 0, 0, 2, 2, 2, 2, 4, 4, 4, 4, 6, 6, 6, 6);
    const __m512i oddPixels = _mm512_setr_epi32(1, 1, 1, 1, 3, 3, 3, 3, 5, 5, 5, 5, 7, 7, 7, 7);
    const __m256i fill = _mm256_set1_epi32(256);
    int i = 0;
    for (; i + 8 <= width; i += 8) {
        const int32_t* o = offsets + 2 * i;
        __m512i left = _mm512_castsi128_si512(loadTwoPixels(rows, o[0] - first, o[2] - first));
        left = _mm512_inserti32x4(left, loadTwoPixels(rows, o[4] - first, o[6] - first), 1);
        left = _mm512_inserti32x4(left, loadTwoPixels(rows, o[8] - first, o[10] - first), 2);
        left = _mm512_inserti32x4(left, loadTwoPixels(rows, o[12] - first, o[14] - first), 3);
        __m512i right = _mm512_castsi128_si512(loadTwoPixels(rows, o[1] - first, o[3] - first));
        right = _mm512_inserti32x4(right, loadTwoPixels(rows, o[5] - first, o[7] - first), 1);
        right = _mm512_inserti32x4(right, loadTwoPixels(rows, o[9] - first, o[11] - first), 2);
        right = _mm512_inserti32x4(right, loadTwoPixels(rows, o[13] - first, o[15] - first), 3);
        left = _mm512_xor_si512(left, flip);
        right = _mm512_xor_si512(right, flip);
        const __m256i w32 = _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(weights + i)));
        const __m512i pairs =
            _mm512_castsi256_si512(_mm256_or_si256(_mm256_slli_epi32(w32, 16), _mm256_sub_epi32(fill, w32)));
        const __m512i pEven = _mm512_madd_epi16(_mm512_unpacklo_epi16(left, right), _mm512_permutexvar_epi32(evenPixels, pairs));
        const __m512i pOdd = _mm512_madd_epi16(_mm512_unpackhi_epi16(left, right), _mm512_permutexvar_epi32(oddPixels, pairs));
        // Lane k: pixels 2k and 2k + 1, in order.
        const __m512i levels = _mm512_packs_epi32(_mm512_srli_epi32(_mm512_add_epi32(pEven, bias), 16),
                                                  _mm512_srli_epi32(_mm512_add_epi32(pOdd, bias), 16));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 4 * i), _mm512_cvtepi16_epi8(levels));
    }
    bilinearColumnsScalar(rows, first, offsets + 2 * i, weights + i, width - i, out + 4 * i);
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
#endif

using AccumulateRows = void (*)(float*, const uint8_t* const*, const float*, int, size_t);

struct AccumulateBuild {
    std::string_view name;
    AccumulateRows run;
    AccumulateFixed fixed;
    BilinearRows rows;
    BilinearColumns columns;
    InstructionSet set; // what the processor needs for it
};

void accumulateRowsPlain(float* line, const uint8_t* const* rows, const float* weights, int count, size_t n)
{
    accumulateRowsScalar(line, rows, weights, count, 0, n);
}

// The builds this processor runs, the plain one first and the widest last.
std::vector<AccumulateBuild> accumulateBuilds()
{
    std::vector<AccumulateBuild> builds{
        {"scalar", accumulateRowsPlain, accumulateFixedPlain, bilinearRowsScalar, bilinearColumnsScalar, InstructionSet::baseline}};
#if defined(__x86_64__)
    builds.push_back({"sse2", accumulateRowsSse2, accumulateFixedSse2, bilinearRowsScalar, bilinearColumnsSse2, InstructionSet::baseline});
    if (processorRuns(InstructionSet::avx2))
        builds.push_back({"avx2", accumulateRowsAvx2, accumulateFixedAvx2, bilinearRowsAvx2, bilinearColumnsAvx2, InstructionSet::avx2});
    if (processorRuns(InstructionSet::avx512))
        builds.push_back(
            {"avx512", accumulateRowsAvx512, accumulateFixedAvx512, bilinearRowsAvx512, bilinearColumnsAvx512, InstructionSet::avx512});
#endif
    return builds;
}

// The widest build of the set the kernels run with (LV_INSTRUCTION_SET may
// name a narrower one than the processor's).
AccumulateBuild chosenAccumulateBuild()
{
    const std::vector<AccumulateBuild> builds = accumulateBuilds();
    AccumulateBuild chosen = builds.front();
    for (const AccumulateBuild& build : builds)
        if (build.set <= kernelInstructionSet()) chosen = build;
    return chosen;
}

std::atomic<AccumulateRows> activeAccumulateRows{chosenAccumulateBuild().run};
std::atomic<AccumulateFixed> activeAccumulateFixed{chosenAccumulateBuild().fixed};
std::atomic<BilinearRows> activeBilinearRows{chosenAccumulateBuild().rows};
std::atomic<BilinearColumns> activeBilinearColumns{chosenAccumulateBuild().columns};

void accumulateRows(float* line, const uint8_t* const* rows, const float* weights, int count, size_t n)
{
    activeAccumulateRows.load(std::memory_order_relaxed)(line, rows, weights, count, n);
}

void accumulateFixed(float* line, const uint8_t* const* rows, const int32_t* pairs, int pairCount, size_t n)
{
    activeAccumulateFixed.load(std::memory_order_relaxed)(line, rows, pairs, pairCount, n);
}

// storePixel<4> for four pixels at once, sums[4g ..< 4g + 4] being pixel g's:
// the same clamps, rounding and limits lane by lane, so the same bytes.
inline void storeFourPixels(const float* sums, uint8_t* out)
{
#if defined(__x86_64__)
    const __m128 low = _mm_set1_ps(-1.0f), high = _mm_set1_ps(256.0f), half = _mm_set1_ps(0.5f);
    const auto level = [&](int g) {
        const __m128 v = _mm_min_ps(_mm_max_ps(_mm_loadu_ps(sums + 4 * g), low), high);
        return _mm_cvttps_epi32(_mm_add_ps(v, half)); // 0 ... 256, as v + 0.5 lies in -0.5 ... 256.5
    };
    const __m128i p01 = _mm_packs_epi32(level(0), level(1)), p23 = _mm_packs_epi32(level(2), level(3));
    const __m128i full = _mm_set1_epi16(255);
    const auto limit = [&](__m128i p) { // colour to its alpha, alpha to 255
        const __m128i alpha = _mm_min_epi16(_mm_shufflehi_epi16(_mm_shufflelo_epi16(p, 0xFF), 0xFF), full);
        return _mm_min_epi16(p, alpha);
    };
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(limit(p01), limit(p23)));
#else
    for (int g = 0; g < 4; ++g) storePixel<4>(sums + 4 * g, out + 4 * g);
#endif
}

} // namespace

ImageSampler::Taps ImageSampler::lanczosTaps(int64_t n, double start, double step, int32_t size)
{
    Taps taps;
    const double scale = std::max(1.0, std::fabs(step));
    const double support = lobes * scale;
    taps.maxCount = static_cast<int>(std::ceil(2 * support)) + 2;
    taps.first.resize(static_cast<size_t>(n));
    taps.count.resize(static_cast<size_t>(n));
    taps.weights.assign(static_cast<size_t>(n) * static_cast<size_t>(taps.maxCount), 0.0f);
    taps.lowest = size - 1;
    taps.highest = 0;
    std::vector<double> w(static_cast<size_t>(taps.maxCount));
    for (int64_t i = 0; i < n; ++i) {
        const double c = start + (double(i) + 0.5) * step;
        const int64_t jlo = static_cast<int64_t>(std::ceil(c - 0.5 - support));
        const int64_t jhi = static_cast<int64_t>(std::floor(c - 0.5 + support));
        const int32_t lo = clampIndex(jlo, size), hi = clampIndex(jhi, size);
        const int count = std::min(hi - lo + 1, taps.maxCount);
        std::fill(w.begin(), w.end(), 0.0);
        double total = 0;
        for (int64_t j = jlo; j <= jhi; ++j) {
            const double weight = lanczos((double(j) + 0.5 - c) / scale);
            const int k = std::min(clampIndex(j, size) - lo, count - 1);
            w[static_cast<size_t>(k)] += weight;
            total += weight;
        }
        float* out = taps.weights.data() + static_cast<size_t>(i) * static_cast<size_t>(taps.maxCount);
        if (std::fabs(total) < tiny) { // far outside the image: its nearest edge pixel
            out[0] = 1;
            taps.first[static_cast<size_t>(i)] = clampIndex(static_cast<int64_t>(std::floor(c)), size);
            taps.count[static_cast<size_t>(i)] = 1;
        } else {
            for (int k = 0; k < count; ++k) out[k] = static_cast<float>(w[static_cast<size_t>(k)] / total);
            taps.first[static_cast<size_t>(i)] = lo;
            taps.count[static_cast<size_t>(i)] = count;
        }
        taps.lowest = std::min(taps.lowest, taps.first[static_cast<size_t>(i)]);
        taps.highest = std::max(taps.highest, taps.first[static_cast<size_t>(i)] + taps.count[static_cast<size_t>(i)] - 1);
    }
    return taps;
}

ImageSampler::ImageSampler(const PixelView& image, const AffineTransform& deviceToImage, InterpolationQuality quality,
                           const IntRect& area)
    : image_(image), m_(deviceToImage), area_(area)
{
    const bool axisAligned = std::fabs(m_.b) < tiny && std::fabs(m_.c) < tiny;
    // Device pixel centre x + 0.5 lands on image x + 0.5 + tx: whole-pixel copies.
    if (axisAligned && std::fabs(m_.a - 1) < tiny && std::fabs(m_.d - 1) < tiny && isWhole(m_.tx) && isWhole(m_.ty)) {
        kind_ = Kind::direct;
        dx_ = static_cast<int64_t>(std::round(m_.tx));
        dy_ = static_cast<int64_t>(std::round(m_.ty));
        return;
    }
    if (quality == InterpolationQuality::none) {
        kind_ = Kind::nearest;
        return;
    }
    if (quality == InterpolationQuality::low) {
        kind_ = Kind::bilinear;
        if (m_.b == 0 && m_.c == 0 && area.width > 0 && area.width <= (int64_t(1) << 24)) {
            // Unrotated: the columns' taps and weights are the same on every
            // row, so they are worked out once, as the general loop would.
            kind_ = Kind::bilinearAligned;
            const int C = bytesPerPixel(image.format);
            bilinearOffsets_.resize(static_cast<size_t>(area.width) * 2);
            bilinearWeights_.resize(static_cast<size_t>(area.width));
            for (int64_t i = 0; i < area.width; ++i) {
                const double xc = double(area.x + i) + 0.5;
                const double u = std::clamp(m_.a * xc + m_.c * 0.5 + m_.tx - 0.5, -1e15, 1e15);
                const double fu = std::floor(u);
                const auto iu = static_cast<int64_t>(fu);
                bilinearWeights_[static_cast<size_t>(i)] = static_cast<uint16_t>((u - fu) * 256 + 0.5);
                bilinearOffsets_[static_cast<size_t>(2 * i)] = clampIndex(iu, image.width) * C;
                bilinearOffsets_[static_cast<size_t>(2 * i + 1)] = clampIndex(iu + 1, image.width) * C;
            }
        }
        return;
    }
    if (axisAligned) {
        kind_ = Kind::separable;
        columns_ = lanczosTaps(area.width, m_.a * double(area.x) + m_.tx, m_.a, image.width);
        return;
    }
    kind_ = Kind::bicubic;
    // Device pixels per image pixel along the image's axes.
    const auto toDevice = m_.inverted();
    if (!toDevice) return;
    const double sx = std::hypot(toDevice->a, toDevice->b), sy = std::hypot(toDevice->c, toDevice->d);
    if (sx >= 1 && sy >= 1) return;
    // Reduce the part of the image the area shows to about the drawn size
    // first, on the whole image's grid.
    const Rect seen = m_.apply(area.toRect()).insetBy(-4, -4).intersection(Rect(0, 0, image.width, image.height));
    if (seen.isEmpty()) return;
    const TurnedReduction r =
        turnedReduction(int64_t(image.width), int64_t(image.height), std::min(1.0, sx), std::min(1.0, sy), seen);
    auto reduced = Bitmap::make(r.cells.width, r.cells.height, image.format);
    if (!reduced) return; // falls back to sampling the full image
    const double scaleX = double(r.fullWidth) / double(image.width), scaleY = double(r.fullHeight) / double(image.height);
    resampleRegionHighQuality(image, double(r.cells.x) / scaleX, double(r.cells.y) / scaleY, scaleX, scaleY, *reduced);
    reduced_ = std::make_unique<Bitmap>(std::move(*reduced));
    image_ = reduced_->view();
    m_ = m_.concatenating(AffineTransform::scale(scaleX, scaleY))
             .concatenating(AffineTransform::translation(-double(r.cells.x), -double(r.cells.y)));
}

ImageSampler::~ImageSampler() = default;

const uint8_t* ImageSampler::directRow(int64_t y, int64_t x0, int width) const
{
    if (kind_ != Kind::direct) return nullptr;
    const int64_t sy = y + dy_, sx = x0 + dx_;
    if (sy < 0 || sy >= int64_t(image_.height) || sx < 0 || sx + width > int64_t(image_.width)) return nullptr;
    return image_.row(static_cast<int>(sy)) + static_cast<size_t>(sx) * bytesPerPixel(image_.format);
}

namespace {

// A position within a billionth of a whole number is that number: a pixel
// centre that falls on a source pixel's edge (every other one at 1.5×) then
// takes the pixel after the edge, as exact arithmetic does, instead of the
// side the mapping's last-place rounding happens to give — which made
// enlarged nearest pictures repeat their columns unevenly.
inline double onEdgeSnapped(double u)
{
    const double whole = std::nearbyint(u);
    return std::fabs(u - whole) <= 1e-9 * std::max(1.0, std::fabs(u)) ? whole : u;
}

template <int C>
void nearestRow(const PixelView& img, const AffineTransform& m, int64_t y, int64_t x0, int width, uint8_t* out)
{
    const double yc = double(y) + 0.5;
    for (int i = 0; i < width; ++i) {
        const double xc = double(x0 + i) + 0.5;
        const double u = onEdgeSnapped(m.a * xc + m.c * yc + m.tx), v = onEdgeSnapped(m.b * xc + m.d * yc + m.ty);
        const int32_t sx = clampIndex(static_cast<int64_t>(std::floor(std::clamp(u, -1e15, 1e15))), img.width);
        const int32_t sy = clampIndex(static_cast<int64_t>(std::floor(std::clamp(v, -1e15, 1e15))), img.height);
        std::memcpy(out + i * C, img.row(sy) + static_cast<size_t>(sx) * C, C);
    }
}

template <int C>
void bilinearRow(const PixelView& img, const AffineTransform& m, int64_t y, int64_t x0, int width, uint8_t* out)
{
    const double yc = double(y) + 0.5;
    for (int i = 0; i < width; ++i) {
        const double xc = double(x0 + i) + 0.5;
        const double u = std::clamp(m.a * xc + m.c * yc + m.tx - 0.5, -1e15, 1e15);
        const double v = std::clamp(m.b * xc + m.d * yc + m.ty - 0.5, -1e15, 1e15);
        const double fu = std::floor(u), fv = std::floor(v);
        const uint32_t wx = static_cast<uint32_t>((u - fu) * 256 + 0.5), wy = static_cast<uint32_t>((v - fv) * 256 + 0.5);
        const int64_t iu = static_cast<int64_t>(fu), iv = static_cast<int64_t>(fv);
        const uint8_t* r0 = img.row(clampIndex(iv, img.height));
        const uint8_t* r1 = img.row(clampIndex(iv + 1, img.height));
        const size_t c0 = static_cast<size_t>(clampIndex(iu, img.width)) * C;
        const size_t c1 = static_cast<size_t>(clampIndex(iu + 1, img.width)) * C;
        for (int c = 0; c < C; ++c) {
            const uint32_t top = r0[c0 + c] * (256 - wx) + r0[c1 + c] * wx;
            const uint32_t bottom = r1[c0 + c] * (256 - wx) + r1[c1 + c] * wx;
            out[i * C + c] = static_cast<uint8_t>((top * (256 - wy) + bottom * wy + 32768) >> 16);
        }
    }
}

// bilinearRow with the columns' offsets and weights given.
template <int C>
void bilinearAlignedRow(const PixelView& img, const AffineTransform& m, const int32_t* offsets, const uint16_t* weights,
                        int64_t y, int width, uint8_t* out)
{
    const double yc = double(y) + 0.5;
    const double v = std::clamp(m.b * 0.5 + m.d * yc + m.ty - 0.5, -1e15, 1e15);
    const double fv = std::floor(v);
    const uint32_t wy = static_cast<uint32_t>((v - fv) * 256 + 0.5);
    const int64_t iv = static_cast<int64_t>(fv);
    const uint8_t* r0 = img.row(clampIndex(iv, img.height));
    const uint8_t* r1 = img.row(clampIndex(iv + 1, img.height));
    if constexpr (C == 4) {
        // Rows first: the two source rows weighted over the span this row
        // reads (a weighted pair of bytes stays within 16 bits). Then each
        // pixel takes its two columns of that. Both passes run the build for
        // this processor. The exact sum of the
        // four weighted pixels is formed either way, so the bytes are those of
        // the loop below.
        const int64_t first = std::min(offsets[0], offsets[2 * (width - 1)]);
        const int64_t last = std::max(offsets[1], offsets[2 * (width - 1) + 1]) + 4;
        thread_local std::vector<uint16_t> rows;
        rows.resize(static_cast<size_t>(last - first));
        uint16_t* t = rows.data();
        activeBilinearRows.load(std::memory_order_relaxed)(r0 + first, r1 + first, static_cast<uint16_t>(256 - wy),
                                                          static_cast<uint16_t>(wy), last - first, t);
        activeBilinearColumns.load(std::memory_order_relaxed)(t, first, offsets, weights, width, out);
        return;
    }
    for (int i = 0; i < width; ++i) {
        const uint32_t wx = weights[i];
        const size_t c0 = static_cast<size_t>(offsets[2 * i]), c1 = static_cast<size_t>(offsets[2 * i + 1]);
        for (int c = 0; c < C; ++c) {
            const uint32_t top = r0[c0 + c] * (256 - wx) + r0[c1 + c] * wx;
            const uint32_t bottom = r1[c0 + c] * (256 - wx) + r1[c1 + c] * wx;
            out[i * C + c] = static_cast<uint8_t>((top * (256 - wy) + bottom * wy + 32768) >> 16);
        }
    }
}

void catmullRom(double t, float w[4])
{
    const double t2 = t * t, t3 = t2 * t;
    w[0] = static_cast<float>((-t3 + 2 * t2 - t) * 0.5);
    w[1] = static_cast<float>((3 * t3 - 5 * t2 + 2) * 0.5);
    w[2] = static_cast<float>((-3 * t3 + 4 * t2 + t) * 0.5);
    w[3] = static_cast<float>((t3 - t2) * 0.5);
}

template <int C>
void bicubicRow(const PixelView& img, const AffineTransform& m, int64_t y, int64_t x0, int width, uint8_t* out)
{
    const double yc = double(y) + 0.5;
    for (int i = 0; i < width; ++i) {
        const double xc = double(x0 + i) + 0.5;
        const double u = std::clamp(m.a * xc + m.c * yc + m.tx - 0.5, -1e15, 1e15);
        const double v = std::clamp(m.b * xc + m.d * yc + m.ty - 0.5, -1e15, 1e15);
        const double fu = std::floor(u), fv = std::floor(v);
        float wx[4], wy[4];
        catmullRom(u - fu, wx);
        catmullRom(v - fv, wy);
        size_t cols[4];
        for (int k = 0; k < 4; ++k) cols[k] = static_cast<size_t>(clampIndex(static_cast<int64_t>(fu) - 1 + k, img.width)) * C;
        float sum[C] = {};
        for (int r = 0; r < 4; ++r) {
            const uint8_t* row = img.row(clampIndex(static_cast<int64_t>(fv) - 1 + r, img.height));
            float line[C] = {};
            for (int k = 0; k < 4; ++k)
                for (int c = 0; c < C; ++c) line[c] += wx[k] * row[cols[k] + c];
            for (int c = 0; c < C; ++c) sum[c] += wy[r] * line[c];
        }
        storePixel<C>(sum, out + i * C);
    }
}

// The horizontal pass of the separable filter: output pixels i0 ..< i0 + width
// of `columns` from `line`, the vertical pass's sums of source columns lo on.
template <int C>
void horizontalPass(const float* line, int32_t lo, const ImageSampler::Taps& columns, int64_t i0, int width,
                    uint8_t* out)
{
    // Four output pixels at a time, each with its own sum, so the additions of
    // one do not wait for those of another; taps past a pixel's count weigh 0.
    constexpr int group = 4;
    for (int i = 0; i < width; i += group) {
        const int n = std::min(group, width - i);
        const float* w[group];
        const float* src[group];
        int count = 0;
        for (int g = 0; g < group; ++g) {
            const size_t index = static_cast<size_t>(i0 + i + std::min(g, n - 1));
            w[g] = columns.weights.data() + index * static_cast<size_t>(columns.maxCount);
            src[g] = line + static_cast<size_t>(columns.first[index] - lo) * C;
            count = std::max(count, columns.count[index]);
        }
        if constexpr (C == 4) {
            using Vec = float __attribute__((vector_size(16)));
            Vec sum[group] = {};
            for (int k = 0; k < count; ++k)
                for (int g = 0; g < group; ++g) {
                    Vec v;
                    std::memcpy(&v, src[g] + 4 * k, sizeof v);
                    sum[g] += w[g][k] * v;
                }
            if (n == group) {
                float sums[4 * group];
                std::memcpy(sums, sum, sizeof sums);
                storeFourPixels(sums, out + i * 4);
                continue;
            }
            for (int g = 0; g < n; ++g) {
                float out4[4];
                std::memcpy(out4, &sum[g], sizeof out4);
                storePixel<4>(out4, out + (i + g) * 4);
            }
        } else {
            float sum[group] = {};
            for (int k = 0; k < count; ++k)
                for (int g = 0; g < group; ++g) sum[g] += w[g][k] * src[g][k];
            for (int g = 0; g < n; ++g) storePixel<1>(&sum[g], out + i + g);
        }
    }
}

template <int C>
void separableRow(const PixelView& img, const AffineTransform& m, const ImageSampler::Taps& columns, int64_t areaX,
                  int64_t y, int64_t x0, int width, uint8_t* out)
{
    // Vertical pass over the source columns this span reads, then horizontal.
    const ImageSampler::Taps rows = ImageSampler::lanczosTaps(1, m.d * double(y) + m.ty, m.d, img.height);
    const int64_t i0 = x0 - areaX;
    int32_t lo = img.width, hi = -1;
    for (int i = 0; i < width; ++i) {
        lo = std::min(lo, columns.first[static_cast<size_t>(i0 + i)]);
        hi = std::max(hi, columns.first[static_cast<size_t>(i0 + i)] + columns.count[static_cast<size_t>(i0 + i)] - 1);
    }
    const size_t span = static_cast<size_t>(hi - lo + 1) * C;
    // Room past the span for the zero-weight taps read by the grouped loop below.
    const size_t padded = span + static_cast<size_t>(columns.maxCount) * C;
    if (scratch.size() < padded) scratch.resize(padded);
    float* line = scratch.data();
    std::fill(line + span, line + padded, 0.0f);
    thread_local std::vector<const uint8_t*> sources;
    sources.resize(static_cast<size_t>(rows.count[0]));
    for (int k = 0; k < rows.count[0]; ++k)
        sources[static_cast<size_t>(k)] = img.row(rows.first[0] + k) + static_cast<size_t>(lo) * C;
    accumulateRows(line, sources.data(), rows.weights.data(), rows.count[0], span);
    horizontalPass<C>(line, lo, columns, i0, width, out);
}

// Whether outputs i0 ..< i0 + width of `columns` all take the same weights
// from source columns `step` apart (an even reduction away from the edges).
// For a halving, four outputs at a time are then one 16-lane sum.
bool isEvenReduction(const ImageSampler::Taps& columns, int64_t i0, int width, int step)
{
    const size_t m = static_cast<size_t>(columns.maxCount);
    const float* w0 = columns.weights.data() + static_cast<size_t>(i0) * m;
    for (int64_t i = i0; i < i0 + width; ++i) {
        const size_t index = static_cast<size_t>(i);
        if (columns.count[index] != columns.count[static_cast<size_t>(i0)] ||
            columns.first[index] != columns.first[static_cast<size_t>(i0)] + step * (i - i0) ||
            std::memcmp(columns.weights.data() + index * m, w0, m * sizeof(float)) != 0)
            return false;
    }
    return true;
}

// horizontalPass<4> for an even halving: each lane sums the products of the
// same weights and values in the same order, so the bytes are the same.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
__attribute__((target_clones("avx512f", "avx2", "default")))
#endif
void evenHalvingPass(const float* line, int32_t lo, const ImageSampler::Taps& columns, int64_t i0, int width,
                     uint8_t* out)
{
    using Vec = float __attribute__((vector_size(64)));
    const int count = columns.count[static_cast<size_t>(i0)];
    const float* weights = columns.weights.data() + static_cast<size_t>(i0) * static_cast<size_t>(columns.maxCount);
    const int whole = width / 4 * 4;
    for (int i = 0; i < whole; i += 4) {
        // Outputs i ..< i + 4 start 0, 2, 4 and 6 pixels after the first's taps.
        const float* src = line + static_cast<size_t>(columns.first[static_cast<size_t>(i0 + i)] - lo) * 4;
        Vec sum = {};
        for (int k = 0; k < count; ++k) {
            Vec a, b;
            std::memcpy(&a, src + 4 * k, sizeof a);
            std::memcpy(&b, src + 4 * k + 16, sizeof b);
            const Vec v = __builtin_shufflevector(a, b, 0, 1, 2, 3, 8, 9, 10, 11, 16, 17, 18, 19, 24, 25, 26, 27);
            sum += weights[k] * v;
        }
        float sums[16];
        std::memcpy(sums, &sum, sizeof sums);
        storeFourPixels(sums, out + i * 4);
    }
    if (whole < width) horizontalPass<4>(line, lo, columns, i0 + whole, width - whole, out + whole * 4);
}

// The weights of an even reduction's outputs laid out for evenReductionPass:
// per group of four taps, each tap's weight four times (one per channel),
// zeros past the last tap.
std::vector<float> quadWeights(const ImageSampler::Taps& columns, int64_t i0)
{
    const int count = columns.count[static_cast<size_t>(i0)];
    const float* weights = columns.weights.data() + static_cast<size_t>(i0) * static_cast<size_t>(columns.maxCount);
    std::vector<float> expanded(static_cast<size_t>((count + 3) / 4) * 16, 0.0f);
    for (int k = 0; k < count; ++k)
        for (int c = 0; c < 4; ++c) expanded[static_cast<size_t>(4 * k + c)] = weights[k];
    return expanded;
}

// horizontalPass<4> for an even reduction by 4 or more, where an output's many
// taps are neighbouring pixels: four taps at a time are one 16-lane product,
// summed into four partial sums that are added at the end. (The order of the
// additions differs from horizontalPass's, so the bytes may differ by a level.)
// The last outputs of a row, short of a group of four, are summed the same
// way: a pixel's bytes do not depend on where in the row it falls, so a
// piece of an image reduces as the whole image does.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
__attribute__((target_clones("avx512f", "avx2", "default")))
#endif
void evenReductionPass(const float* line, int32_t lo, const ImageSampler::Taps& columns, const std::vector<float>& quads,
                       int64_t i0, int width, uint8_t* out)
{
    using Vec = float __attribute__((vector_size(64)));
    const size_t groups = quads.size() / 16;
    for (int i = 0; i < width; i += 4) {
        const int n = std::min(4, width - i);
        float sums[16] = {};
        for (int g = 0; g < n; ++g) {
            // Reads up to three pixels past the last tap, with weight 0.
            const float* src = line + static_cast<size_t>(columns.first[static_cast<size_t>(i0 + i + g)] - lo) * 4;
            Vec sum = {};
            for (size_t q = 0; q < groups; ++q) {
                Vec v, w;
                std::memcpy(&v, src + 16 * q, sizeof v);
                std::memcpy(&w, quads.data() + 16 * q, sizeof w);
                sum += w * v;
            }
            const Vec pairs = sum + __builtin_shufflevector(sum, sum, 4, 5, 6, 7, 0, 1, 2, 3, 12, 13, 14, 15, 8, 9, 10, 11);
            for (int c = 0; c < 4; ++c) sums[4 * g + c] = pairs[c] + pairs[8 + c];
        }
        if (n == 4) {
            storeFourPixels(sums, out + i * 4);
            continue;
        }
        uint8_t four[16];
        storeFourPixels(sums, four);
        std::memcpy(out + i * 4, four, static_cast<size_t>(n) * 4);
    }
}

// lanczosTaps(n, 0, factor, size), the same weights, from a small shared
// store: reducing many pieces of the same size computed them again for each.
std::shared_ptr<const ImageSampler::Taps> reductionTaps(int64_t n, int factor, int32_t size)
{
    struct Entry {
        int64_t n;
        int factor;
        int32_t size;
        std::shared_ptr<const ImageSampler::Taps> taps;
    };
    constexpr size_t kept = 32;
    static std::mutex lock;
    static std::vector<Entry> entries; // most recently used last
    {
        std::lock_guard guard(lock);
        for (auto it = entries.begin(); it != entries.end(); ++it)
            if (it->n == n && it->factor == factor && it->size == size) {
                std::rotate(it, it + 1, entries.end());
                return entries.back().taps;
            }
    }
    auto taps = std::make_shared<const ImageSampler::Taps>(ImageSampler::lanczosTaps(n, 0.0, double(factor), size));
    if (taps->weights.size() > (size_t(1) << 18)) return taps; // a whole large image's: not worth keeping
    std::lock_guard guard(lock);
    if (entries.size() >= kept) entries.erase(entries.begin());
    entries.push_back({n, factor, size, taps});
    return taps;
}

// Row y of the colour image `img` surrounded by `frame` transparent pixels
// (framedWidth × framedHeight in all) reduced by `factor` with `rowTaps` and
// `columns`, outputs i0 ..< i0 + width: separableRow over the framed image, reading only
// the image's own pixels. The frame contributes zeros, and adding w · 0
// changes no sum, so the frame is never made.
void framedSeparableRow(const PixelView& img, int frame, int factor, const ImageSampler::Taps& rowTaps,
                        const ImageSampler::Taps& columns, bool even, const std::vector<float>& quads, int64_t y, int64_t i0, int width, uint8_t* out)
{
    constexpr int C = 4;
    const auto yi = static_cast<size_t>(y);
    const int32_t rowFirst = rowTaps.first[yi], rowCount = rowTaps.count[yi];
    const float* rowWeights = rowTaps.weights.data() + yi * static_cast<size_t>(rowTaps.maxCount);
    int32_t lo = std::numeric_limits<int32_t>::max(), hi = -1;
    for (int i = 0; i < width; ++i) {
        lo = std::min(lo, columns.first[static_cast<size_t>(i0 + i)]);
        hi = std::max(hi, columns.first[static_cast<size_t>(i0 + i)] + columns.count[static_cast<size_t>(i0 + i)] - 1);
    }
    const size_t span = static_cast<size_t>(hi - lo + 1) * C;
    // Room past the span for the zero-weight taps read by the grouped loops,
    // and for the four pixels past a tap that the even halving's loads reach.
    const size_t padded = span + static_cast<size_t>(columns.maxCount + 8) * C;
    if (scratch.size() < padded) scratch.resize(padded);
    float* line = scratch.data();
    // The image's columns within lo ... hi, in framed coordinates.
    const int64_t first = std::max<int64_t>(lo, frame), last = std::min<int64_t>(hi, int64_t(frame) + img.width - 1);
    if (first > last) {
        std::fill_n(line, padded, 0.0f);
    } else {
        const size_t before = static_cast<size_t>(first - lo) * C, n = static_cast<size_t>(last - first + 1) * C;
        std::fill_n(line, before, 0.0f);
        std::fill(line + before + n, line + padded, 0.0f);
        // The taps that fall on the image's rows, in order.
        thread_local std::vector<const uint8_t*> sources;
        thread_local std::vector<float> weights;
        sources.clear();
        weights.clear();
        for (int k = 0; k < rowCount; ++k) {
            const int64_t r = int64_t(rowFirst) + k - frame;
            if (r < 0 || r >= int64_t(img.height)) continue;
            sources.push_back(img.row(static_cast<int>(r)) + static_cast<size_t>(first - frame) * C);
            weights.push_back(rowWeights[k]);
        }
        if (factor == 2 || sources.empty()) {
            accumulateRows(line + before, sources.data(), weights.data(), static_cast<int>(sources.size()), n);
        } else {
            // Fixed point, the taps in pairs (an odd last one with a partner of weight 0).
            if (sources.size() % 2 == 1) {
                sources.push_back(sources.back());
                weights.push_back(0.0f);
            }
            thread_local std::vector<int32_t> pairs;
            pairs.resize(sources.size() / 2);
            for (size_t p = 0; p < pairs.size(); ++p) {
                const auto low = static_cast<int32_t>(std::lround(weights[2 * p] * fixedOne));
                const auto high = static_cast<int32_t>(std::lround(weights[2 * p + 1] * fixedOne));
                pairs[p] = static_cast<int32_t>((static_cast<uint32_t>(high) << 16) | (static_cast<uint32_t>(low) & 0xFFFFu));
            }
            accumulateFixed(line + before, sources.data(), pairs.data(), static_cast<int>(pairs.size()), n);
        }
    }
    if (even && factor == 2) evenHalvingPass(line, lo, columns, i0, width, out);
    else if (even) evenReductionPass(line, lo, columns, quads, i0, width, out);
    else horizontalPass<C>(line, lo, columns, i0, width, out);
}

} // namespace

void ImageSampler::sampleRow(int64_t y, int64_t x0, int width, uint8_t* out) const
{
    if (width <= 0) return;
    const bool gray = image_.format == PixelFormat::gray8;
    switch (kind_) {
    case Kind::direct:
    case Kind::nearest: {
        // A whole-pixel translation is exact nearest sampling.
        AffineTransform m = m_;
        if (kind_ == Kind::direct) m = AffineTransform::translation(double(dx_), double(dy_));
        gray ? nearestRow<1>(image_, m, y, x0, width, out) : nearestRow<4>(image_, m, y, x0, width, out);
        return;
    }
    case Kind::bilinear:
        gray ? bilinearRow<1>(image_, m_, y, x0, width, out) : bilinearRow<4>(image_, m_, y, x0, width, out);
        return;
    case Kind::bilinearAligned: {
        const size_t first = static_cast<size_t>(x0 - area_.x);
        const int32_t* offsets = bilinearOffsets_.data() + 2 * first;
        const uint16_t* weights = bilinearWeights_.data() + first;
        gray ? bilinearAlignedRow<1>(image_, m_, offsets, weights, y, width, out)
             : bilinearAlignedRow<4>(image_, m_, offsets, weights, y, width, out);
        return;
    }
    case Kind::separable:
        gray ? separableRow<1>(image_, m_, columns_, area_.x, y, x0, width, out)
             : separableRow<4>(image_, m_, columns_, area_.x, y, x0, width, out);
        return;
    case Kind::bicubic:
        gray ? bicubicRow<1>(image_, m_, y, x0, width, out) : bicubicRow<4>(image_, m_, y, x0, width, out);
        return;
    }
}

TurnedReduction turnedReduction(int64_t width, int64_t height, double scaleX, double scaleY, const Rect& seen)
{
    const auto side = [](int64_t pixels, double scale) {
        const double v = double(pixels) * scale;
        if (!(v > 1)) return int64_t(1);
        return std::min(pixels, static_cast<int64_t>(std::ceil(v - 1e-9 * v)));
    };
    TurnedReduction r;
    r.fullWidth = side(width, scaleX);
    r.fullHeight = side(height, scaleY);
    const double kx = double(r.fullWidth) / double(width), ky = double(r.fullHeight) / double(height);
    const auto cell = [](double v) { return static_cast<int64_t>(std::clamp(v, -4e15, 4e15)); };
    const int64_t x0 = std::max<int64_t>(0, cell(std::floor(seen.minX() * kx)) - 2);
    const int64_t y0 = std::max<int64_t>(0, cell(std::floor(seen.minY() * ky)) - 2);
    const int64_t x1 = std::min(r.fullWidth, cell(std::ceil(seen.maxX() * kx)) + 2);
    const int64_t y1 = std::min(r.fullHeight, cell(std::ceil(seen.maxY() * ky)) + 2);
    r.cells = {x0, y0, std::max<int64_t>(1, x1 - x0), std::max<int64_t>(1, y1 - y0)};
    return r;
}

void resampleRegionHighQuality(const PixelView& src, double x, double y, double scaleX, double scaleY, Bitmap& dst)
{
    if (!dst.isValid() || src.format != dst.format() || !(scaleX > 0) || !(scaleY > 0)) return;
    const AffineTransform toImage{1 / scaleX, 0, 0, 1 / scaleY, x, y};
    const IntRect area{0, 0, dst.width(), dst.height()};
    const ImageSampler sampler(src, toImage, InterpolationQuality::high, area);
    // A reduced pixel filters about 1 / (scaleX · scaleY) source pixels: the
    // rows are split as if they were that much wider than a halving's.
    const double perPixel = std::clamp(1 / (scaleX * scaleY) / 4, 1.0, 4096.0);
    const auto workWidth = static_cast<uint64_t>(double(dst.width()) * perPixel);
    forEachRowRegion(workWidth, uint64_t(dst.height()), RowWork::light, [&](const RowRegion& region) {
        for (auto row = static_cast<int64_t>(region.first); row < static_cast<int64_t>(region.end); ++row)
            sampler.sampleRow(row, 0, dst.width(), dst.row(static_cast<int>(row)));
    });
}

Expected<Bitmap, ImageError> resizeHighQuality(const PixelView& src, int64_t width, int64_t height)
{
    auto dst = Bitmap::make(width, height, src.format);
    if (!dst) return unexpected(dst.error());
    resampleRegionHighQuality(src, 0, 0, double(width) / src.width, double(height) / src.height, *dst);
    return dst;
}

Expected<Bitmap, ImageError> reduceInTransparency(const PixelView& src, int factor)
{
    if (src.format != PixelFormat::rgba8Premultiplied || src.width < 1 || src.height < 1)
        return unexpected(ImageError{ImageError::Code::invalidArgument, "Only colour images are reduced this way."});
    if (factor < 2 || factor > maxReductionFactor || (factor & (factor - 1)) != 0)
        return unexpected(ImageError{ImageError::Code::invalidArgument, "The reduction factor is not valid."});
    // A frame of 4 reduced pixels, wider than the filter's reach of 3.
    const int frame = 4 * factor, cut = 4;
    const int64_t rw = (int64_t(src.width) + factor - 1) / factor, rh = (int64_t(src.height) + factor - 1) / factor;
    // The framed image: the picture padded to multiples of the factor, then the frame.
    const int64_t framedWidth = rw * factor + 2 * frame, framedHeight = rh * factor + 2 * frame;
    if (framedWidth > std::numeric_limits<int32_t>::max() || framedHeight > std::numeric_limits<int32_t>::max())
        return unexpected(ImageError{ImageError::Code::invalidSize, "The image size is not valid."});
    auto dst = Bitmap::makeUninitialized(rw, rh, src.format); // every row is written below
    if (!dst) return unexpected(dst.error());
    // The taps of the framed image's whole reduction, of which the middle is
    // kept. Pieces of a canvas come in a few sizes, so they are kept for reuse.
    const auto columnTaps = reductionTaps(rw + 2 * cut, factor, static_cast<int32_t>(framedWidth));
    const auto rowTaps = reductionTaps(rh + 2 * cut, factor, static_cast<int32_t>(framedHeight));
    const ImageSampler::Taps& columns = *columnTaps;
    const bool even = isEvenReduction(columns, cut, static_cast<int>(rw), factor);
    const std::vector<float> quads = even && factor > 2 ? quadWeights(columns, cut) : std::vector<float>{};
    // An output pixel costs (factor / 2)² times what a halved one does: the
    // rows are split as if they were that much wider.
    const uint64_t workWidth = uint64_t(rw) * uint64_t(factor / 2) * uint64_t(factor / 2);
    forEachRowRegion(workWidth, uint64_t(rh), RowWork::light, [&](const RowRegion& region) {
        for (auto row = static_cast<int64_t>(region.first); row < static_cast<int64_t>(region.end); ++row)
            framedSeparableRow(src, frame, factor, *rowTaps, columns, even, quads, row + cut, cut, static_cast<int>(rw),
                               dst->row(static_cast<int>(row)));
    });
    return dst;
}

Expected<Bitmap, ImageError> halveInTransparency(const PixelView& src) { return reduceInTransparency(src, 2); }

std::vector<std::string_view> availableResampleKernels()
{
    std::vector<std::string_view> names;
    for (const AccumulateBuild& build : accumulateBuilds()) names.push_back(build.name);
    return names;
}

bool forceResampleKernelsForTesting(std::string_view name)
{
    const std::vector<AccumulateBuild> builds = accumulateBuilds();
    for (const AccumulateBuild& build : builds)
        if (name == build.name) {
            activeAccumulateRows.store(build.run, std::memory_order_relaxed);
            activeAccumulateFixed.store(build.fixed, std::memory_order_relaxed);
            activeBilinearRows.store(build.rows, std::memory_order_relaxed);
            activeBilinearColumns.store(build.columns, std::memory_order_relaxed);
            return true;
        }
    if (!name.empty()) return false;
    const AccumulateBuild chosen = chosenAccumulateBuild();
    activeAccumulateRows.store(chosen.run, std::memory_order_relaxed);
    activeAccumulateFixed.store(chosen.fixed, std::memory_order_relaxed);
    activeBilinearRows.store(chosen.rows, std::memory_order_relaxed);
    activeBilinearColumns.store(chosen.columns, std::memory_order_relaxed);
    return true;
}

} // namespace lv::gfx
