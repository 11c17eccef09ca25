// The editor's entry: one editor per user and display. A second launch hands
// its files to the running editor and ends; otherwise the window opens and
// the files named on the command line open in it.

#include "shell/Application.h"
#include "shell/MainWindow.h"
#include "shell/ProjectWorkspace.h"
#include "shell/SingleInstance.h"
#include "shell/StateReport.h"
#include "session/EditorSession.h"
#include "import/ImportState.h"
#include "ui/Theme.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcessEnvironment>
#include <QTimer>

#include <cstdio>
#include <sys/resource.h>

namespace {

// For the start-up benchmark (LITHOVANTA_EXIT_WHEN=document-shown): reports
// when the window was first painted and when the selected tab first showed
// its document, then ends the program.
class StartupProbe final : public QObject {
public:
    StartupProbe(QWidget& window, lv::ProjectWorkspace& workspace, QElapsedTimer clock)
        : window_(window), workspace_(workspace), clock_(clock)
    {
        window.installEventFilter(this);
        auto* poll = new QTimer(this);
        QObject::connect(poll, &QTimer::timeout, this, [this] {
            lv::EditorSession& s = *workspace_.selectedTab()->session;
            if (documentAt_ < 0 && s.document() && !lv::importState(s).isImporting.get()) {
                documentAt_ = clock_.elapsed();
                window_.update();
            }
        });
        poll->start(5);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::Paint) return false;
        if (firstPaint_ < 0) firstPaint_ = clock_.elapsed();
        if (documentAt_ >= 0 && !reported_) {
            reported_ = true;
            rusage usage{};
            getrusage(RUSAGE_SELF, &usage);
            const double cpuMs = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
                                 (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
            std::fprintf(stderr, "first-paint-ms %lld\ndocument-shown-ms %lld\ncpu-ms %.1f\n", firstPaint_,
                         static_cast<long long>(clock_.elapsed()), cpuMs);
            QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
        }
        return false;
    }

private:
    QWidget& window_;
    lv::ProjectWorkspace& workspace_;
    QElapsedTimer clock_;
    long long firstPaint_ = -1;
    long long documentAt_ = -1;
    bool reported_ = false;
};

} // namespace

int main(int argc, char** argv)
{
    QElapsedTimer clock;
    clock.start();
    QApplication app(argc, argv);
    QApplication::setApplicationName("Lithovanta");
    QApplication::setApplicationDisplayName("Lithovanta");
    QApplication::setOrganizationName("Lithovanta");
    QApplication::setDesktopFileName("lithovanta");

    const QStringList files = lv::absolutePaths(app.arguments().mid(1), QDir::currentPath());
    if (lv::handOverToRunningInstance(lv::singleInstanceName(), files)) return 0;

    lv::ui::applyDarkTheme(app);
    lv::Application application(app);
    lv::startStateReportIfAsked(application.window(), *application.workspace());
    std::unique_ptr<StartupProbe> probe;
    if (QProcessEnvironment::systemEnvironment().value("LITHOVANTA_EXIT_WHEN") == "document-shown")
        probe = std::make_unique<StartupProbe>(application.window(), *application.workspace(), clock);
    application.start(files);
    return app.exec();
}
