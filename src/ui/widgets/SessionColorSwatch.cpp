#include "ui/widgets/SessionColorSwatch.h"

#include "color/ColorState.h"
#include "session/EditorSession.h"
#include "ui/widgets/Theme.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace lv::ui {

namespace {

QColor opaqueColor(const PaletteColor& c)
{
    return QColor::fromRgbF(float(std::clamp(c.red, 0.0, 1.0)), float(std::clamp(c.green, 0.0, 1.0)),
                            float(std::clamp(c.blue, 0.0, 1.0)));
}

} // namespace

SessionColorSwatch::SessionColorSwatch(EditorSession& session, Hooks hooks, QWidget* parent)
    : QToolButton(parent), session_(session), hooks_(std::move(hooks))
{
    setAutoRaise(true);
    setFixedSize(40, 22);
    setCursor(Qt::PointingHandCursor);
    QObject::connect(this, &QToolButton::clicked, this, [this] { open(); });
}

void SessionColorSwatch::open()
{
    // One picker per tab: a click while another is open does nothing.
    if (colorState(session_).colorPicker.get()) return;
    hooks_.openPicker();
}

void SessionColorSwatch::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF face(QPointF(width() / 2.0 - 18, height() / 2.0 - 9), QSizeF(36, 18));
    QPainterPath shape;
    shape.addRoundedRect(face.adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
    painter.fillPath(shape, opaqueColor(hooks_.color()));
    painter.setPen(QPen(colors::swatchOutline, 1));
    painter.drawPath(shape);
    if (!isEnabled()) {
        QColor veil = colors::panel;
        veil.setAlpha(150);
        painter.fillPath(shape, veil);
    }
}

} // namespace lv::ui
