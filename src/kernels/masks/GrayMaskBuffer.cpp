/*
 * Converts masks between 8-bit images and planes of floats in 0..1. Inbound, the float plane is
 * allocated first, then the picture is reduced to one gray byte per pixel, resized while still in
 * bytes if the sizes differ, and mapped to floats through a table. Outbound, each float is rounded
 * back to a byte in a new bitmap. Failures travel back as error values, and a new plane holds no
 * defined values until its rows are written.
 */
#include "kernels/masks/GrayMaskBuffer.h"

#include "kernels/WorkMemory.h"
#include "platform/base/CheckedMath.h"
#include "platform/base/Parallel.h"
#include "platform/gfx/PixelMath.h"
#include "platform/gfx/PixelView.h"
#include "platform/gfx/Resample.h"
#include "platform/gfx/RowRegions.h"

#include <algorithm>
#include <array>
#include <optional>

namespace lv::kernels {

namespace {

gfx::ImageError error(gfx::ImageError::Code code, const char* message)
{
    return gfx::ImageError{code, message};
}

gfx::ImageError tooLarge()
{
    return error(gfx::ImageError::Code::tooLarge, "The mask is too large to hold in memory.");
}

// Built once, on the first call, and kept for the life of the program, so the pointer stays valid
// inside the parallel loops. Entry 51, for example, holds 0.2.
const float* byteToUnitTable()
{
    static const auto table = [] {
        std::array<float, 256> t{};
        for (int i = 0; i < 256; ++i) t[static_cast<size_t>(i)] = static_cast<float>(i) / 255.0f;
        return t;
    }();
    return table.data();
}

} // namespace

Expected<GrayFloatBuffer, gfx::ImageError> GrayFloatBuffer::make(int64_t width, int64_t height)
{
    if (auto bytes = gfx::checkedImageBytes(width, height, gfx::PixelFormat::gray8); !bytes)
        return unexpected(bytes.error());
    auto count = checkedMul(width, height);
    // The product is read only once it is known not to have overflowed; the float plane then needs
    // its own size check, being four times the gray8 bytes checked above.
    if (!count || !workBytes<float>(*count)) return unexpected(tooLarge());
    GrayFloatBuffer buffer;
    buffer.values_ = allocatePlane<float>(*count);
    if (!buffer.values_)
        return unexpected(error(gfx::ImageError::Code::outOfMemory, "There is not enough memory for the mask."));
    buffer.width_ = width;
    buffer.height_ = height;
    return buffer;
}

Expected<GrayFloatBuffer, gfx::ImageError> grayFloatBuffer(const gfx::Image& image, int64_t width, int64_t height)
{
    // Allocating first also validates the requested size before any pixel work starts.
    auto buffer = GrayFloatBuffer::make(width, height);
    if (!buffer) return unexpected(buffer.error());
    auto pixels = image.tryPixels();
    if (!pixels) return unexpected(pixels.error());
    const gfx::PixelView view = *pixels;
    const int64_t sw = view.width, sh = view.height;
    if (sw < 1 || sh < 1) return unexpected(error(gfx::ImageError::Code::invalidSize, "The image size is not valid."));

    // The gray canvas the image is drawn on: its own bytes for a gray image,
    // else the luminance of the colour over black.
    WorkArray<uint8_t> grayStore;
    // This view owns nothing: it may be repointed to grayStore and then to scaled, so both live at
    // function scope, until the last read.
    gfx::PixelView gray = view;
    if (!view.data) return unexpected(error(gfx::ImageError::Code::invalidArgument, "The image has no pixels."));
    if (view.format != gfx::PixelFormat::gray8) {
        auto count = checkedMul(sw, sh);
        // width * height cannot overflow here, because make() has already checked that product.
        // The float plane counts towards the limit beside the gray bytes.
        if (!count || !workMemoryFits({workBytes<uint8_t>(*count), workBytes<float>(width * height)}))
            return unexpected(tooLarge());
        grayStore = allocatePlane<uint8_t>(*count);
        if (!grayStore)
            return unexpected(error(gfx::ImageError::Code::outOfMemory, "There is not enough memory for the mask."));
        gfx::forEachRowRegion(sw, sh, gfx::RowWork::light, [&](const gfx::RowRegion& region) {
            const auto y0 = static_cast<int64_t>(region.first), y1 = static_cast<int64_t>(region.end);
            for (int64_t y = y0; y < y1; ++y) {
                const uint8_t* in = view.row(static_cast<int>(y));
                uint8_t* out = grayStore.get() + y * sw;
                // Steps four bytes per pixel and skips the fourth: premultiplied colour needs no
                // further alpha step over black.
                for (int64_t x = 0; x < sw; ++x)
                    out[x] = gfx::luminance709(uint32_t{in[4 * x]}, uint32_t{in[4 * x + 1]}, uint32_t{in[4 * x + 2]});
            }
        });
        gray = gfx::PixelView::gray(grayStore.get(), view.width, view.height, static_cast<size_t>(sw));
    }

    // Another size is drawn with the drawing layer's high-quality filter.
    std::optional<gfx::Bitmap> scaled;
    if (sw != width || sh != height) {
        auto resized = gfx::resizeHighQuality(gray, width, height);
        if (!resized) return unexpected(resized.error());
        // Moved out of resized, which ends with this block while gray goes on pointing at the
        // pixels.
        scaled.emplace(std::move(*resized));
        gray = scaled->view();
    }

    const float* unit = byteToUnitTable();
    GrayFloatBuffer& out = *buffer;
    gfx::forEachRowRegion(width, height, gfx::RowWork::light, [&](const gfx::RowRegion& region) {
        const auto y0 = static_cast<int64_t>(region.first), y1 = static_cast<int64_t>(region.end);
        for (int64_t y = y0; y < y1; ++y) {
            const uint8_t* in = gray.row(static_cast<int>(y));
            float* row = out.row(y);
            // A byte index cannot leave the 256 entries.
            for (int64_t x = 0; x < width; ++x) row[x] = unit[in[x]];
        }
    });
    return buffer;
}

Expected<gfx::ImageRef, gfx::ImageError> grayImageFromFloatBuffer(const GrayFloatBuffer& buffer)
{
    auto bitmap = gfx::Bitmap::make(buffer.width(), buffer.height(), gfx::PixelFormat::gray8);
    if (!bitmap) return unexpected(bitmap.error());
    gfx::Bitmap& b = *bitmap;
    const int64_t width = buffer.width();
    gfx::forEachRowRegion(width, buffer.height(), gfx::RowWork::light, [&](const gfx::RowRegion& region) {
        const auto y0 = static_cast<int64_t>(region.first), y1 = static_cast<int64_t>(region.end);
        for (int64_t y = y0; y < y1; ++y) {
            const float* in = buffer.row(y);
            uint8_t* out = b.row(static_cast<int>(y));
            // Unfiltered values survive the round trip: byte 51 became 0.2, and 0.2 × 255 + 0.5 =
            // 51.5 truncates to 51.
            for (int64_t x = 0; x < width; ++x) out[x] = grayByteFromFloat(in[x]);
        }
    });
    return std::move(b).intoImage();
}

} // namespace lv::kernels
