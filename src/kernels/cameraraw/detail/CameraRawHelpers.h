#pragma once
// Steps shared by the Camera Raw development passes, which the engine runs one
// after the other over one premultiplied RGBA8 buffer, each in place:
// calibration, basic tone, curve/mixer/grading, presence (then film grain),
// and either the sharpen-mask view or optics followed by detail.
//
// Arithmetic is double precision unless a step says otherwise, and the order of
// every sum and product is kept as written: the passes must give the same bytes
// on every build. The engine's render scale (image pixels per document pixel)
// multiplies radii given in document pixels so that a reduced preview and the
// full render look alike.

#ifndef LV_INSIDE_lv_kernels
#error "a private header of lv_kernels: include it from the library's own sources only"
#endif

#include "kernels/cameraraw/CameraRawWorkspace.h"
#include "platform/gfx/PixelMath.h"
#include "platform/gfx/PixelView.h"

#include <atomic>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace lv::kernels {

// Largest blur radius of every pass, in pixels.
inline constexpr int32_t kCameraRawMaxRadius = 64;

// Running-sum box blur of a plane of width × height floats (rows packed),
// horizontally then vertically, each window 2·radius + 1 samples wide with the
// edge samples repeated. Sums run in double. radius ≤ 0 copies. Returns false,
// leaving dst as it was, when its work plane cannot be held or allocated.
// src and dst may be the same plane.
[[nodiscard]] bool boxBlurFloatPlane(const float* src, float* dst, uint64_t width, uint64_t height,
                                     int32_t radius) noexcept;

struct CameraRawRGB {
    double r, g, b;
};

// Selects written as bit masks, not branches, for choices that change from
// pixel to pixel at random (which piece of a curve, which rounding, which
// sector); a mispredicted branch costs more than computing both sides. A NaN
// compares false, as with the plain comparison.
#if defined(__SSE2__)
inline double ifLess(double x, double y, double a, double b) noexcept
{
    const __m128d m = _mm_cmplt_sd(_mm_set_sd(x), _mm_set_sd(y));
    return _mm_cvtsd_f64(_mm_or_pd(_mm_and_pd(m, _mm_set_sd(a)), _mm_andnot_pd(m, _mm_set_sd(b))));
}
inline double ifEqual(double x, double y, double a, double b) noexcept
{
    const __m128d m = _mm_cmpeq_sd(_mm_set_sd(x), _mm_set_sd(y));
    return _mm_cvtsd_f64(_mm_or_pd(_mm_and_pd(m, _mm_set_sd(a)), _mm_andnot_pd(m, _mm_set_sd(b))));
}
#else
inline double ifLess(double x, double y, double a, double b) noexcept
{
    return x < y ? a : b;
}
inline double ifEqual(double x, double y, double a, double b) noexcept
{
    return x == y ? a : b;
}
#endif

// HSL (hue in turns, 0..1) to RGB.
inline CameraRawRGB hslToRGB(double hue, double saturation, double lightness) noexcept
{
    if (saturation <= 1e-6) return {lightness, lightness, lightness};
    const double q = ifLess(lightness, 0.5, (saturation + 1.0) * lightness,
                            (saturation + lightness) - lightness * saturation);
    const double p = 2.0 * lightness - q;
    const double qp = q - p;
    const auto channel = [p, q, qp](double t) {
        t = ifLess(t, 0.0, t + 1.0, t);
        t = ifLess(1.0, t, t - 1.0, t);
        const double rising = qp * 6.0 * t + p;
        const double falling = (2.0 / 3.0 - t) * qp * 6.0 + p;
        return ifLess(t, 1.0 / 6.0, rising, ifLess(t, 0.5, q, ifLess(t, 2.0 / 3.0, falling, p)));
    };
    return {channel(hue + 1.0 / 3.0), channel(hue), channel(hue - 1.0 / 3.0)};
}

namespace cameraraw {

// clamp(v, lo, hi); a NaN gives lo. The same in the plain and the run forms.
inline double clampTo(double v, double lo, double hi) noexcept
{
    return std::min(std::max(lo, v), hi);
}

inline double clamp01(double v) noexcept
{
    return clampTo(v, 0.0, 1.0);
}

// min(1, c / a) for every colour byte c and alpha a > 0, at index a·256 + c
// (row 0 unused): one load instead of a division per channel.
const double* straightValueTable() noexcept;

// Straight value min(1, c / a) of a colour byte under alpha a > 0.
inline double straight(uint8_t c, uint8_t a) noexcept
{
    return std::min(1.0, static_cast<double>(c) / static_cast<double>(a));
}

inline double luminance(double r, double g, double b) noexcept
{
    return gfx::rec709Luminance(r, g, b);
}

inline double luminance(const CameraRawRGB& c) noexcept
{
    return luminance(c.r, c.g, c.b);
}

// Moves the colour, whose luminance is y, to luminance target (already in
// 0..1): scales the channels so hue and saturation survive wherever nothing
// clips; a black pixel becomes the gray of the target.
inline void rescaleToLuminance(CameraRawRGB& c, double y, double target) noexcept
{
    if (std::fabs(target - y) < 1e-8) return;
    if (y >= 1e-8) {
        const double k = target / y;
        c.r = clamp01(c.r * k);
        c.g = clamp01(c.g * k);
        c.b = clamp01(c.b * k);
    } else if (target > y) {
        c = {target, target, target};
    }
}

// fmod(v, 6) of the red sector's (g − b) / d. With d = max − min that
// quotient lies in −1..1, where fmod returns its argument unchanged, so the
// library call is only needed for values outside (NaN included).
inline double sectorRemainder(double v) noexcept
{
    return (v >= -1.0 && v <= 1.0) ? v : std::fmod(v, 6.0);
}

struct HSL {
    double h, s, l;
};

// The sector form of the hue: (g − b) / d from red, (b − r) / d + 2 from
// green, (r − g) / d + 4 from blue, red tested first; in sixths of a turn.
inline double hueSixths(const CameraRawRGB& c, double mx, double d) noexcept
{
    const double fromGreenOrBlue = ifEqual(c.g, mx, c.b - c.r, c.r - c.g);
    const double v = ifEqual(c.r, mx, c.g - c.b, fromGreenOrBlue) / d;
    // From red, fmod(v, 6) is v itself: |g − b| ≤ d.
    return ifEqual(c.r, mx, sectorRemainder(v), v + ifEqual(c.g, mx, 2.0, 4.0));
}

// Hue in turns (0..1); hue and saturation 0 when max − min < threshold.
inline HSL rgbToHSL(const CameraRawRGB& c, double threshold = 1e-6) noexcept
{
    const double mx = std::max(std::max(c.r, c.g), c.b);
    const double mn = std::min(std::min(c.r, c.g), c.b);
    const double d = mx - mn;
    const double l = (mx + mn) / 2.0;
    if (d < threshold) return {0.0, 0.0, l};
    const double h = hueSixths(c, mx, d) / 6.0;
    return {ifLess(h, 0.0, h + 1.0, h), d / (1.0 - std::fabs(2.0 * l - 1.0)), l};
}

// Hue in degrees 0..360 by the same sector rule, for d = max − min > 0.
inline double hueDegrees(const CameraRawRGB& c, double mx, double d) noexcept
{
    const double h = hueSixths(c, mx, d) * 60.0;
    return ifLess(h, 0.0, h + 360.0, h);
}

inline double smoothstep(double t) noexcept
{
    return t * t * (3.0 - 2.0 * t);
}

// Colour byte of straight value v under alpha a: round(v·a), halves away from
// zero, within 0..a.
inline uint8_t writeBack(double v, uint8_t a) noexcept
{
    // Clamped first (a NaN falls to 0), then rounded with the comparison
    // turned into an integer, not a branch: which way a value rounds is
    // random from pixel to pixel.
    const double limit = static_cast<double>(a);
    const double x = std::min(std::max(0.0, v * limit), limit);
    const auto t = static_cast<int32_t>(x);
    return static_cast<uint8_t>(t + static_cast<int32_t>(x - static_cast<double>(t) >= 0.5));
}

inline void writeBack(uint8_t* p, const CameraRawRGB& c) noexcept
{
    const uint8_t a = p[3];
    p[0] = writeBack(c.r, a);
    p[1] = writeBack(c.g, a);
    p[2] = writeBack(c.b, a);
}

inline CameraRawRGB straightColour(const uint8_t* p, const double* table) noexcept
{
    const double* row = table + 256 * p[3];
    return {row[p[0]], row[p[1]], row[p[2]]};
}

inline CameraRawRGB straightColour(const uint8_t* p) noexcept
{
    return straightColour(p, straightValueTable());
}

// lround without the library call: nearest integer, halves away from zero,
// for |v| below 2^52 (pixel positions).
inline int64_t roundHalfAway(double v) noexcept
{
    const auto t = static_cast<int64_t>(v);
    const double f = v - static_cast<double>(t);
    return f >= 0.5 ? t + 1 : (f <= -0.5 ? t - 1 : t);
}

// Blur radius in pixels: lround(min(64, max(1, value))); a NaN gives 1.
inline int32_t blurRadius(double value) noexcept
{
    const double v = value > 1.0 ? std::min(static_cast<double>(kCameraRawMaxRadius), value) : 1.0;
    return static_cast<int32_t>(std::lround(v));
}

// A render scale that is not above 0 (or not a number) counts as 1.
inline double renderScale(double scale) noexcept
{
    return scale > 0.0 ? scale : 1.0;
}

// Doubles of a function of a colour byte and its alpha (and of nothing else
// that changes within a pass), `perAlpha` of them for each alpha 1..255,
// worked out one alpha at a time when first asked for. A thread that finds
// an alpha being filled by another gets null and works its values out
// itself, which gives the same numbers, so nobody waits.
class PerAlphaValues {
public:
    explicit PerAlphaValues(int perAlpha) noexcept
        : perAlpha_(perAlpha), values_(new (std::nothrow) double[256 * static_cast<size_t>(perAlpha)])
    {
        for (auto& s : state_) s.store(0, std::memory_order_relaxed);
    }

    // The values for alpha a (1..255), filled by fill(a, values) if need be;
    // null when another thread is filling them or the memory was refused.
    template <class Fill>
    const double* forAlpha(uint32_t a, Fill&& fill) noexcept
    {
        if (!values_ || a == 0 || a > 255) return nullptr;
        double* v = values_.get() + a * static_cast<size_t>(perAlpha_);
        const uint8_t s = state_[a].load(std::memory_order_acquire);
        if (s == kReady) return v;
        uint8_t expected = kEmpty;
        if (s != kEmpty || !state_[a].compare_exchange_strong(expected, kFilling, std::memory_order_acq_rel))
            return nullptr;
        fill(a, v);
        state_[a].store(kReady, std::memory_order_release);
        return v;
    }

private:
    static constexpr uint8_t kEmpty = 0, kFilling = 1, kReady = 2;
    int perAlpha_;
    std::unique_ptr<double[]> values_;
    std::atomic<uint8_t> state_[256];
};

// Owned, uninitialised scratch memory. Large blocks lie on 2 MiB boundaries
// and are offered huge pages: the passes touch whole planes at once, and
// faulting fresh memory in 4 KiB pages costs more than some passes do.
// Empty when the size exceeds the kernels' work-memory ceiling or the memory
// cannot be had.
class WorkBuffer {
public:
    WorkBuffer() = default;
    static WorkBuffer make(uint64_t bytes) noexcept;
    explicit operator bool() const { return data_ != nullptr; }
    uint8_t* bytes() const { return data_.get(); }

private:
    struct Free {
        void operator()(uint8_t* p) const noexcept;
    };
    std::unique_ptr<uint8_t, Free> data_;
};

// Owned plane of width × height floats, rows packed. Empty when the size
// overflows, exceeds the work memory a pass may take, or cannot be allocated.
class FloatPlane {
public:
    FloatPlane() = default;
    static FloatPlane make(uint64_t width, uint64_t height) noexcept;
    explicit operator bool() const { return static_cast<bool>(buffer_); }
    float* data() const { return reinterpret_cast<float*>(buffer_.bytes()); }

private:
    WorkBuffer buffer_;
};

// Plane number `slot` of the caller's workspace: width × height floats (rows
// packed), kept for the next call; null when it overflows, exceeds the work
// memory a pass may take, or cannot be allocated.
[[nodiscard]] float* workspacePlane(CameraRawWorkspace& workspace, int slot, uint64_t width,
                                    uint64_t height) noexcept;

// True when `planes` float planes of width × height can be held at once: the
// byte count does not overflow and stays within the kernels' work-memory
// ceiling (Linux over-commits, so a failed allocation cannot be the only
// guard).
[[nodiscard]] bool floatPlanesFit(uint64_t planes, uint64_t width, uint64_t height) noexcept;
[[nodiscard]] bool workBytesFit(uint64_t bytes) noexcept;

// boxBlurFloatPlane with the caller's work plane (width × height floats,
// neither src nor dst), for passes that blur several planes: one work plane
// serves them all, and fresh memory is not cleared again for each blur.
// The blur in one sweep without a work plane, where that gives the same
// floats (planes of values on a fine enough grid, such as luminance and
// saturation planes of 8-bit pixels, and not too wide a window); false,
// with dst holding nothing useful, where it does not. src and dst must be
// different planes.
[[nodiscard]] bool boxBlurFused(const float* src, float* dst, uint64_t width, uint64_t height,
                                int32_t radius) noexcept;

// `plain` takes the running sum on every row (the plain forms of the passes
// use it, so that tests hold the vector row sums to it).
void boxBlurWithWorkPlane(const float* src, float* dst, uint64_t width, uint64_t height, int32_t radius,
                          float* work, bool plain = false) noexcept;

// Luminance plane of the pixels: luminance of the straight colour per pixel,
// 0 where alpha is 0.
void fillLuminancePlane(gfx::PixelView pixels, float* plane) noexcept;

} // namespace cameraraw
} // namespace lv::kernels
