#include "ui/widgets/ScreenRoom.h"

#include <QGuiApplication>
#include <QLayout>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace lv::ui {

namespace {

// Kept on the content, so the footer is known wherever the content is shown.
class FooterMark final : public QObject {
    Q_OBJECT
public:
    FooterMark(QWidget* footer, QObject* parent) : QObject(parent), footer(footer) {}
    QPointer<QWidget> footer;
};

FooterMark* footerMarkOf(const QWidget* content)
{
    return content->findChild<FooterMark*>(QString(), Qt::FindDirectChildrenOnly);
}

const QString bodyName = QStringLiteral("scrollingBody");

bool holds(QLayoutItem* item, const QWidget* widget)
{
    if (item->widget()) return item->widget() == widget || item->widget()->isAncestorOf(widget);
    if (QLayout* inner = item->layout())
        for (int i = 0; i < inner->count(); ++i)
            if (holds(inner->itemAt(i), widget)) return true;
    return false;
}

// The item of `column` that holds `footer` (the row it stands in).
int footerRow(QLayout* column, const QWidget* footer)
{
    if (footer)
        for (int i = 0; i < column->count(); ++i)
            if (holds(column->itemAt(i), footer)) return i;
    return -1;
}

} // namespace

QRect screenRoom(const QWidget* window)
{
    QScreen* screen = window ? window->screen() : nullptr;
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) return {};
    QRect room = screen->availableGeometry();
    // At a fractional display scale the room's size in points is rounded,
    // possibly up (1000 pixels at 1.5 are 666.7 points, given as 667): one
    // point less keeps a window that fills it on the screen.
    const qreal ratio = screen->devicePixelRatio();
    if (ratio != std::floor(ratio)) room.adjust(0, 0, -1, -1);
    return room;
}

void setStandingFooter(QWidget* content, QWidget* footer)
{
    if (FooterMark* mark = footerMarkOf(content)) mark->footer = footer;
    else new FooterMark(footer, content);
}

QWidget* standingFooter(const QWidget* content)
{
    const FooterMark* mark = footerMarkOf(content);
    return mark ? mark->footer.data() : nullptr;
}

bool scrollWhenTallerThan(QWidget* content, int height)
{
    if (content->findChild<QScrollArea*>(bodyName, Qt::FindDirectChildrenOnly)) return true;
    QLayout* column = content->layout();
    if (!column || column->totalMinimumSize().height() <= height) return false;

    const QMargins margins = column->contentsMargins();
    const int spacing = std::max(column->spacing(), 0);
    const int width = column->totalMinimumSize().width();
    const int row = footerRow(column, standingFooter(content));
    QLayoutItem* footer = row >= 0 ? column->takeAt(row) : nullptr;
    if (footer) column->setContentsMargins(margins.left(), margins.top(), margins.right(), 0);

    // The content's own layout, footer aside, becomes the body's: its widgets
    // go with it, in their order and with their stretches.
    auto* body = new QWidget;
    body->setObjectName("scrollingBodyContent");
    body->setLayout(column);
    auto* scroll = new QScrollArea(content);
    scroll->setObjectName(bodyName);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(body);
    // As wide as the content was, the scroll bar besides.
    scroll->setMinimumWidth(width + scroll->style()->pixelMetric(QStyle::PM_ScrollBarExtent));

    auto* outer = new QVBoxLayout(content);
    outer->setContentsMargins(0, 0, 0, footer ? margins.bottom() : 0);
    outer->setSpacing(spacing);
    outer->addWidget(scroll, 1);
    if (footer) {
        auto* foot = new QVBoxLayout;
        foot->setContentsMargins(margins.left(), 0, margins.right(), 0);
        if (QLayout* inner = footer->layout()) foot->addLayout(inner);
        else foot->addItem(footer);
        outer->addLayout(foot);
    }
    // The window around the content lays out again, at the content's new minimum.
    content->updateGeometry();
    return true;
}

QRect fittedInto(const QRect& frame, const QRect& room)
{
    if (room.isEmpty()) return frame;
    const QSize size = frame.size().boundedTo(room.size());
    const int x = std::clamp(frame.x(), room.left(), room.right() + 1 - size.width());
    const int y = std::clamp(frame.y(), room.top(), room.bottom() + 1 - size.height());
    return {QPoint(x, y), size};
}

} // namespace lv::ui

#include "ScreenRoom.moc"
