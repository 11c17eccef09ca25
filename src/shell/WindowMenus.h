#pragma once
// The menus of the editor window, one function per menu, each in a file of
// its own: a feature's menu code adds its commands to the window's action
// table there (ui/widgets/ActionTable.h) and puts them in its menu. A new menu is one
// more function, called from MainWindow::buildMenus.

#include <QString>

#include <functional>
#include <memory>

class QMenu;
class QMenuBar;
class QWidget;

namespace lv {

class EditorSession;
class ProjectController;
class ProjectWorkspace;

namespace ui {
class ActionTable;
}

// What the menus' commands act on: always the selected tab.
struct WindowMenuContext {
    ui::ActionTable& actions;
    QMenuBar& bar;
    QWidget& window;
    std::shared_ptr<ProjectWorkspace> workspace;
    std::function<EditorSession&()> session;
    std::function<std::shared_ptr<ProjectController>()> controller;
    std::function<void()> quit;
};

QMenu* addFileMenu(const WindowMenuContext& context);
QMenu* addEditMenu(const WindowMenuContext& context);
QMenu* addFilterMenu(const WindowMenuContext& context);
QMenu* addImageMenu(const WindowMenuContext& context);
QMenu* addViewMenu(const WindowMenuContext& context);
QMenu* addSelectMenu(const WindowMenuContext& context);
QMenu* addLayerMenu(const WindowMenuContext& context);

} // namespace lv
