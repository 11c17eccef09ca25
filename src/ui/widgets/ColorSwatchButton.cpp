/*
 * A fixed-size button filled with one colour and outlined by two rings; setColor stores the colour
 * and asks for a repaint, and clicks are left to QAbstractButton.
 */
#include "ui/widgets/ColorSwatchButton.h"

#include "ui/widgets/Theme.h"

#include <QPainter>
#include <QPainterPath>

namespace lv::ui {

ColorSwatchButton::ColorSwatchButton(const QString& name, QSize size, double cornerRadius, double whiteRing,
                                     QWidget* parent)
    : QAbstractButton(parent), size_(size), radius_(cornerRadius), whiteRing_(whiteRing)
{
    setAccessibleName(name);
    setToolTip(name);
    setFixedSize(size);
    setCursor(Qt::PointingHandCursor);
    // A click leaves the keyboard focus where it was.
    setFocusPolicy(Qt::NoFocus);
}

void ColorSwatchButton::setColor(const PaletteColor& color)
{
    if (color == color_) return;
    color_ = color;
    update();
}

void ColorSwatchButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled()) painter.setOpacity(0.45);
    const QRectF box = QRectF(rect());
    QPainterPath shape;
    shape.addRoundedRect(box, radius_, radius_);
    painter.fillPath(shape, QColor::fromRgbF(float(color_.red), float(color_.green), float(color_.blue)));
    // A white ring a point inside the edge, a black one along it.
    QPainterPath inner;
    // A pen is centred on its path, so a ring of 2 needs an inset of 1 + 2 / 2 = 2 to cover 1 to 3
    // from the edge; a small radius stops at 0.
    const double inset = 1 + whiteRing_ / 2;
    inner.addRoundedRect(box.adjusted(inset, inset, -inset, -inset), std::max(radius_ - inset, 0.0),
                         std::max(radius_ - inset, 0.0));
    painter.setPen(QPen(colors::handle, whiteRing_));
    painter.drawPath(inner);
    QPainterPath edge;
    // Half a pixel in, the 1-wide pen stays inside the widget.
    edge.addRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), radius_, radius_);
    painter.setPen(QPen(colors::handleOutline, 1));
    painter.drawPath(edge);
}

} // namespace lv::ui
