#pragma once
// The 8-bit arithmetic every pixel kernel shares, so that premultiplying,
// un-premultiplying, rounding and luminance give the same bits on every path.
// Buffers hold 8-bit RGBA with premultiplied, sRGB-encoded colour (bytes R, G,
// B, A) or 8-bit gray; a valid colour byte never exceeds its alpha.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

// Compiles a hot loop twice on x86-64, for AVX2 and for the baseline, and
// picks one when the program loads. Both do the same integer or IEEE float
// arithmetic (no fused multiply-add), so they give the same bytes.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define LV_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define LV_VECTOR_CLONES
#endif

// The same with an AVX-512 build as well, for loops whose lanes are wide
// enough to fill its registers. Defining LV_NO_TARGET_CLONES builds the
// baseline alone (to test it on a machine that would pick a wider build).
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(LV_NO_TARGET_CLONES)
#define LV_WIDE_VECTOR_CLONES __attribute__((target_clones("default", "arch=x86-64-v3", "arch=x86-64-v4")))
#else
#define LV_WIDE_VECTOR_CLONES
#endif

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

// Exact ⌊(v + 127) / 255⌋ for v in 0..65535 without a division.
constexpr uint32_t divide255Rounded(uint32_t v)
{
    const uint32_t t = v + 128;
    return (t + (t >> 8)) >> 8;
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

// True when rows of `width` pixels of `bytesPerPixel` bytes, `rowBytes` apart,
// `height` of them, can be addressed at all: rows long enough and the span
// from the first byte to the last one within 64 bits. Kernels refuse (do
// nothing, or report failure) on buffers that fail it.
constexpr bool rowsAreAddressable(const void* data, uint64_t width, uint64_t height, uint64_t rowBytes,
                                  uint64_t bytesPerPixel)
{
    if (width == 0 || height == 0) return true;
    if (data == nullptr) return false;
    uint64_t rowLength = 0, span = 0, end = 0;
    if (__builtin_mul_overflow(width, bytesPerPixel, &rowLength) || rowLength > rowBytes) return false;
    if (__builtin_mul_overflow(height - 1, rowBytes, &span)) return false;
    return !__builtin_add_overflow(span, rowLength, &end);
}

// Whole rows of a buffer: first byte, width in pixels, height in rows, row bytes.
// The Const forms are the read-only side of kernels with a source buffer;
// the mutable forms convert to them.
struct ConstPixelBuffer {
    const uint8_t* data;
    uint64_t width;
    uint64_t height;
    uint64_t rowBytes;
    const uint8_t* row(uint64_t y) const { return data + y * rowBytes; }
    bool isAddressable() const { return rowsAreAddressable(data, width, height, rowBytes, 4); }
};

struct PixelBuffer {
    uint8_t* data;
    uint64_t width;
    uint64_t height;
    uint64_t rowBytes;
    uint8_t* row(uint64_t y) const { return data + y * rowBytes; }
    bool isAddressable() const { return rowsAreAddressable(data, width, height, rowBytes, 4); }
    operator ConstPixelBuffer() const { return {data, width, height, rowBytes}; }
};

struct ConstGrayBuffer {
    const uint8_t* data;
    uint64_t width;
    uint64_t height;
    uint64_t rowBytes;
    const uint8_t* row(uint64_t y) const { return data + y * rowBytes; }
    bool isAddressable() const { return rowsAreAddressable(data, width, height, rowBytes, 1); }
};

struct GrayBuffer {
    uint8_t* data;
    uint64_t width;
    uint64_t height;
    uint64_t rowBytes;
    uint8_t* row(uint64_t y) const { return data + y * rowBytes; }
    bool isAddressable() const { return rowsAreAddressable(data, width, height, rowBytes, 1); }
    operator ConstGrayBuffer() const { return {data, width, height, rowBytes}; }
};

// Box of counted pixels: min values the first column and row, max values one
// past the last; all four 0 when no pixel counts.
struct PixelBounds {
    uint64_t minX = 0;
    uint64_t minY = 0;
    uint64_t maxX = 0;
    uint64_t maxY = 0;
    friend bool operator==(const PixelBounds&, const PixelBounds&) = default;
};

} // namespace lv::kernels
