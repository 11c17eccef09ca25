#include "ui/Sheet.h"

#include "ui/DialogColorSwatch.h"
#include "ui/Dialogs.h"
#include "ui/ShortcutSettings.h"

#include <QKeyEvent>

#include <QDialogButtonBox>
#include <QPushButton>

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
}

Sheet::~Sheet()
{
    // A sheet that did not call cancelIfOpen can no longer answer; it is at least never finished twice.
    finished_ = true;
    // A focused field finishes its editing while the children are torn down,
    // after the sheet's own parts are gone.
    for (QObject* child : findChildren<QObject*>()) QObject::disconnect(child, nullptr, this, nullptr);
}

void Sheet::keyPressEvent(QKeyEvent* event)
{
    const ShortcutChord returnKey{QStringLiteral("\r"), 0}, escapeKey{QStringLiteral("\x1b"), 0};
    const ShortcutSettings& settings = ShortcutSettings::shared();
    const ShortcutChord pressed = chordOfKeyEvent(*event);
    const ShortcutChord applying = settings.remappedChord(returnKey), cancelling = settings.remappedChord(escapeKey);
    if (!pressed.isEmpty() && pressed == applying) {
        event->accept();
        confirm();
        return;
    }
    if (!pressed.isEmpty() && pressed == cancelling) {
        event->accept();
        cancel();
        return;
    }
    // A built-in key that was given to another command does nothing here.
    if (pressed == returnKey || pressed == escapeKey) {
        event->accept();
        return;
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
    auto opened = openAndAwait(window, sheet.data());
    co_await opened;
    if (sheet) sheet->deleteLater();
}

} // namespace lv::ui
