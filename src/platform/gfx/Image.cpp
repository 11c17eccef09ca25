#include "platform/gfx/Image.h"

#include "platform/base/CheckedMath.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>

namespace lv::gfx {

namespace {
constexpr size_t storageAlignment = 64;

ImageError makeError(ImageError::Code code, std::string message)
{
    return ImageError{code, std::move(message)};
}
} // namespace

namespace {

// Large pictures are touched page by page as they are decoded or drawn; with
// 2 MiB pages that costs one fault where 4 KiB pages cost 512 (a large share
// of the time in a virtual machine). Where the system gives large pages only
// on request, ask for them.
void adviseLargePages(void* p, size_t bytes)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr size_t largePage = size_t(2) << 20;
    if (bytes < 2 * largePage) return;
    const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(p) + page - 1) / page * page;
    const uintptr_t end = (reinterpret_cast<uintptr_t>(p) + bytes) / page * page;
    if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)p;
    (void)bytes;
#endif
}

// Memory about to be written whole (zeroed here, then drawn into) is mapped in
// one call rather than a fault per page as the writes reach it: in a virtual
// machine each fault is costly, and a megabyte is 256 of them. Memory already
// in use costs only the walk; a system without the call faults as before.
void populateForWriting(void* p, size_t bytes)
{
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
    constexpr size_t populatedFrom = size_t(256) << 10;
    if (bytes < populatedFrom) return;
    const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(p) + page - 1) / page * page;
    const uintptr_t end = (reinterpret_cast<uintptr_t>(p) + bytes) / page * page;
    if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
#else
    (void)p;
    (void)bytes;
#endif
}

} // namespace

Expected<std::shared_ptr<PixelStorage>, ImageError> PixelStorage::allocate(size_t bytes, bool zeroed)
{
    if (bytes > static_cast<size_t>(maxImageBytes))
        return unexpected(makeError(ImageError::Code::tooLarge, "The image is too large to hold in memory."));
    const size_t rounded = (bytes + storageAlignment - 1) / storageAlignment * storageAlignment;
    void* p = std::aligned_alloc(storageAlignment, rounded == 0 ? storageAlignment : rounded);
    if (!p) return unexpected(makeError(ImageError::Code::outOfMemory, "There is not enough memory for the image."));
    adviseLargePages(p, rounded);
    if (zeroed) {
        populateForWriting(p, rounded);
        std::memset(p, 0, rounded == 0 ? storageAlignment : rounded);
    }
    return std::shared_ptr<PixelStorage>(new PixelStorage(static_cast<uint8_t*>(p), bytes));
}

Expected<std::shared_ptr<PixelStorage>, ImageError> PixelStorage::allocateForWriting(size_t bytes)
{
    auto storage = LV_TRY(allocate(bytes, false));
    populateForWriting(storage->data_, bytes);
    return storage;
}

PixelStorage::~PixelStorage()
{
    std::free(data_);
}

Expected<size_t, ImageError> checkedImageBytes(int64_t width, int64_t height, PixelFormat format)
{
    if (format == PixelFormat::grayFloat)
        return unexpected(makeError(ImageError::Code::invalidArgument, "Images hold 8-bit pixels only."));
    if (width < 1 || height < 1 || width > maxImageSide || height > maxImageSide)
        return unexpected(makeError(ImageError::Code::invalidSize, "The image size is not valid."));
    auto bytes = checkedMul(width, height, bytesPerPixel(format));
    if (!bytes || *bytes > maxImageBytes)
        return unexpected(makeError(ImageError::Code::tooLarge, "The image is too large to hold in memory."));
    return static_cast<size_t>(*bytes);
}

Expected<ImageRef, ImageError> Image::make(int width, int height, PixelFormat format,
                                           std::shared_ptr<const PixelStorage> storage, size_t rowBytes,
                                           size_t offset)
{
    auto tight = checkedImageBytes(width, height, format);
    if (!tight) return unexpected(tight.error());
    const size_t minRow = static_cast<size_t>(width) * bytesPerPixel(format);
    if (!storage || rowBytes < minRow)
        return unexpected(makeError(ImageError::Code::invalidArgument, "The image rows are too short."));
    auto span = checkedMulU(rowBytes, static_cast<uint64_t>(height - 1));
    auto end = span ? checkedAddU(*span, minRow) : std::nullopt;
    end = end ? checkedAddU(*end, offset) : std::nullopt;
    if (!end || *end > storage->size())
        return unexpected(makeError(ImageError::Code::invalidArgument, "The image storage is too small."));
    auto image = std::shared_ptr<Image>(new Image(width, height, format, rowBytes));
    image->storage_ = std::move(storage);
    image->offset_ = offset;
    return ImageRef(std::move(image));
}

Expected<ImageRef, ImageError> Image::copyOf(const PixelView& pixels)
{
    auto bitmap = Bitmap::make(pixels.width, pixels.height, pixels.format);
    if (!bitmap) return unexpected(bitmap.error());
    const size_t rowLength = static_cast<size_t>(pixels.width) * bytesPerPixel(pixels.format);
    for (int y = 0; y < bitmap->height(); ++y) std::memcpy(bitmap->row(y), pixels.row(y), rowLength);
    return std::move(*bitmap).intoImage();
}

Expected<ImageRef, ImageError> Image::makeLazy(int width, int height, PixelFormat format, Provider provider)
{
    auto tight = checkedImageBytes(width, height, format);
    if (!tight) return unexpected(tight.error());
    if (!provider) return unexpected(makeError(ImageError::Code::invalidArgument, "The image has no pixel source."));
    auto image = std::shared_ptr<Image>(
        new Image(width, height, format, static_cast<size_t>(width) * bytesPerPixel(format)));
    image->provider_ = std::move(provider);
    return ImageRef(std::move(image));
}

Expected<PixelView, ImageError> Image::tryPixels() const
{
    if (!provider_) return view(storage_->data() + offset_);
    std::lock_guard lock(lazyLock_);
    if (!produced_) {
        auto made = provider_();
        if (!made) return unexpected(std::move(made).error());
        if (!*made || (*made)->size() < byteCount())
            return unexpected(makeError(ImageError::Code::renderFailed, "The image pixels could not be produced."));
        produced_ = std::move(*made);
    }
    return view(produced_->data());
}

PixelView Image::pixels() const
{
    auto view = tryPixels();
    if (!view) throw std::runtime_error(view.error().message);
    return *view;
}

Expected<ImageRef, ImageError> Image::cropped(const IntRect& r) const
{
    if (r.isEmpty() || r.x < 0 || r.y < 0 || r.maxX() > width_ || r.maxY() > height_)
        return unexpected(makeError(ImageError::Code::invalidArgument, "The crop lies outside the image."));
    auto view = tryPixels();
    if (!view) return unexpected(view.error());
    std::shared_ptr<const PixelStorage> storage;
    size_t base = 0;
    if (provider_) {
        std::lock_guard lock(lazyLock_);
        storage = produced_;
    } else {
        storage = storage_;
        base = offset_;
    }
    const size_t offset = base + static_cast<size_t>(r.y) * rowBytes_ + static_cast<size_t>(r.x) * bytesPerPixel(format_);
    return make(static_cast<int>(r.width), static_cast<int>(r.height), format_, std::move(storage), rowBytes_, offset);
}

Expected<Bitmap, ImageError> Bitmap::make(int64_t width, int64_t height, PixelFormat format)
{
    return allocate(width, height, format, true);
}

Expected<Bitmap, ImageError> Bitmap::makeUninitialized(int64_t width, int64_t height, PixelFormat format)
{
    return allocate(width, height, format, false);
}

Expected<Bitmap, ImageError> Bitmap::allocate(int64_t width, int64_t height, PixelFormat format, bool zeroed)
{
    auto bytes = checkedImageBytes(width, height, format);
    if (!bytes) return unexpected(bytes.error());
    auto storage = PixelStorage::allocate(*bytes, zeroed);
    if (!storage) return unexpected(storage.error());
    Bitmap bitmap;
    bitmap.width_ = static_cast<int>(width);
    bitmap.height_ = static_cast<int>(height);
    bitmap.format_ = format;
    bitmap.rowBytes_ = static_cast<size_t>(width) * bytesPerPixel(format);
    bitmap.storage_ = std::move(*storage);
    return bitmap;
}

ImageRef Bitmap::intoImage() &&
{
    auto image = Image::make(width_, height_, format_, std::move(storage_), rowBytes_);
    *this = Bitmap();
    return *image; // the bitmap's own size was checked when it was made
}

std::shared_ptr<const PixelStorage> Bitmap::intoStorage() &&
{
    std::shared_ptr<const PixelStorage> storage = std::move(storage_);
    *this = Bitmap();
    return storage;
}

Expected<ImageRef, ImageError> Bitmap::makeImage() const
{
    return Image::copyOf(view());
}

} // namespace lv::gfx
