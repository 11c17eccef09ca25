#pragma once
// Pieces shared by the dithering kernel and its plain reference form (not a
// public header): rounding, luminance, the tone curve, the pattern and Bayer
// tables.

#ifndef LV_INSIDE_lv_kernels
#error "a private header of lv_kernels: include it from the library's own sources only"
#endif

#include "kernels/dither/DitherKernels.h"
#include "platform/gfx/PixelMath.h"

#include <algorithm>
#include <cmath>

namespace lv::kernels::dither {

// lroundf of a value known to lie in 0..255.
inline uint8_t rnd255(float v)
{
    return static_cast<uint8_t>(gfx::roundClamped(v, 255));
}

inline float clamp01(float v)
{
    return v > 0.0f ? std::min(v, 1.0f) : 0.0f;
}

inline float luminanceOf(float r, float g, float b)
{
    // Defined as b·0.0722 + (r·0.2126 + g·0.7152); IEEE addition and
    // multiplication commute exactly, so this is the same float.
    return gfx::rec709LuminanceFloat(r, g, b);
}

constexpr uint8_t kMacPatterns[17][8] = {
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, {0x80, 0x00, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00},
    {0x88, 0x00, 0x22, 0x00, 0x88, 0x00, 0x22, 0x00}, {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01},
    {0x88, 0x22, 0x88, 0x22, 0x88, 0x22, 0x88, 0x22}, {0x00, 0xFF, 0x00, 0x00, 0x00, 0xFF, 0x00, 0x00},
    {0x11, 0x22, 0x44, 0x88, 0x11, 0x22, 0x44, 0x88}, {0xAA, 0x00, 0xAA, 0x00, 0xAA, 0x00, 0xAA, 0x00},
    {0x88, 0x55, 0x22, 0x55, 0x88, 0x55, 0x22, 0x55}, {0xFF, 0x80, 0x80, 0x80, 0xFF, 0x08, 0x08, 0x08},
    {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55}, {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81},
    {0x77, 0xAA, 0xDD, 0xAA, 0x77, 0xAA, 0xDD, 0xAA}, {0xEE, 0xDD, 0xBB, 0x77, 0xEE, 0xDD, 0xBB, 0x77},
    {0x77, 0xFF, 0xDD, 0xFF, 0x77, 0xFF, 0xDD, 0xFF}, {0x7F, 0xFF, 0xFF, 0xFF, 0xF7, 0xFF, 0xFF, 0xFF},
    {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
};

// Entry (y mod n, x mod n) of the standard Bayer index matrix of side n (2, 4
// or 8), M₂ₙ = [[4Mₙ, 4Mₙ + 2], [4Mₙ + 3, 4Mₙ + 1]]: the quadrant (the
// coarsest bits of x and y) adds the lowest base-4 digit, so the finest bits
// give the highest one.
inline int bayerIndex(int n, uint64_t x, uint64_t y)
{
    static constexpr int m2[2][2] = {{0, 2}, {3, 1}};
    int value = 0;
    for (int side = n; side > 1; side /= 2) {
        value = 4 * value + m2[y % 2][x % 2];
        x /= 2, y /= 2;
    }
    return value;
}

// Tone of a straight value: ((min(x, 1))^γ − 0.5) × k + 0.5, clamped to
// 0..1, with γ = 2^(1.5 × density) and k from the contrast. γ = 1 (density 0)
// skips the power, whose exact result x^1 = x it is.
struct ToneCurve {
    float gamma = 1;
    float k = 1;

    explicit ToneCurve(const DitherParams& p)
        : gamma(std::pow(2.0f, 1.5f * p.density)),
          k(p.contrast >= 0.0f ? 1.0f / (1.0f - 0.95f * p.contrast) : 1.0f + p.contrast)
    {
    }

    float operator()(float x) const
    {
        const float base = x > 0.0f ? std::min(x, 1.0f) : 0.0f;
        const float curved = gamma == 1.0f ? base : std::pow(base, gamma);
        return clamp01((curved - 0.5f) * k + 0.5f);
    }
};

inline int toneLevels(const DitherParams& p)
{
    return std::max(2, std::min(p.levels, 16));
}

// Straight colour of a pixel: R × (1 / a), 0 under alpha 0.
inline void straightOf(const uint8_t* px, float out[3])
{
    const uint8_t a = px[3];
    if (a == 0) {
        out[0] = out[1] = out[2] = 0.0f;
        return;
    }
    const float inv = 1.0f / static_cast<float>(a);
    for (int c = 0; c < 3; ++c) out[c] = static_cast<float>(px[c]) * inv;
}

inline bool glyphsAreHeld(const DitherParams& p)
{
    if (p.style != DitherStyle::ascii || p.glyphCount <= 0) return true;
    const uint64_t count = static_cast<uint64_t>(p.glyphCount);
    const uint64_t gw = static_cast<uint64_t>(std::max(p.glyphWidth, 1));
    const uint64_t gh = static_cast<uint64_t>(std::max(p.glyphHeight, 1));
    uint64_t bytes = 0;
    if (__builtin_mul_overflow(count, gw, &bytes) || __builtin_mul_overflow(bytes, gh, &bytes)) return false;
    return p.glyphMasks.size() >= bytes && p.glyphDensities.size() >= count;
}

// Glyph whose density is nearest to the wanted one (the first on ties).
inline int32_t nearestGlyph(const DitherParams& p, float want)
{
    int32_t best = 0;
    float bestDistance = std::fabs(p.glyphDensities[0] - want);
    for (int32_t g = 1; g < p.glyphCount; ++g) {
        const float d = std::fabs(p.glyphDensities[static_cast<size_t>(g)] - want);
        if (d < bestDistance) best = g, bestDistance = d;
    }
    return best;
}

// The scan-line band shift K of band b.
inline int64_t bandShift(uint64_t b, float wobble)
{
    const float bf = static_cast<float>(b);
    // Bounded before rounding: a shift beyond any width only empties the profile.
    const float shift = (std::sin(bf * 1.7f + 1.3f) * 0.3f + std::sin(bf * 0.45f) * 0.7f) * wobble;
    return std::lround(shift > -1e12f ? std::min(shift, 1e12f) : -1e12f);
}

} // namespace lv::kernels::dither
