// The editor's entry: one editor per user and display. A second launch hands
// its files to the running editor and ends; otherwise the window opens and
// the files named on the command line open in it.

#include "gpukernels/GpuKernels.h"
#include "import/ImportState.h"
#include "platform/gpu/GpuPath.h"
#include "session/EditorSession.h"
#include "session/SettingsStore.h"
#include "shell/Application.h"
#include "shell/MainWindow.h"
#include "shell/ProjectWorkspace.h"
#include "shell/SingleInstance.h"
#include "shell/StateReport.h"
#include "ui/widgets/SliderClickToJump.h"
#include "ui/widgets/Theme.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcessEnvironment>
#include <QTimer>

#include <cstdio>
#include <sys/resource.h>

namespace {

// For the start-up benchmark (LITHOVANTA_EXIT_WHEN=document-shown): reports
// when the window was first painted and when the canvas first drew the
// selected tab's document, then ends the program.
class StartupProbe final : public QObject {
    Q_OBJECT
public:
    StartupProbe(QWidget& window, lv::ProjectWorkspace& workspace, QElapsedTimer clock)
        : window_(window), workspace_(workspace), clock_(clock)
    {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Paint || reported_) return false;
        if (firstPaint_ < 0 && watched == &window_) firstPaint_ = clock_.elapsed();
        const lv::EditorSession& s = *workspace_.selectedTab()->session;
        if (watched->inherits("lv::CanvasView") && s.document() && !lv::importState(s).isImporting.get()) {
            // The filter sees the event before the canvas draws: the report
            // comes after this paint has been handled.
            reported_ = true;
            QTimer::singleShot(0, this, [this] { report(); });
        }
        return false;
    }

private:
    void report()
    {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        const double cpuMs = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
                             (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
        std::fprintf(stderr, "first-paint-ms %lld\ndocument-shown-ms %lld\ncpu-ms %.1f\n", firstPaint_,
                     static_cast<long long>(clock_.elapsed()), cpuMs);
        QCoreApplication::exit(0);
    }

    QWidget& window_;
    lv::ProjectWorkspace& workspace_;
    QElapsedTimer clock_;
    long long firstPaint_ = -1;
    bool reported_ = false;
};

} // namespace

int main(int argc, char** argv)
{
    QElapsedTimer clock;
    clock.start();
    // The canvas's context and the kernels' thread context share textures
    // (a warp's working copy is drawn where it is made), both through the
    // application's shared context; it must be asked for before the
    // application exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QApplication::setApplicationName("Lithovanta");
    QApplication::setApplicationDisplayName("Lithovanta");
    QApplication::setOrganizationName("Lithovanta");
    QApplication::setDesktopFileName("lithovanta");

    const QStringList files = lv::absolutePaths(app.arguments().mid(1), QDir::currentPath());
    if (lv::handOverToRunningInstance(lv::singleInstanceName(), files)) return 0;

    // The graphics processor's kernels, behind their engines; the path's rule
    // decides on their first use.
    lv::gpukernels::installGpuKernels(lv::standardSettingsStore()->readBool(lv::gpu::cpuCanvasSettingKey));
    lv::ui::applyDarkTheme(app);
    lv::ui::installSliderClickToJump(app);
    lv::Application application(app);
    lv::startStateReportIfAsked(application.window(), *application.workspace());
    std::unique_ptr<StartupProbe> probe;
    if (QProcessEnvironment::systemEnvironment().value("LITHOVANTA_EXIT_WHEN") == "document-shown")
        probe = std::make_unique<StartupProbe>(application.window(), *application.workspace(), clock);
    application.start(files);
    return app.exec();
}

#include "main.moc"
