#pragma once
// Pixels shared across the program. An Image is immutable once made and is
// always held as `ImageRef` (shared pointer to const): documents, history,
// caches and background work share it freely, and two images are "the same"
// only when they are the same object; pixels are never read to compare.
//
// Formats: 8-bit RGBA with premultiplied alpha (bytes R, G, B, A; sRGB) for
// layers, and 8-bit gray without alpha for masks and coverage. Rows are at
// least width × bytesPerPixel bytes apart.
//
// Most images hold their pixels from the start. A lazy image (makeLazy) has
// its pixels produced the first time somebody reads them, under the image's
// own lock, and keeps them afterwards; producing them can fail, so readers
// that can meet lazy images use tryPixels().

#include "platform/base/Expected.h"
#include "platform/gfx/Geometry.h"
#include "platform/gfx/PixelView.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace lv::gfx {

struct ImageError {
    enum class Code : uint8_t {
        invalidSize,   // a side below 1 or above maxImageSide
        tooLarge,      // the byte count cannot be held
        outOfMemory,   // the allocation failed
        renderFailed,  // a lazy image could not produce its pixels
        invalidArgument,
    };
    Code code = Code::invalidArgument;
    std::string message;
};

// What the user is told when a bitmap, image or provider cannot be made; the
// error types of the areas that draw (import, export, Photoshop reading) say
// the same.
inline constexpr const char* renderFailedMessage = "The canvas could not be rendered. Try a smaller canvas.";

// Largest side any image may have; documents and imports have tighter limits.
inline constexpr int64_t maxImageSide = 1'000'000;
// Largest byte count of one image (guards against over-commit on Linux, where a
// huge allocation "succeeds" and fails only when touched).
inline constexpr int64_t maxImageBytes = int64_t(1) << 36;

// Owned, 64-byte aligned pixel memory.
class PixelStorage {
public:
    static Expected<std::shared_ptr<PixelStorage>, ImageError> allocate(size_t bytes, bool zeroed = true);
    // Memory its caller is about to write whole (a decoder's output): not
    // zeroed, but mapped in one call rather than a fault per page.
    static Expected<std::shared_ptr<PixelStorage>, ImageError> allocateForWriting(size_t bytes);
    ~PixelStorage();
    PixelStorage(const PixelStorage&) = delete;
    PixelStorage& operator=(const PixelStorage&) = delete;

    uint8_t* data() { return data_; }
    const uint8_t* data() const { return data_; }
    size_t size() const { return size_; }

private:
    PixelStorage(uint8_t* data, size_t size) : data_(data), size_(size) {}
    uint8_t* data_;
    size_t size_;
};

class Image;
using ImageRef = std::shared_ptr<const Image>;

// Checks a size against maxImageSide and maxImageBytes, returning the byte count
// of a tightly packed buffer. Images and bitmaps hold the 8-bit formats only.
Expected<size_t, ImageError> checkedImageBytes(int64_t width, int64_t height, PixelFormat format);

class Image {
public:
    using Provider = std::function<Expected<std::shared_ptr<const PixelStorage>, ImageError>()>;

    // Takes storage holding `height` rows of `rowBytes` bytes starting at `offset`.
    static Expected<ImageRef, ImageError> make(int width, int height, PixelFormat format,
                                               std::shared_ptr<const PixelStorage> storage,
                                               size_t rowBytes, size_t offset = 0);
    // Copies pixels from memory owned by the caller.
    static Expected<ImageRef, ImageError> copyOf(const PixelView& pixels);
    // An image whose tightly packed pixels come from provider on first read.
    static Expected<ImageRef, ImageError> makeLazy(int width, int height, PixelFormat format, Provider provider);

    int width() const { return width_; }
    int height() const { return height_; }
    PixelFormat format() const { return format_; }
    bool isGray() const { return format_ == PixelFormat::gray8; }
    // Bytes between rows (for a lazy image: once produced, width × bytesPerPixel).
    size_t rowBytes() const { return rowBytes_; }
    // Bytes of pixel memory the image stands for (rowBytes × height), whether or
    // not a lazy image was produced yet. Memory accounting uses it.
    size_t byteCount() const { return rowBytes_ * static_cast<size_t>(height_); }
    bool isLazy() const { return static_cast<bool>(provider_); }

    // The pixels, producing them first for a lazy image.
    Expected<PixelView, ImageError> tryPixels() const;
    // The pixels of an image that cannot fail (not lazy, or already produced);
    // throws std::runtime_error when a lazy image fails to produce them.
    PixelView pixels() const;

    // A new image object over the same storage showing the integral rectangle
    // `r` (in pixels); nothing when r does not lie within the image or is empty.
    // Produces a lazy image first.
    Expected<ImageRef, ImageError> cropped(const IntRect& r) const;

private:
    Image(int w, int h, PixelFormat f, size_t rowBytes) : width_(w), height_(h), format_(f), rowBytes_(rowBytes) {}
    PixelView view(const uint8_t* first) const { return {first, uint64_t(width_), uint64_t(height_), rowBytes_, format_}; }

    int width_;
    int height_;
    PixelFormat format_;
    size_t rowBytes_;
    size_t offset_ = 0;
    std::shared_ptr<const PixelStorage> storage_;

    Provider provider_;
    mutable std::mutex lazyLock_;
    mutable std::shared_ptr<const PixelStorage> produced_;
};

// Mutable pixels: what drawing, kernels and decoders write into before the
// result becomes an Image. Zeroed on creation, unless made uninitialised.
class Bitmap {
public:
    static Expected<Bitmap, ImageError> make(int64_t width, int64_t height, PixelFormat format);
    // The same without zeroing, for writers that fill every row: memory is
    // touched only as rows arrive (a truncated file that declares a large
    // picture stops before most pages are ever used).
    static Expected<Bitmap, ImageError> makeUninitialized(int64_t width, int64_t height, PixelFormat format);
    Bitmap() = default;

    int width() const { return width_; }
    int height() const { return height_; }
    PixelFormat format() const { return format_; }
    size_t rowBytes() const { return rowBytes_; }
    bool isValid() const { return static_cast<bool>(storage_); }

    uint8_t* data() { return storage_->data(); }
    const uint8_t* data() const { return storage_->data(); }
    uint8_t* row(int y) { return data() + static_cast<size_t>(y) * rowBytes_; }
    const uint8_t* row(int y) const { return data() + static_cast<size_t>(y) * rowBytes_; }
    PixelView view() const { return {data(), uint64_t(width_), uint64_t(height_), rowBytes_, format_}; }
    MutablePixelView mutableView() { return {data(), uint64_t(width_), uint64_t(height_), rowBytes_, format_}; }

    // Hands the pixels over to a new image without copying; the bitmap is
    // empty afterwards.
    ImageRef intoImage() &&;
    // Hands the pixel memory (rows of rowBytes() bytes) over without copying,
    // for a lazy image's provider; the bitmap is empty afterwards.
    std::shared_ptr<const PixelStorage> intoStorage() &&;
    // A new image with a copy of the current pixels; the bitmap stays usable.
    Expected<ImageRef, ImageError> makeImage() const;

private:
    static Expected<Bitmap, ImageError> allocate(int64_t width, int64_t height, PixelFormat format, bool zeroed);

    int width_ = 0, height_ = 0;
    PixelFormat format_ = PixelFormat::rgba8Premultiplied;
    size_t rowBytes_ = 0;
    std::shared_ptr<PixelStorage> storage_;
};

} // namespace lv::gfx
