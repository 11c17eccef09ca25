#include "render/DraftDrawing.h"

#include "model/LayerRasterDrawing.h"

#include <algorithm>
#include <cmath>

namespace lv {

gfx::Path shapeOutline(ShapeKind kind, const gfx::Rect& r, double cornerRadius)
{
    gfx::Path path;
    if (kind == ShapeKind::ellipse) {
        path.addEllipse(r);
        return path;
    }
    const double radius = std::min(cornerRadius, std::min(r.width(), r.height()) / 2);
    if (!(radius > 0)) {
        path.addRect(r);
        return path;
    }
    // Quarter circles as cubic arcs: control points at 0.5523 of the radius.
    const double k = radius * 0.5522847498307936;
    const double x0 = r.minX(), y0 = r.minY(), x1 = r.maxX(), y1 = r.maxY();
    path.moveTo({x0 + radius, y0});
    path.lineTo({x1 - radius, y0});
    path.curveTo({x1 - radius + k, y0}, {x1, y0 + radius - k}, {x1, y0 + radius});
    path.lineTo({x1, y1 - radius});
    path.curveTo({x1, y1 - radius + k}, {x1 - radius + k, y1}, {x1 - radius, y1});
    path.lineTo({x0 + radius, y1});
    path.curveTo({x0 + radius - k, y1}, {x0, y1 - radius + k}, {x0, y1 - radius});
    path.lineTo({x0, y0 + radius});
    path.curveTo({x0, y0 + radius - k}, {x0 + radius - k, y0}, {x0 + radius, y0});
    path.closeSubpath();
    return path;
}

void drawShapeDraft(gfx::Context& context, const ShapeDraftSource& draft, double pointsPerPixel)
{
    const gfx::Rect& r = draft.rect;
    const bool line = draft.kind == ShapeKind::line;
    if (line ? !(r.width() > 0 || r.height() > 0) : (r.width() == 0 || r.height() == 0)) return;
    if (line && !draft.end) return;
    context.save();
    const gfx::Color colour{draft.red, draft.green, draft.blue, 1};
    context.setAlpha(1);
    context.setBlendMode(gfx::BlendMode::normal);
    if (line) {
        context.setStrokeColor(colour);
        const double s = pointsPerPixel > 0 ? pointsPerPixel : 1;
        context.setLineWidth(std::max(s * draft.lineWidth, 1.0) / s);
        context.setLineCap(gfx::LineCap::round);
        gfx::Path path;
        path.moveTo(draft.anchor);
        path.lineTo(*draft.end);
        context.strokePath(path);
    } else {
        context.setFillColor(colour);
        context.fillPath(shapeOutline(draft.kind, r.standardized(), draft.cornerRadius), gfx::FillRule::nonZero);
    }
    context.restore();
}

void drawNewTextDraft(gfx::Context& context, bool& drawn, const TextDraftSource& draft)
{
    if (drawn || draft.layerID || !draft.drawable) return;
    const std::optional<DrawnImage> text = draft.drawable();
    if (!text || !text->image) return;
    drawn = true;
    (void)drawLayerRaster(text->image, text->transform, LayerBlendMode::normal, nullptr, context, text->transform.center(), 1, 1);
}

} // namespace lv
