#include "ui/widgets/CanvasFocus.h"

#include "canvas/TextFieldFocus.h"
#include "session/EditorSession.h"

#include <QApplication>
#include <QFocusEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>

namespace lv::ui {

namespace {

class CanvasFocusReturn final : public QObject {
    Q_OBJECT
public:
    CanvasFocusReturn(QWidget* region, std::function<EditorSession*()> session)
        : QObject(region), region_(region), session_(std::move(session))
    {
        qApp->installEventFilter(this);
    }
    ~CanvasFocusReturn() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (type != QEvent::MouseButtonRelease && type != QEvent::FocusIn) return false;
        if (!watched->isWidgetType()) return false;
        auto* widget = static_cast<QWidget*>(watched);
        if (widget != region_ && !region_->isAncestorOf(widget)) return false;
        if (isTextField(widget)) return false;
        if (type == QEvent::MouseButtonRelease) {
            if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton) return false;
        } else {
            // Keyboard navigation may still reach the control; a click or a closing pop-up gives it back.
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            if (reason != Qt::MouseFocusReason && reason != Qt::PopupFocusReason) return false;
            // A press gives the control the keyboard before the press itself arrives; taking it back
            // while the button is still held would make a push button let go without clicking.
            // The release gives it back.
            if (reason == Qt::MouseFocusReason && QGuiApplication::mouseButtons() != Qt::NoButton) return false;
        }
        // After the click has done its work.
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (EditorSession* session = session_ ? session_() : nullptr) requestCanvasFocus(*session);
            },
            Qt::QueuedConnection);
        return false;
    }

private:
    QWidget* region_;
    std::function<EditorSession*()> session_;
};

} // namespace

void requestCanvasFocus(EditorSession& session)
{
    if (!session.document()) return;
    auto& request = session.notices.canvasFocusRequest;
    request.set(request.get() + 1);
}

void returnFocusToCanvasAfterClicks(QWidget* region, std::function<EditorSession*()> session)
{
    new CanvasFocusReturn(region, std::move(session));
}

} // namespace lv::ui

#include "CanvasFocus.moc"
