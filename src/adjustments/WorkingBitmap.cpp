#include "adjustments/detail/WorkingBitmap.h"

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

void forRowBands(gfx::Bitmap& bitmap, const std::function<void(kernels::PixelBuffer, int64_t)>& kernel)
{
    const kernels::PixelBuffer all = pixelBuffer(bitmap);
    const int64_t grain = std::max<int64_t>(1, 65536 / std::max(1, bitmap.width()));
    parallelFor(0, bitmap.height(), grain, [&](int64_t y0, int64_t y1) {
        kernel({all.row(static_cast<uint64_t>(y0)), all.width, static_cast<uint64_t>(y1 - y0), all.rowBytes}, y0);
    });
}

} // namespace lv::detail
