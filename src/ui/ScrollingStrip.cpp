#include "ui/ScrollingStrip.h"

#include <QApplication>
#include <QScrollBar>
#include <QWheelEvent>

#include <cstdlib>

namespace lv::ui {

ScrollingStrip::ScrollingStrip(QWidget* parent) : QScrollArea(parent), row_(new QWidget)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    setFocusPolicy(Qt::NoFocus);
    setWidgetResizable(true);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    row_->setAutoFillBackground(false);
    setWidget(row_);
    QObject::connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (now && row_->isAncestorOf(now)) ensureWidgetVisible(now, 4, 0);
    });
}

ScrollingStrip::~ScrollingStrip()
{
    // The row's controls go after this part of the strip: their focus changes must not reach it.
    QObject::disconnect(qApp, nullptr, this, nullptr);
}

QSize ScrollingStrip::sizeHint() const
{
    // As wide as the controls: where the window has room nothing scrolls.
    const QMargins m = contentsMargins();
    return row_->sizeHint().grownBy(m);
}

QSize ScrollingStrip::minimumSizeHint() const
{
    const QMargins m = contentsMargins();
    return QSize(0, row_->minimumSizeHint().height() + m.top() + m.bottom());
}

void ScrollingStrip::wheelEvent(QWheelEvent* event)
{
    // A mouse has only the upright wheel: either direction moves the row sideways.
    const QPoint delta = event->pixelDelta().isNull() ? event->angleDelta() / 4 : event->pixelDelta();
    const int step = std::abs(delta.x()) > std::abs(delta.y()) ? delta.x() : delta.y();
    QScrollBar* bar = horizontalScrollBar();
    if (step == 0 || bar->maximum() == 0) {
        event->ignore();
        return;
    }
    bar->setValue(bar->value() - step);
    event->accept();
}

} // namespace lv::ui
