/*
 * Chooses how one layer's pixels, its effects image and its mask are drawn or prepared. Pixels
 * take either the snapshot path or the plain image path, and effects reuse the plain image path
 * under a wider transform. Neither drawing function places a mask: layerMaskImage does that
 * beforehand and returns the image in the form drawLayerPixels takes.
 */
#include "render/LayerDrawing.h"

#include "model/EffectsPlacement.h"
#include "model/LayerRasterDrawing.h"
#include "model/MaskPlacement.h"
#include "render/TiledLayerRenderer.h"

#include <algorithm>

namespace lv {

Expected<void, RenderError> drawLayerPixels(gfx::Context& context, const LayerPixels& pixels, const LayerTransform& transform,
                                            LayerBlendMode mode, const gfx::ImageRef& mask, gfx::Point centre,
                                            double scale, double alpha)
{
    // The snapshot wins when both forms are set, just as LayerPixels::width and height prefer it.
    // This branch has no failure to report.
    if (pixels.raster) {
        drawSnapshotLayer(pixels.raster, transform, mode, mask, context, centre, scale, alpha);
        return {};
    }
    if (!pixels.image) return {};
    if (!drawLayerRaster(pixels.image, transform, mode, mask, context, centre, scale, alpha))
        return unexpected(RenderError::pixels());
    return {};
}

Expected<void, RenderError> drawEffectsImage(gfx::Context& context, const EffectsImage& effects,
                                             const LayerTransform& transform, LayerBlendMode mode, gfx::Point centre,
                                             double scale, double alpha)
{
    if (!effects.image) return {};
    // The size given is that of the effects image, margins included: a 100 pixel wide layer with a
    // margin of 10 has an effects image 120 wide.
    const LayerTransform widened = expandedForMargin(transform, effects.image->width(), effects.image->height(), effects.margin);
    if (!drawLayerRaster(effects.image, widened, mode, nullptr, context, centre, scale, alpha))
        return unexpected(RenderError::pixels());
    return {};
}

Expected<gfx::ImageRef, RenderError> layerMaskImage(const std::optional<LayerMask>& mask,
                                                    const std::optional<LayerTransform>& placement,
                                                    const LayerTransform& transform, int64_t frameWidth,
                                                    int64_t frameHeight, std::optional<int> longestSide)
{
    if (!mask || !mask->isEnabled || !mask->asset.image) return gfx::ImageRef();
    // Here the stored image already lies in the layer's frame, so it is returned at its own size
    // and longestSide has no influence.
    if (!placement || placement->hasSameGeometry(transform)) return mask->asset.image;
    LayerMask shown = *mask;
    shown.placement = placement;
    gfx::ImageRef placed = placedMaskImage(shown, transform, std::max<int64_t>(frameWidth, 1),
                                           std::max<int64_t>(frameHeight, 1), longestSide);
    // A null result is an error here, while the empty image returned above is a success that means
    // no clipping.
    if (!placed) return unexpected(RenderError::bitmap());
    return placed;
}

} // namespace lv
