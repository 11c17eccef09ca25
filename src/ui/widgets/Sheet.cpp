#include "ui/widgets/Sheet.h"

#include "ui/widgets/DialogColorSwatch.h"
#include "ui/widgets/Dialogs.h"
#include "ui/widgets/ScreenRoom.h"
#include "ui/widgets/ShortcutSettings.h"

#include <QKeyEvent>
#include <QLayout>
#include <QScreen>

#include <QDialogButtonBox>
#include <QPushButton>

#include <algorithm>

namespace lv::ui {

Sheet::Sheet(std::shared_ptr<EditorSession> session, const QString& confirmTitle, QWidget* parent)
    : QDialog(parent), session_(std::move(session))
{
    buttons_ = new QDialogButtonBox(this);
    cancel_ = buttons_->addButton(QDialogButtonBox::Cancel);
    cancel_->setObjectName("cancel");
    cancel_->setAutoDefault(false);
    cancel_->setIcon({}); // the sheets' buttons are words only, whatever the desktop's theme adds
    confirm_ = buttons_->addButton(confirmTitle, QDialogButtonBox::AcceptRole);
    confirm_->setObjectName("confirm");
    confirm_->setDefault(true);
    QObject::connect(buttons_, &QDialogButtonBox::accepted, this, [this] { confirm(); });
    QObject::connect(buttons_, &QDialogButtonBox::rejected, this, [this] { cancel(); });
    setStandingFooter(this, buttons_);
}

Sheet::~Sheet()
{
    // A sheet that did not call cancelIfOpen can no longer answer; it is at least never finished twice.
    finished_ = true;
    // A focused field finishes its editing while the children are torn down,
    // after the sheet's own parts are gone.
    for (QObject* child : findChildren<QObject*>()) QObject::disconnect(child, nullptr, this, nullptr);
}

void Sheet::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Inside a floating panel the panel fits the room.
    if (!isWindow()) return;
    // The frame's decoration (a title bar) takes its share of the room too.
    const int decoration = frameGeometry().height() - height();
    const QRect room = screenRoom(this);
    if (room.isEmpty()) return;
    const int tallest = room.height() - decoration;
    if (scrollWhenTallerThan(this, tallest)) layout()->activate();
    // Opening windows are kept to two thirds of the screen: a sheet gets its
    // own height where the room allows, and no more than the room.
    const int wanted = std::min(std::max(height(), sizeHint().height()), tallest);
    if (wanted != height()) resize(width(), wanted);
    const QRect frame = frameGeometry();
    const QRect fitted = fittedInto(frame, room);
    if (fitted.topLeft() != frame.topLeft()) move(pos() + (fitted.topLeft() - frame.topLeft()));
}

SheetKey sheetKeyOf(const QKeyEvent& event)
{
    const ShortcutChord returnKey{QStringLiteral("\r"), 0}, escapeKey{QStringLiteral("\x1b"), 0};
    const ShortcutSettings& settings = ShortcutSettings::shared();
    const ShortcutChord pressed = chordOfKeyEvent(event);
    if (pressed.isEmpty()) return SheetKey::other;
    if (pressed == settings.remappedChord(returnKey)) return SheetKey::confirm;
    if (pressed == settings.remappedChord(escapeKey)) return SheetKey::cancel;
    // A built-in key that was given to another command does nothing here.
    if (pressed == returnKey || pressed == escapeKey) return SheetKey::givenUp;
    return SheetKey::other;
}

void Sheet::keyPressEvent(QKeyEvent* event)
{
    switch (sheetKeyOf(*event)) {
    case SheetKey::confirm:
        event->accept();
        confirm();
        return;
    case SheetKey::cancel:
        event->accept();
        cancel();
        return;
    case SheetKey::givenUp:
        event->accept();
        return;
    case SheetKey::other:
        break;
    }
    QDialog::keyPressEvent(event);
}

void Sheet::confirm()
{
    if (finished_ || !canConfirm()) return;
    // The picker's last colour may change what the sheet would hand back.
    dismissDialogColorPicker(*session_);
    if (!canConfirm()) return;
    finish(true);
}

void Sheet::cancel()
{
    if (finished_) return;
    dismissDialogColorPicker(*session_);
    if (finished_) return; // the picker's colour finished it meanwhile
    finish(false);
}

void Sheet::cancelIfOpen() { cancel(); }

void Sheet::finish(bool confirming)
{
    finished_ = true;
    if (confirming) confirmed();
    else cancelled();
    QDialog::done(confirming ? QDialog::Accepted : QDialog::Rejected);
}

void Sheet::done(int result)
{
    if (finished_) {
        QDialog::done(result);
        return;
    }
    if (result == QDialog::Accepted && canConfirm()) confirm();
    else cancel();
}

void Sheet::refreshConfirmButton() { confirm_->setEnabled(!finished_ && canConfirm()); }

QCoro::Task<> presentSheet(QPointer<QWidget> window, QPointer<Sheet> sheet)
{
    // A window of the editor window's (its transient parent), which a
    // stacking window manager keeps above it.
    if (window && sheet && (!sheet->parentWidget() || sheet->parentWidget()->window() != window->window()))
        sheet->setParent(window->window(), sheet->windowFlags());
    auto opened = openAndAwait(window, sheet.data());
    co_await opened;
    if (sheet) sheet->deleteLater();
}

} // namespace lv::ui
