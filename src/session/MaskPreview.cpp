/*
 * Computes where a mask sits and how it looks from the open edit, leaving the document as it is.
 * effectiveLayerMask only derives a placement, while distortedMaskPreview and liveMaskImage
 * produce pixels. The distort path warps the mask, whitens the outside where the mask's border is
 * white, fits the result into the layer's frame and keeps it in the session's one-entry cache. The
 * stroke path draws the mask and then the stroke's patches into a new gray bitmap on each call.
 */
#include "session/MaskPreview.h"

#include "model/MaskPlacement.h"
#include "model/PerspectiveDistort.h"
#include "platform/gfx/DownsampleCache.h"
#include "platform/gfx/RasterHelpers.h"
#include "session/EditorSession.h"

#include <algorithm>
#include <cmath>

namespace lv {

namespace {

constexpr int previewLongestSide = 2048;

std::pair<double, double> pixelSize(const ImageLayer& layer)
{
    // Without an asset image the transform's size stands in, rounded; it can come out below 1, so
    // callers clamp or test it.
    if (layer.asset && layer.asset->image)
        return {double(layer.asset->image->width()), double(layer.asset->image->height())};
    return {std::round(layer.transform.size.width), std::round(layer.transform.size.height)};
}

// Sides reduced so that the longer is at most 2048 pixels.
std::pair<int64_t, int64_t> previewSize(double width, double height)
{
    // The 1.0 in the inner maximum avoids a division by zero and the outer minimum stops
    // enlargement. A layer of 4096 by 3 gets scale 0.5 and becomes 2048 by 2, because sides round
    // up; 100 by 50 stays as it is.
    const double scale = std::min(1.0, previewLongestSide / std::max({width, height, 1.0}));
    return {std::max<int64_t>(1, static_cast<int64_t>(std::ceil(width * scale))),
            std::max<int64_t>(1, static_cast<int64_t>(std::ceil(height * scale)))};
}

double borderFill(const LayerMask& mask)
{
    // The thumbnail is preferred, being enough to read the border from; a mask with no image at
    // all counts as white.
    const gfx::ImageRef& image = mask.asset.thumbnail ? mask.asset.thumbnail : mask.asset.image;
    return image ? maskBorderFillValue(*image) : 1.0;
}

// While the layer is distorted the mask stays where it is: an unlinked mask
// without a place of its own is pinned to the layer's box.
std::optional<LayerTransform> placementDuringDistort(const ImageLayer& layer)
{
    const LayerMask& mask = *layer.mask;
    if (!mask.placement && !mask.isLinked) return layer.transform;
    return mask.placement;
}

gfx::ImageRef makeDistortedPreview(const ImageLayer& layer, const TransformEdit& edit)
{
    const LayerMask& mask = *layer.mask;
    auto warped = renderPerspectiveDistort(mask.asset.image, edit.draft, *edit.corners, true, previewLongestSide);
    if (!warped) return nullptr;
    gfx::ImageRef image = warped->image;
    // Beyond a white border the mask hides nothing, so the area outside the corners has to be
    // white too. The step is skipped when the warp handed back the mask's own image.
    if (borderFill(mask) == 1.0 && image != mask.asset.image) {
        auto redrawn = whiteOutsideQuad(*warped, *edit.corners);
        if (!redrawn) return nullptr;
        image = std::move(*redrawn);
    }
    const auto [width, height] = pixelSize(layer);
    // The warped image can be used directly when its frame already is the layer's box; otherwise
    // it is placed into a bitmap that covers that box.
    if (warped->frame.hasSameGeometry(layer.transform) || width < 1 || height < 1) return image;
    const auto [w, h] = previewSize(width, height);
    // Dereferenced below without a test: distortedMaskPreview has already made sure that
    // asset.image exists.
    const gfx::ImageRef& fillImage = mask.asset.thumbnail ? mask.asset.thumbnail : mask.asset.image;
    return MaskPlacementCache::shared().placedMask(image, warped->frame, layer.transform, w, h, *fillImage);
}

} // namespace

std::optional<LayerTransform> effectiveLayerMask(const EditorSession& session, const ImageLayer& layer)
{
    if (!layer.mask) return std::nullopt;
    const LayerMask& mask = *layer.mask;
    // The filter preview may show the layer in a larger frame. A mask without a placement would
    // stretch with it, so it is pinned to the layer's box in the document.
    if (const auto& filter = session.adjust.filterEdit.get();
        filter && filter->preparedTransform && filter->preview && filter->layerID == layer.id && filter->preparedPreview)
        return mask.placement.value_or(layer.transform);

    const auto& edit = session.transform.transformEdit.get();
    if (!edit) return mask.placement;
    if (edit->group) {
        const auto original = edit->group->originals.find(layer.id);
        if (original == edit->group->originals.end()) return mask.placement;
        if (edit->corners) return placementDuringDistort(layer);
        // The group's members keep the transforms they had when the edit began; the change from
        // the group's box to the draft is applied to that original, so repeated drags do not add
        // up.
        const LayerTransform live = original->second.followingLayerChange(edit->group->box, edit->draft);
        return placementAfterLayerTransform(mask, layer.transform, live);
    }
    if (edit->layerID == layer.id && !edit->floating) {
        // When the mask itself is being moved, the draft is its placement, with the same rule as
        // in commitMaskTransform: equal to the layer's geometry means none.
        if (edit->mask)
            return edit->draft.hasSameGeometry(layer.transform) ? std::nullopt
                                                                : std::optional<LayerTransform>(edit->draft);
        if (edit->corners) return placementDuringDistort(layer);
        return placementAfterLayerTransform(mask, layer.transform, edit->draft);
    }
    return mask.placement;
}

gfx::ImageRef distortedMaskPreview(EditorSession& session, const ImageLayer& layer)
{
    const auto& edit = session.transform.transformEdit.get();
    if (!edit || !edit->mask || edit->layerID != layer.id || !edit->corners) return nullptr;
    if (!layer.mask || !layer.mask->isEnabled || !layer.mask->asset.image) return nullptr;

    // A null result also answers from the cache, so a warp that failed is not tried again until
    // one of the four inputs changes.
    const auto& cached = session.transform.maskDistortPreviewCache.get();
    if (cached && cached->corners == *edit->corners && cached->draft == edit->draft &&
        cached->layer == layer.transform && cached->mask == layer.mask->asset.image)
        return cached->result;

    gfx::ImageRef result = makeDistortedPreview(layer, *edit);
    session.transform.maskDistortPreviewCache.set(std::make_shared<MaskDistortPreviewCache>(
        MaskDistortPreviewCache{*edit->corners, edit->draft, layer.mask->asset.image, layer.transform, result}));
    return result;
}

gfx::ImageRef liveMaskImage(const BrushStroke& stroke, const LayerTransform& paintTransform)
{
    const ImageLayer& layer = stroke.layer;
    const auto [width, height] = pixelSize(layer);
    const auto [w, h] = previewSize(width, height);
    auto context = gfx::makeBitmapContext(w, h, true);
    if (!context) return nullptr;
    // Parts of the layer that neither the mask nor a patch covers keep this value, the one the
    // mask has at its border.
    context->setFillColor(gfx::Color::gray(layer.mask ? borderFill(*layer.mask) : 1.0));
    context->fillRect(gfx::Rect(0, 0, double(w), double(h)));

    // Draw in the stroke's pixels: stroke pixels → document → preview pixels.
    const auto documentToPreview = layer.transform.affineTransform(double(w), double(h)).inverted();
    if (!documentToPreview) return nullptr;
    context->concat(paintTransform.affineTransform(double(stroke.width), double(stroke.height))
                        .concatenating(*documentToPreview));
    context->setInterpolationQuality(gfx::InterpolationQuality::high);

    if (layer.mask && layer.mask->asset.image) {
        // Preview pixels per stroke pixel. With a stroke, paint transform and layer all 4096 wide
        // and a preview of 2048, this is 1 × 2048 / 4096 = 0.5, so a half-size copy of the mask is
        // enough.
        const double scale = paintTransform.size.width / double(std::max<int64_t>(stroke.width, 1)) * double(w) /
                             std::max(layer.transform.size.width, 1.0);
        const auto reduced = gfx::DownsampleCache::shared().imageForScale(layer.mask->asset.image, scale);
        if (!gfx::copyGrayValues(*context, *reduced.image, stroke.sourceRect, gfx::InterpolationQuality::high))
            return nullptr;
    }
    // Drawn after the mask so that painted areas replace it; one failed patch gives up the whole
    // image instead of showing a partial stroke.
    for (const StrokePatch& patch : stroke.patches)
        if (patch.image &&
            !gfx::copyGrayValues(*context, *patch.image, patch.rect.toRect(), gfx::InterpolationQuality::high))
            return nullptr;
    return std::move(*context).intoImage();
}

} // namespace lv
