#pragma once
// The program's owner of the workspace and the window: it starts with the
// files named on the command line, takes the files a second launch hands
// over, brings the window forward for them, and quits only after the walk
// through unsaved projects (from the Quit command, the window's close box or
// the desktop's session ending).

#include <QObject>
#include <QStringList>

#include <filesystem>
#include <memory>
#include <vector>

class QApplication;
class QSessionManager;

namespace lv {

class MainWindow;
class ProjectWorkspace;
class SingleInstanceServer;

class Application final : public QObject {
    Q_OBJECT
public:
    explicit Application(QApplication& app);
    ~Application() override;

    const std::shared_ptr<ProjectWorkspace>& workspace() const { return workspace_; }
    MainWindow& window() const { return *window_; }

    // Shows the window, then opens the files (paths as given, relative to
    // the working directory).
    void start(const QStringList& files);
    // Files from a second launch or the command line: the window comes forward.
    void openHandedOverFiles(const QStringList& paths);
    // The walk through unsaved projects; the program ends when it goes through.
    void requestQuit();

private:
    void commitData(QSessionManager& manager);
    void reportMissingFiles(const QStringList& missing);

    std::shared_ptr<ProjectWorkspace> workspace_;
    std::unique_ptr<MainWindow> window_;
    SingleInstanceServer* server_ = nullptr;
    bool quitting_ = false;
};

// The paths handed to the program, made absolute against `workingDirectory`.
QStringList absolutePaths(const QStringList& arguments, const QString& workingDirectory);

} // namespace lv
