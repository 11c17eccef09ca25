#include "model/ShapeRendering.h"

#include "platform/gfx/Context.h"

#include <algorithm>
#include <cmath>

namespace lv {

gfx::Path makeShapePath(ShapeKind kind, const gfx::Rect& rect, double cornerRadius)
{
    gfx::Path p;
    if (kind == ShapeKind::ellipse) {
        p.addEllipse(rect);
        return p;
    }
    constexpr double k = 0.5522847498307936; // cubic approximation of a quarter circle
    const double x0 = rect.minX(), y0 = rect.minY(), x1 = rect.maxX(), y1 = rect.maxY();
    double r = std::isnan(cornerRadius) || cornerRadius < 0 ? 0 : cornerRadius;
    r = std::min({r, rect.width() / 2, rect.height() / 2});
    if (!(r > 0)) {
        p.addRect(rect);
        return p;
    }
    const double c = r * (1 - k);
    p.moveTo({x0 + r, y0});
    p.lineTo({x1 - r, y0});
    p.curveTo({x1 - c, y0}, {x1, y0 + c}, {x1, y0 + r});
    p.lineTo({x1, y1 - r});
    p.curveTo({x1, y1 - c}, {x1 - c, y1}, {x1 - r, y1});
    p.lineTo({x0 + r, y1});
    p.curveTo({x0 + c, y1}, {x0, y1 - c}, {x0, y1 - r});
    p.lineTo({x0, y0 + r});
    p.curveTo({x0, y0 + c}, {x0 + c, y0}, {x0 + r, y0});
    p.closeSubpath();
    return p;
}

namespace {

// What the drawing needs finite; the corner radius has its own rule.
bool drawsFinite(const LayerShapeStyle& style)
{
    auto finite = [](double v) { return std::isfinite(v); };
    auto finitePoint = [&](const std::optional<gfx::Point>& p) { return !p || (finite(p->x) && finite(p->y)); };
    return finite(style.red) && finite(style.green) && finite(style.blue) &&
           (!style.lineWidth || finite(*style.lineWidth)) && finitePoint(style.start) && finitePoint(style.end);
}

} // namespace

Expected<gfx::ImageRef, gfx::ImageError> renderShapeImage(const LayerShapeStyle& style, int64_t pixelWidth,
                                                          int64_t pixelHeight, double w, double h)
{
    using gfx::ImageError;
    if (!drawsFinite(style) || !std::isfinite(w) || !std::isfinite(h))
        return unexpected(ImageError{ImageError::Code::invalidArgument, "The shape has numbers that are not finite."});
    if (pixelWidth < 1 || pixelHeight < 1 || pixelWidth > maxShapeImagePixels / pixelHeight)
        return unexpected(ImageError{ImageError::Code::invalidSize, gfx::renderFailedMessage});
    auto context = LV_TRY(gfx::Context::make(pixelWidth, pixelHeight, gfx::PixelFormat::rgba8Premultiplied));
    context.setShouldAntialias(true);
    const gfx::Color colour{style.red, style.green, style.blue, 1};
    if (style.kind == ShapeKind::line) {
        const double lineWidth = std::max(style.lineWidth.value_or(0), 1.0);
        const gfx::Point start = style.start ? gfx::Point{style.start->x * w, style.start->y * h}
                                             : gfx::Point{std::min(w, lineWidth) / 2, std::min(h, lineWidth) / 2};
        const gfx::Point end = style.end ? gfx::Point{style.end->x * w, style.end->y * h}
                                         : gfx::Point{w - std::min(w, lineWidth) / 2, h - std::min(h, lineWidth) / 2};
        gfx::Path segment;
        segment.moveTo(start);
        segment.lineTo(end);
        context.setStrokeColor(colour);
        context.setLineWidth(lineWidth);
        context.setLineCap(gfx::LineCap::round);
        context.strokePath(segment);
    } else {
        context.setFillColor(colour);
        context.fillPath(makeShapePath(style.kind, gfx::Rect(0, 0, w, h), style.cornerRadius), gfx::FillRule::nonZero);
    }
    return std::move(context).intoImage();
}

} // namespace lv
