/*
 * Renders one layer's image through its live mask into a new image of the same pixel size.
 * LiveMaskRenderer follows the mask links and calls drawOwn for the layers it needs: the target is
 * drawn straight into its pixel frame, and other layers are mapped there from document
 * coordinates. Failures met in drawOwn are handed to the renderer, so a single check after
 * drawMasked covers the whole pass.
 */
#include "render/LiveMaskBaking.h"

#include "model/LayerHierarchy.h"
#include "model/LayerRasterDrawing.h"
#include "model/LiveMaskLinks.h"
#include "platform/gfx/Thumbnail.h"
#include "render/LayerDrawing.h"
#include "render/LiveMaskRenderer.h"

#include <cmath>

namespace lv {

Expected<std::optional<ImportedImage>, RenderError> bakedLayerAsset(const CanvasDocument& snapshot, const Uuid& targetID)
{
    const ImageLayer* target = findLayer(snapshot.layers, targetID);
    if (!target || !target->asset || !target->asset->image) return std::optional<ImportedImage>();
    const gfx::ImageRef& own = target->asset->image;
    const int W = own->width(), H = own->height();
    auto context = gfx::Context::make(W, H, gfx::PixelFormat::rgba8Premultiplied);
    if (!context) return unexpected(RenderError::bitmap());
    // Document coordinates into the target's pixels.
    const auto frame = target->transform.affineTransform(W, H).inverted();
    if (!frame) return unexpected(RenderError::bitmap());
    const LayerMap layers = makeLayerMap(snapshot.layers);

    // drawOwn must report to the renderer, yet the renderer is built from drawOwn. The pointer
    // breaks that circle and has to be set before drawMasked runs.
    LiveMaskRenderer* pass = nullptr;
    const auto drawOwn = [&](const Uuid& id, gfx::Context& into) {
        const auto found = layers.find(id);
        // A missing layer or one without an image, such as a folder, draws nothing and is not a
        // failure.
        if (found == layers.end() || !found->second->asset || !found->second->asset->image) return;
        const ImageLayer& layer = *found->second;
        const gfx::ImageRef& image = layer.asset->image;
        into.save();
        if (id == targetID) {
            // The target in its own frame: its opacity, mode, mask and effects
            // stay on the layer and are not baked.
            into.setAlpha(1);
            into.setBlendMode(gfx::BlendMode::normal);
            const double d = deviceScale(into);
            const DownsampledSource source = downsampledDrawingSource(image, LayerSampling::high, W, d);
            // The scale from pixels of the reduced source to device pixels. With d at 0.25 and a
            // source at level 2, f is 0.25 × 4 = 1, so no interpolation is needed and the pixels
            // stay exact.
            const double f = d * W / std::max(image->width(), 1) * std::ldexp(1.0, source.level);
            into.setInterpolationQuality(std::fabs(f - 1) < 0.001 ? gfx::InterpolationQuality::none
                                         : f <= 1               ? gfx::InterpolationQuality::low
                                                                : gfx::InterpolationQuality::high);
            into.setShouldAntialias(true);
            if (!into.drawImage(*source.image, gfx::Rect(0, 0, W * source.widthRatio, H * source.heightRatio)))
                pass->fail(RenderError::pixels());
        } else {
            // A source where it stands in the document, by its coverage only:
            // normal mode, its effective opacity and its enabled mask.
            into.concat(*frame);
            const auto mask = layerMaskImage(layer.mask, layer.mask ? layer.mask->placement : std::nullopt, layer.transform,
                                             image->width(), image->height());
            // Only an error counts as a failure; an empty mask image means that the source is not
            // clipped.
            if (!mask)
                pass->fail(mask.error());
            else if (!drawLayerRaster(image, layer.transform, LayerBlendMode::normal, *mask, into, layer.transform.center(), 1,
                                      LayerHierarchy::effectiveOpacity(layer, layers)))
                pass->fail(RenderError::pixels());
        }
        into.restore();
    };
    LiveMaskRenderer renderer(gfx::Rect(0, 0, W, H), [&](const Uuid& id) { return layerMaskSourceID(layers, id); }, drawOwn);
    pass = &renderer;
    // Both switches must be set before drawMasked, so that a loop of sources shows up in failure()
    // instead of passing as a finished picture.
    renderer.reportsFailures = true;
    renderer.loopsFail = true;
    renderer.drawMasked(targetID, *context);
    // Checked before the context becomes an image, so a partly drawn result is not returned.
    if (renderer.failure()) return unexpected(*renderer.failure());
    const gfx::ImageRef baked = std::move(*context).intoImage();
    auto thumbnail = gfx::makeThumbnail(*baked);
    if (!thumbnail) return unexpected(RenderError::bitmap());
    // The asset carries no snapshot: the target's old one would still hold the unmasked pixels and
    // be drawn in preference to the baked image.
    return std::optional<ImportedImage>(ImportedImage{baked, *thumbnail, target->asset->name, nullptr});
}

} // namespace lv
