#pragma once
// Alerts and file panels, modal to a window (or to the application without
// one) and awaited as coroutines. File panels are our own (not the
// desktop's), so that a project package, which is a folder named "*.lith",
// shows and is chosen as one file and is never browsed into.

#include "project/ProjectPresenter.h"
#include "session/Alerts.h"

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QPointer>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace lv {
class EditorSession;
}

namespace lv::ui {

// The buttons stand in the alert's order; Return presses the first, Escape
// the second (the only one when there is one). The answer is the index of
// the button pressed.
QCoro::Task<size_t> presentAlert(QPointer<QWidget> window, Alert alert);

// The same alert asked at once, for callers that need the answer before
// they go on (a change of the project on disk).
class WindowAlerts final : public AlertPresenter {
public:
    explicit WindowAlerts(std::function<QWidget*()> window) : window_(std::move(window)) {}
    size_t present(const Alert& alert) override;

private:
    std::function<QWidget*()> window_;
};

// The panels start where the person last worked (ui/widgets/FilePanelFolders.h),
// from the settings and the saved project of `session`; without a session,
// in the home folder.
QCoro::Task<std::vector<std::filesystem::path>> chooseFilesToOpen(QPointer<QWidget> window, OpenPanel panel,
                                                                  std::shared_ptr<EditorSession> session = {});
// A project's name always ends in ".lith".
QCoro::Task<std::optional<std::filesystem::path>> chooseSaveLocation(QPointer<QWidget> window, SavePanel panel,
                                                                     std::shared_ptr<EditorSession> session = {});

// Opens a dialog modal to the window (to the application without one) and
// waits until it finishes; the window then takes the keyboard back. The
// answer is the dialog's result, Rejected when it went away meanwhile.
QCoro::Task<int> openAndAwait(QPointer<QWidget> window, QPointer<QDialog> dialog);

// Whether a path names a project package: a folder whose name ends in ".lith".
bool isProjectPackage(const QString& path);

} // namespace lv::ui
