#include "masks/MaskPreview.h"

#include "model/MaskPlacement.h"
#include "model/PerspectiveDistort.h"
#include "transform/TransformState.h"

#include <algorithm>
#include <cmath>

namespace lv {

namespace {

constexpr int previewLongestSide = 2048;

std::pair<double, double> pixelSize(const ImageLayer& layer)
{
    if (layer.asset && layer.asset->image)
        return {double(layer.asset->image->width()), double(layer.asset->image->height())};
    return {std::round(layer.transform.size.width), std::round(layer.transform.size.height)};
}

// Sides reduced so that the longer is at most 2048 pixels.
std::pair<int64_t, int64_t> previewSize(double width, double height)
{
    const double scale = std::min(1.0, previewLongestSide / std::max({width, height, 1.0}));
    return {std::max<int64_t>(1, static_cast<int64_t>(std::ceil(width * scale))),
            std::max<int64_t>(1, static_cast<int64_t>(std::ceil(height * scale)))};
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
    if (maskBorderFillValue(mask) == 1.0 && image != mask.asset.image) {
        auto redrawn = whiteOutsideQuad(*warped, *edit.corners);
        if (!redrawn) return nullptr;
        image = std::move(*redrawn);
    }
    const auto [width, height] = pixelSize(layer);
    if (warped->frame.hasSameGeometry(layer.transform) || width < 1 || height < 1) return image;
    const auto [w, h] = previewSize(width, height);
    const gfx::ImageRef& fillImage = mask.asset.thumbnail ? mask.asset.thumbnail : mask.asset.image;
    return MaskPlacementCache::shared().placedMask(image, warped->frame, layer.transform, w, h, *fillImage);
}

} // namespace

std::pair<int64_t, int64_t> maskPreviewSize(const ImageLayer& layer)
{
    const auto [width, height] = pixelSize(layer);
    return previewSize(width, height);
}

std::optional<LayerTransform> effectiveLayerMask(const EditorSession& session, const ImageLayer& layer)
{
    if (!layer.mask) return std::nullopt;
    const LayerMask& mask = *layer.mask;
    // An edit that previews the layer in a frame of its own (a filter that
    // grows it) leaves the mask where it lies.
    if (session.edits().previewFrame(session, layer.id)) return mask.placement.value_or(layer.transform);

    const auto& edit = transformState(session).transformEdit.get();
    if (!edit) return mask.placement;
    if (edit->group) {
        const auto original = edit->group->originals.find(layer.id);
        if (original == edit->group->originals.end()) return mask.placement;
        if (edit->corners) return placementDuringDistort(layer);
        const LayerTransform live = original->second.followingLayerChange(edit->group->box, edit->draft);
        return placementAfterLayerTransform(mask, layer.transform, live);
    }
    if (edit->layerID == layer.id && !edit->floating) {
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
    const auto& edit = transformState(session).transformEdit.get();
    if (!edit || !edit->mask || edit->layerID != layer.id || !edit->corners) return nullptr;
    if (!layer.mask || !layer.mask->isEnabled || !layer.mask->asset.image) return nullptr;

    const auto& cached = transformState(session).maskDistortPreviewCache.get();
    if (cached && cached->corners == *edit->corners && cached->draft == edit->draft &&
        cached->layer == layer.transform && cached->mask == layer.mask->asset.image)
        return cached->result;

    gfx::ImageRef result = makeDistortedPreview(layer, *edit);
    transformState(session).maskDistortPreviewCache.set(std::make_shared<MaskDistortPreviewCache>(
        MaskDistortPreviewCache{*edit->corners, edit->draft, layer.mask->asset.image, layer.transform, result}));
    return result;
}

} // namespace lv
