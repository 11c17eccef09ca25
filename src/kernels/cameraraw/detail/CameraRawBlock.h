#pragma once
// Block form of the Camera Raw per-pixel steps: a pass loads a run of up to
// kBlock pixels of a row as straight colour in separate arrays, runs each step
// as a loop over the run, and writes the run back. The step loops have no
// branches (choices are selects), so the compiler turns them into vector code;
// on x86-64 each step function is also built for AVX2 and AVX-512 (their
// lanes are doubles, so the wider registers pay) and picked at run time by
// the kernels' instruction set (detail/KernelBuilds.h). Every lane does the
// same IEEE operations in the same order as the plain per-pixel form, so the bytes are the same on every machine; the
// tests hold each pass to its plain form.

#ifndef LV_INSIDE_lv_kernels
#error "a private header of lv_kernels: include it from the library's own sources only"
#endif

#include "detail/CameraRawHelpers.h"
#include "detail/KernelBuilds.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

namespace lv::kernels::cameraraw {

inline constexpr int kBlock = 64;

struct ColourRun {
    alignas(64) double r[kBlock];
    alignas(64) double g[kBlock];
    alignas(64) double b[kBlock];
    alignas(64) double alpha[kBlock];
    int n = 0;
};

// Straight colour min(1, c / a) of n pixels, with the alpha (alpha 0 reads
// as black; such pixels are never written back). Worked out by division in
// vector code rather than looked up: the same quotient, and cheaper than
// three scattered loads a pixel.
void loadRun(ColourRun& run, const uint8_t* pixels, int n) noexcept;

// Writes the run's colour back into the pixels whose alpha is not 0.
void storeRun(const ColourRun& run, uint8_t* pixels) noexcept;

// The same on pixels held as words (R in the lowest byte), for passes that
// chain steps on a run before it goes back to the buffer: the words are
// read, and written back in place.
void loadRunWords(ColourRun& run, const uint32_t* words, int n) noexcept;
void storeRunWords(const ColourRun& run, uint32_t* words) noexcept;

// Luminance of the run's straight colour per pixel, 0 where alpha is 0 (the
// values fillLuminancePlane gives).
void luminanceRun(const ColourRun& run, float* out);

// A run's pixels as words and back.
inline void readWords(uint32_t* words, const uint8_t* pixels, int n) noexcept
{
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(words, pixels, 4 * static_cast<size_t>(n));
        return;
    }
    for (int i = 0; i < n; ++i) {
        const uint8_t* p = pixels + 4 * i;
        words[i] = uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
    }
}

inline void writeWords(uint8_t* pixels, const uint32_t* words, int n) noexcept
{
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(pixels, words, 4 * static_cast<size_t>(n));
        return;
    }
    for (int i = 0; i < n; ++i)
        for (int c = 0; c < 4; ++c) pixels[4 * i + c] = static_cast<uint8_t>(words[i] >> (8 * c));
}

// Per-lane forms of the shared steps, written with selects only; meant to be
// inlined into step loops. Both sides of every select are worked out before
// it (never inside it): the compiler may not start a floating-point operation
// that the source only runs on one side, so a select between two ready values
// is what lets the loop become vector code.
namespace lane {

inline double pick(bool c, double a, double b)
{
    return c ? a : b;
}

inline float pick(bool c, float a, float b)
{
    return c ? a : b;
}

// min(max(0, v), hi) for hi ≥ +0, std::min and std::max as written (NaN,
// −0 and every negative value give +0), worked out on the bit patterns:
// non-negative doubles order as their patterns do. The patterns are first
// moved up by 2^52 − 1, which turns positive NaNs (the patterns above
// infinity) into the negative range, below everything kept; then an integer
// max and min, and back. A float compare and select per bound cost far more
// than these integer steps in vector code.
inline double clampBits(double v, double hi)
{
    constexpr uint64_t kShift = (uint64_t(1) << 52) - 1;
    const auto shifted = static_cast<int64_t>(std::bit_cast<uint64_t>(v) + kShift);
    const auto top = static_cast<int64_t>(std::bit_cast<uint64_t>(hi) + kShift);
    const int64_t kept = std::min(std::max(shifted, static_cast<int64_t>(kShift)), top);
    return std::bit_cast<double>(static_cast<uint64_t>(kept) - kShift);
}

inline double clamp01(double v)
{
    return clampBits(v, 1.0);
}

// Box-blur sums without rounding. When every value of a plane is a whole
// multiple of 2^-q no larger than 2 in magnitude, every partial sum a blur of
// radius r forms (a window with the next sample added, at most 4r + 4; eight
// window differences, at most 32) is a multiple of 2^-q that a double holds
// exactly as long as it stays within 2^(53 − q): the sums never round, so
// they can be formed in any order and give the same doubles. q is 48 up to
// radius 7 and 44 at radius 64; sumGridBase(r) gives 150 − q.
inline int32_t sumGridBase(int64_t radius)
{
    const int64_t bound = std::max<int64_t>(32, 4 * radius + 4);
    int32_t bits = 0; // ceil(log2(bound))
    while ((int64_t(1) << bits) < bound) ++bits;
    return 150 - (53 - bits);
}

// 1 when a float is off that grid (base = 150 − q), else 0. Made on the bit
// patterns: a float of biased exponent E is a whole multiple of 2^(E − 150),
// so from E = base on it lies on the grid; between E = base − 23 and
// base − 1 its lowest base − E mantissa bits must be 0; a non-zero value
// below 2^-q never does. Integer steps in vector code cost far less than
// scaling, flooring and comparing in double.
inline uint32_t offSumGrid(float v, int32_t base)
{
    const uint32_t u = std::bit_cast<uint32_t>(v) & 0x7FFFFFFFu;
    const int32_t k = base - static_cast<int32_t>(u >> 23);
    const uint32_t mask = (1u << std::clamp(k, 0, 23)) - 1u;
    const uint32_t off = static_cast<uint32_t>(u > 0x40000000u) | static_cast<uint32_t>(k > 23) |
                         static_cast<uint32_t>((u & mask) != 0);
    return off & static_cast<uint32_t>(u != 0);
}

// max and min of three by value, as std::max(std::max(a, b), c) chooses.
// (std::max on array elements returns a reference, which can leave the
// compiler selecting an address and loading from it; that does not vectorise.)
inline double max3(double a, double b, double c)
{
    const double ab = pick(a < b, b, a);
    return pick(ab < c, c, ab);
}

inline double min3(double a, double b, double c)
{
    const double ab = pick(b < a, b, a);
    return pick(c < ab, c, ab);
}

inline double luminance(double r, double g, double b)
{
    return gfx::rec709Luminance(r, g, b);
}

inline double smoothstep(double t)
{
    return t * t * (3.0 - 2.0 * t);
}

// t + 1 when t < 0, then t − 1 when t > 1.
inline double wrapTurn(double t)
{
    const double up = t + 1.0;
    t = pick(t < 0.0, up, t);
    const double down = t - 1.0;
    return pick(t > 1.0, down, t);
}

struct HSLValue {
    double h, s, l;
};

inline HSLValue hsl(double r, double g, double b, double threshold)
{
    const double mx = std::max(std::max(r, g), b);
    const double mn = std::min(std::min(r, g), b);
    const double d = mx - mn;
    const double l = (mx + mn) / 2.0;
    const bool red = r == mx;
    const bool green = g == mx;
    const double gb = g - b, br = b - r, rg = r - g;
    const double v = pick(red, gb, pick(green, br, rg)) / d;
    // From red, fmod(v, 6) is v itself: |g − b| ≤ d.
    const double other = v + pick(green, 2.0, 4.0);
    const double h = pick(red, v, other) / 6.0;
    const double up = h + 1.0;
    const double s = d / (1.0 - std::fabs(2.0 * l - 1.0));
    const bool gray = d < threshold;
    return {pick(gray, 0.0, pick(h < 0.0, up, h)), pick(gray, 0.0, s), l};
}

inline double hueChannel(double t, double p, double q, double qp)
{
    t = wrapTurn(t);
    const double rising = qp * 6.0 * t + p;
    const double falling = (2.0 / 3.0 - t) * qp * 6.0 + p;
    return pick(t < 1.0 / 6.0, rising, pick(t < 0.5, q, pick(t < 2.0 / 3.0, falling, p)));
}

inline void rgb(double h, double s, double l, double& r, double& g, double& b)
{
    const double low = (s + 1.0) * l;
    const double high = (s + l) - l * s;
    const double q = pick(l < 0.5, low, high);
    const double p = 2.0 * l - q;
    const double qp = q - p;
    const bool gray = s <= 1e-6;
    const double cr = hueChannel(h + 1.0 / 3.0, p, q, qp);
    const double cg = hueChannel(h, p, q, qp);
    const double cb = hueChannel(h - 1.0 / 3.0, p, q, qp);
    r = pick(gray, l, cr);
    g = pick(gray, l, cg);
    b = pick(gray, l, cb);
}

// Luminance rescale of one lane (see rescaleToLuminance).
inline void rescale(double& r, double& g, double& b, double y, double target)
{
    const double k = target / y;
    const bool keep = std::fabs(target - y) < 1e-8;
    const bool scale = y >= 1e-8;
    const bool lift = target > y;
    const double sr = clamp01(r * k), sg = clamp01(g * k), sb = clamp01(b * k);
    r = pick(keep, r, pick(scale, sr, pick(lift, target, r)));
    g = pick(keep, g, pick(scale, sg, pick(lift, target, g)));
    b = pick(keep, b, pick(scale, sb, pick(lift, target, b)));
}

// hypot(x, y) by C. F. Borges' corrected square root ("An Improved Algorithm
// for hypot(a, b)", 2019): sqrt(ax² + ay²) followed by one correction step
// worked out without fused multiply-add, with the usual scaling of huge and
// tiny inputs. This is the algorithm of the C library the program runs on,
// written here with selects so that vignettes and lens corrections can run
// as vector code; a test holds it to std::hypot over pixel grids and random
// values.
inline double hypot(double x, double y)
{
    constexpr double kEps = 0x1p-54, kLarge = 0x1p+511, kTiny = 0x1p-511;
    const double fx = std::fabs(x), fy = std::fabs(y);
    const bool swap = fx < fy;
    const double bx = pick(swap, fy, fx);
    const double by = pick(swap, fx, fy);
    const bool large = bx > kLarge;
    const bool tiny = by < kTiny;
    const double in = pick(large, 0x1p-600, pick(tiny, 0x1p+600, 1.0));
    const double ax = bx * in, ay = by * in;
    const double h0 = std::sqrt(ax * ax + ay * ay);
    // Correction, for the larger leg close to the smaller one or not.
    const double d1 = h0 - ay;
    const double t1a = ax * (2.0 * d1 - ax);
    const double t2a = (d1 - 2.0 * (ax - ay)) * d1;
    const double d2 = h0 - ax;
    const double t1b = 2.0 * d2 * (ax - 2.0 * ay);
    const double t2b = (4.0 * d2 - ay) * ay + d2 * d2;
    const bool near = h0 <= 2.0 * ay;
    const double h = h0 - (pick(near, t1a, t1b) + pick(near, t2a, t2b)) / (2.0 * h0);
    const double scaled = h / in;
    // The smaller leg too small to matter: tested on the scaled-up side as
    // ax ≥ ay / eps when only tiny, else as ay ≤ ax · eps.
    const bool tinyOnly = tiny & !large;
    const bool negligible = (tinyOnly & (bx >= by / kEps)) | (!tinyOnly & (by <= bx * kEps));
    const double finite = pick(negligible, bx + by, scaled);
    const bool infinite = (fx == HUGE_VAL) | (fy == HUGE_VAL);
    const bool nan = (x != x) | (y != y);
    return pick(infinite, HUGE_VAL, pick(nan, x + y, finite));
}

} // namespace lane
} // namespace lv::kernels::cameraraw
