#include "adjustments/engine/PixelInvert.h"

#include "adjustments/engine/SelectionBlend.h"
#include "detail/WorkingBitmap.h"
#include "platform/gfx/RasterHelpers.h"

namespace lv {

namespace {

// The job's image in the job's form: a mask as gray values, an image as RGBA.
AdjustedImage sourceOf(const PixelInvertJob& job)
{
    if (!job.isMask) {
        auto bitmap = detail::workingBitmap(*job.image);
        if (!bitmap) return unexpected(bitmap.error());
        return std::move(*bitmap).intoImage();
    }
    if (job.image->isGray()) return job.image;
    auto context = gfx::makeBitmapContext(job.image->width(), job.image->height(), true);
    if (!context) return unexpected(AdjustmentError::render());
    const gfx::Rect all{{0, 0}, {double(job.image->width()), double(job.image->height())}};
    if (!gfx::copyGrayValues(*context, *job.image, all)) return unexpected(AdjustmentError::render());
    return std::move(*context).intoImage();
}

} // namespace

AdjustedImage render(const PixelInvertJob& job)
{
    if (!job.image) return unexpected(AdjustmentError::render());
    auto source = sourceOf(job);
    if (!source) return source;
    auto inverted = invertImage(*source);
    if (!inverted || !job.selection) return inverted;
    return blendThroughSelection(*inverted, *source, *job.selection, job.pixelToDocument);
}

} // namespace lv
