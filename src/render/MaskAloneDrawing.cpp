#include "render/MaskAloneDrawing.h"

#include "model/LayerRasterDrawing.h"
#include "model/MaskPlacement.h"

namespace lv {

namespace {

// The stroke canvas placed by its paint transform: the stored mask over the
// source rectangle where no patch lies, every patch over it, full resolution.
void drawPaintedMask(gfx::Context& context, const LiveStroke& stroke, const gfx::ImageRef& mask)
{
    const LayerTransform& t = stroke.paintTransform;
    const double w = t.size.width, h = t.size.height;
    const double W = double(stroke.width), H = double(stroke.height);
    const auto local = [&](const gfx::Rect& r) {
        return gfx::Rect(-w / 2 + r.minX() / W * w, -h / 2 + r.minY() / H * h, r.width() / W * w, r.height() / H * h);
    };
    context.save();
    context.setAlpha(1);
    context.setBlendMode(gfx::BlendMode::normal);
    context.setInterpolationQuality(samplingQuality(t.sampling));
    context.concat(gfx::AffineTransform::scale(t.flipX ? -1 : 1, t.flipY ? -1 : 1)
                       .concatenating(gfx::AffineTransform::rotation(t.radians()))
                       .concatenating(gfx::AffineTransform::translation(t.center().x, t.center().y)));
    context.setShouldAntialias(false);
    const gfx::Rect box(-w / 2, -h / 2, w, h);
    if (mask) {
        gfx::Path outside;
        outside.addRect(box);
        for (const BrushPatch& p : stroke.patches) outside.addRect(local(p.rect));
        context.save();
        context.clipToPath(outside, gfx::FillRule::evenOdd);
        (void)context.drawImage(*mask, local(stroke.sourceRect));
        context.restore();
    }
    const gfx::Rect visible = context.clipBoundingBox();
    for (const BrushPatch& p : stroke.patches) {
        const gfx::Rect dest = local(p.rect);
        if (!dest.intersects(visible)) continue;
        context.save();
        context.clipToRect(dest);
        (void)context.drawImage(*p.image, dest);
        context.restore();
    }
    context.restore();
}

} // namespace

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
        drawPaintedMask(context, *stroke, mask.asset.image);
        return;
    }
    const std::optional<LayerTransform> placement = live.display.maskPlacementOf(layer);
    const LayerTransform T = placement ? *placement : live.display.transformOf(layer);
    (void)drawLayerRaster(mask.asset.image, T, LayerBlendMode::normal, nullptr, context, T.center(), 1, 1);
}

} // namespace lv
