#pragma once
// The one editor window: the toolbar with the new-canvas button, the tab
// strip and the view buttons; the editor of the selected tab; the File,
// Edit and View menus. Its title and edited mark follow the selected tab;
// closing it quits after the walk through unsaved projects.

#include "platform/base/Uuid.h"
#include "platform/gfx/Geometry.h"
#include "ui/widgets/NoticeWatcher.h"

#include <QCoro/QCoroTask>
#include <QMainWindow>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QAction;
class QMenu;
class QMimeData;
class QTimer;
class QToolBar;
class QToolButton;

namespace lv {

class EditorSession;
class ProjectTabStrip;
class ProjectWorkspace;
class WindowPresenter;
struct ProjectTab;

namespace ui {
class ActionTable;
class EditorView;
}

class MainWindow final : public QMainWindow {
    Q_OBJECT
public:
    // `quit` starts the walk through unsaved projects and ends the program
    // when it goes through.
    MainWindow(std::shared_ptr<ProjectWorkspace> workspace, std::function<void()> quit);
    ~MainWindow() override;

    const std::shared_ptr<WindowPresenter>& presenter() const { return presenter_; }
    ProjectTabStrip* tabStrip() const { return strip_; }
    ui::EditorView* editorView() const { return editor_; }
    QToolButton* newCanvasButton() const { return newCanvas_; }
    // The toolbar's Fit, 100%, zoom in and zoom out buttons.
    std::vector<QToolButton*> viewButtons() const;

    // The window's commands (ui/widgets/ActionTable.h): the menus' and the tool palette's.
    ui::ActionTable& actionTable() const { return *actionTable_; }
    // Shows what each command reads now (titles, enabled, checked), as a menu does when it opens.
    void updateActions();

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildToolbar();
    void buildMenus();
    // Shares the toolbar's width out: the view buttons keep clear of a docked
    // panel, the tab strip takes what the other items leave.
    void fitToolbar();
    void showSelectedTab();
    // A sheet whose tab has closed ends as cancelled.
    void endSheetsOfClosedTabs();
    void refreshWindowState();
    std::shared_ptr<ProjectTab> selected() const;
    EditorSession& session() const;
    // Drops: the canvas area and the strip hand their items to the workspace.
    bool acceptsDrop(const QMimeData& data, std::optional<Uuid> destination) const;
    void receiveDrop(const QMimeData& data, std::optional<Uuid> destination, std::optional<gfx::Point> at);

    std::shared_ptr<ProjectWorkspace> workspace_;
    std::function<void()> quit_;
    std::shared_ptr<WindowPresenter> presenter_;
    ProjectTabStrip* strip_ = nullptr;
    QToolButton* newCanvas_ = nullptr;
    QToolBar* toolbar_ = nullptr;
    QWidget* dockedRoom_ = nullptr; // at the toolbar's end, under a docked panel
    QAction* dockedRoomItem_ = nullptr;
    bool panelDocked_ = false;
    QWidget* host_ = nullptr;
    ui::EditorView* editor_ = nullptr;
    Uuid shownTab_;
    QTimer* dragEnd_ = nullptr;

    ui::ActionTable* actionTable_;
    struct Actions;
    std::unique_ptr<Actions> actions_;
    ui::NoticeWatcher workspaceWatcher_;
    ui::NoticeWatcher tabWatcher_;
};

} // namespace lv
