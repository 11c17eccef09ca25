#pragma once
// The 8-bit arithmetic every pixel kernel shares, so that premultiplying,
// un-premultiplying, rounding and luminance give the same bits on every path.
// Buffers hold 8-bit RGBA with premultiplied, sRGB-encoded colour (bytes R, G,
// B, A) or 8-bit gray; a valid colour byte never exceeds its alpha.

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace lv::kernels {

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
inline uint8_t repremultiplyFloat(float x, uint8_t a)
{
    const float r = std::round(x * static_cast<float>(a));
    return static_cast<uint8_t>(std::clamp(r, 0.0f, static_cast<float>(a)));
}

inline uint8_t repremultiplyDouble(double x, uint8_t a)
{
    const double r = std::round(x * static_cast<double>(a));
    return static_cast<uint8_t>(std::clamp(r, 0.0, static_cast<double>(a)));
}

// Rec. 709 luminance of straight sRGB-encoded bytes, as a byte:
// ⌊(2126·R + 7152·G + 722·B + 5000) / 10000⌋.
constexpr uint8_t luminance709(uint32_t r, uint32_t g, uint32_t b)
{
    return static_cast<uint8_t>((2126 * r + 7152 * g + 722 * b + 5000) / 10000);
}

constexpr double luminance709(double r, double g, double b)
{
    return 0.2126 * r + 0.7152 * g + 0.0722 * b;
}

// Rec. 601 weights, used by colour balance.
constexpr double luminance601(double r, double g, double b)
{
    return 0.299 * r + 0.587 * g + 0.114 * b;
}

// Whole rows of a buffer: first byte, width in pixels, height in rows, row bytes.
struct PixelBuffer {
    uint8_t* data;
    uint64_t width;
    uint64_t height;
    uint64_t rowBytes;
    uint8_t* row(uint64_t y) const { return data + y * rowBytes; }
};

struct GrayBuffer {
    uint8_t* data;
    uint64_t width;
    uint64_t height;
    uint64_t rowBytes;
    uint8_t* row(uint64_t y) const { return data + y * rowBytes; }
};

} // namespace lv::kernels
