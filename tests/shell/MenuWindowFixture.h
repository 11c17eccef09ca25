#pragma once
// A workspace of one tab on a clock the test moves and its main window,
// counting the beeps its menus sound, with the menu bar's items found by the
// title of their menu and their own.

#include "session/EditorSession.h"
#include "shell/MainWindow.h"
#include "shell/ProjectWorkspace.h"
#include "support/SessionFixtures.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include <gtest/gtest.h>

#include <memory>

namespace lv::test {

// What a workspace needs to run its tabs on the test's clock, each keeping its
// settings in memory; a test adds what else it watches (beeps, imports).
inline WorkspaceServices testWorkspaceServices(ManualScheduler& clock)
{
    WorkspaceServices services;
    services.makeSession = [&clock] {
        return std::make_shared<EditorSession>(EditorSession::Options{&clock, std::make_shared<RecordingSettingsStore>()});
    };
    services.scheduler = &clock;
    return services;
}

// A workspace of one tab on the test's clock, with nothing else watched.
inline std::shared_ptr<ProjectWorkspace> makeTestWorkspace(ManualScheduler& clock)
{
    return ProjectWorkspace::create(testWorkspaceServices(clock));
}

struct MenuWindowFixture {
    ManualScheduler clock;
    int beeps = 0;
    std::shared_ptr<ProjectWorkspace> workspace;
    std::unique_ptr<MainWindow> window;

    MenuWindowFixture()
    {
        WorkspaceServices services = testWorkspaceServices(clock);
        services.beep = [this] { ++beeps; };
        workspace = ProjectWorkspace::create(std::move(services));
        window = std::make_unique<MainWindow>(workspace, [] {});
    }
    EditorSession& session() { return *workspace->selectedTab()->session; }
    // The item as it stands: enabled, as every item is while no menu is open,
    // unless the test asked the window to work the states out as a menu
    // opening does (window->updateActions()).
    QAction* item(const QString& menuTitle, const QString& title)
    {
        for (QAction* menu : window->menuBar()->actions())
            if (menu->text().remove(QLatin1Char('&')) == menuTitle)
                for (QAction* entry : menu->menu()->actions())
                    if (entry->text() == title) return entry;
        ADD_FAILURE() << "no item " << title.toStdString() << " in " << menuTitle.toStdString();
        return nullptr;
    }
};

} // namespace lv::test
