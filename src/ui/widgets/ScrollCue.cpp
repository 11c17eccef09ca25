#include "ui/widgets/ScrollCue.h"

#include "ui/widgets/Symbols.h"
#include "ui/widgets/Theme.h"

#include <QLinearGradient>
#include <QPainter>

namespace lv::ui {

ScrollCue::ScrollCue(ScrollCueEdge edge, QWidget* parent) : QToolButton(parent), edge_(edge)
{
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::ArrowCursor);
    hide();
}

void ScrollCue::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // Clear on the side facing the content, solid at the edge.
    QPointF inner, outer;
    double turn = 0; // the chevron points down unturned
    switch (edge_) {
    case ScrollCueEdge::top: inner = {0, double(height())}; turn = 180; break;
    case ScrollCueEdge::bottom: outer = {0, double(height())}; break;
    case ScrollCueEdge::left: inner = {double(width()), 0}; turn = 90; break;
    case ScrollCueEdge::right: outer = {double(width()), 0}; turn = -90; break;
    }
    QLinearGradient shade(inner, outer);
    QColor clear = colors::window;
    clear.setAlphaF(0.0f);
    shade.setColorAt(0, clear);
    shade.setColorAt(0.45, colors::window);
    shade.setColorAt(1, colors::window);
    p.fillRect(rect(), shade);

    // The chevron sits in the solid part, against the edge.
    const double side = 16;
    QPointF centre;
    switch (edge_) {
    case ScrollCueEdge::top: centre = {width() / 2.0, 1 + side / 2}; break;
    case ScrollCueEdge::bottom: centre = {width() / 2.0, height() - 1 - side / 2}; break;
    case ScrollCueEdge::left: centre = {1 + side / 2, height() / 2.0}; break;
    case ScrollCueEdge::right: centre = {width() - 1 - side / 2, height() / 2.0}; break;
    }
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(centre);
    p.rotate(turn);
    drawSymbol(p, Symbol::chevronDown, QRectF(-side / 2, -side / 2, side, side),
               underMouse() ? colors::text : colors::secondaryText);
}

} // namespace lv::ui
