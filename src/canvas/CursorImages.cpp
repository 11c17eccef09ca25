#include "canvas/CursorImages.h"

#include "canvas/CanvasColors.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <cmath>
#include <functional>
#include <map>
#include <numbers>
#include <tuple>

namespace lv {

namespace {

using Glyph = std::function<void(QPainter&, const QColor&)>;

// The arrow's outline with its tip at the origin (y down).
QPainterPath arrowPointerPath()
{
    QPainterPath p;
    p.moveTo(0, 0);
    p.lineTo(0, 16.5);
    p.lineTo(3.9, 12.8);
    p.lineTo(6.6, 19);
    p.lineTo(9.2, 17.9);
    p.lineTo(6.6, 11.8);
    p.lineTo(11.8, 11.8);
    p.closeSubpath();
    return p;
}

// Stand-ins for the system's arrow, crosshair and pointing hand, drawn at
// the image origin; the cursors built on them keep their hot spots.
constexpr QPoint arrowHotSpot{4, 3};
constexpr QPoint crosshairHotSpot{8, 8};
constexpr QPoint handHotSpot{6, 1};

void drawArrow(QPainter& p, QPointF at, const QColor& fill, const QColor& stroke, bool shadow)
{
    const QPainterPath path = arrowPointerPath().translated(at);
    if (shadow) {
        // A soft shadow one point below the outline.
        for (int i = 1; i <= 3; ++i)
            p.strokePath(path.translated(0, 1), QPen(canvasColors::darkInkAt(0.35 / i), 2.2 + i, Qt::SolidLine,
                                                     Qt::RoundCap, Qt::RoundJoin));
    }
    p.strokePath(path, QPen(stroke, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.fillPath(path, fill);
}

void drawSystemArrow(QPainter& p) { drawArrow(p, arrowHotSpot, canvasColors::darkInk, canvasColors::lightInk, false); }

void drawSystemCrosshair(QPainter& p)
{
    QPainterPath cross;
    const double c = crosshairHotSpot.x(), r = 7.5;
    cross.moveTo(c - r, c);
    cross.lineTo(c - 2, c);
    cross.moveTo(c + 2, c);
    cross.lineTo(c + r, c);
    cross.moveTo(c, c - r);
    cross.lineTo(c, c - 2);
    cross.moveTo(c, c + 2);
    cross.lineTo(c, c + r);
    p.strokePath(cross, QPen(canvasColors::lightInk, 3, Qt::SolidLine, Qt::FlatCap));
    p.strokePath(cross, QPen(canvasColors::darkInk, 1, Qt::SolidLine, Qt::FlatCap));
}

void drawSystemHand(QPainter& p)
{
    QPainterPath hand;
    hand.addRoundedRect(QRectF(4.5, 0.5, 3, 9), 1.5, 1.5);       // the pointing finger
    hand.addRoundedRect(QRectF(2, 7.5, 11, 9.5), 3, 3);          // the palm
    hand.addRoundedRect(QRectF(7.5, 5.5, 2.6, 4), 1.2, 1.2);
    hand.addRoundedRect(QRectF(10, 6, 2.6, 4), 1.2, 1.2);
    hand.setFillRule(Qt::WindingFill);
    p.strokePath(hand.simplified(), QPen(canvasColors::darkInk, 1.6));
    p.fillPath(hand.simplified(), canvasColors::lightInk);
}

// A glyph drawn white several times around a circle, then black on top: a
// white outline that keeps it legible on any picture.
void drawHaloed(QPainter& p, const Glyph& glyph, int copies, double radius)
{
    for (int i = 0; i < copies; ++i) {
        const double a = 2 * std::numbers::pi * i / copies;
        p.save();
        p.translate(radius * std::cos(a), radius * std::sin(a));
        glyph(p, canvasColors::lightInk);
        p.restore();
    }
    glyph(p, canvasColors::darkInk);
}

// ---- Symbols (drawn inside a 20-point square at (2, 2) unless stated) ----

void scissorsGlyph(QPainter& p, const QColor& color, QRectF r)
{
    const double u = r.width() / 20;
    const auto at = [&](double x, double y) { return QPointF(r.x() + x * u, r.y() + y * u); };
    QPainterPath blades;
    blades.moveTo(at(7, 13));
    blades.lineTo(at(18, 2));
    blades.moveTo(at(13, 13));
    blades.lineTo(at(2, 2));
    p.strokePath(blades, QPen(color, 2.2 * u, Qt::SolidLine, Qt::RoundCap));
    p.setPen(QPen(color, 2 * u));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(at(5, 16), 3.2 * u, 3.2 * u);
    p.drawEllipse(at(15, 16), 3.2 * u, 3.2 * u);
}

void rotateGlyph(QPainter& p, const QColor& color)
{
    const QRectF circle(6, 6, 12, 12);
    QPen pen(color, 2, Qt::SolidLine, Qt::FlatCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawArc(circle, 30 * 16, 130 * 16);
    p.drawArc(circle, 210 * 16, 130 * 16);
    const auto head = [&](QPointF tip, double angle) {
        QPainterPath h;
        const double c = std::cos(angle), s = std::sin(angle);
        const auto rot = [&](double x, double y) { return QPointF(tip.x() + x * c - y * s, tip.y() + x * s + y * c); };
        h.moveTo(rot(0, 0));
        h.lineTo(rot(-4, -3.2));
        h.lineTo(rot(-4, 3.2));
        h.closeSubpath();
        p.fillPath(h, color);
    };
    head(QPointF(12 + 6 * std::cos(std::numbers::pi * 160 / 180), 12 - 6 * std::sin(std::numbers::pi * 160 / 180) + 2),
         std::numbers::pi / 2);
    head(QPointF(12 + 6 * std::cos(std::numbers::pi * 340 / 180), 12 - 6 * std::sin(std::numbers::pi * 340 / 180) - 2),
         -std::numbers::pi / 2);
}

// The pipette runs from its bulb at the top right to its tip at (3, 21).
void eyedropperGlyph(QPainter& p, const QColor& color)
{
    QPainterPath body;
    body.moveTo(3, 21);
    body.lineTo(4, 17);
    body.lineTo(13, 8);
    body.lineTo(16, 11);
    body.lineTo(7, 20);
    body.closeSubpath();
    p.fillPath(body, color);
    QPainterPath bulb;
    bulb.addEllipse(QPointF(17.5, 6.5), 3.6, 3.6);
    p.fillPath(bulb, color);
    p.strokePath([] {
        QPainterPath collar;
        collar.moveTo(11.5, 6.5);
        collar.lineTo(17.5, 12.5);
        return collar;
    }(), QPen(color, 2.4, Qt::SolidLine, Qt::RoundCap));
}

// The lens is centred on (10.2, 10); the handle runs to the bottom right.
void magnifierGlyph(QPainter& p, const QColor& color, bool plus)
{
    const QPointF c(10.2, 10);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(color, 2));
    p.drawEllipse(c, 6.6, 6.6);
    p.strokePath([] {
        QPainterPath handle;
        handle.moveTo(15, 15);
        handle.lineTo(21, 21);
        return handle;
    }(), QPen(color, 3, Qt::SolidLine, Qt::RoundCap));
    QPainterPath sign;
    sign.moveTo(c.x() - 3, c.y());
    sign.lineTo(c.x() + 3, c.y());
    if (plus) {
        sign.moveTo(c.x(), c.y() - 3);
        sign.lineTo(c.x(), c.y() + 3);
    }
    p.strokePath(sign, QPen(color, 1.8, Qt::SolidLine, Qt::FlatCap));
}

void drawSelectionIcon(QPainter& p, SelectionIcon icon, QRectF r)
{
    const double u = r.width() / 18;
    const auto at = [&](double a, double b) { return QPointF(r.x() + a * u, r.y() + b * u); };
    const auto twoStrokes = [&](const QPainterPath& path, double k) {
        p.strokePath(path, QPen(canvasColors::lightInk, 2 + k * u, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.strokePath(path, QPen(canvasColors::darkInk, k * u, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    };
    switch (icon) {
    case SelectionIcon::freehandLasso: {
        QPainterPath loop;
        loop.addEllipse(QRectF(at(1.5, 2), at(16.5, 11.5)));
        loop.moveTo(at(6, 11));
        loop.cubicTo(at(5, 14), at(8, 15), at(7, 17));
        twoStrokes(loop, 1.4);
        break;
    }
    case SelectionIcon::rectangleMarquee:
    case SelectionIcon::ellipseMarquee: {
        QPainterPath shape;
        const QRectF box(at(2, 2), at(16, 16));
        if (icon == SelectionIcon::rectangleMarquee)
            shape.addRect(box);
        else
            shape.addEllipse(box);
        p.strokePath(shape, QPen(canvasColors::lightInk, 2 + 1.4 * u));
        QPen dashed(canvasColors::darkInk, 1.4 * u, Qt::CustomDashLine, Qt::FlatCap);
        dashed.setDashPattern({2, 1.5});
        p.strokePath(shape, dashed);
        break;
    }
    case SelectionIcon::polygonalLasso: {
        QPainterPath path;
        path.moveTo(at(1.2, 7));
        path.lineTo(at(4, 2.4));
        path.lineTo(at(11.8, 1.8));
        path.lineTo(at(16.8, 5.2));
        path.lineTo(at(15.6, 10.4));
        path.lineTo(at(7, 11.6));
        path.closeSubpath();
        path.moveTo(at(8.9, 10.9));
        path.lineTo(at(13.3, 10.5));
        path.lineTo(at(11.6, 14.5));
        path.closeSubpath();
        path.moveTo(at(11.6, 14.5));
        path.lineTo(at(12.9, 17.3));
        twoStrokes(path, 1.4);
        break;
    }
    case SelectionIcon::objectSelection: {
        QPainterPath brackets;
        const auto bracket = [&](QPointF a, QPointF b, QPointF c) {
            brackets.moveTo(a);
            brackets.lineTo(b);
            brackets.lineTo(c);
        };
        bracket(at(2, 6), at(2, 2), at(6, 2));
        bracket(at(12, 2), at(16, 2), at(16, 6));
        bracket(at(16, 12), at(16, 16), at(12, 16));
        bracket(at(6, 16), at(2, 16), at(2, 12));
        twoStrokes(brackets, 1.6);
        QPainterPath pointer;
        pointer.moveTo(at(7, 5));
        pointer.lineTo(at(7, 14));
        pointer.lineTo(at(9.6, 11.7));
        pointer.lineTo(at(11.3, 15.3));
        pointer.lineTo(at(13.2, 14.4));
        pointer.lineTo(at(11.5, 10.9));
        pointer.lineTo(at(14.5, 10.9));
        pointer.closeSubpath();
        p.strokePath(pointer, QPen(canvasColors::lightInk, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.fillPath(pointer, canvasColors::darkInk);
        break;
    }
    }
}

void drawModeBadge(QPainter& p, QPointF centre, SelectionMode mode, double whiteWidth, double blackWidth)
{
    if (mode == SelectionMode::replace) return;
    QPainterPath badge;
    badge.moveTo(centre.x() - 3, centre.y());
    badge.lineTo(centre.x() + 3, centre.y());
    if (mode == SelectionMode::add) {
        badge.moveTo(centre.x(), centre.y() - 3);
        badge.lineTo(centre.x(), centre.y() + 3);
    }
    p.strokePath(badge, QPen(canvasColors::lightInk, whiteWidth, Qt::SolidLine, Qt::RoundCap));
    p.strokePath(badge, QPen(canvasColors::darkInk, blackWidth, Qt::SolidLine, Qt::RoundCap));
}

void drawDashedRectBadge(QPainter& p, QPointF origin)
{
    const QRectF r(origin, QSizeF(8, 6));
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(canvasColors::lightInk, 2.5));
    p.drawRect(r);
    QPen dashed(canvasColors::darkInk, 1, Qt::CustomDashLine, Qt::FlatCap);
    dashed.setDashPattern({2, 1.5});
    p.setPen(dashed);
    p.drawRect(r);
}

struct Recipe {
    QSize size;
    QPoint hotSpot;
    std::function<void(QPainter&)> draw;
};

Recipe recipe(const CanvasCursor& c)
{
    switch (c.kind) {
    case CursorKind::movePixels:
        return {{36, 36}, arrowHotSpot, [](QPainter& p) {
                    drawSystemArrow(p);
                    const QRectF badge(arrowHotSpot + QPointF(9, 12), QSizeF(11, 11));
                    drawHaloed(p, [&](QPainter& q, const QColor& color) { scissorsGlyph(q, color, badge); }, 12, 1.2);
                }};
    case CursorKind::duplicate:
        return {{28, 32}, {4, 3}, [](QPainter& p) {
                    drawArrow(p, QPointF(9, 8), canvasColors::lightInk, canvasColors::darkInk, true);
                    drawArrow(p, QPointF(4, 3), canvasColors::darkInk, canvasColors::lightInk, true);
                }};
    case CursorKind::whiteArrow:
        return {{28, 32}, {4, 3}, [](QPainter& p) { drawArrow(p, QPointF(4, 3), canvasColors::lightInk, canvasColors::darkInk, true); }};
    case CursorKind::move:
        return {{36, 36}, arrowHotSpot, [](QPainter& p) {
                    drawSystemArrow(p);
                    const QPointF c = arrowHotSpot + QPointF(14.5, 17.5);
                    const QPointF arm[] = {{-0.75, -4}, {-2, -4}, {0, -6.5}, {2, -4}, {0.75, -4}, {0.75, -0.75}};
                    QPainterPath path;
                    bool first = true;
                    for (int quarter = 0; quarter < 4; ++quarter) {
                        for (const QPointF& a : arm) {
                            QPointF q;
                            switch (quarter) {
                            case 0: q = {c.x() + a.x(), c.y() + a.y()}; break;
                            case 1: q = {c.x() - a.y(), c.y() + a.x()}; break;
                            case 2: q = {c.x() - a.x(), c.y() - a.y()}; break;
                            default: q = {c.x() + a.y(), c.y() - a.x()}; break;
                            }
                            if (first)
                                path.moveTo(q);
                            else
                                path.lineTo(q);
                            first = false;
                        }
                    }
                    path.closeSubpath();
                    p.strokePath(path, QPen(canvasColors::lightInk, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
                    p.fillPath(path, canvasColors::darkInk);
                }};
    case CursorKind::moveSelection:
        return {{36, 36}, arrowHotSpot, [](QPainter& p) {
                    drawSystemArrow(p);
                    drawDashedRectBadge(p, arrowHotSpot + QPointF(9.5, 13.5));
                }};
    case CursorKind::loadSelection:
        return {{36, 36}, handHotSpot, [](QPainter& p) {
                    drawSystemHand(p);
                    drawDashedRectBadge(p, handHotSpot + QPointF(11.5, 14.5));
                }};
    case CursorKind::selectionTool: {
        const SelectionIcon icon = c.icon;
        const SelectionMode mode = c.mode;
        return {{44, 36}, crosshairHotSpot, [icon, mode](QPainter& p) {
                    drawSystemCrosshair(p);
                    const QRectF g(crosshairHotSpot + QPointF(7, 7), QSizeF(12, 12));
                    drawSelectionIcon(p, icon, g);
                    drawModeBadge(p, QPointF(g.right() + 5, g.center().y()), mode, 3.2, 1.2);
                }};
    }
    case CursorKind::wand: {
        const SelectionMode mode = c.mode;
        return {{34, 34}, {7, 7}, [mode](QPainter& p) {
                    const QPointF o(7, 7);
                    QPainterPath stick;
                    stick.moveTo(o + QPointF(6, 6));
                    stick.lineTo(o + QPointF(20, 20));
                    QPainterPath sparkle;
                    for (const auto& [dx, dy] : {std::pair{0.0, -1.0}, {0.0, 1.0}, {-1.0, 0.0}, {1.0, 0.0}}) {
                        sparkle.moveTo(o + QPointF(2.5 * dx, 2.5 * dy));
                        sparkle.lineTo(o + QPointF(6 * dx, 6 * dy));
                    }
                    if (mode != SelectionMode::replace) {
                        const QPointF b = o + QPointF(17, 5);
                        sparkle.moveTo(b.x() - 3, b.y());
                        sparkle.lineTo(b.x() + 3, b.y());
                        if (mode == SelectionMode::add) {
                            sparkle.moveTo(b.x(), b.y() - 3);
                            sparkle.lineTo(b.x(), b.y() + 3);
                        }
                    }
                    p.strokePath(stick, QPen(canvasColors::lightInk, 5, Qt::SolidLine, Qt::RoundCap));
                    p.strokePath(sparkle, QPen(canvasColors::lightInk, 3.2, Qt::SolidLine, Qt::RoundCap));
                    p.strokePath(stick, QPen(canvasColors::darkInk, 2.4, Qt::SolidLine, Qt::RoundCap));
                    p.strokePath(sparkle, QPen(canvasColors::darkInk, 1.2, Qt::SolidLine, Qt::RoundCap));
                }};
    }
    case CursorKind::rotate:
        return {{24, 24}, {12, 12}, [](QPainter& p) { drawHaloed(p, rotateGlyph, 16, 1.25); }};
    case CursorKind::eyedropper:
    case CursorKind::eyedropperAdd:
    case CursorKind::eyedropperSubtract: {
        const CursorKind kind = c.kind;
        return {{24, 24}, {3, 21}, [kind](QPainter& p) {
                    drawHaloed(p, eyedropperGlyph, 16, 1.25);
                    if (kind == CursorKind::eyedropper) return;
                    const QRectF disc(12.5, 0.5, 11, 11);
                    p.setBrush(canvasColors::lightInk);
                    p.setPen(QPen(canvasColors::darkInk, 1));
                    p.drawEllipse(disc);
                    drawModeBadge(p, disc.center(), kind == CursorKind::eyedropperAdd ? SelectionMode::add : SelectionMode::subtract,
                                  0, 1.6);
                }};
    }
    case CursorKind::zoomIn:
    case CursorKind::zoomOut: {
        const bool plus = c.kind == CursorKind::zoomIn;
        return {{24, 24}, {10, 10}, [plus](QPainter& p) {
                    for (int i = 0; i < 16; ++i) {
                        const double a = 2 * std::numbers::pi * i / 16;
                        p.save();
                        p.translate(1.25 * std::cos(a), 1.25 * std::sin(a));
                        magnifierGlyph(p, canvasColors::lightInk, plus);
                        p.restore();
                    }
                    // The lens is opaque white, so the hot spot reads against any picture.
                    p.setPen(Qt::NoPen);
                    p.setBrush(canvasColors::lightInk);
                    p.drawEllipse(QPointF(10.2, 10), 5.8, 5.8);
                    magnifierGlyph(p, canvasColors::darkInk, plus);
                }};
    }
    default: return {};
    }
}

std::optional<Qt::CursorShape> systemShape(CursorKind kind)
{
    switch (kind) {
    case CursorKind::arrow: return Qt::ArrowCursor;
    case CursorKind::openHand: return Qt::OpenHandCursor;
    case CursorKind::closedHand: return Qt::ClosedHandCursor;
    case CursorKind::iBeam: return Qt::IBeamCursor;
    case CursorKind::crosshair: return Qt::CrossCursor;
    case CursorKind::pointingHand: return Qt::PointingHandCursor;
    case CursorKind::resizeLeftRight: return Qt::SizeHorCursor;
    case CursorKind::resizeUpDown: return Qt::SizeVerCursor;
    case CursorKind::resizeDiagonalFalling: return Qt::SizeFDiagCursor;
    case CursorKind::resizeDiagonalRising: return Qt::SizeBDiagCursor;
    case CursorKind::blank: return Qt::BlankCursor;
    default: return std::nullopt;
    }
}

using CacheKey = std::tuple<int, int, int, int>; // kind, icon, mode, scale × 100

CacheKey keyOf(const CanvasCursor& c, double scale)
{
    const bool withIcon = c.kind == CursorKind::selectionTool;
    const bool withMode = withIcon || c.kind == CursorKind::wand;
    return {static_cast<int>(c.kind), withIcon ? static_cast<int>(c.icon) : 0, withMode ? static_cast<int>(c.mode) : 0,
            static_cast<int>(std::lround(scale * 100))};
}

} // namespace

CursorImage cursorImage(const CanvasCursor& cursor, double deviceScale)
{
    static std::map<CacheKey, CursorImage> cache;
    const double scale = std::isfinite(deviceScale) ? std::clamp(deviceScale, 1.0, 4.0) : 1.0;
    const CacheKey key = keyOf(cursor, scale);
    if (const auto it = cache.find(key); it != cache.end()) return it->second;
    const Recipe r = recipe(cursor);
    CursorImage made;
    if (r.draw) {
        made.size = r.size;
        made.hotSpot = r.hotSpot;
        made.image = QImage(static_cast<int>(std::ceil(r.size.width() * scale)),
                            static_cast<int>(std::ceil(r.size.height() * scale)), QImage::Format_ARGB32_Premultiplied);
        made.image.fill(Qt::transparent);
        made.image.setDevicePixelRatio(scale);
        QPainter painter(&made.image);
        painter.setRenderHint(QPainter::Antialiasing, true);
        r.draw(painter);
    }
    cache.emplace(key, made);
    return made;
}

QCursor qtCursor(const CanvasCursor& cursor, double deviceScale)
{
    if (const auto shape = systemShape(cursor.kind)) return QCursor(*shape);
    const CursorImage image = cursorImage(cursor, deviceScale);
    if (image.image.isNull()) return QCursor(Qt::ArrowCursor);
    return QCursor(QPixmap::fromImage(image.image), image.hotSpot.x(), image.hotSpot.y());
}

} // namespace lv
