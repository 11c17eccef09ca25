#include "ui/widgets/FloatingPanel.h"

#include "canvas/CanvasRulers.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

namespace lv::ui {

namespace {

// The centre of the canvas area of a window on the screen, else of the window.
QPoint canvasCenterOnScreen(QWidget* window)
{
    // The slot the canvas area fills (its parent), not the area itself: the same
    // place whether or not the rulers show.
    if (auto* area = window->findChild<CanvasArea*>(); area && area->parentWidget()) {
        QWidget* canvas = area->parentWidget();
        return canvas->mapToGlobal(canvas->rect().center());
    }
    return window->frameGeometry().center();
}

void centreOnScreen(QWidget* widget)
{
    if (QScreen* screen = QGuiApplication::primaryScreen())
        widget->move(screen->availableGeometry().center() - widget->rect().center());
}

} // namespace

std::map<QString, QPoint>& FloatingPanelController::rememberedTopLefts()
{
    static std::map<QString, QPoint> positions;
    return positions;
}

FloatingPanelController::FloatingPanelController(QString name, QObject* parent) : QObject(parent), name_(std::move(name))
{
}

FloatingPanelController::~FloatingPanelController() { delete panel_; }

void FloatingPanelController::show(const QString& title, QWidget* content, PanelPlacement placement, QWidget* mainWindow)
{
    placement_ = placement;
    if (!panel_) {
        panel_ = new QWidget(nullptr, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
        panel_->setObjectName(name_);
        panel_->setAttribute(Qt::WA_DeleteOnClose, false);
        panel_->setLayout(new QVBoxLayout);
        panel_->layout()->setContentsMargins(0, 0, 0, 0);
        panel_->installEventFilter(this);
    }
    const bool wasVisible = shown_ && panel_->isVisible();
    const QPoint topLeft = panel_->pos();
    mainWindow_ = mainWindow;
    if (!wasVisible) {
        QWidget* active = QApplication::activeWindow();
        returnTo_ = active && active != panel_ ? active : mainWindow;
    }
    panel_->setWindowTitle(title);
    while (QLayoutItem* item = panel_->layout()->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    panel_->layout()->addWidget(content);
    if (dockedWindow_) dockedWindow_->removeEventFilter(this);
    dockedWindow_ = nullptr;

    if (placement == PanelPlacement::dockedToMainWindowRight) {
        if (mainWindow) {
            dockedWindow_ = mainWindow;
            mainWindow->installEventFilter(this);
            placeDocked();
        } else {
            centreOnScreen(panel_);
        }
    } else {
        panel_->setMinimumSize(0, 0);
        panel_->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        const QSize fitting = panel_->sizeHint();
        if (fitting.width() > 0 && fitting.height() > 0) panel_->resize(fitting);
        const auto remembered = rememberedTopLefts().find(name_);
        if (wasVisible) panel_->move(topLeft);
        else if (remembered != rememberedTopLefts().end()) panel_->move(remembered->second);
        else if (mainWindow) panel_->move(canvasCenterOnScreen(mainWindow) - panel_->rect().center());
        else centreOnScreen(panel_);
    }
    panel_->show();
    // The frame's decoration is known once the panel is shown.
    if (dockedWindow_) placeDocked();
    panel_->raise();
    panel_->activateWindow();
    shown_ = true;
    rememberTopLeft();
}

void FloatingPanelController::placeDocked()
{
    if (!panel_ || !dockedWindow_) return;
    // Frames, title bars included: the panel's frame covers the window frame's right edge.
    const QRect frame = dockedWindow_->frameGeometry();
    const QSize decoration = panel_->frameGeometry().size() - panel_->size();
    panel_->setFixedSize(dockedPanelWidth - decoration.width(), frame.height() - decoration.height());
    panel_->move(frame.right() + 1 - dockedPanelWidth, frame.top());
}

void FloatingPanelController::rememberTopLeft()
{
    if (panel_ && placement_ == PanelPlacement::automatic) rememberedTopLefts()[name_] = panel_->pos();
}

void FloatingPanelController::dismiss()
{
    if (!panel_ || !panel_->isVisible()) return;
    rememberTopLeft();
    if (dockedWindow_) dockedWindow_->removeEventFilter(this);
    dockedWindow_ = nullptr;
    shown_ = false;
    const bool hadKeyboard = panel_->isActiveWindow() || !QApplication::activeWindow();
    dismissing_ = true;
    panel_->hide();
    dismissing_ = false;
    if (hadKeyboard) giveBackActivation();
}

void FloatingPanelController::giveBackActivation()
{
    if (shown_) return; // opened again meanwhile
    QWidget* target = returnTo_ && returnTo_->isVisible() ? returnTo_.data() : mainWindow_.data();
    if (!target || !target->isVisible()) return;
    target->raise();
    target->activateWindow();
}

bool FloatingPanelController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == dockedWindow_ && (event->type() == QEvent::Move || event->type() == QEvent::Resize)) {
        if (panel_ && panel_->isVisible() && placement_ == PanelPlacement::dockedToMainWindowRight) placeDocked();
    } else if (watched == panel_) {
        if (event->type() == QEvent::Move && panel_->isVisible()) rememberTopLeft();
        if (event->type() == QEvent::Close) {
            shown_ = false;
            rememberTopLeft();
            const bool hadKeyboard = panel_->isActiveWindow() || !QApplication::activeWindow();
            if (!dismissing_ && onClose) onClose();
            // Once the panel is really gone (a close event comes before the hiding).
            if (hadKeyboard && !dismissing_)
                QMetaObject::invokeMethod(this, [this] { giveBackActivation(); }, Qt::QueuedConnection);
        }
    }
    return false;
}

} // namespace lv::ui
