#pragma once
// The base of every sheet (a dialog of one tab, window-modal on the editor
// window): its buttons in a QDialogButtonBox, one finish on every way out,
// the tab's session held shared, and its children disconnected before they
// are torn down.
//
// Ways out: the confirming button (or Return) confirms when the sheet can
// (`canConfirm`); Cancel, Escape, the window manager's close button, the
// window or the tab going away (`cancel`, the destructor) cancel. Each sheet
// says what confirming and cancelling hand back (`confirmed`, `cancelled`);
// the base calls exactly one of them, once, after closing the tab's dialog
// colour picker (keeping its colour), then closes the sheet.
//
// A sheet's own destructor calls `cancelIfOpen()` first, so that a sheet
// torn down while open still answers (its parts are gone by the base's).

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QPointer>

#include <functional>
#include <memory>

class QDialogButtonBox;
class QKeyEvent;
class QPushButton;

namespace lv {
class EditorSession;
}

namespace lv::ui {

// The keys of a sheet or a panel that applies and cancels (every sheet, the
// filter panel, the layer effects dialog): the person's keys for "Apply
// current canvas operation" and "Cancel current canvas operation", Return and
// Escape until they are given others; a plain Return or Escape whose command
// took another key is taken and does nothing. Every sheet and panel reads them
// here. Where `ReturnInField::takesTheNumber`, the applying key in one of the
// sheet's text fields only takes the number (the sheet keeps the keyboard).
// Returns whether the key was the sheet's; the event is then accepted.
enum class ReturnInField { applies, takesTheNumber };
bool takeSheetKey(QWidget& sheet, QKeyEvent& event, ReturnInField inField, const std::function<void()>& confirm,
                  const std::function<void()>& cancel);

class Sheet : public QDialog {
    Q_OBJECT
public:
    ~Sheet() override;

    EditorSession& session() const { return *session_; }
    const std::shared_ptr<EditorSession>& sharedSession() const { return session_; }
    bool isFinished() const { return finished_; }

    QDialogButtonBox* buttonBox() const { return buttons_; }
    QPushButton* confirmButton() const { return confirm_; }
    QPushButton* cancelButton() const { return cancel_; }

    // What the confirming button does; nothing while the sheet cannot confirm.
    void confirm();
    // What every other way out does.
    void cancel();
    // Every close of the dialog comes here: an accept that can confirm
    // confirms, anything else cancels.
    void done(int result) override;

protected:
    // `confirmTitle` names the confirming button ("OK", "Export…").
    Sheet(std::shared_ptr<EditorSession> session, const QString& confirmTitle, QWidget* parent);

    virtual bool canConfirm() const { return true; }
    // Exactly one of these is called, once.
    virtual void confirmed() = 0;
    virtual void cancelled() = 0;

    // Return and Escape confirm and cancel through the person's keys for
    // "Apply current canvas operation" and "Cancel current canvas operation".
    void keyPressEvent(QKeyEvent* event) override;
    // A sheet taller than its screen's room (a large display scale, a small
    // screen) opens as tall as the room, inside it: its scrolling list gives
    // way, and what still does not fit scrolls above its buttons.
    void showEvent(QShowEvent* event) override;
    // For the sheet's destructor: an open sheet torn down cancels.
    void cancelIfOpen();
    // The confirming button follows canConfirm(); call after a change.
    void refreshConfirmButton();

private:
    void finish(bool confirming);

    std::shared_ptr<EditorSession> session_;
    QDialogButtonBox* buttons_;
    QPushButton* confirm_;
    QPushButton* cancel_;
    bool finished_ = false;
};

// Shows a sheet window-modal on `window` (application-modal without one), as
// a window of the editor window's, and waits until it has finished (or gone
// away); then it is deleted later.
QCoro::Task<> presentSheet(QPointer<QWidget> window, QPointer<Sheet> sheet);

} // namespace lv::ui
