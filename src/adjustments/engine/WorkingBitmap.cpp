#include "adjustments/engine/detail/WorkingBitmap.h"

#include "platform/base/Parallel.h"
#include "platform/gfx/RasterHelpers.h"

#include <algorithm>

namespace lv::detail {

Expected<gfx::Bitmap, AdjustmentError> workingBitmap(const gfx::Image& image)
{
    auto context = gfx::makeRGBAContext(image);
    if (!context) return unexpected(AdjustmentError::render());
    return std::move(context->bitmap());
}

void forRowBands(kernels::PixelBuffer all, const std::function<void(kernels::PixelBuffer, int64_t)>& kernel)
{
    const int64_t grain = std::max<int64_t>(1, 65536 / std::max<int64_t>(1, int64_t(all.width)));
    parallelFor(0, int64_t(all.height), grain, [&](int64_t y0, int64_t y1) {
        kernel({all.row(static_cast<uint64_t>(y0)), all.width, static_cast<uint64_t>(y1 - y0), all.rowBytes}, y0);
    });
}

void forEachRow(kernels::PixelBuffer pixels, const std::function<void(uint8_t*, uint64_t)>& kernel)
{
    forRowBands(pixels, [&](kernels::PixelBuffer band, int64_t) {
        if (band.rowBytes == band.width * 4) return kernel(band.data, band.width * band.height);
        for (uint64_t y = 0; y < band.height; ++y) kernel(band.row(y), band.width);
    });
}

Expected<gfx::ImageRef, AdjustmentError> appliedToCopy(const gfx::Image& image, const InPlace& inPlace)
{
    auto bitmap = workingBitmap(image);
    if (!bitmap) return unexpected(bitmap.error());
    if (auto done = inPlace(pixelBuffer(*bitmap)); !done) return unexpected(done.error());
    return std::move(*bitmap).intoImage();
}

} // namespace lv::detail
