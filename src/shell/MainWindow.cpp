#include "shell/MainWindow.h"

#include "adjustments/AdjustmentState.h"
#include "import/ImportImages.h"
#include "import/ImportState.h"
#include "paint/PaintStrokes.h"
#include "project/ProjectController.h"
#include "project/ProjectFileState.h"
#include "session/EditorSession.h"
#include "shell/DropItems.h"
#include "shell/ProjectTabStrip.h"
#include "shell/ProjectWorkspace.h"
#include "shell/WindowMenus.h"
#include "shell/WindowPresenter.h"
#include "ui/widgets/ActionTable.h"
#include "ui/widgets/CanvasFocus.h"
#include "ui/widgets/FloatingPanel.h"
#include "ui/widgets/KeyText.h"
#include "ui/widgets/Sheet.h"
#include "ui/widgets/ShortcutSettings.h"
#include "ui/widgets/Symbols.h"
#include "ui/widgets/Theme.h"
#include "ui/widgets/ToolActions.h"
#include "ui/window/EditorView.h"
#include "viewport/ViewportCommands.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace lv {

using ui::ChordModifier;
using ui::chordSequence;

namespace {

constexpr int minStripWidth = 200;
constexpr int minCompactStripWidth = 90; // the selected tab, its title cut short
constexpr int toolbarSlack = 4;          // rounding in the toolbar's own layout

QString qs(const std::string& s) { return QString::fromStdString(s); }

// The new-canvas button also takes files and images dropped on it, into new tabs.
class NewCanvasButton final : public QToolButton {
    Q_OBJECT
public:
    NewCanvasButton(std::function<bool(const QMimeData&)> accepts, std::function<void(const QMimeData&)> receive,
                    QWidget* parent)
        : QToolButton(parent), accepts_(std::move(accepts)), receive_(std::move(receive))
    {
        setAcceptDrops(true);
        refreshHelp();
    }

protected:
    void dragEnterEvent(QDragEnterEvent* event) override
    {
        if (!carriesDroppableItems(*event->mimeData())) return;
        event->accept();
        setTargeted(accepts_(*event->mimeData()));
    }
    void dragMoveEvent(QDragMoveEvent* event) override
    {
        if (targeted_) event->acceptProposedAction();
        else event->ignore();
    }
    void dragLeaveEvent(QDragLeaveEvent*) override { setTargeted(false); }
    void dropEvent(QDropEvent* event) override
    {
        setTargeted(false);
        if (!accepts_(*event->mimeData())) return event->ignore();
        event->acceptProposedAction();
        receive_(*event->mimeData());
    }
    void paintEvent(QPaintEvent* event) override
    {
        QToolButton::paintEvent(event);
        if (!targeted_) return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(ui::colors::accent, 2));
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 6, 6);
    }

private:
    void setTargeted(bool targeted)
    {
        targeted_ = targeted;
        refreshHelp();
        update();
    }
    void refreshHelp()
    {
        setToolTip(targeted_ ? "Open in a new project tab"
                             : ui::localKeyText("New canvas (\u2318N) \u00B7 Drop images here for new tabs"));
    }

    std::function<bool(const QMimeData&)> accepts_;
    std::function<void(const QMimeData&)> receive_;
    bool targeted_ = false;
};

} // namespace

struct MainWindow::Actions {
    QToolButton *fitButton, *actualButton, *zoomInButton, *zoomOutButton;
};

MainWindow::MainWindow(std::shared_ptr<ProjectWorkspace> workspace, std::function<void()> quit)
    : workspace_(std::move(workspace)),
      quit_(std::move(quit)),
      presenter_(std::make_shared<WindowPresenter>(this, [this] { return selected()->session; })),
      actionTable_(new ui::ActionTable(this)),
      actions_(std::make_unique<Actions>()),
      workspaceWatcher_(this, [this] { showSelectedTab(); }),
      tabWatcher_(this, [this] { refreshWindowState(); })
{
    setObjectName("editor");
    setAcceptDrops(true);
    setUnifiedTitleAndToolBarOnMac(true);
    resize(1180, 780);
    setMinimumSize(800, 520 + 34 + 24);

    host_ = new QWidget(this);
    auto* layout = new QVBoxLayout(host_);
    layout->setContentsMargins(0, 0, 0, 0);
    setCentralWidget(host_);

    workspace_->setWindow(presenter_);
    // A command asked for just after mouse-up runs once the stroke is stored,
    // on the tab it was asked of, never in place of the stroke.
    actionTable_->setRunner([this](std::function<void()> command) {
        const auto tab = selected();
        runAfterFinishingStroke(*tab->session,
                                [window = QPointer<MainWindow>(this), tab, command = std::move(command)] {
                                    if (window && window->selected() == tab) command();
                                });
    });
    buildToolbar();
    buildMenus();
    ui::addToolActions(*actionTable_, [this] { return &session(); });
    ui::ShortcutSettings::shared().apply(*actionTable_);
    ui::ShortcutSettings::shared().installCanvasRemapping();

    dragEnd_ = new QTimer(this);
    dragEnd_->setSingleShot(true);
    dragEnd_->setInterval(150);
    QObject::connect(dragEnd_, &QTimer::timeout, this, [this] { strip_->setDragging(false); });
    qApp->installEventFilter(this);

    workspaceWatcher_.watch(workspace_->selectionChanged());
    workspaceWatcher_.watch(workspace_->tabsChanged());
    showSelectedTab();
}

MainWindow::~MainWindow() { qApp->removeEventFilter(this); }

std::shared_ptr<ProjectTab> MainWindow::selected() const { return workspace_->selectedTab(); }

EditorSession& MainWindow::session() const { return *selected()->session; }

// ---- Toolbar ---------------------------------------------------------------------------------------

void MainWindow::buildToolbar()
{
    auto* bar = addToolBar(tr("Toolbar"));
    toolbar_ = bar;
    bar->setObjectName("windowToolbar");
    bar->setMovable(false);
    bar->setFloatable(false);
    bar->setContextMenuPolicy(Qt::PreventContextMenu);
    bar->setIconSize(QSize(16, 16));
    bar->setAcceptDrops(true);

    newCanvas_ = new NewCanvasButton(
        [this](const QMimeData& data) { return acceptsDrop(data, std::nullopt); },
        [this](const QMimeData& data) { receiveDrop(data, std::nullopt, std::nullopt); }, bar);
    newCanvas_->setObjectName("newCanvasToolbar");
    newCanvas_->setText(tr("New canvas"));
    newCanvas_->setIcon(ui::symbolIcon(ui::Symbol::plus, ui::colors::text));
    newCanvas_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    newCanvas_->setAutoRaise(true);
    QObject::connect(newCanvas_, &QToolButton::clicked, this, [this] { workspace_->newTab(); });
    bar->addWidget(newCanvas_);
    auto* gap = new QWidget(bar);
    gap->setFixedWidth(10);
    bar->addWidget(gap);

    strip_ = new ProjectTabStrip(
        workspace_, [this](const QMimeData& data, std::optional<Uuid> into) { receiveDrop(data, into, std::nullopt); },
        bar);
    bar->addWidget(strip_);
    // A click on a tab gives the keyboard back to the (new) tab's canvas.
    ui::returnFocusToCanvasAfterClicks(strip_, [this] { return &session(); });
    auto* flexible = new QWidget(bar);
    flexible->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    bar->addWidget(flexible);

    const auto viewButton = [&](const QString& text, std::optional<ui::Symbol> symbol, const QString& name,
                                const QString& help, const char* objectName, std::function<void()> act) {
        auto* button = new QToolButton(bar);
        if (symbol) button->setIcon(ui::symbolIcon(*symbol, ui::colors::text));
        else button->setText(text);
        button->setAccessibleName(name);
        button->setToolTip(ui::localKeyText(help));
        if (objectName) button->setObjectName(objectName);
        button->setAutoRaise(true);
        QObject::connect(button, &QToolButton::clicked, this, std::move(act));
        bar->addWidget(button);
        return button;
    };
    actions_->fitButton = viewButton(tr("Fit"), std::nullopt, tr("Fit canvas in window"),
                                     tr("Fit canvas in window (\u23180)"), "fitCanvas",
                                     [this] { fitViewportToDocument(session()); });
    actions_->actualButton = viewButton(tr("100%"), std::nullopt, tr("Actual pixels"), tr("Actual pixels (\u23181)"),
                                        "actualPixels", [this] { zoomViewport(session(), 1.0); });
    actions_->zoomInButton = viewButton({}, ui::Symbol::zoomIn, tr("Zoom in"), tr("Zoom in (\u2318+)"), "zoomIn",
                                        [this] { stepZoom(session(), 1); });
    actions_->zoomOutButton = viewButton({}, ui::Symbol::zoomOut, tr("Zoom out"), tr("Zoom out (\u2318\u2212)"),
                                         "zoomOut", [this] { stepZoom(session(), -1); });
    dockedRoom_ = new QWidget(bar);
    dockedRoom_->setObjectName("dockedPanelRoom");
    dockedRoomItem_ = bar->addWidget(dockedRoom_);
    dockedRoomItem_->setVisible(false);
}

std::vector<QToolButton*> MainWindow::viewButtons() const
{
    return {actions_->fitButton, actions_->actualButton, actions_->zoomInButton, actions_->zoomOutButton};
}

void MainWindow::fitToolbar()
{
    if (!toolbar_) return;
    // The docked panel lies over the window frame's rightmost points, the toolbar's end among them.
    int room = 0;
    if (panelDocked_) {
        const int frameRight = frameGeometry().right();
        const int barRight = isVisible() ? toolbar_->mapToGlobal(QPoint(toolbar_->width() - 1, 0)).x() : frameRight;
        room = std::max(0, ui::dockedPanelWidth - std::max(0, frameRight - barRight));
    }
    dockedRoom_->setFixedWidth(room);
    dockedRoomItem_->setVisible(room > 0);

    // What the strip may take: the bar's width less its margins, the other items and the gaps between them.
    const QLayout* layout = toolbar_->layout();
    const QMargins margins = layout->contentsMargins();
    const int spacing = std::max(0, layout->spacing());
    const auto stripRoom = [&] {
        int others = 0, items = 0;
        for (QAction* action : toolbar_->actions()) {
            QWidget* widget = toolbar_->widgetForAction(action);
            if (!widget || !action->isVisible()) continue;
            ++items;
            if (widget == strip_) continue;
            if (widget == dockedRoom_) others += room;
            else if (widget->sizePolicy().horizontalPolicy() != QSizePolicy::Expanding)
                others += std::max(widget->sizeHint().width(), widget->minimumWidth());
        }
        return width() - margins.left() - margins.right() - others - spacing * std::max(0, items - 1) - toolbarSlack;
    };
    // In a narrow window the new-canvas button shows its icon alone before the strip goes below its minimum.
    newCanvas_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    int available = stripRoom();
    if (available < minStripWidth) {
        newCanvas_->setToolButtonStyle(Qt::ToolButtonIconOnly);
        available = stripRoom();
    }
    strip_->setFixedWidth(std::max(available, minCompactStripWidth));
}

// ---- Menus ---------------------------------------------------------------------------------------------

void MainWindow::buildMenus()
{
    const WindowMenuContext context{*actionTable_,
                                    *menuBar(),
                                    *this,
                                    workspace_,
                                    [this]() -> EditorSession& { return session(); },
                                    [this] { return selected()->controller; },
                                    quit_};
    const QMenu* menus[] = {addFileMenu(context),   addEditMenu(context),   addImageMenu(context), addLayerMenu(context),
                             addSelectMenu(context), addFilterMenu(context), addViewMenu(context)};
    // Shown states are worked out as a menu opens; while none is open every
    // item stays enabled, and each command checks again when it runs.
    for (const QMenu* menu : menus) {
        QObject::connect(menu, &QMenu::aboutToShow, this, [this] { updateActions(); });
        QObject::connect(menu, &QMenu::aboutToHide, this, [this] { actionTable_->enableAll(); });
    }
}

void MainWindow::updateActions() { actionTable_->refreshStates(); }

// ---- The selected tab -----------------------------------------------------------------------------------

void MainWindow::endSheetsOfClosedTabs()
{
    const auto& tabs = workspace_->tabs();
    for (ui::Sheet* sheet : findChildren<ui::Sheet*>()) {
        const bool open = std::any_of(tabs.begin(), tabs.end(),
                                      [&](const auto& tab) { return tab->session == sheet->sharedSession(); });
        if (!open) sheet->cancel();
    }
}

void MainWindow::showSelectedTab()
{
    endSheetsOfClosedTabs();
    const auto tab = selected();
    if (!editor_ || tab->id != shownTab_) {
        shownTab_ = tab->id;
        tab->controller->setWindow(presenter_);
        delete editor_;
        ui::EditorViewHooks hooks;
        hooks.actions = actionTable_;
        std::weak_ptr<ProjectController> controller = tab->controller;
        if (tab->controller->hasFiles())
            hooks.openProject = [controller] {
                if (auto c = controller.lock()) c->openProject(std::nullopt);
            };
        hooks.importFiles = [this, id = tab->id](std::vector<std::filesystem::path> files) {
            workspace_->openFiles(std::move(files), id, std::nullopt);
        };
        hooks.acceptsDrag = [this, id = tab->id](const QMimeData& data) {
            return workspace_->isLayerDragFromOtherTab(id, draggedLayerID(data));
        };
        hooks.drop = [this, id = tab->id](const QMimeData& data, std::optional<gfx::Point> at) {
            if (!acceptsDrop(data, id)) return false;
            receiveDrop(data, id, at);
            return true;
        };
        hooks.rightPanelDocked = [this](bool docked) {
            panelDocked_ = docked;
            fitToolbar();
        };
        // The new tab's editor has no panel docked.
        panelDocked_ = false;
        fitToolbar();
        editor_ = new ui::EditorView(tab->session, std::move(hooks), host_);
        host_->layout()->addWidget(editor_);
    }
    tabWatcher_.clear();
    EditorSession& s = *tab->session;
    tabWatcher_.watch(projectFileState(s).projectURL.changed());
    tabWatcher_.watch(s.project.historyChanged);
    tabWatcher_.watch(s.project.document.changed());
    tabWatcher_.watch(s.edits().changed());
    tabWatcher_.watch(s.busy.showsBusy.changed());
    tabWatcher_.watch(workspace_->managingChanged());
    refreshWindowState();
}

void MainWindow::refreshWindowState()
{
    const auto tab = selected();
    EditorSession& s = *tab->session;
    setWindowTitle(qs(tab->title()) + "[*] — Lithovanta");
    setWindowModified(tab->hasUnsavedChanges());
    const bool hasDocument = s.document().has_value();
    for (QToolButton* button : {actions_->fitButton, actions_->actualButton, actions_->zoomInButton, actions_->zoomOutButton})
        button->setEnabled(hasDocument);
    // What the New Canvas command reads.
    newCanvas_->setEnabled(tab->controller->canRunProjectCommand());
}

// ---- Drops ---------------------------------------------------------------------------------------------

bool MainWindow::acceptsDrop(const QMimeData& data, std::optional<Uuid> destination) const
{
    const auto layer = draggedLayerID(data);
    if (layer && (QApplication::queryKeyboardModifiers() & Qt::AltModifier)) return false;
    return workspace_->canChangeProjects() && workspace_->isLayerDragFromOtherTab(destination, layer) &&
           carriesDroppableItems(data);
}

void MainWindow::receiveDrop(const QMimeData& data, std::optional<Uuid> destination, std::optional<gfx::Point> at)
{
    strip_->setDragging(false);
    receiveDroppedItems(workspace_, data, destination, at);
}

// ---- Window events -----------------------------------------------------------------------------------

void MainWindow::closeEvent(QCloseEvent* event)
{
    // The window stays until the walk through unsaved projects has gone through.
    event->ignore();
    quit_();
}

void MainWindow::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    fitToolbar();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    // A drag of ours or of another program over the window shows the strip's "New" slot.
    const auto type = event->type();
    if (type == QEvent::DragEnter || type == QEvent::DragMove || type == QEvent::DragLeave || type == QEvent::Drop) {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget && widget->window() == this) {
            if (type == QEvent::DragEnter || type == QEvent::DragMove) {
                dragEnd_->stop();
                if (carriesDroppableItems(*static_cast<QDropEvent*>(event)->mimeData())) strip_->setDragging(true);
            } else if (type == QEvent::DragLeave) {
                dragEnd_->start();
            } else {
                dragEnd_->start();
            }
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

} // namespace lv

#include "MainWindow.moc"
