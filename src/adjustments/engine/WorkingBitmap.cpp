/*
 * Gives each adjustment its own copy of the input's pixels to change in place, so the input image
 * stays untouched and a failing kernel returns an error instead of a half-changed picture.
 */
#include "detail/WorkingBitmap.h"

#include "platform/gfx/RasterHelpers.h"
#include "platform/gfx/RowRegions.h"

namespace lv::detail {

Expected<gfx::Bitmap, AdjustmentError> workingBitmap(const gfx::Image& image)
{
    auto context = gfx::makeRGBAContext(image);
    if (!context) return unexpected(AdjustmentError::render());
    return std::move(context->bitmap());
}

void forRowBands(gfx::MutablePixelView all, const std::function<void(gfx::MutablePixelView, int64_t)>& kernel)
{
    gfx::forEachRowRegion(all, gfx::RowWork::light, [&](gfx::MutablePixelView band, const gfx::RowRegion& region) {
        kernel(band, static_cast<int64_t>(region.first));
    });
}

void forEachRow(gfx::MutablePixelView pixels, const std::function<void(uint8_t*, uint64_t)>& kernel)
{
    forRowBands(pixels, [&](gfx::MutablePixelView band, int64_t) {
        // Packed rows go over as one run, so a 100 by 8 band is a single call with 800 pixels and
        // a kernel must not take count for the row width; otherwise each row goes alone and its
        // padding is skipped.
        if (band.rowBytes == band.width * 4) return kernel(band.data, band.width * band.height);
        for (uint64_t y = 0; y < band.height; ++y) kernel(band.row(y), band.width);
    });
}

Expected<gfx::ImageRef, AdjustmentError> appliedToCopy(const gfx::Image& image, const InPlace& inPlace)
{
    auto bitmap = workingBitmap(image);
    if (!bitmap) return unexpected(bitmap.error());
    if (auto done = inPlace(bitmap->mutableView()); !done) return unexpected(done.error());
    return std::move(*bitmap).intoImage();
}

} // namespace lv::detail
