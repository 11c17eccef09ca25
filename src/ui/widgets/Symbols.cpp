/*
 * Draws a set of small icons as vector strokes and fills, so one description serves at each size
 * and colour asked for. A caller either paints straight onto a painter with drawSymbol or takes a
 * QIcon from symbolIcon, whose engine calls drawSymbol whenever Qt wants a picture. drawSymbol
 * fits a 24 × 24 design box into the target, prepares the pens and hands over to draw, which holds
 * the shape of each symbol; two selection tools go to drawSelectionToolGlyph and its 18-unit grid
 * instead. symbolNamed maps textual names to symbols. Apart from one cached dither pattern,
 * nothing is shared between calls.
 */
#include "ui/widgets/Symbols.h"

#include "ui/widgets/Theme.h"

#include <QGuiApplication>
#include <QIconEngine>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <utility>

namespace lv::ui {

namespace {

// The literal coordinates in draw and its helpers are written for this size, with y growing
// downwards, so it cannot be changed without redrawing them.
constexpr double design = 24; // the design box

// Joins the points in order. An open path ends in the pen's caps; a closed one gets a line back to
// the first point and a proper join there, which also shows as a clean corner when the shape is
// stroked.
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

// Two barbs of the given length running back from `tip`, each 0.55 radians (about 31.5°) off the
// shaft. `from` only gives the direction; its distance does not matter. For tip (19.5, 15), from
// (12, 15) and length 5 the angle is 0, and the barbs end at about (15.24, 17.61) and (15.24,
// 12.39).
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
    // Runs top, right, bottom, left and back to the top. Using the centre as control point of each
    // side pulls the curve inwards: its middle lies only r/4 from the centre in x and in y, which
    // makes the slim points.
    p.moveTo(c.x(), c.y() - r);
    p.quadTo(c, QPointF(c.x() + r, c.y()));
    p.quadTo(c, QPointF(c.x(), c.y() + r));
    p.quadTo(c, QPointF(c.x() - r, c.y()));
    p.quadTo(c, QPointF(c.x(), c.y() - r));
    return p;
}

// The drawing tools of one drawSymbol call, all in the symbol's colour. They are passed on as
// const, so a shape that needs another line width changes its own copy of `line`.
struct Pens {
    QPen line;
    QPen dashed;
    QBrush fill;
};

// The lens and handle shared by the magnifier and both zoom symbols. The ring of radius 6.5 around
// (10, 10) crosses the diagonal at about 14.6, so the handle starting at 14.8 touches it.
void magnifierGlass(QPainter& p, const Pens& pens)
{
    p.setPen(pens.line);
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(10, 10), 6.5, 6.5);
    QPen handle = pens.line;
    handle.setWidthF(2.6);
    p.setPen(handle);
    p.drawLine(QPointF(14.8, 14.8), QPointF(20.5, 20.5));
    // The zoom symbols draw their plus or minus right after this call and need the normal line
    // again, not the thick handle pen.
    p.setPen(pens.line);
}

// The gradient tool's pattern: columns ramping from 0 to 1, Floyd–Steinberg
// dithered row by row, made once.
const std::array<bool, 256>& gradientIconCells()
{
    static const std::array<bool, 256> cells = [] {
        // Working values, row by row: each column starts at column / 15, so column 0 is 0 and
        // column 15 is 1. The errors of cells already decided are added to them as the scan goes
        // on.
        std::array<double, 256> value{};
        for (int row = 0; row < 16; ++row)
            for (int column = 0; column < 16; ++column) value[size_t(row * 16 + column)] = column / 15.0;
        std::array<bool, 256> set{};
        const auto spread = [&](int row, int column, double amount) {
            // Shares that would fall off the left, right or bottom edge are dropped. Without the
            // column check they would land in a neighbouring row of the flat array. The row needs
            // no lower check, because errors only go to the same row or the next.
            if (row < 16 && column >= 0 && column < 16) value[size_t(row * 16 + column)] += amount;
        };
        for (int row = 0; row < 16; ++row)
            for (int column = 0; column < 16; ++column) {
                const double v = value[size_t(row * 16 + column)];
                // Row 0 as an example: the errors carried along lift column 5 from 0.333 to about
                // 0.502, so it is set. Its error is then about -0.498, which pulls column 6 from
                // 0.4 down to about 0.18, so that one stays empty.
                const bool on = v >= 0.5;
                set[size_t(row * 16 + column)] = on;
                const double error = on ? v - 1 : v;
                // The four shares add up to 16/16 and go only to cells not yet visited. The scan
                // must therefore run left to right and top to bottom, or cells already decided
                // would receive error that no longer counts.
                spread(row, column + 1, error * 7 / 16);
                spread(row + 1, column - 1, error * 3 / 16);
                spread(row + 1, column, error * 5 / 16);
                spread(row + 1, column + 1, error * 1 / 16);
            }
        return set;
    }();
    return cells;
}

// Draws one symbol in design coordinates; drawSymbol has already moved and scaled the painter. The
// cases may leave pen and brush changed, since drawSymbol restores the painter afterwards. A case
// that rotates or clips and then draws more has its own save and restore.
void draw(QPainter& p, Symbol symbol, const Pens& pens)
{
    p.setPen(pens.line);
    p.setBrush(Qt::NoBrush);
    switch (symbol) {
    case Symbol::move:
        p.drawLine(QPointF(5.5, 5.5), QPointF(18.5, 18.5));
        // The point (12, 12) only sets the direction, so the two heads look outwards along the
        // same diagonal.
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
        // The knot is filled last so that it covers the place where the tail leaves the loop.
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
        // The sparkles are filled without an outline; the thick pen of the stick would round off
        // their fine points.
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
        p.save();
        p.translate(12, 11);
        // Negative angles turn counter-clockwise on screen, so the right end of the block goes up
        // and the filled part, at its left end, points down to the surface.
        p.rotate(-40);
        p.drawRoundedRect(QRectF(-8, -4.5, 16, 9), 2, 2);
        p.setBrush(pens.fill);
        p.drawRoundedRect(QRectF(-8, -4.5, 6.5, 9), 2, 2);
        // Must come before the baseline is drawn, which would otherwise be tilted with the block.
        // It also takes back the brush.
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
        p.setPen(Qt::NoPen);
        p.setBrush(pens.fill);
        // Two by two dots on the pad, given in the turned coordinates around the bandage's middle,
        // so they tilt along with it.
        for (double x : {-1.6, 1.6})
            for (double y : {-1.6, 1.6}) p.drawEllipse(QPointF(x, y), 0.8, 0.8);
        p.restore();
        break;
    }
    case Symbol::cloneStamp: {
        // Knob, stem, body and base of a stamp, as one filled path (w = h = 24).
        QPainterPath stamp;
        stamp.addEllipse(QRectF(0.33 * 24, 0.02 * 24, 0.34 * 24, 0.30 * 24));
        stamp.addRect(QRectF(0.43 * 24, 0.28 * 24, 0.14 * 24, 0.28 * 24));
        stamp.addRoundedRect(QRectF(0.12 * 24, 0.54 * 24, 0.76 * 24, 0.22 * 24), 0.08 * 24, 0.08 * 24);
        stamp.addRect(QRectF(0.06 * 24, 0.82 * 24, 0.88 * 24, 0.12 * 24));
        // The knob overlaps the stem and the stem overlaps the body. With the path's default
        // odd-even rule these overlaps would come out as holes; the winding rule keeps them solid.
        stamp.setFillRule(Qt::WindingFill);
        p.setPen(Qt::NoPen);
        p.fillPath(stamp, pens.fill);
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
        // A ramp dithered onto a 16 × 16 grid inside a rounded square.
        const QRectF frame(1, 1, 22, 22);
        QPainterPath outline;
        outline.addRoundedRect(frame, 3.5, 3.5);
        p.save();
        // Cuts the square cells to the rounded corners. The clip still holds when the edge is
        // drawn below, so of its 1.4-wide line only the inner 0.7 shows.
        p.setClipPath(outline);
        // 22 / 16 = 1.375 design units a cell, so the grid fills the frame exactly.
        const double cell = frame.width() / 16;
        const auto& cells = gradientIconCells();
        for (int row = 0; row < 16; ++row)
            for (int column = 0; column < 16; ++column)
                if (cells[size_t(row * 16 + column)])
                    p.fillRect(QRectF(frame.left() + column * cell, frame.top() + row * cell, cell, cell), pens.fill);
        QPen edge = pens.line;
        edge.setWidthF(1.4);
        p.setPen(edge);
        p.setBrush(Qt::NoBrush);
        p.drawPath(outline);
        p.restore();
        break;
    }
    case Symbol::shapes:
        p.drawEllipse(QPointF(9, 15), 6, 6);
        // Set only after the circle, which thereby stays an outline while the square in front is
        // filled.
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
        p.save();
        p.translate(12, 12);
        // Turned clockwise, so the bulb above the middle ends at the upper right and the tip at
        // (0, 10) comes to about (4.9, 19.1), the lower left.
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
        // Each finger is made the same way: up its left side, then an arc from 180° through -180°,
        // which runs clockwise over the top and ends on the right side, where the next line goes
        // down. The left middle of the arc's box must match the end of the line before, here (7,
        // 6.5), or an extra joining line appears.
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
            // The lines keep within x = 4 to 20. For a short line of 10 the start is 4 on the
            // left, 10 on the right and 7 when centred; a long line of 16 starts at 4 in all
            // three.
            const double x = symbol == Symbol::textAlignLeft     ? 4
                             : symbol == Symbol::textAlignRight ? 20 - length
                                                                : 12 - length / 2;
            p.drawLine(QPointF(x, y), QPointF(x + length, y));
        }
        break;
    case Symbol::layers:
        // Counts down so that the lowest sheet (y = 15) is drawn first and the filled top one (y =
        // 6) last, covering the part of the middle sheet that lies behind it.
        for (int i = 2; i >= 0; --i) {
            const double y = 6 + i * 4.5;
            p.setBrush(i == 0 ? pens.fill : QBrush(Qt::NoBrush));
            p.drawPath(polyline({{12, y - 4}, {21, y}, {12, y + 4}, {3, y}}, true));
        }
        break;
    case Symbol::eye:
    case Symbol::eyeSlash:
    case Symbol::eyeFill: {
        QPainterPath lids;
        lids.moveTo(2.5, 12);
        // A quadratic curve reaches only halfway to its control point: the upper lid peaks at y =
        // 7.25, not 2.5, and the lower one mirrors it at 16.75. That leaves room for the pupil of
        // radius 3.2 and its line.
        lids.quadTo(12, 2.5, 21.5, 12);
        lids.quadTo(12, 21.5, 2.5, 12);
        if (symbol == Symbol::eyeFill) p.setBrush(pens.fill);
        p.drawPath(lids);
        if (symbol == Symbol::eyeFill) {
            // Clearing: only the pen's shape counts, its thin rim widens the cut.
            p.setPen(QPen(colors::handleOutline));
            // Takes colour and opacity away instead of painting, so the pupil becomes a
            // see-through hole in the filled eye. In the icon's transparent pixmap, whatever lies
            // behind the icon shows there.
            p.setCompositionMode(QPainter::CompositionMode_Clear);
            p.drawEllipse(QPointF(12, 12), 3.6, 3.6);
            // Back to normal painting at once, since further drawing in Clear mode would erase
            // too.
            p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        } else {
            p.setBrush(pens.fill);
            p.drawEllipse(QPointF(12, 12), 3.2, 3.2);
        }
        if (symbol == Symbol::eyeSlash) {
            p.setBrush(Qt::NoBrush);
            p.drawLine(QPointF(4, 20), QPointF(20, 4));
        }
        break;
    }
    case Symbol::chevronRight:
        p.drawPath(polyline({{9, 5}, {16, 12}, {9, 19}}));
        break;
    case Symbol::folder:
    case Symbol::folderBadgePlus: {
        p.drawPath(polyline({{2.5, 7}, {2.5, 4.5}, {9, 4.5}, {11, 7}, {21.5, 7}, {21.5, 19.5}, {2.5, 19.5}}, true));
        p.drawLine(QPointF(2.5, 9.5), QPointF(21.5, 9.5));
        if (symbol == Symbol::folderBadgePlus) {
            p.drawLine(QPointF(12, 11.5), QPointF(12, 17.5));
            p.drawLine(QPointF(9, 14.5), QPointF(15, 14.5));
        }
        break;
    }
    case Symbol::link: {
        p.drawRoundedRect(QRectF(3, 8.5, 10, 7), 3.5, 3.5);
        p.drawRoundedRect(QRectF(11, 8.5, 10, 7), 3.5, 3.5);
        break;
    }
    case Symbol::plusSquare:
        p.drawRoundedRect(QRectF(3.5, 3.5, 17, 17), 3, 3);
        p.drawLine(QPointF(12, 8), QPointF(12, 16));
        p.drawLine(QPointF(8, 12), QPointF(16, 12));
        break;
    case Symbol::layerMask:
        p.drawRoundedRect(QRectF(3, 4.5, 18, 15), 2.5, 2.5);
        p.setBrush(pens.fill);
        p.drawEllipse(QPointF(12, 12), 4, 4);
        break;
    case Symbol::sparkles:
        p.setPen(Qt::NoPen);
        p.setBrush(pens.fill);
        p.drawPath(sparkle({10, 13}, 7));
        p.drawPath(sparkle({18.5, 5.5}, 3.2));
        p.drawPath(sparkle({18.5, 18.5}, 2.4));
        break;
    case Symbol::trash:
        p.drawLine(QPointF(3.5, 6), QPointF(20.5, 6));
        p.drawPath(polyline({{9, 6}, {9, 3.5}, {15, 3.5}, {15, 6}}));
        p.drawPath(polyline({{5.5, 6}, {6.8, 20.5}, {17.2, 20.5}, {18.5, 6}}));
        p.drawLine(QPointF(10, 10), QPointF(10, 17));
        p.drawLine(QPointF(14, 10), QPointF(14, 17));
        break;
    case Symbol::circleLeftHalf:
    case Symbol::circleRightHalf: {
        p.drawEllipse(QPointF(12, 12), 8.5, 8.5);
        QPainterPath half;
        half.moveTo(12, 3.5);
        // Starts at the top of the circle (90°). Positive sweeps run counter-clockwise and give
        // the left half, negative ones the right half; closing the path adds the straight edge
        // down the middle.
        half.arcTo(QRectF(3.5, 3.5, 17, 17), 90, symbol == Symbol::circleLeftHalf ? 180 : -180);
        half.closeSubpath();
        p.setBrush(pens.fill);
        p.drawPath(half);
        break;
    }
    case Symbol::sliders:
        for (int i = 0; i < 3; ++i) {
            const double y = 6 + i * 6;
            p.drawLine(QPointF(3, y), QPointF(21, y));
            p.setBrush(pens.fill);
            // The knobs sit at x = 8, 15 and 11 from top to bottom. Each is drawn after its own
            // track so that it lies on top.
            p.drawEllipse(QPointF(i == 1 ? 15 : (i == 0 ? 8 : 11), y), 2.2, 2.2);
        }
        break;
    case Symbol::curve: {
        QPainterPath curve;
        curve.moveTo(3.5, 20.5);
        curve.cubicTo(10, 20, 14, 4, 20.5, 3.5);
        p.drawPath(curve);
        p.setBrush(pens.fill);
        p.drawEllipse(QPointF(3.5, 20.5), 1.8, 1.8);
        p.drawEllipse(QPointF(20.5, 3.5), 1.8, 1.8);
        break;
    }
    case Symbol::plusMinusCircle:
        p.drawEllipse(QPointF(12, 12), 8.5, 8.5);
        p.drawLine(QPointF(12, 6.5), QPointF(12, 12.5));
        p.drawLine(QPointF(9, 9.5), QPointF(15, 9.5));
        p.drawLine(QPointF(9, 16), QPointF(15, 16));
        break;
    case Symbol::palette: {
        QPainterPath board;
        board.moveTo(12, 3.5);
        board.cubicTo(17.5, 3.5, 21, 7, 21, 11);
        board.cubicTo(21, 14, 18, 14.5, 16, 14.5);
        board.cubicTo(14, 14.5, 13.5, 16.5, 14.5, 18);
        board.cubicTo(15.5, 19.8, 14, 21, 12, 21);
        board.cubicTo(7, 21, 3, 17, 3, 12);
        board.cubicTo(3, 7, 7, 3.5, 12, 3.5);
        p.drawPath(board);
        p.setBrush(pens.fill);
        for (const QPointF c : {QPointF(8, 9), QPointF(12, 7), QPointF(16, 9), QPointF(7.5, 14)})
            p.drawEllipse(c, 1.4, 1.4);
        break;
    }
    case Symbol::circleGrid:
        p.setBrush(pens.fill);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 3; ++x) p.drawEllipse(QPointF(5.5 + x * 6.5, 5.5 + y * 6.5), 2.2, 2.2);
        break;
    case Symbol::circleDotted:
        p.setBrush(pens.fill);
        p.setPen(Qt::NoPen);
        for (int i = 0; i < 12; ++i) {
            // Steps of 30°, which puts the centres about 4.4 units apart; dots 2.6 wide therefore
            // stay separate.
            const double a = i * std::numbers::pi / 6;
            p.drawEllipse(QPointF(12 + 8.5 * std::cos(a), 12 + 8.5 * std::sin(a)), 1.3, 1.3);
        }
        break;
    case Symbol::dropFill: {
        QPainterPath drop;
        // The same outline as Symbol::drop, written out again; a change to one has to be made in
        // the other if the pair is to match.
        drop.moveTo(12, 3);
        drop.cubicTo(14.5, 7.5, 18.5, 11, 18.5, 14.5);
        drop.cubicTo(18.5, 18.5, 15.5, 21, 12, 21);
        drop.cubicTo(8.5, 21, 5.5, 18.5, 5.5, 14.5);
        drop.cubicTo(5.5, 11, 9.5, 7.5, 12, 3);
        p.setBrush(pens.fill);
        p.drawPath(drop);
        break;
    }
    case Symbol::wind: {
        QPainterPath gust;
        gust.moveTo(3, 9);
        gust.lineTo(15, 9);
        gust.cubicTo(19, 9, 19, 3.5, 15.5, 4.5);
        // Starts a new stroke within the same path, so the three gusts are not joined to each
        // other.
        gust.moveTo(3, 13.5);
        gust.lineTo(19, 13.5);
        gust.cubicTo(22.5, 13.5, 22.5, 19, 18.5, 18.5);
        gust.moveTo(3, 18);
        gust.lineTo(11, 18);
        p.drawPath(gust);
        break;
    }
    case Symbol::diagonalPattern:
        p.drawRoundedRect(QRectF(3.5, 3.5, 17, 17), 2.5, 2.5);
        p.save();
        p.setClipRect(QRectF(3.5, 3.5, 17, 17));
        // Each line rises at 45° and covers the points with x + y = d + 24. Starting at d = -10
        // gives the sums 14, 19, 24 and so on, five apart. The lines run well past the frame and
        // rely on the clip to end at its edge.
        for (double d = -10; d <= 24; d += 5) p.drawLine(QPointF(d, 24), QPointF(d + 20, 4));
        p.restore();
        break;
    case Symbol::scales:
        p.drawLine(QPointF(12, 3.5), QPointF(12, 20.5));
        p.drawLine(QPointF(7, 20.5), QPointF(17, 20.5));
        p.drawLine(QPointF(4, 7), QPointF(20, 7));
        p.drawPath(polyline({{1.8, 14}, {4, 7}, {6.2, 14}}));
        p.drawPath(polyline({{17.8, 14}, {20, 7}, {22.2, 14}}));
        // drawArc counts in sixteenths of a degree. From 180° over another 180° it runs
        // counter-clockwise through the bottom, giving the bowl of a pan. The box is centred on y
        // = 14, where the pan's two cords end.
        p.drawArc(QRectF(1.8, 11.8, 4.4, 4.4), 180 * 16, 180 * 16);
        p.drawArc(QRectF(17.8, 11.8, 4.4, 4.4), 180 * 16, 180 * 16);
        break;
    case Symbol::plusCircleFill:
    case Symbol::minusCircleFill: {
        p.setBrush(pens.fill);
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPointF(12, 12), 10, 10);
        // The sign is cut out of the disc, so it needs no contrasting colour and lets the
        // background through. The disc has to be there first.
        p.setCompositionMode(QPainter::CompositionMode_Clear);
        // Clearing: only the pen's shape counts.
        QPen bar(colors::handleOutline, 2.6, Qt::SolidLine, Qt::RoundCap);
        p.setPen(bar);
        p.drawLine(QPointF(7, 12), QPointF(17, 12));
        if (symbol == Symbol::plusCircleFill) p.drawLine(QPointF(12, 7), QPointF(12, 17));
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        break;
    }
    case Symbol::handPointing: {
        QPainterPath hand;
        hand.moveTo(8, 12);
        hand.lineTo(8, 4.5);
        hand.arcTo(QRectF(8, 3, 3.2, 3.2), 180, -180);
        hand.lineTo(11.2, 11);
        hand.lineTo(14, 10.5);
        hand.lineTo(19, 11.5);
        hand.cubicTo(20, 12, 20, 13, 19.8, 14.5);
        hand.lineTo(19, 18.5);
        hand.cubicTo(18.5, 20.5, 17, 21.5, 15, 21.5);
        hand.lineTo(11.5, 21.5);
        hand.cubicTo(10, 21.5, 9, 20.8, 8, 19.5);
        hand.lineTo(4.5, 15);
        hand.cubicTo(3.8, 13.8, 5.5, 12.5, 6.5, 13.5);
        hand.lineTo(8, 15);
        p.drawPath(hand);
        break;
    }
    case Symbol::triangleFill:
        p.setBrush(pens.fill);
        p.drawPath(polyline({{12, 4}, {21, 20}, {3, 20}}, true));
        break;
    case Symbol::arrowTurnDownRight:
        p.drawPath(polyline({{5, 3.5}, {5, 15}, {19, 15}}));
        p.drawPath(arrowHead({19.5, 15}, {12, 15}, 5));
        break;
    case Symbol::rectangleBadgePlus:
    case Symbol::rectangleBadgeMinus:
        p.drawRoundedRect(QRectF(2.5, 5.5, 15, 12), 2, 2);
        p.setBrush(pens.fill);
        p.drawEllipse(QPointF(18, 17), 5, 5);
        // The badge is filled with the symbol's own colour, so a sign in that colour would vanish.
        // Here it is painted in a colour of its own, not cut out.
        p.setPen(QPen(colors::onBadge, 1.6, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(15.5, 17), QPointF(20.5, 17));
        if (symbol == Symbol::rectangleBadgePlus) p.drawLine(QPointF(18, 14.5), QPointF(18, 19.5));
        break;
    }
}

// Lets QIcon draw a symbol afresh for each size it needs instead of scaling a stored bitmap. The
// symbol and colour are fixed when the engine is made; the on/off state makes no difference to the
// picture.
class SymbolIconEngine final : public QIconEngine {
public:
    SymbolIconEngine(Symbol symbol, QColor color) : symbol_(symbol), color_(std::move(color)) {}
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override
    {
        QColor color = color_;
        // Disabled icons keep 35 % of the colour's own opacity, so an already translucent colour
        // of 0.5 drops to 0.175. The other modes look like the normal one. Only the local copy is
        // changed.
        if (mode == QIcon::Disabled) color.setAlphaF(color.alphaF() * 0.35f);
        drawSymbol(*painter, symbol_, rect, color);
    }
    // `size` is in device pixels already (QIcon multiplied it by the ratio
    // asked for): the picture fills exactly that many pixels.
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return scaledPixmap(size, mode, state, 1.0);
    }
    // Paints the symbol over `size` pixels and marks the result with the ratio. `scale` does not
    // enlarge anything: 32 × 32 pixels at ratio 2 remain 32 × 32 and count as 16 × 16 in layout.
    // Ratios below 1 are taken as 1.
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        scale = std::max<qreal>(scale, 1.0);
        QPixmap pixmap(size);
        // A new pixmap has undefined contents. The transparent fill also provides the alpha
        // channel that the symbols with cut-out parts need.
        pixmap.fill(Qt::transparent);
        {
            // The inner block ends the painter before the pixmap is touched again and returned.
            QPainter painter(&pixmap);
            paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        }
        // Set only after painting. A painter opened on a pixmap with ratio 2 works in logical
        // units, and the rectangle of `size` would then reach twice as far as the pixmap.
        pixmap.setDevicePixelRatio(scale);
        return pixmap;
    }
    // QIcon asks for this when it needs a separate engine, and the caller owns the result. Both
    // members are plain values, so the copy is independent.
    QIconEngine* clone() const override { return new SymbolIconEngine(symbol_, color_); }

private:
    Symbol symbol_;
    QColor color_;
};

} // namespace

// Looks for an exact, case-sensitive match and returns nothing for an unknown name, so callers
// must check the result. Not every symbol has a name here: both zoom symbols, the text alignments,
// the polygonal lasso and the object selection can only be reached by their enum value.
std::optional<Symbol> symbolNamed(std::string_view name)
{
    // Keep the count equal to the number of entries. Too small does not compile; too large leaves
    // blank entries at the end, and an empty name would then match one of them.
    static constexpr std::array<std::pair<std::string_view, Symbol>, 51> names = {{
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
        {"eye", Symbol::eye},
        {"eye.slash", Symbol::eyeSlash},
        {"eye.fill", Symbol::eyeFill},
        {"chevron.right", Symbol::chevronRight},
        {"chevron.down", Symbol::chevronDown},
        {"folder", Symbol::folder},
        {"folder.badge.plus", Symbol::folderBadgePlus},
        {"link", Symbol::link},
        {"plus.square", Symbol::plusSquare},
        {"rectangle.inset.filled", Symbol::layerMask},
        {"sparkles", Symbol::sparkles},
        {"trash", Symbol::trash},
        {"square.3.layers.3d", Symbol::layers},
        {"circle.lefthalf.filled", Symbol::circleLeftHalf},
        {"circle.righthalf.filled", Symbol::circleRightHalf},
        {"slider.horizontal.3", Symbol::sliders},
        {"point.topleft.down.to.point.bottomright.curvepath", Symbol::curve},
        {"plusminus.circle", Symbol::plusMinusCircle},
        {"paintpalette", Symbol::palette},
        {"circle.grid.3x3", Symbol::circleGrid},
        {"circle.dotted", Symbol::circleDotted},
        {"drop.fill", Symbol::dropFill},
        {"wind", Symbol::wind},
        {"circle.filled.pattern.diagonalline.rectangle", Symbol::diagonalPattern},
        {"scale.3d", Symbol::scales},
        {"plus.circle.fill", Symbol::plusCircleFill},
        {"minus.circle.fill", Symbol::minusCircleFill},
        {"hand.point.up.left", Symbol::handPointing},
        {"triangle.fill", Symbol::triangleFill},
        {"arrow.turn.down.right", Symbol::arrowTurnDownRight},
        {"rectangle.badge.plus", Symbol::rectangleBadgePlus},
        {"rectangle.badge.minus", Symbol::rectangleBadgeMinus},
    }};
    for (const auto& [n, s] : names)
        if (n == name) return s;
    return std::nullopt;
}

// Draws the polygonal lasso, or for any other symbol the object selection glyph, on an 18 × 18
// grid. Only the box's width sets the scale, so callers should pass a square, as drawSymbol does.
// The painter is left as it was found.
void drawSelectionToolGlyph(QPainter& painter, Symbol symbol, const QRectF& box, const QColor& color)
{
    const double k = box.width() / 18;
    // Points are converted by hand here and the painter is not scaled, which is why the pen widths
    // are multiplied by k as well. For a box 36 wide at x = 10, k is 2, grid x = 12 lands at 34
    // and a 1.6 line becomes 3.2.
    const auto at = [&](double x, double y) { return QPointF(box.x() + x * k, box.y() + y * k); };
    const auto path = [&](std::initializer_list<std::pair<double, double>> points, bool closed) {
        QPainterPath out;
        bool first = true;
        for (const auto& [x, y] : points) {
            if (first) out.moveTo(at(x, y));
            else out.lineTo(at(x, y));
            first = false;
        }
        if (closed) out.closeSubpath();
        return out;
    };
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    if (symbol == Symbol::polygonalLasso) {
        QPen pen(color, 1.4 * k, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        pen.setMiterLimit(10);
        painter.setPen(pen);
        painter.drawPath(path({{1.2, 7}, {4, 2.4}, {11.8, 1.8}, {16.8, 5.2}, {15.6, 10.4}, {7, 11.6}}, true));
        // The small knot below the outline; the tail drawn next starts at its lowest corner,
        // (11.6, 14.5), so the two must move together.
        painter.drawPath(path({{8.9, 10.9}, {13.3, 10.5}, {11.6, 14.5}}, true));
        painter.drawPath(path({{11.6, 14.5}, {12.9, 17.3}}, false));
    } else {
        QPen pen(color, 1.6 * k, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        pen.setMiterLimit(10);
        painter.setPen(pen);
        // Four open corners with gaps between them suggest the selection frame; the filled pointer
        // is laid over them last.
        painter.drawPath(path({{2, 6}, {2, 2}, {6, 2}}, false));
        painter.drawPath(path({{12, 2}, {16, 2}, {16, 6}}, false));
        painter.drawPath(path({{16, 12}, {16, 16}, {12, 16}}, false));
        painter.drawPath(path({{6, 16}, {2, 16}, {2, 12}}, false));
        QPainterPath arrow = path({{7, 5}, {7, 14}, {9.6, 11.7}, {11.3, 15.3}, {13.2, 14.4}, {11.5, 10.9}, {14.5, 10.9}}, true);
        arrow.setFillRule(Qt::WindingFill);
        painter.fillPath(arrow, color);
    }
    painter.restore();
}

// Fits the symbol into the largest square centred in `box`, so a box that is not square never
// distorts it. The caller's painter settings are saved and put back.
void drawSymbol(QPainter& painter, Symbol symbol, const QRectF& box, const QColor& color)
{
    if (symbol == Symbol::polygonalLasso || symbol == Symbol::objectSelection) {
        // Drawn on their own 18-point grid, filling a square box.
        const double side = std::min(box.width(), box.height());
        drawSelectionToolGlyph(painter, symbol,
                               QRectF(box.center().x() - side / 2, box.center().y() - side / 2, side, side), color);
        return;
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const double side = std::min(box.width(), box.height());
    // The move has to come before the scaling, or the offset would be scaled too. For a 40 × 20
    // box at the origin the side is 20, the offset (10, 0) and the factor 20 / 24, so the 1.6 line
    // comes out about 1.33 wide.
    painter.translate(box.center().x() - side / 2, box.center().y() - side / 2);
    painter.scale(side / design, side / design);
    Pens pens;
    pens.line = QPen(color, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    pens.dashed = QPen(color, 1.6, Qt::CustomDashLine, Qt::FlatCap, Qt::RoundJoin);
    // Dash lengths count in pen widths: 2.0 × 1.6 = 3.2 units drawn, 1.6 × 1.6 = 2.56 left out.
    // The flat caps matter, since round ones would add 0.8 to both ends of each dash and nearly
    // close the gaps.
    pens.dashed.setDashPattern({2.0, 1.6});
    pens.fill = QBrush(color);
    draw(painter, symbol, pens);
    painter.restore();
}

// The QIcon takes ownership of the engine. The colour is stored in it, so a change of colour needs
// a new icon.
QIcon symbolIcon(Symbol symbol, const QColor& color) { return QIcon(new SymbolIconEngine(symbol, color)); }

} // namespace lv::ui
