#pragma once
// The one way pixels in memory are handed around: a view holds where the
// first row starts, the width and height in pixels, the bytes from one row to
// the next and the pixel format, and owns nothing. Images, bitmaps, decoders,
// kernels and the working float masks all give and take these views; the
// owners (Image, Bitmap, the kernels' float buffers) stay separate types.
//
// A view is a plain aggregate, trivially copyable, passed by value; row(y) is
// one multiply and add, so hot loops take a row pointer once and run over it.
// Bytes between the end of a row's pixels and the next row belong to the owner
// and are never read or written through a view.

#include <cstdint>
#include <type_traits>

namespace lv::gfx {

enum class PixelFormat : uint8_t {
    rgba8Premultiplied, // 4 bytes per pixel: R, G, B, A, colour premultiplied by alpha
    gray8,              // 1 byte per pixel, no alpha
    grayFloat,          // one float per pixel, 0..1: working masks; no Image or Bitmap holds it
};

constexpr int bytesPerPixel(PixelFormat f) { return f == PixelFormat::gray8 ? 1 : 4; }

// True when rows of `width` pixels of `bytesPerPixel` bytes, `rowBytes` apart,
// `height` of them, can be addressed at all: rows long enough and the span
// from the first byte to the last one within 64 bits. Kernels refuse (do
// nothing, or report failure) on views that fail it.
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

// Sample is the type a row is made of: uint8_t for the 8-bit formats, float
// for grayFloat, const-qualified for a read-only view. A writable view turns
// into the read-only one of the same pixels.
template <class Sample>
struct BasicPixelView {
    using Value = std::remove_const_t<Sample>;
    static_assert(std::is_same_v<Value, uint8_t> || std::is_same_v<Value, float>,
                  "pixel views hold 8-bit or float samples");
    static constexpr PixelFormat defaultFormat =
        std::is_same_v<Value, float> ? PixelFormat::grayFloat : PixelFormat::rgba8Premultiplied;

    Sample* data = nullptr; // first sample of the first row
    uint64_t width = 0;     // pixels per row
    uint64_t height = 0;    // rows
    uint64_t rowBytes = 0;  // bytes from the start of one row to the next
    PixelFormat format = defaultFormat;

    static constexpr BasicPixelView rgba(Sample* data, uint64_t width, uint64_t height, uint64_t rowBytes)
    {
        return {data, width, height, rowBytes, PixelFormat::rgba8Premultiplied};
    }
    static constexpr BasicPixelView gray(Sample* data, uint64_t width, uint64_t height, uint64_t rowBytes)
    {
        return {data, width, height, rowBytes, std::is_same_v<Value, float> ? PixelFormat::grayFloat : PixelFormat::gray8};
    }

    Sample* row(uint64_t y) const
    {
        if constexpr (std::is_same_v<Value, uint8_t>) {
            return data + y * rowBytes;
        } else {
            using Byte = std::conditional_t<std::is_const_v<Sample>, const uint8_t, uint8_t>;
            return reinterpret_cast<Sample*>(reinterpret_cast<Byte*>(data) + y * rowBytes);
        }
    }
    bool isEmpty() const { return width == 0 || height == 0; }
    // The rows can be addressed at all (rowsAreAddressable for this format).
    bool isAddressable() const
    {
        return rowsAreAddressable(data, width, height, rowBytes, static_cast<uint64_t>(bytesPerPixel(format)));
    }
    // The guard of a kernel made for one format: the view holds it and can be addressed.
    bool isAddressableAs(PixelFormat f) const { return format == f && isAddressable(); }
    // Rows [first, end) as a view of their own: the region one parallel task sees.
    BasicPixelView rows(uint64_t first, uint64_t end) const { return {row(first), width, end - first, rowBytes, format}; }

    operator BasicPixelView<const Sample>() const
        requires(!std::is_const_v<Sample>)
    {
        return {data, width, height, rowBytes, format};
    }
};

using PixelView = BasicPixelView<const uint8_t>;
using MutablePixelView = BasicPixelView<uint8_t>;
using FloatPixelView = BasicPixelView<const float>;
using MutableFloatPixelView = BasicPixelView<float>;

static_assert(std::is_trivially_copyable_v<PixelView> && std::is_trivially_copyable_v<MutablePixelView>);
static_assert(std::is_trivially_copyable_v<FloatPixelView>);

} // namespace lv::gfx
