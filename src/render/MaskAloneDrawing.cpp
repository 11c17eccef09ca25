#include "render/MaskAloneDrawing.h"

#include "model/LayerRasterDrawing.h"
#include "model/MaskPlacement.h"
#include "render/TiledLayerRenderer.h"

namespace lv {

void drawMaskAlone(gfx::Context& context, const ImageLayer& layer, const CanvasDocument& document,
                   const CanvasLiveSources& live)
{
    if (!layer.mask || !layer.mask->asset.image) return;
    const LayerMask& mask = *layer.mask;
    const gfx::Image& border = mask.asset.thumbnail ? *mask.asset.thumbnail : *mask.asset.image;
    context.save();
    context.setBlendMode(gfx::BlendMode::normal);
    context.setAlpha(1);
    context.setFillColor(gfx::Color::gray(maskBorderFillValue(border)));
    context.fillRect(gfx::Rect(0, 0, double(document.width), double(document.height)));
    context.restore();

    // The brush's stroke, else the gradient's, shows when it paints this mask.
    const LiveStroke* stroke = nullptr;
    for (const LiveStroke::Kind kind : {LiveStroke::Kind::brush, LiveStroke::Kind::gradient})
        for (const LiveStroke& s : live.strokes)
            if (!stroke && s.kind == kind) stroke = &s;
    if (stroke && stroke->isMask && stroke->layer.id == layer.id) {
        // The stroke's canvas (the stored mask with the tiles over it) placed
        // by its paint transform, drawn as the stroke's pieces: reduced as the
        // stored mask shown alone is, with no seam between the tiles.
        const StrokeCanvas canvas{stroke->width, stroke->height, stroke->sourceRect, stroke->patches};
        const LayerTransform& t = stroke->paintTransform;
        drawMaskStrokeAlone(canvas, &mask.asset, stroke->maskBackground, t, t.center(), 1, context);
        return;
    }
    const std::optional<LayerTransform> placement = live.display.maskPlacementOf(layer);
    const LayerTransform T = placement ? *placement : live.display.transformOf(layer);
    (void)drawLayerRaster(mask.asset.image, T, LayerBlendMode::normal, nullptr, context, T.center(), 1, 1);
}

} // namespace lv
