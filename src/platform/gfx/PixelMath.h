#pragma once
// The 8-bit arithmetic and luminance every pixel path shares (drawing,
// decoders, kernels), so that premultiplying, un-premultiplying, rounding and
// luminance give the same bits wherever they happen. Pixels are 8-bit RGBA
// with premultiplied, sRGB-encoded colour (bytes R, G, B, A) or 8-bit gray; a
// valid colour byte never exceeds its alpha.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace lv::gfx {

// Exact ⌊(v·a + 127) / 255⌋: premultiplies a straight value v by alpha a.
constexpr uint8_t premultiply(uint32_t v, uint32_t a)
{
    return static_cast<uint8_t>((v * a + 127) / 255);
}

// min(255, ⌊(255·c + ⌊a/2⌋) / a⌋) for a in 1..255; returns c unchanged at a = 255.
constexpr uint8_t unpremultiply(uint32_t c, uint32_t a)
{
    const uint32_t v = (255 * c + a / 2) / a;
    return static_cast<uint8_t>(v > 255 ? 255 : v);
}

// unpremultiply(c, a) at [256 × a + c] for every byte pair; row a = 0 is all
// zero (transparent pixels turn black). One load per channel instead of a
// division.
extern const std::array<uint8_t, 256 * 256> unpremultiplyTable;

// Straight value in 0..1 of colour byte c under alpha a > 0, single precision:
// min(255, 255·c / a) / 255.
inline float unpremultiplyFloat(uint8_t c, uint8_t a)
{
    return std::min(255.0f, 255.0f * static_cast<float>(c) / static_cast<float>(a)) / 255.0f;
}

// Straight value in 0..1 of colour byte c under alpha a > 0, double precision: min(1, c / a).
inline double unpremultiplyDouble(uint8_t c, uint8_t a)
{
    return std::min(1.0, static_cast<double>(c) / static_cast<double>(a));
}

// New colour byte of straight value x under alpha a: round(x·a), halves away from
// zero, clamped to 0..a, so the pixel stays valid whatever x is.
// A NaN (from a NaN setting or table entry) becomes 0 rather than an undefined
// conversion.
inline uint8_t repremultiplyFloat(float x, uint8_t a)
{
    const float r = std::round(x * static_cast<float>(a));
    return static_cast<uint8_t>(r > 0.0f ? std::min(r, static_cast<float>(a)) : 0.0f);
}

inline uint8_t repremultiplyDouble(double x, uint8_t a)
{
    const double r = std::round(x * static_cast<double>(a));
    return static_cast<uint8_t>(r > 0.0 ? std::min(r, static_cast<double>(a)) : 0.0);
}

// round(y) (halves away from zero) clamped to 0..limit, for limit in 0..255,
// without a library call or a branch on the data, so that loops over it
// vectorise and rounding direction costs no mispredictions. Equal to
// clamp(std::round(y), 0, limit) for every y; a NaN gives 0.
inline int32_t roundClamped(float y, int32_t limit)
{
    const float x = y > 0.0f ? std::min(y, 256.0f) : 0.0f;
    const int32_t t = static_cast<int32_t>(x);
    const int32_t up = (x - static_cast<float>(t)) >= 0.5f;
    return std::min(t + up, limit);
}

inline int32_t roundClamped(double y, int32_t limit)
{
    const double x = y > 0.0 ? std::min(y, 256.0) : 0.0;
    const int32_t t = static_cast<int32_t>(x);
    const int32_t up = (x - static_cast<double>(t)) >= 0.5;
    return std::min(t + up, limit);
}

// Exact ⌊(v + 127) / 255⌋ (v / 255 rounded to nearest) for v in 0..65535
// without a division: the product of two bytes brought back to a byte.
constexpr uint32_t divide255Rounded(uint32_t v)
{
    const uint32_t t = v + 128;
    return (t + (t >> 8)) >> 8;
}

// ─── Luminance ───────────────────────────────────────────────────────────────
// Weights of red, green and blue, one named set per origin. A feature keeps the
// set and the precision it is defined with: swapping one for another (or a
// float set for a double one) changes its bytes.
template <class T>
struct LuminanceWeights {
    T red, green, blue;
    // (red·r + green·g) + blue·b, summed in that order.
    constexpr T operator()(T r, T g, T b) const { return red * r + green * g + blue * b; }
};

// Rec. 709 (the sRGB primaries): the luminance of this program's pixels.
inline constexpr LuminanceWeights<double> rec709Luminance{0.2126, 0.7152, 0.0722};
inline constexpr LuminanceWeights<float> rec709LuminanceFloat{0.2126f, 0.7152f, 0.0722f};
// The same in ten-thousandths, for exact integer sums of bytes.
inline constexpr LuminanceWeights<uint32_t> rec709LuminanceInteger{2126, 7152, 722};

// Rec. 601: the luminosity colour balance preserves.
inline constexpr LuminanceWeights<double> rec601Luminance{0.299, 0.587, 0.114};
inline constexpr LuminanceWeights<float> rec601LuminanceFloat{0.299f, 0.587f, 0.114f};

// Rec. 709 luminance of sRGB-encoded bytes, as a byte:
// ⌊(2126·R + 7152·G + 722·B + 5000) / 10000⌋.
constexpr uint8_t luminance709(uint32_t r, uint32_t g, uint32_t b)
{
    return static_cast<uint8_t>((rec709LuminanceInteger(r, g, b) + 5000) / 10000);
}

constexpr double luminance709(double r, double g, double b)
{
    return rec709Luminance(r, g, b);
}

constexpr double luminance601(double r, double g, double b)
{
    return rec601Luminance(r, g, b);
}

} // namespace lv::gfx
