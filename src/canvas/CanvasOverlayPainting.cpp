#include "canvas/CanvasOverlayPainting.h"

#include "canvas/CanvasColors.h"
#include "filters/CameraRawHosting.h"
#include "filters/FilterState.h"
#include "guides/GuideCommands.h"
#include "guides/GuideState.h"
#include "paint/PaintState.h"
#include "paint/PaintTools.h"
#include "selection/SelectionState.h"
#include "selection/SelectionTools.h"
#include "session/EditorSession.h"
#include "transform/TransformState.h"
#include "viewport/ViewportState.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

namespace lv {

namespace {

QPointF qpoint(gfx::Point p) { return {p.x, p.y}; }
QRectF qrect(const gfx::Rect& r) { return {r.minX(), r.minY(), r.width(), r.height()}; }

// A line one device pixel wide lies on the centre of a device pixel.
double onDevicePixel(double v, double scale) { return (std::floor(v * scale) + 0.5) / scale; }

QColor paletteColor(const PaletteColor& c, double alpha = 1) { return QColor::fromRgbF(c.red, c.green, c.blue, alpha); }

// ---- The layout grid ----

void drawLayoutGrid(QPainter& painter, const OverlayPaintContext& c, const CanvasViewport& v, double w, double h)
{
    const GuideState& guides = guideState(*c.session);
    if (!guides.showsGrid.get()) return;
    const LayoutGrid& grid = guides.layoutGrid.get();
    const GridAppearance& look = guides.gridAppearance.get();
    const double s = v.pointsPerPixel();
    if (!(s > 0) || grid.spacing <= 0 || grid.subdivisions <= 0) return;
    const gfx::Point o = v.documentOrigin(w, h);
    const double n = std::clamp(static_cast<double>(look.opacity), 1.0, 100.0) / 100;
    const PaletteColor base = look.lineColor();
    const double lineWidth = 1 / std::max(1.0, c.deviceScale);
    const double step = static_cast<double>(grid.spacing) / static_cast<double>(grid.subdivisions);
    const gfx::Rect area = c.dirty.intersection(c.bounds);
    if (area.isEmpty()) return;

    // Lines start at whole dash periods from the document's edge, so that a
    // partial repaint continues the dashes of the rest of the view.
    const auto stroke = [&](const std::vector<double>& xs, const std::vector<double>& ys, QPen pen, double period) {
        QPainterPath path;
        const auto span = [&](double origin, double extent, double viewMin, double viewMax) {
            const double start = std::max(origin, origin + std::floor((viewMin - origin) / period) * period);
            return std::pair{start, std::min(origin + extent * s, viewMax)};
        };
        const auto [top, bottom] = span(o.y, h, c.bounds.minY(), c.bounds.maxY());
        const auto [left, right] = span(o.x, w, c.bounds.minX(), c.bounds.maxX());
        for (double x : xs) {
            const double px = onDevicePixel(x, c.deviceScale);
            path.moveTo(px, top);
            path.lineTo(px, bottom);
        }
        for (double y : ys) {
            const double py = onDevicePixel(y, c.deviceScale);
            path.moveTo(left, py);
            path.lineTo(right, py);
        }
        painter.strokePath(path, pen);
    };
    const auto dashedPen = [&](QColor color, std::vector<double> pattern) {
        QPen pen(color, lineWidth, Qt::SolidLine, Qt::FlatCap);
        if (!pattern.empty()) {
            QList<qreal> units;
            for (double p : pattern) units.append(p / lineWidth); // Qt measures dashes in line widths
            pen.setDashPattern(units);
            pen.setDashOffset(0);
        }
        return pen;
    };

    const GridLines columns = layoutGridLines(grid, s, o.x, w, area.minX(), area.maxX());
    const GridLines rows = layoutGridLines(grid, s, o.y, h, area.minY(), area.maxY());
    if (step * s >= 4) stroke(columns.minor, rows.minor, dashedPen(paletteColor(base, 28 * n / 45), {1, 2}), 3);
    if (!columns.major.empty() || !rows.major.empty()) {
        std::vector<double> pattern;
        if (look.style == GridAppearance::Style::dashedLines) pattern = {4, 3};
        if (look.style == GridAppearance::Style::dots) pattern = {1, 2};
        const double period = pattern.empty() ? 1 : pattern[0] + pattern[1];
        stroke(columns.major, rows.major, dashedPen(paletteColor(base, n), pattern), period);
    }
}

// ---- Guides ----

void drawGuides(QPainter& painter, const OverlayPaintContext& c, const CanvasViewport& v, double w, double h)
{
    if (!guideState(*c.session).showsGuides.get()) return;
    const std::vector<CanvasGuide> guides = effectiveGuides(*c.session);
    if (guides.empty()) return;
    const double s = v.pointsPerPixel();
    const gfx::Point o = v.documentOrigin(w, h);
    QPainterPath path;
    for (const CanvasGuide& g : guides) {
        if (g.axis == CanvasGuide::Axis::vertical) {
            const double x = o.x + s * g.position;
            if (x < c.dirty.minX() - 1 || x > c.dirty.maxX() + 1) continue;
            path.moveTo(x, 0);
            path.lineTo(x, c.bounds.height());
        } else {
            const double y = o.y + s * g.position;
            if (y < c.dirty.minY() - 1 || y > c.dirty.maxY() + 1) continue;
            path.moveTo(0, y);
            path.lineTo(c.bounds.width(), y);
        }
    }
    painter.strokePath(path, QPen(canvasColors::guide, 1 / std::max(1.0, c.deviceScale)));
}

// ---- Crop frame, gradient line, transform box ----

void drawCropOverlay(QPainter& painter, const OverlayPaintContext& c)
{
    const auto r = cropRectInView(*c.session);
    if (!r) return;
    QPainterPath shade;
    shade.setFillRule(Qt::OddEvenFill);
    shade.addRect(qrect(c.bounds));
    shade.addRect(qrect(*r));
    painter.fillPath(shade, canvasColors::cropShade);
    painter.setPen(QPen(canvasColors::lightInk, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(qrect(*r));
    QPainterPath thirds;
    for (double k : {1.0 / 3, 2.0 / 3}) {
        thirds.moveTo(r->minX() + r->width() * k, r->minY());
        thirds.lineTo(r->minX() + r->width() * k, r->maxY());
        thirds.moveTo(r->minX(), r->minY() + r->height() * k);
        thirds.lineTo(r->maxX(), r->minY() + r->height() * k);
    }
    painter.strokePath(thirds, QPen(canvasColors::cropThirds, 1));
    painter.setPen(QPen(canvasColors::darkInk, 1));
    painter.setBrush(canvasColors::lightInk);
    for (const gfx::Point& h : cropHandlePoints(*c.session)) painter.drawRect(QRectF(h.x - 4, h.y - 4, 8, 8));
}

void drawGradientLine(QPainter& painter, const OverlayPaintContext& c, gfx::Point a, gfx::Point b)
{
    painter.setBrush(Qt::NoBrush);
    if (paintState(*c.session).gradientSettings->shape == GradientShape::radial) {
        const double radius = std::hypot(b.x - a.x, b.y - a.y);
        QPen pen(canvasColors::dashedCircleDark, 2);
        pen.setDashPattern({2, 2}); // 4 on, 4 off at width 2
        painter.setPen(pen);
        painter.drawEllipse(qpoint(a), radius, radius);
        QPen light(canvasColors::dashedCircleLight, 1);
        light.setDashPattern({4, 4});
        painter.setPen(light);
        painter.drawEllipse(qpoint(a), radius, radius);
    }
    painter.setPen(QPen(canvasColors::lineHalo, 3));
    painter.drawLine(qpoint(a), qpoint(b));
    painter.setPen(QPen(canvasColors::lightInk, 1));
    painter.drawLine(qpoint(a), qpoint(b));
    const std::vector<GradientStopColor> stops = gradientColors(*c.session);
    const auto end = [&](gfx::Point e, const GradientStopColor* stop) {
        painter.setPen(QPen(canvasColors::darkInk, 1));
        painter.setBrush(canvasColors::lightInk);
        painter.drawEllipse(QRectF(e.x - 6, e.y - 6, 12, 12));
        painter.setPen(Qt::NoPen);
        painter.setBrush(canvasColors::gradientStopWell);
        painter.drawEllipse(QRectF(e.x - 3.5, e.y - 3.5, 7, 7));
        if (stop) {
            painter.setBrush(paletteColor(stop->color, stop->alpha));
            painter.drawEllipse(QRectF(e.x - 3.5, e.y - 3.5, 7, 7));
        }
    };
    end(a, stops.empty() ? nullptr : &stops.front());
    end(b, stops.empty() ? nullptr : &stops.back());
}

void drawTransformBox(QPainter& painter, const OverlayPaintContext& c)
{
    const auto g = transformGeometry(*c.session);
    if (!g) return;
    QPainterPath path;
    path.moveTo(qpoint(g->handles[0]));
    for (int i : {2, 4, 6}) path.lineTo(qpoint(g->handles[i]));
    path.closeSubpath();
    if (g->showsRotation) {
        path.moveTo(qpoint(g->handles[1]));
        path.lineTo(qpoint(g->rotationHandle));
    }
    painter.strokePath(path, QPen(c.accent, 1));
    painter.setPen(QPen(c.accent, 1));
    painter.setBrush(canvasColors::lightInk);
    for (const gfx::Point& h : g->handles) painter.drawRect(QRectF(h.x - 3.5, h.y - 3.5, 7, 7));
    if (g->showsRotation) painter.drawEllipse(QRectF(g->rotationHandle.x - 4, g->rotationHandle.y - 4, 8, 8));
}

// ---- Marching ants ----

void drawMarchingAnts(QPainter& painter, const OverlayPaintContext& c, const CanvasViewport& v, double w, double h)
{
    const gfx::Path* source = liveSelectionPath(*c.session);
    MarchingAnts& ants = c.controller->ants();
    if (!source || source->isEmpty() || source->boundingBox().isEmpty()) {
        ants.pathToDraw(nullptr, 1, {}, {});
        return;
    }
    const gfx::AffineTransform toView = v.documentToView(w, h);
    const auto toDocument = toView.inverted();
    if (!toDocument) return;
    const double devicePerDocument = v.pointsPerPixel() * c.deviceScale;
    const gfx::Rect visible = toDocument->apply(c.bounds);
    const auto path = ants.pathToDraw(source, devicePerDocument, gfx::Rect(0, 0, w, h), visible);
    if (!path) return;
    // On the centres of device pixels, so that an edge on whole view points
    // gives a crisp line one device pixel wide.
    const double half = 0.5 / c.deviceScale;
    c.antsCache->update(path, toView.concatenating(gfx::AffineTransform::translation(half, half)));
    c.antsCache->draw(painter, c.dirty.insetBy(-2, -2), ants.phase());
}

// ---- The open marquee or lasso ----

void drawSelectionDraft(QPainter& painter, const OverlayPaintContext& c, const CanvasViewport& v, double w, double h)
{
    const auto& draft = selectionState(*c.session).lassoDraft.get();
    if (!draft) return;
    std::vector<gfx::Point> points;
    points.reserve(draft->points.size() + 1);
    for (const gfx::Point& p : draft->points) points.push_back(v.viewPoint(p, w, h));
    if (draft->kind == LassoKind::polygonal && draft->cursor) points.push_back(v.viewPoint(*draft->cursor, w, h));
    if (points.empty()) return;
    QPainterPath path;
    if (draft->kind == LassoKind::ellipse && points.size() == 4) {
        gfx::Rect box = gfx::Rect::null();
        for (const gfx::Point& p : points) box = box.unionWith(gfx::Rect(p.x, p.y, 0, 0));
        path.addEllipse(qrect(box));
    } else {
        path.moveTo(qpoint(points[0]));
        for (size_t i = 1; i < points.size(); ++i) path.lineTo(qpoint(points[i]));
        if (draft->kind == LassoKind::rectangle) path.closeSubpath();
    }
    painter.strokePath(path, QPen(canvasColors::outlineHalo, 2));
    painter.strokePath(path, QPen(canvasColors::lightInk, 1));
    if (draft->kind == LassoKind::polygonal) {
        painter.setPen(QPen(canvasColors::darkInk, 1));
        painter.setBrush(canvasColors::lightInk);
        painter.drawRect(QRectF(points[0].x - 4, points[0].y - 4, 8, 8));
    }
}

// The Camera Raw upright guide being dragged out, from the press to the
// pointer; it joins the guides (and the picture straightens) on release.
void drawCameraRawGuide(QPainter& painter, const OverlayPaintContext& c, const CanvasViewport& v, double w, double h)
{
    const auto& filter = filterState(*c.session).filterEdit.get();
    const auto line = filter ? cameraRawGuideInDocument(*filter) : std::nullopt;
    if (!line) return;
    QPainterPath path;
    path.moveTo(qpoint(v.viewPoint(line->first, w, h)));
    path.lineTo(qpoint(v.viewPoint(line->second, w, h)));
    painter.strokePath(path, QPen(canvasColors::lineHalo, 3.5, Qt::SolidLine, Qt::RoundCap));
    painter.strokePath(path, QPen(c.accent, 1.5, Qt::SolidLine, Qt::RoundCap));
}

void drawSnapGuides(QPainter& painter, const OverlayPaintContext& c, const CanvasViewport& v, double w, double h)
{
    const SnapLines& lines = transformState(*c.session).snapGuides.get();
    if (lines.xs.empty() && lines.ys.empty()) return;
    QPainterPath path;
    for (double x : lines.xs) {
        path.moveTo(qpoint(v.viewPoint({x, 0}, w, h)));
        path.lineTo(qpoint(v.viewPoint({x, h}, w, h)));
    }
    for (double y : lines.ys) {
        path.moveTo(qpoint(v.viewPoint({0, y}, w, h)));
        path.lineTo(qpoint(v.viewPoint({w, y}, w, h)));
    }
    painter.strokePath(path, QPen(c.accent, 1));
}

} // namespace

GridLines layoutGridLines(const LayoutGrid& grid, double scale, double origin, double extent, double viewMin,
                          double viewMax)
{
    GridLines lines;
    if (!(scale > 0) || grid.spacing <= 0 || grid.subdivisions <= 0 || !(extent >= 0)) return lines;
    const double spacing = static_cast<double>(grid.spacing);
    const double step = spacing / static_cast<double>(grid.subdivisions);
    const bool minor = step * scale >= 4;
    const bool major = spacing * scale >= minimumGridLineSpacing;
    if (!minor && !major) return lines;
    // Every line in view; at the spacing allowed that is at most half the
    // view's extent in points, whatever the document's size.
    const double last = std::floor(extent / step + 0.001);
    const double from = std::max(0.0, std::floor((viewMin - origin) / scale / step));
    const double to = std::min(last, std::ceil((viewMax - origin) / scale / step));
    if (!(from <= to)) return lines;
    const auto subdivisions = static_cast<double>(grid.subdivisions);
    if (minor) {
        for (double j = from; j <= to; ++j) {
            const double x = std::round(j * step);
            const bool isMajor = std::fabs(std::fmod(x, spacing)) < 0.001;
            (isMajor ? lines.major : lines.minor).push_back(origin + x * scale);
        }
        if (!major) lines.major.clear();
        return lines;
    }
    // Only major lines: the multiples of the subdivisions.
    for (double j = std::ceil(from / subdivisions) * subdivisions; j <= to; j += subdivisions)
        lines.major.push_back(origin + std::round(j * step) * scale);
    return lines;
}

namespace {

// One open or closed piece of an outline in view points.
struct Polyline {
    std::vector<gfx::Point> points;
    bool closed = false;
};

// The outline mapped into the view with its curves cut into line pieces that
// stay within `tolerance` of the curve (Wang's bound on the second
// differences of the mapped control points, at most 1000 pieces a curve).
std::vector<Polyline> flattenOutline(const gfx::Path& path, const gfx::AffineTransform& toView, double tolerance)
{
    std::vector<Polyline> out;
    gfx::Point current, start;
    const auto piecesFor = [&](double secondDifference, double factor) {
        const double n = std::ceil(std::sqrt(factor * secondDifference / tolerance));
        return static_cast<int>(std::clamp(std::isfinite(n) ? n : 1.0, 1.0, 1000.0));
    };
    const auto norm = [](gfx::Point a, gfx::Point b, gfx::Point c) { return std::hypot(a.x - 2 * b.x + c.x, a.y - 2 * b.y + c.y); };
    const auto line = [&]() -> Polyline& {
        if (out.empty()) out.push_back({{current}, false});
        return out.back();
    };
    for (const gfx::PathElement& e : path.elements()) {
        switch (e.kind) {
        case gfx::PathElement::Kind::moveTo:
            current = start = toView.apply(e.points[0]);
            out.push_back({{current}, false});
            break;
        case gfx::PathElement::Kind::lineTo:
            current = toView.apply(e.points[0]);
            line().points.push_back(current);
            break;
        case gfx::PathElement::Kind::quadCurveTo: {
            const gfx::Point p0 = current, p1 = toView.apply(e.points[0]), p2 = toView.apply(e.points[1]);
            const int n = piecesFor(norm(p0, p1, p2), 0.25);
            Polyline& l = line();
            for (int i = 1; i <= n; ++i) {
                const double t = double(i) / n, u = 1 - t;
                l.points.push_back({u * u * p0.x + 2 * u * t * p1.x + t * t * p2.x, u * u * p0.y + 2 * u * t * p1.y + t * t * p2.y});
            }
            current = p2;
            break;
        }
        case gfx::PathElement::Kind::curveTo: {
            const gfx::Point p0 = current, p1 = toView.apply(e.points[0]), p2 = toView.apply(e.points[1]),
                             p3 = toView.apply(e.points[2]);
            const int n = piecesFor(std::max(norm(p0, p1, p2), norm(p1, p2, p3)), 0.75);
            Polyline& l = line();
            for (int i = 1; i <= n; ++i) {
                const double t = double(i) / n, u = 1 - t;
                const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
                l.points.push_back({a * p0.x + b * p1.x + c * p2.x + d * p3.x, a * p0.y + b * p1.y + c * p2.y + d * p3.y});
            }
            current = p3;
            break;
        }
        case gfx::PathElement::Kind::closeSubpath:
            if (!out.empty()) out.back().closed = true;
            current = start;
            // What follows a close without a move starts from the subpath's start.
            out.push_back({{current}, false});
            break;
        }
    }
    return out;
}

} // namespace

void AntsPathCache::update(const std::shared_ptr<const gfx::Path>& path, const gfx::AffineTransform& toView)
{
    if (path == source_ && toView == transform_) return;
    source_ = path;
    transform_ = toView;
    runs_.clear();
    if (!path) return;
    // Curves become lines within a quarter of a view point.
    for (const Polyline& line : flattenOutline(*path, toView, 0.25)) {
        if (line.points.size() < 2) continue;
        Run run;
        run.points = line.points;
        if (line.closed) run.points.push_back(line.points.front());
        run.distance.reserve(run.points.size());
        double along = 0;
        gfx::Rect bounds = gfx::Rect::null();
        for (size_t i = 0; i < run.points.size(); ++i) {
            if (i > 0) along += std::hypot(run.points[i].x - run.points[i - 1].x, run.points[i].y - run.points[i - 1].y);
            run.distance.push_back(along);
            bounds = bounds.unionWith(gfx::Rect(run.points[i].x, run.points[i].y, 0, 0));
        }
        run.bounds = bounds;
        runs_.push_back(std::move(run));
    }
}

void AntsPathCache::draw(QPainter& painter, const gfx::Rect& area, double phase) const
{
    constexpr double period = 8, on = 4;
    QPainterPath white, black;
    const auto touches = [&](gfx::Point a, gfx::Point b) {
        return std::max(a.x, b.x) >= area.minX() && std::min(a.x, b.x) <= area.maxX() &&
               std::max(a.y, b.y) >= area.minY() && std::min(a.y, b.y) <= area.maxY();
    };
    for (const Run& run : runs_) {
        if (!run.bounds.insetBy(-1, -1).intersects(area)) continue;
        bool open = false;
        for (size_t i = 1; i < run.points.size(); ++i) {
            const gfx::Point a = run.points[i - 1], b = run.points[i];
            if (!touches(a, b)) {
                open = false;
                continue;
            }
            if (!open) white.moveTo(a.x, a.y);
            white.lineTo(b.x, b.y);
            open = true;
            // The dashes of this piece: "on" wherever (distance + phase) mod 8 < 4.
            const double s0 = run.distance[i - 1], s1 = run.distance[i];
            const double length = s1 - s0;
            if (!(length > 0)) continue;
            const auto at = [&](double s) {
                const double t = (s - s0) / length;
                return QPointF(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t);
            };
            // Only the part of the piece inside the area gets dashes: a piece
            // crossing a deeply zoomed view may be far longer than the view.
            double t0 = 0, t1 = 1;
            const auto clip = [&](double p, double q) {
                if (p == 0) return q >= 0;
                const double r = q / p;
                if (p < 0) t0 = std::max(t0, r);
                else t1 = std::min(t1, r);
                return t0 <= t1;
            };
            if (!clip(-(b.x - a.x), a.x - area.minX()) || !clip(b.x - a.x, area.maxX() - a.x) ||
                !clip(-(b.y - a.y), a.y - area.minY()) || !clip(b.y - a.y, area.maxY() - a.y))
                continue;
            const double from0 = s0 + t0 * length, to0 = s0 + t1 * length;
            for (double k = std::floor((from0 + phase) / period) * period - phase; k < to0; k += period) {
                const double from = std::max(k, from0), to = std::min(k + on, to0);
                if (to <= from) continue;
                black.moveTo(at(from));
                black.lineTo(at(to));
            }
        }
    }
    painter.setBrush(Qt::NoBrush);
    painter.strokePath(white, QPen(canvasColors::lightInk, 1, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    painter.strokePath(black, QPen(canvasColors::darkInk, 1, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
}

void drawPixelGrid(QPainter& painter, const CanvasViewport& v, double w, double h, const gfx::Rect& area, double deviceScale)
{
    if (area.isEmpty()) return;
    const double s = v.pointsPerPixel();
    const gfx::Point o = v.documentOrigin(w, h);
    QPainterPath path;
    const double x0 = std::max(0.0, std::ceil((area.minX() - o.x) / s)), x1 = std::min(w, std::floor((area.maxX() - o.x) / s));
    const double y0 = std::max(0.0, std::ceil((area.minY() - o.y) / s)), y1 = std::min(h, std::floor((area.maxY() - o.y) / s));
    for (double x = x0; x <= x1; ++x) {
        const double px = onDevicePixel(o.x + x * s, deviceScale);
        path.moveTo(px, area.minY());
        path.lineTo(px, area.maxY());
    }
    for (double y = y0; y <= y1; ++y) {
        const double py = onDevicePixel(o.y + y * s, deviceScale);
        path.moveTo(area.minX(), py);
        path.lineTo(area.maxX(), py);
    }
    painter.strokePath(path, QPen(canvasColors::pixelGrid, 1 / std::max(1.0, deviceScale), Qt::SolidLine, Qt::FlatCap));
}

void drawLinesOverlay(QPainter& painter, const OverlayPaintContext& c)
{
    const EditorSession& session = *c.session;
    if (!session.document()) return;
    const CanvasDocument& doc = *session.document();
    const double w = static_cast<double>(doc.width), h = static_cast<double>(doc.height);
    const CanvasViewport& v = viewportState(session).viewport.get();
    if (guideState(session).showsPixelGrid.get() && v.zoom >= 8) {
        const gfx::Rect bounds = c.controller->renderBounds().value_or(gfx::Rect(0, 0, w, h));
        const gfx::Rect area = v.viewRect(bounds, w, h).intersection(c.bounds).intersection(c.dirty);
        if (!area.isNull() && !area.isEmpty()) drawPixelGrid(painter, v, w, h, area, c.deviceScale);
    }
    if (const auto& box = c.controller->textBoxRect()) {
        painter.setPen(QPen(c.accent, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(qrect(v.viewRect(*box, w, h)));
    }
}

void drawTransformOverlay(QPainter& painter, const OverlayPaintContext& c)
{
    const EditorSession& session = *c.session;
    if (!session.document()) return;
    const CanvasDocument& doc = *session.document();
    const double w = static_cast<double>(doc.width), h = static_cast<double>(doc.height);
    const CanvasViewport& v = viewportState(session).viewport.get();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    drawLayoutGrid(painter, c, v, w, h);
    drawGuides(painter, c, v, w, h);
    if (session.target.tool.get() == NavigationTool::crop)
        drawCropOverlay(painter, c);
    else if (const auto line = gradientLineInView(session))
        drawGradientLine(painter, c, line->first, line->second);
    else
        drawTransformBox(painter, c);
    drawMarchingAnts(painter, c, v, w, h);
    drawSelectionDraft(painter, c, v, w, h);
    drawCameraRawGuide(painter, c, v, w, h);
    drawSnapGuides(painter, c, v, w, h);
    painter.restore();
}

void drawBrushCursorOverlay(QPainter& painter, const BrushCursorOverlay& overlay)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    if (overlay.circle) {
        const QRectF circle = qrect(*overlay.circle);
        if (overlay.preview && overlay.preview->format() == gfx::PixelFormat::rgba8Premultiplied) {
            const auto pixels = overlay.preview->tryPixels();
            if (pixels) {
                QImage preview(pixels->data, pixels->width, pixels->height, static_cast<qsizetype>(pixels->rowBytes),
                               QImage::Format_RGBA8888_Premultiplied);
                QImage masked = preview.convertToFormat(QImage::Format_ARGB32_Premultiplied);
                if (overlay.tip && overlay.tip->format() == gfx::PixelFormat::rgba8Premultiplied) {
                    if (const auto tip = overlay.tip->tryPixels()) {
                        QImage tipImage(tip->data, tip->width, tip->height, static_cast<qsizetype>(tip->rowBytes),
                                        QImage::Format_RGBA8888_Premultiplied);
                        QPainter mask(&masked);
                        mask.setCompositionMode(QPainter::CompositionMode_DestinationIn);
                        mask.setRenderHint(QPainter::SmoothPixmapTransform, true);
                        mask.drawImage(QRectF(0, 0, masked.width(), masked.height()), tipImage);
                    }
                }
                QPainterPath clip;
                clip.addEllipse(circle);
                painter.setClipPath(clip);
                painter.setOpacity(overlay.previewOpacity);
                painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
                painter.drawImage(circle, masked);
                painter.setOpacity(1);
                painter.setClipping(false);
            }
        }
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(canvasColors::lightInk, 2.5));
        painter.drawEllipse(circle);
        painter.setPen(QPen(canvasColors::darkInk, 1));
        painter.drawEllipse(circle);
        if (overlay.hardness && *overlay.hardness > 0) {
            const double inset = (1 - *overlay.hardness) * circle.width() / 2;
            const QRectF inner = circle.adjusted(inset, inset, -inset, -inset);
            QPen light(canvasColors::lightInk, 2.5);
            light.setDashPattern({4 / 2.5, 3 / 2.5});
            painter.setPen(light);
            painter.drawEllipse(inner);
            QPen dark(canvasColors::darkInk, 1);
            dark.setDashPattern({4, 3});
            painter.setPen(dark);
            painter.drawEllipse(inner);
        }
    }
    if (overlay.marker) {
        const gfx::Point m = *overlay.marker;
        QPainterPath cross;
        cross.moveTo(m.x - 7, m.y);
        cross.lineTo(m.x + 7, m.y);
        cross.moveTo(m.x, m.y - 7);
        cross.lineTo(m.x, m.y + 7);
        painter.strokePath(cross, QPen(canvasColors::lightInk, 3, Qt::SolidLine, Qt::RoundCap));
        painter.strokePath(cross, QPen(canvasColors::darkInk, 1, Qt::SolidLine, Qt::RoundCap));
    }
    painter.restore();
}

void drawSampleRingOverlay(QPainter& painter, const SampleRing& ring)
{
    if (!ring.visible) return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QRectF b = qrect(ring.frame);
    const QRectF band = b.adjusted(15, 15, -15, -15);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(canvasColors::sampleRingBand, 24));
    painter.drawEllipse(band);
    painter.setClipRect(QRectF(b.x(), b.y(), b.width(), b.height() / 2));
    painter.setPen(QPen(paletteColor(ring.sampled), 16));
    painter.drawEllipse(band);
    painter.setClipRect(QRectF(b.x(), b.center().y(), b.width(), b.height() / 2));
    painter.setPen(QPen(paletteColor(ring.original), 16));
    painter.drawEllipse(band);
    painter.restore();
}

} // namespace lv
