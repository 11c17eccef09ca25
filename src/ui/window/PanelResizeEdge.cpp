#include "ui/window/PanelResizeEdge.h"

#include "ui/widgets/Theme.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace lv::ui {

double resizedPanelWidth(double startWidth, double translation, double minWidth, double maxWidth)
{
    return std::clamp(std::round(startWidth - translation), minWidth, maxWidth);
}

PanelResizeEdge::PanelResizeEdge(double minWidth, double maxWidth, std::function<double()> width,
                                 std::function<void(double)> setWidth, QWidget* parent)
    : QWidget(parent), minWidth_(minWidth), maxWidth_(maxWidth), width_(std::move(width)), setWidth_(std::move(setWidth))
{
    setFixedWidth(8);
    setCursor(Qt::SplitHCursor);
    setToolTip(tr("Drag to resize the panel"));
}

void PanelResizeEdge::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(QRect(width() / 2, 0, 1, height()), colors::divider);
}

void PanelResizeEdge::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) return;
    pressX_ = event->globalPosition().x();
}

void PanelResizeEdge::mouseMoveEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton)) return;
    const double translation = event->globalPosition().x() - pressX_;
    if (!startWidth_) {
        if (std::fabs(translation) < 1) return; // a drag starts after one point
        startWidth_ = width_();
    }
    setWidth_(resizedPanelWidth(*startWidth_, translation, minWidth_, maxWidth_));
}

void PanelResizeEdge::mouseReleaseEvent(QMouseEvent*) { startWidth_.reset(); }

} // namespace lv::ui
