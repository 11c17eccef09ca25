#include "canvas/TransformOverlayGeometry.h"

#include "layers/LayerTargeting.h"
#include "model/LayerOrder.h"
#include "paint/PaintState.h"
#include "transform/CropTool.h"
#include "transform/TransformSession.h"
#include "transform/TransformState.h"
#include "viewport/ViewportState.h"

#include <cmath>
#include <numbers>

namespace lv {

namespace {

constexpr std::array<gfx::Point, 8> unitSquare = {gfx::Point{0, 0},   gfx::Point{0.5, 0}, gfx::Point{1, 0},
                                                  gfx::Point{1, 0.5}, gfx::Point{1, 1},   gfx::Point{0.5, 1},
                                                  gfx::Point{0, 1},   gfx::Point{0, 0.5}};

gfx::Point midpoint(gfx::Point a, gfx::Point b) { return {(a.x + b.x) / 2, (a.y + b.y) / 2}; }

double distance(gfx::Point a, gfx::Point b) { return std::hypot(a.x - b.x, a.y - b.y); }

struct DocumentSize {
    double width, height;
};

std::optional<DocumentSize> documentSize(const EditorSession& session)
{
    if (!session.document()) return std::nullopt;
    return DocumentSize{static_cast<double>(session.document()->width), static_cast<double>(session.document()->height)};
}

} // namespace

TransformOverlayGeometry TransformOverlayGeometry::fromCorners(const std::array<gfx::Point, 4>& corners,
                                                               const CanvasViewport& viewport, double w, double h)
{
    std::array<gfx::Point, 4> c{};
    for (size_t i = 0; i < 4; ++i) c[i] = viewport.viewPoint(corners[i], w, h);
    TransformOverlayGeometry g;
    g.handles = {c[0], midpoint(c[0], c[1]), c[1], midpoint(c[1], c[2]),
                 c[2], midpoint(c[2], c[3]), c[3], midpoint(c[3], c[0])};
    g.rotationHandle = g.handles[1];
    g.showsRotation = false;
    return g;
}

TransformOverlayGeometry TransformOverlayGeometry::fromFrame(const LayerTransform& frame, const CanvasViewport& viewport,
                                                             double w, double h)
{
    const double a = frame.radians();
    const double cs = std::cos(a), sn = std::sin(a);
    const gfx::Point c = frame.center();
    TransformOverlayGeometry g;
    for (size_t i = 0; i < 8; ++i) {
        const double e = (unitSquare[i].x - 0.5) * frame.size.width;
        const double f = (unitSquare[i].y - 0.5) * frame.size.height;
        g.handles[i] = viewport.viewPoint({c.x + e * cs - f * sn, c.y + e * sn + f * cs}, w, h);
    }
    g.rotationHandle = g.handles[1] + gfx::Point{28 * sn, -28 * cs};
    g.showsRotation = true;
    return g;
}

std::optional<gfx::AffineTransform> documentToView(const EditorSession& session)
{
    const auto size = documentSize(session);
    if (!size) return std::nullopt;
    return viewportState(session).viewport->documentToView(size->width, size->height);
}

std::optional<TransformOverlayGeometry> transformGeometry(const EditorSession& session)
{
    if (session.target.tool.get() != NavigationTool::move) return std::nullopt;
    const TransformState& transform = transformState(session);
    const auto& edit = transform.transformEdit.get();
    if (!transform.showsTransformControls.get() && !(edit && edit->persistent)) return std::nullopt;
    const auto size = documentSize(session);
    if (!size) return std::nullopt;
    const CanvasViewport& viewport = viewportState(session).viewport.get();

    if ((edit && edit->group) || (!edit && session.isMultiLayerSelection())) {
        if (edit && edit->corners) return TransformOverlayGeometry::fromCorners(*edit->corners, viewport, size->width, size->height);
        const std::optional<LayerTransform> frame = edit ? std::optional<LayerTransform>(edit->draft) : selectedLayersBounds(session);
        if (!frame) return std::nullopt;
        return TransformOverlayGeometry::fromFrame(*frame, viewport, size->width, size->height);
    }
    const ImageLayer* layer = session.activeLayer();
    if (!layer || !layer->asset || layer->isGroup) return std::nullopt;
    if (!LayerOrder::resolve(*session.document())->visibleIDs.contains(layer->id)) return std::nullopt;
    if (edit && edit->layerID == layer->id && edit->corners)
        return TransformOverlayGeometry::fromCorners(*edit->corners, viewport, size->width, size->height);
    return TransformOverlayGeometry::fromFrame(transformFrame(session, *layer), viewport, size->width, size->height);
}

std::optional<TransformDrag::Mode> hitTestTransform(const TransformOverlayGeometry& g, gfx::Point p)
{
    if (g.showsRotation && distance(p, g.rotationHandle) <= transformHitTolerance)
        return TransformDrag::Mode{TransformDrag::Kind::rotate, 0};
    for (int i = 0; i < 8; ++i)
        if (distance(p, g.handles[i]) <= transformHitTolerance) return TransformDrag::Mode{TransformDrag::Kind::resize, i};
    constexpr std::array<std::array<int, 3>, 4> edges = {{{0, 2, 1}, {2, 4, 3}, {4, 6, 5}, {6, 0, 7}}};
    for (const auto& [from, to, handle] : edges) {
        const gfx::Point a = g.handles[from], b = g.handles[to];
        const gfx::Point ab = b - a;
        const double lengthSquared = ab.x * ab.x + ab.y * ab.y;
        if (!(lengthSquared > 0)) continue;
        const double t = ((p.x - a.x) * ab.x + (p.y - a.y) * ab.y) / lengthSquared;
        if (t < 0 || t > 1) continue;
        if (distance(p, a + ab * t) <= transformHitTolerance) return TransformDrag::Mode{TransformDrag::Kind::resize, handle};
    }
    return std::nullopt;
}

CursorKind resizeCursor(int handle, const TransformOverlayGeometry& g)
{
    constexpr std::array<double, 8> offsets = {45, 90, 135, 0, 45, 90, 135, 0};
    const gfx::Point across = g.handles[2] - g.handles[0], down = g.handles[6] - g.handles[0];
    const double base = std::atan2(across.y, across.x) * 180 / std::numbers::pi;
    // In a mirrored box the box's downward direction lies counter-clockwise
    // of its top edge on screen, so the handles' offsets turn the other way.
    const double turn = across.x * down.y - across.y * down.x < 0 ? -1 : 1;
    const double angle = base + turn * offsets[static_cast<size_t>(std::clamp(handle, 0, 7))];
    const auto k = static_cast<long long>(std::round(angle / 45));
    switch (((k % 4) + 4) % 4) {
    case 0: return CursorKind::resizeLeftRight;
    case 1: return CursorKind::resizeDiagonalFalling;
    case 2: return CursorKind::resizeUpDown;
    default: return CursorKind::resizeDiagonalRising;
    }
}

std::optional<gfx::Rect> cropRectInView(const EditorSession& session)
{
    const auto rect = effectiveCropRect(session);
    const auto size = documentSize(session);
    if (!rect || !size) return std::nullopt;
    return viewportState(session).viewport->viewRect(*rect, size->width, size->height);
}

std::vector<gfx::Point> cropHandlePoints(const EditorSession& session)
{
    const auto r = cropRectInView(session);
    if (!r) return {};
    std::vector<gfx::Point> points;
    for (const gfx::Point& u : unitSquare) points.push_back({r->minX() + u.x * r->width(), r->minY() + u.y * r->height()});
    return points;
}

std::vector<std::pair<int, gfx::Rect>> cropHandleHitAreas(const EditorSession& session)
{
    const auto r = cropRectInView(session);
    if (!r) return {};
    const std::vector<gfx::Point> h = cropHandlePoints(session);
    const double half = cropHandleHitSize / 2;
    std::vector<std::pair<int, gfx::Rect>> areas;
    for (int i : {0, 2, 4, 6})
        areas.push_back({i, gfx::Rect(h[i].x - half, h[i].y - half, cropHandleHitSize, cropHandleHitSize)});
    for (int i : {1, 5})
        areas.push_back({i, gfx::Rect(r->minX() + half, h[i].y - half, std::max(r->width() - cropHandleHitSize, 0.0),
                                      cropHandleHitSize)});
    for (int i : {3, 7})
        areas.push_back({i, gfx::Rect(h[i].x - half, r->minY() + half, cropHandleHitSize,
                                      std::max(r->height() - cropHandleHitSize, 0.0))});
    return areas;
}

std::optional<std::pair<gfx::Point, gfx::Point>> gradientLineInView(const EditorSession& session)
{
    const auto& edit = paintState(session).gradientEdit.get();
    const auto size = documentSize(session);
    if (!edit || !size || !(edit->length() >= 0.5)) return std::nullopt;
    const CanvasViewport& viewport = viewportState(session).viewport.get();
    return std::pair{viewport.viewPoint(edit->start, size->width, size->height),
                     viewport.viewPoint(edit->end, size->width, size->height)};
}

} // namespace lv
