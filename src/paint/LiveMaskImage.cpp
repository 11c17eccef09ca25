#include "paint/LiveMaskImage.h"

#include "masks/MaskPreview.h"
#include "model/MaskPlacement.h"
#include "paint/PaintEdits.h"
#include "platform/gfx/DownsampleCache.h"
#include "platform/gfx/RasterHelpers.h"

#include <algorithm>

namespace lv {

gfx::ImageRef liveMaskImage(const BrushStroke& stroke, const LayerTransform& paintTransform)
{
    return liveMaskImage(stroke.layer(), stroke.width(), stroke.height(), stroke.sourceRect(), stroke.patches(),
                         paintTransform);
}

gfx::ImageRef liveMaskImage(const ImageLayer& layer, int64_t width, int64_t height, const gfx::Rect& sourceRect,
                            const std::vector<BrushPatch>& patches, const LayerTransform& paintTransform)
{
    const auto [w, h] = maskPreviewSize(layer);
    auto context = gfx::makeBitmapContext(w, h, true);
    if (!context) return nullptr;
    context->setFillColor(gfx::Color::gray(layer.mask ? maskBorderFillValue(*layer.mask) : 1.0));
    context->fillRect(gfx::Rect(0, 0, double(w), double(h)));

    // Draw in the stroke's pixels: stroke pixels → document → preview pixels.
    const auto documentToPreview = layer.transform.affineTransform(double(w), double(h)).inverted();
    if (!documentToPreview) return nullptr;
    context->concat(paintTransform.affineTransform(double(width), double(height))
                        .concatenating(*documentToPreview));
    context->setInterpolationQuality(gfx::InterpolationQuality::high);

    if (layer.mask && layer.mask->asset.image) {
        const double scale = paintTransform.size.width / double(std::max<int64_t>(width, 1)) * double(w) /
                             std::max(layer.transform.size.width, 1.0);
        const auto reduced = gfx::DownsampleCache::shared().imageForScale(layer.mask->asset.image, scale);
        if (!gfx::copyGrayValues(*context, *reduced.image, sourceRect, gfx::InterpolationQuality::high))
            return nullptr;
    }
    for (const BrushPatch& patch : patches)
        if (patch.image && !gfx::copyGrayValues(*context, *patch.image, patch.rect, gfx::InterpolationQuality::high))
            return nullptr;
    return std::move(*context).intoImage();
}

} // namespace lv
