#include "model/SelectionClipRaster.h"

#include "kernels/blur/GaussianBlur.h"
#include "platform/gfx/Context.h"
#include "platform/gfx/PathBounds.h"

#include <cmath>

namespace lv {

Expected<gfx::ImageRef, gfx::ImageError> renderSelectionCoverage(int64_t width, int64_t height, const gfx::Path& path,
                                                                 bool antialiased, double feather)
{
    auto context = LV_TRY(gfx::Context::make(width, height, gfx::PixelFormat::gray8));
    context.setShouldAntialias(feather > 0 || antialiased);
    context.setFillColor(gfx::Color::gray(1));
    context.fillPath(path, gfx::FillRule::nonZero);
    if (feather > 0) {
        gfx::Bitmap& bitmap = context.bitmap();
        // The edge pixels repeat beyond the clip, so a selection that reaches
        // the clip's border is not faded there.
        const gfx::MutablePixelView pixels = bitmap.mutableView();
        if (!kernels::gaussianBlur(pixels, pixels, feather * 0.5, kernels::BlurEdges::extend))
            return unexpected(gfx::ImageError{gfx::ImageError::Code::outOfMemory, "There is not enough memory for the mask."});
    }
    return std::move(context).intoImage();
}

Expected<SelectionClip, gfx::ImageError> selectionClipFromPath(const gfx::Path& path, bool antialiased,
                                                               double canvasWidth, double canvasHeight, double feather)
{
    // A feather that is no number counts as none.
    if (!std::isfinite(feather) || feather < 0) feather = 0;
    const gfx::Rect box = gfx::pathOutlineBounds(path);
    if (path.isEmpty() || box.isEmpty()) return SelectionClip::empty();
    const double grow = std::ceil(2 * feather) + 1;
    const gfx::Rect area = box.insetBy(-grow, -grow).integral().intersection(gfx::Rect(0, 0, canvasWidth, canvasHeight));
    if (area.isNull() || area.width() < 1 || area.height() < 1) return SelectionClip::empty();

    const gfx::IntRect rect{static_cast<int64_t>(area.minX()), static_cast<int64_t>(area.minY()),
                            static_cast<int64_t>(area.width()), static_cast<int64_t>(area.height())};
    const gfx::Path local = path.transformed(gfx::AffineTransform::translation(-area.minX(), -area.minY()));
    auto coverage = LV_TRY(renderSelectionCoverage(rect.width, rect.height, local, antialiased, feather));
    return SelectionClip{rect, std::move(coverage)};
}

} // namespace lv
