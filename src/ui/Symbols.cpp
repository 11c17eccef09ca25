/*
 * Draws the interface's symbols as vector shapes in one colour, at whatever size is asked for. The
 * shapes are laid out in a square of 24 units with y pointing down; drawSymbol fits that square
 * into the target box, prepares the pens and hands over to draw, which holds the shape of each
 * symbol. Widgets can call drawSymbol straight from a paint event, while symbolIcon wraps the same
 * path in an icon engine, so icons are also drawn anew for each size and mode. symbolNamed turns a
 * textual name into a symbol.
 */
#include "ui/Symbols.h"

#include <QGuiApplication>
#include <QIconEngine>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace lv::ui {

namespace {

constexpr double design = 24; // the design box

// Joins the points in order. `closed` adds the last side and a proper join at the first point; an
// open line ends in the pen's caps there.
QPainterPath polyline(std::initializer_list<QPointF> points, bool closed = false)
{
    QPainterPath path;
    bool first = true;
    for (const QPointF& p : points) {
        if (first) path.moveTo(p);
        else path.lineTo(p);
        first = false;
    }
    if (closed) path.closeSubpath();
    return path;
}

// Makes an open V whose arms run back from the tip, each 0.55 radians (about 31.5 degrees) off the
// line towards `from`. Only the direction of `from` counts, not its distance. With tip (5, 5),
// from (12, 12) and length 5.5 the arms end near (10.35, 6.28) and (6.28, 10.35).
QPainterPath arrowHead(QPointF tip, QPointF from, double length)
{
    const double angle = std::atan2(tip.y() - from.y(), tip.x() - from.x());
    const double spread = 0.55;
    const QPointF a = tip - QPointF(std::cos(angle - spread), std::sin(angle - spread)) * length;
    const QPointF b = tip - QPointF(std::cos(angle + spread), std::sin(angle + spread)) * length;
    return polyline({a, tip, b});
}

// A four-pointed sparkle.
QPainterPath sparkle(QPointF c, double r)
{
    QPainterPath p;
    p.moveTo(c.x(), c.y() - r);
    // The centre is the control point of all four curves, which pulls the sides inwards: halfway
    // along, this one passes only r/4 to the right of and r/4 above the centre.
    p.quadTo(c, QPointF(c.x() + r, c.y()));
    p.quadTo(c, QPointF(c.x(), c.y() + r));
    p.quadTo(c, QPointF(c.x() - r, c.y()));
    p.quadTo(c, QPointF(c.x(), c.y() - r));
    return p;
}

// What draw paints with, made by drawSymbol for each call. The widths are in design units and grow
// with the symbol.
struct Pens {
    QPen line;
    QPen dashed;
    QBrush fill;
};

// Shared by the plain magnifier and both zoom symbols, whose signs are centred on the lens at (10,
// 10).
void magnifierGlass(QPainter& p, const Pens& pens)
{
    p.setPen(pens.line);
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(10, 10), 6.5, 6.5);
    QPen handle = pens.line;
    handle.setWidthF(2.6);
    p.setPen(handle);
    // Starts about 6.8 units from the lens's centre, just beyond its radius of 6.5, so the thick
    // handle meets the rim without reaching far into the glass.
    p.drawLine(QPointF(14.8, 14.8), QPointF(20.5, 20.5));
    // The zoom symbols draw their signs next and need the normal pen back, not the thick one of
    // the handle.
    p.setPen(pens.line);
}

// Each case starts with the normal line and no fill, and may leave the pen and brush changed,
// because drawSymbol restores the painter afterwards. A case that moves or turns the painter and
// then draws more in plain coordinates has to restore it itself first.
void draw(QPainter& p, Symbol symbol, const Pens& pens)
{
    p.setPen(pens.line);
    p.setBrush(Qt::NoBrush);
    switch (symbol) {
    case Symbol::move:
        p.drawLine(QPointF(5.5, 5.5), QPointF(18.5, 18.5));
        p.drawPath(arrowHead({5, 5}, {12, 12}, 5.5));
        p.drawPath(arrowHead({19, 19}, {12, 12}, 5.5));
        break;
    case Symbol::rectangleDashed:
        p.setPen(pens.dashed);
        p.drawRoundedRect(QRectF(3.5, 5.5, 17, 13), 1.5, 1.5);
        break;
    case Symbol::circleDashed:
        p.setPen(pens.dashed);
        p.drawEllipse(QPointF(12, 12), 8.5, 8.5);
        break;
    case Symbol::lasso: {
        p.drawEllipse(QPointF(12.5, 9.5), 8.5, 5.5);
        QPainterPath tail;
        tail.moveTo(8.5, 14.3);
        tail.cubicTo(6.5, 16.5, 9.5, 18.5, 7.5, 21);
        p.drawPath(tail);
        p.setBrush(pens.fill);
        p.drawEllipse(QPointF(8.4, 14.6), 1.4, 1.4);
        break;
    }
    case Symbol::polygonalLasso: {
        p.drawPath(polyline({{9, 15}, {3.5, 9}, {11, 3.5}, {20.5, 7}, {17.5, 15}, {9, 15}}));
        QPainterPath tail;
        tail.moveTo(9, 15);
        tail.cubicTo(7, 17, 10, 19, 8, 21.5);
        p.drawPath(tail);
        p.setBrush(pens.fill);
        p.drawEllipse(QPointF(9, 15), 1.4, 1.4);
        break;
    }
    case Symbol::wand: {
        QPen stick = pens.line;
        stick.setWidthF(2.4);
        p.setPen(stick);
        p.drawLine(QPointF(4.5, 19.5), QPointF(14.5, 9.5));
        // Filled without an outline: a stroke with round joins would blunt the thin points of the
        // sparkles.
        p.setPen(Qt::NoPen);
        p.setBrush(pens.fill);
        p.drawPath(sparkle({17.5, 6}, 3.6));
        p.drawPath(sparkle({20.5, 12.5}, 2.2));
        p.drawPath(sparkle({11, 4}, 2.2));
        break;
    }
    case Symbol::objectSelection: {
        p.setPen(pens.dashed);
        p.drawRoundedRect(QRectF(3, 3, 15, 15), 2.5, 2.5);
        p.setPen(pens.line);
        p.setBrush(pens.fill);
        p.drawPath(polyline({{11, 10}, {20.5, 14}, {16.2, 15.6}, {18.8, 20.3}, {17, 21.2}, {14.6, 16.6}, {11.6, 19.5}},
                            true));
        break;
    }
    case Symbol::crop:
        p.drawPath(polyline({{7, 2.5}, {7, 17}, {21.5, 17}}));
        p.drawPath(polyline({{2.5, 7}, {17, 7}, {17, 21.5}}));
        break;
    case Symbol::brush: {
        QPen handle = pens.line;
        handle.setWidthF(2.6);
        p.setPen(handle);
        p.drawLine(QPointF(20.5, 3.5), QPointF(12.5, 11.5));
        p.setPen(pens.line);
        p.setBrush(pens.fill);
        QPainterPath tip;
        tip.moveTo(12.8, 10.2);
        tip.cubicTo(15.5, 13, 13.5, 16.5, 10.5, 17.2);
        tip.cubicTo(8, 17.8, 5.5, 19, 3.5, 21);
        tip.cubicTo(4.5, 18, 5.2, 15.5, 6.5, 13.5);
        tip.cubicTo(8, 11.2, 10.5, 8.8, 12.8, 10.2);
        p.drawPath(tip);
        break;
    }
    case Symbol::eraser: {
        // Drawn lying flat around its own centre, then turned so that the filled end points down
        // to the left. The restore also brings back the unturned axes, which the ground line below
        // needs.
        p.save();
        p.translate(12, 11);
        p.rotate(-40);
        p.drawRoundedRect(QRectF(-8, -4.5, 16, 9), 2, 2);
        p.setBrush(pens.fill);
        p.drawRoundedRect(QRectF(-8, -4.5, 6.5, 9), 2, 2);
        p.restore();
        p.drawLine(QPointF(9, 20.5), QPointF(21, 20.5));
        break;
    }
    case Symbol::bandage: {
        p.save();
        p.translate(12, 12);
        p.rotate(-45);
        p.drawRoundedRect(QRectF(-10.5, -4.5, 21, 9), 4.5, 4.5);
        p.drawRect(QRectF(-4, -4.5, 8, 9));
        // The four dots are fill only; an outline 1.6 wide would swamp circles with a radius of
        // 0.8.
        p.setPen(Qt::NoPen);
        p.setBrush(pens.fill);
        for (double x : {-1.6, 1.6})
            for (double y : {-1.6, 1.6}) p.drawEllipse(QPointF(x, y), 0.8, 0.8);
        p.restore();
        break;
    }
    case Symbol::cloneStamp: {
        p.drawEllipse(QPointF(12, 5.5), 3.2, 3.2);
        p.drawPath(polyline({{10.3, 8.3}, {10.3, 11.5}, {5.5, 13}, {5.5, 16.5}, {18.5, 16.5}, {18.5, 13}, {13.7, 11.5},
                             {13.7, 8.3}}));
        p.setBrush(pens.fill);
        p.drawRoundedRect(QRectF(4, 18.5, 16, 2.6), 1, 1);
        break;
    }
    case Symbol::drop: {
        QPainterPath drop;
        drop.moveTo(12, 3);
        drop.cubicTo(14.5, 7.5, 18.5, 11, 18.5, 14.5);
        drop.cubicTo(18.5, 18.5, 15.5, 21, 12, 21);
        drop.cubicTo(8.5, 21, 5.5, 18.5, 5.5, 14.5);
        drop.cubicTo(5.5, 11, 9.5, 7.5, 12, 3);
        p.drawPath(drop);
        break;
    }
    case Symbol::gradient: {
        // The ramp's points are in design units too, so it scales with the square. Both ends have
        // the same colour and differ in alpha, so the ramp fades out without passing through
        // another hue.
        QLinearGradient ramp(QPointF(4, 4), QPointF(20, 20));
        QColor solid = pens.fill.color();
        QColor clear = solid;
        clear.setAlphaF(0.05f);
        ramp.setColorAt(0, clear);
        ramp.setColorAt(1, solid);
        p.setBrush(ramp);
        p.drawRoundedRect(QRectF(3.5, 3.5, 17, 17), 3, 3);
        break;
    }
    case Symbol::shapes:
        p.drawEllipse(QPointF(9, 15), 6, 6);
        // Drawn second so that the filled square lies over the circle's upper right part.
        p.setBrush(pens.fill);
        p.drawRoundedRect(QRectF(10.5, 3, 10.5, 10.5), 1.5, 1.5);
        break;
    case Symbol::text: {
        QPen heavy = pens.line;
        heavy.setWidthF(2.2);
        p.setPen(heavy);
        p.drawLine(QPointF(3, 5), QPointF(15, 5));
        p.drawLine(QPointF(9, 5), QPointF(9, 20));
        p.setPen(pens.line);
        p.drawLine(QPointF(14, 11), QPointF(21, 11));
        p.drawLine(QPointF(17.5, 11), QPointF(17.5, 20));
        break;
    }
    case Symbol::eyedropper: {
        p.setBrush(pens.fill);
        // Drawn upright and then turned 45 degrees clockwise: the tip at (0, 10) lands near (4.9,
        // 19.1) at the lower left, the bulb at the upper right.
        p.save();
        p.translate(12, 12);
        p.rotate(45);
        p.drawRoundedRect(QRectF(-2.6, -11, 5.2, 6), 2.4, 2.4);
        p.setBrush(Qt::NoBrush);
        p.drawLine(QPointF(-4.5, -4.5), QPointF(4.5, -4.5));
        p.drawPath(polyline({{-1.8, -4.5}, {-1.8, 7}, {0, 10}, {1.8, 7}, {1.8, -4.5}}));
        p.restore();
        break;
    }
    case Symbol::hand: {
        QPen finger = pens.line;
        finger.setWidthF(1.5);
        p.setPen(finger);
        QPainterPath hand;
        hand.moveTo(7, 13);
        hand.lineTo(7, 6.5);
        // Each fingertip is a half circle, from the left (180 degrees) clockwise over the top to
        // the right. The line before it must end where the arc starts, here (7, 6.5), as arcTo
        // otherwise adds a joining line. The arc ends at (10, 6.5), from where the next line goes
        // down.
        hand.arcTo(QRectF(7, 5, 3, 3), 180, -180);
        hand.lineTo(10, 11.5);
        hand.lineTo(10, 4.5);
        hand.arcTo(QRectF(10, 3, 3, 3), 180, -180);
        hand.lineTo(13, 11.5);
        hand.lineTo(13, 5.5);
        hand.arcTo(QRectF(13, 4, 3, 3), 180, -180);
        hand.lineTo(16, 12);
        hand.lineTo(16, 8);
        hand.arcTo(QRectF(16, 6.5, 3, 3), 180, -180);
        hand.lineTo(19, 15);
        hand.cubicTo(19, 19, 16.5, 21.5, 13, 21.5);
        hand.cubicTo(9.5, 21.5, 7.8, 19.5, 6, 17);
        hand.lineTo(3.6, 13.6);
        hand.cubicTo(2.8, 12.4, 4.6, 11, 5.6, 12);
        hand.lineTo(7, 13.5);
        p.drawPath(hand);
        break;
    }
    case Symbol::magnifier:
        magnifierGlass(p, pens);
        break;
    case Symbol::plus:
        p.drawLine(QPointF(12, 4.5), QPointF(12, 19.5));
        p.drawLine(QPointF(4.5, 12), QPointF(19.5, 12));
        break;
    case Symbol::zoomIn:
        magnifierGlass(p, pens);
        p.drawLine(QPointF(10, 7), QPointF(10, 13));
        p.drawLine(QPointF(7, 10), QPointF(13, 10));
        break;
    case Symbol::zoomOut:
        magnifierGlass(p, pens);
        p.drawLine(QPointF(7, 10), QPointF(13, 10));
        break;
    case Symbol::xmark:
        p.drawLine(QPointF(6, 6), QPointF(18, 18));
        p.drawLine(QPointF(18, 6), QPointF(6, 18));
        break;
    case Symbol::chevronDown:
        p.drawPath(polyline({{5, 9}, {12, 16}, {19, 9}}));
        break;
    case Symbol::textAlignLeft:
    case Symbol::textAlignCenter:
    case Symbol::textAlignRight:
        // Four lines of text, long and short by turns, lined up on one side or centred.
        for (int i = 0; i < 4; ++i) {
            const double length = i % 2 == 0 ? 16 : 10;
            const double y = 6 + i * 4;
            // Lines keep within 4 to 20. The second one, 10 long, runs from 4 to 14 on the left,
            // 10 to 20 on the right and 7 to 17 when centred.
            const double x = symbol == Symbol::textAlignLeft     ? 4
                             : symbol == Symbol::textAlignRight ? 20 - length
                                                                : 12 - length / 2;
            p.drawLine(QPointF(x, y), QPointF(x + length, y));
        }
        break;
    case Symbol::layers:
        // Goes from the back sheet (y = 15) to the front one (y = 6), so the filled front sheet is
        // painted last and covers the lines it overlaps. The sheets are 8 high but only 4.5 apart.
        for (int i = 2; i >= 0; --i) {
            const double y = 6 + i * 4.5;
            p.setBrush(i == 0 ? pens.fill : QBrush(Qt::NoBrush));
            p.drawPath(polyline({{12, y - 4}, {21, y}, {12, y + 4}, {3, y}}, true));
        }
        break;
    }
}

// Keeps just the symbol and the colour and paints on request, so one icon serves all sizes. The on
// and off states look the same.
class SymbolIconEngine final : public QIconEngine {
public:
    SymbolIconEngine(Symbol symbol, QColor color) : symbol_(symbol), color_(std::move(color)) {}
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override
    {
        QColor color = color_;
        // Fades relative to the colour's own alpha, so 0.8 becomes 0.28. The other modes use the
        // colour unchanged.
        if (mode == QIcon::Disabled) color.setAlphaF(color.alphaF() * 0.35f);
        drawSymbol(*painter, symbol_, rect, color);
    }
    // `size` is in device pixels already (QIcon multiplied it by the ratio
    // asked for): the picture fills exactly that many pixels.
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return scaledPixmap(size, mode, state, 1.0);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        // The scale does not change the number of pixels; it only marks how dense they are. A size
        // of 48 x 48 with scale 2 gives 48 x 48 pixels that count as 24 x 24 in layout. Values
        // below 1 are raised to 1.
        scale = std::max<qreal>(scale, 1.0);
        QPixmap pixmap(size);
        // A new pixmap's content is undefined, and the symbol leaves much of the box unpainted.
        pixmap.fill(Qt::transparent);
        {
            // The inner block ends the painter before the pixmap is changed and returned.
            QPainter painter(&pixmap);
            paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        }
        // Set after painting: with the ratio already in place the painter would work in logical
        // units, and the rectangle in pixels would be too large.
        pixmap.setDevicePixelRatio(scale);
        return pixmap;
    }
    QIconEngine* clone() const override { return new SymbolIconEngine(symbol_, color_); }

private:
    Symbol symbol_;
    QColor color_;
};

} // namespace

// Compares exactly, case included, and gives nothing for an unknown name. Some symbols, such as
// the zoom and text alignment ones, have no name here and can only be asked for by their
// enumerator.
std::optional<Symbol> symbolNamed(std::string_view name)
{
    // The count must match the rows: with more rows it does not compile, with fewer the spare
    // entries have empty names and an empty name would find one.
    static constexpr std::array<std::pair<std::string_view, Symbol>, 19> names = {{
        {"arrow.up.left.and.arrow.down.right", Symbol::move},
        {"rectangle.dashed", Symbol::rectangleDashed},
        {"circle.dashed", Symbol::circleDashed},
        {"lasso", Symbol::lasso},
        {"wand.and.stars", Symbol::wand},
        {"crop", Symbol::crop},
        {"paintbrush.pointed", Symbol::brush},
        {"eraser", Symbol::eraser},
        {"bandage", Symbol::bandage},
        {"seal", Symbol::cloneStamp},
        {"drop", Symbol::drop},
        {"square.bottomhalf.filled", Symbol::gradient},
        {"square.on.circle", Symbol::shapes},
        {"textformat", Symbol::text},
        {"eyedropper", Symbol::eyedropper},
        {"hand.draw", Symbol::hand},
        {"magnifyingglass", Symbol::magnifier},
        {"plus", Symbol::plus},
        {"xmark", Symbol::xmark},
    }};
    for (const auto& [n, s] : names)
        if (n == name) return s;
    return std::nullopt;
}

// Fits the square into the middle of the box by its shorter side and leaves the painter as it was.
// A box of 48 x 30 at the origin gives a side of 30, a shift of (9, 0) and a scale of 1.25, so the
// 1.6 line becomes 2 wide.
void drawSymbol(QPainter& painter, Symbol symbol, const QRectF& box, const QColor& color)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const double side = std::min(box.width(), box.height());
    // Moves before scaling, so that the shift is measured in the box's units and not in design
    // units.
    painter.translate(box.center().x() - side / 2, box.center().y() - side / 2);
    painter.scale(side / design, side / design);
    Pens pens;
    pens.line = QPen(color, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    pens.dashed = QPen(color, 1.6, Qt::CustomDashLine, Qt::FlatCap, Qt::RoundJoin);
    // Dash lengths are multiples of the pen's width: 3.2 units drawn, 2.56 left out. The flat caps
    // keep the gaps that long; round ones would reach into them.
    pens.dashed.setDashPattern({2.0, 1.6});
    pens.fill = QBrush(color);
    draw(painter, symbol, pens);
    painter.restore();
}

// The icon takes ownership of the engine.
QIcon symbolIcon(Symbol symbol, const QColor& color) { return QIcon(new SymbolIconEngine(symbol, color)); }

} // namespace lv::ui
