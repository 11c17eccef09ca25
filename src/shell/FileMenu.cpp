#include "import/ImportState.h"
#include "project/ProjectController.h"
#include "project/RecentProjects.h"
#include "session/EditorSession.h"
#include "shell/ProjectWorkspace.h"
#include "shell/WindowMenus.h"
#include "ui/widgets/ActionTable.h"
#include "ui/widgets/KeyText.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

namespace lv {

namespace {

using namespace ui;

// The recent projects, listed afresh each time the submenu opens.
void listRecentProjects(QMenu* menu, const WindowMenuContext& c)
{
    menu->clear();
    for (const std::filesystem::path& url : RecentProjects::shared().urls()) {
        QAction* item = menu->addAction(QString::fromStdString(url.filename().replace_extension().string()));
        item->setData(QString::fromStdString(url.string()));
        QObject::connect(item, &QAction::triggered, &c.window, [controller = c.controller, url] {
            auto project = controller();
            if (project->canRunProjectCommand()) project->openProject(url);
        });
    }
    menu->addSeparator();
    QAction* clear = menu->addAction(QObject::tr("Clear Menu"));
    clear->setEnabled(!RecentProjects::shared().urls().empty());
    QObject::connect(clear, &QAction::triggered, &c.window, [] { RecentProjects::shared().clear(); });
}

} // namespace

QMenu* addFileMenu(const WindowMenuContext& c)
{
    ActionTable& table = c.actions;
    const auto menus = shortcutGroups::menus;
    const auto controller = c.controller;
    const auto session = c.session;
    const auto canRun = [controller] { return controller()->canRunProjectCommand(); };
    const auto canRunWithFiles = [controller] { return controller()->canRunProjectCommand() && controller()->hasFiles(); };
    const auto canWriteFiles = [controller, session] {
        return session().document().has_value() && controller()->canRunProjectCommand() && controller()->hasFiles();
    };

    QMenu* file = c.bar.addMenu(QObject::tr("&File"));
    file->addAction(table.add({menus, "New Canvas", QObject::tr("New Canvas\u2026"), {"n", command}},
                              [controller, workspace = c.workspace] {
                                  if (controller()->canRunProjectCommand()) workspace->newTab();
                              },
                              {.enabled = canRun}));
    file->addAction(table.add({menus, "Open Project", QObject::tr("Open Project\u2026"), {"o", command}},
                              [controller] {
                                  auto project = controller();
                                  if (project->canRunProjectCommand()) project->openProject(std::nullopt);
                              },
                              {.enabled = canRunWithFiles}));
    QMenu* recent = file->addMenu(QObject::tr("Open Recent"));
    recent->setObjectName("openRecentMenu");
    QObject::connect(recent, &QMenu::aboutToShow, &c.window, [recent, c] { listRecentProjects(recent, c); });
    QObject::connect(file, &QMenu::aboutToShow, &c.window, [recent, canRunWithFiles] { recent->setEnabled(canRunWithFiles()); });
    listRecentProjects(recent, c);
    file->addAction(table.add({shortcutGroups::commands, "Import Images", QObject::tr("Import Images\u2026"), {}},
                              [session] { importState(session()).showsImporter.set(true); },
                              {.enabled = [session] { return session().isIdle(); }}));
    file->addSeparator();
    file->addAction(table.add({menus, "Save", QObject::tr("Save"), {"s", command}},
                              [controller] { controller()->save(false); }, {.enabled = canWriteFiles}));
    file->addAction(table.add({menus, "Save As", QObject::tr("Save As\u2026"), {"s", command | shift}},
                              [controller] { controller()->save(true); }, {.enabled = canWriteFiles}));
    file->addSeparator();
    file->addAction(table.add({menus, "Export PNG", QObject::tr("Export PNG\u2026"), {"e", command | shift}},
                              [controller] { controller()->exportPNG(); }, {.enabled = canWriteFiles}));
    file->addAction(table.add({menus, "Export JPEG", QObject::tr("Export JPEG\u2026"), {"s", command | option | shift}},
                              [controller] { controller()->exportJPEG(); }, {.enabled = canWriteFiles}));
    file->addSeparator();
    file->addAction(table.add({menus, "Close Project", QObject::tr("Close Project"), {"w", command}},
                              [controller] {
                                  if (controller()->window()) controller()->close();
                              },
                              {.enabled = canRun}));
    file->addSeparator();
    file->addAction(table.add({shortcutGroups::commands, "Quit", QObject::tr("Quit"), {"q", command}}, c.quit));
    return file;
}

} // namespace lv
