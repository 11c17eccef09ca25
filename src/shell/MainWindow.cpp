#include "shell/MainWindow.h"

#include "adjustments/AdjustmentState.h"
#include "guides/GuideCommands.h"
#include "guides/GuideState.h"
#include "history/HistoryCommands.h"
#include "import/ImportImages.h"
#include "import/ImportState.h"
#include "layers/LayerState.h"
#include "project/ProjectController.h"
#include "project/ProjectFileState.h"
#include "project/RecentProjects.h"
#include "session/EditorSession.h"
#include "shell/DropItems.h"
#include "shell/ProjectTabStrip.h"
#include "shell/ProjectWorkspace.h"
#include "shell/WindowPresenter.h"
#include "text/TextState.h"
#include "transform/TransformState.h"
#include "ui/EditorView.h"
#include "ui/KeyText.h"
#include "ui/Symbols.h"
#include "ui/Theme.h"
#include "viewport/ViewportCommands.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QLineEdit>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace lv {

using ui::ChordModifier;
using ui::chordSequence;

namespace {

constexpr int toolbarReserved = 352; // points of the window's width the other toolbar items keep
constexpr int minStripWidth = 200;

QString qs(const std::string& s) { return QString::fromStdString(s); }

// The text field that has the keyboard, if any: undo, redo and the zoom keys
// belong to it while it does.
QWidget* focusedTextField()
{
    QWidget* focus = QApplication::focusWidget();
    if (qobject_cast<QLineEdit*>(focus) || qobject_cast<QTextEdit*>(focus) || qobject_cast<QPlainTextEdit*>(focus) ||
        qobject_cast<QAbstractSpinBox*>(focus))
        return focus;
    return nullptr;
}

// While text is typed or a modal edit owns the keyboard, Undo and Redo are
// the text field's, never the document's.
bool textEditingMode(const EditorSession& s)
{
    const ImportState& imports = importState(s);
    const auto& transform = transformState(s).transformEdit.get();
    return textState(s).textDraft.get() || adjustmentState(s).levels.get() || s.busy.isProjectBusy.get() ||
           imports.showsNewDocument.get() || imports.showsImporter.get() || layerState(s).renamingLayerID.get() ||
           (transform && transform->persistent);
}

void sendToTextField(const char* action)
{
    QWidget* field = focusedTextField();
    if (!field) return;
    QMetaObject::invokeMethod(field, action);
}

// The new-canvas button also takes files and images dropped on it, into new tabs.
class NewCanvasButton final : public QToolButton {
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
    QAction *newCanvas, *openProject, *importImages, *save, *saveAs, *exportPNG, *exportJPEG, *closeProject, *quit;
    QMenu* openRecent;
    QAction *undo, *redo;
    QAction *fit, *actualPixels, *zoomIn, *zoomOut, *pixelGrid, *snapping, *transformControls, *showGrid, *showGuides,
        *gridSettings, *rulers, *snap, *snapGuides, *snapGrid, *snapLayers, *snapBounds, *lockGuides, *clearGuides;
    QMenu *showMenu, *snapToMenu;
    QToolButton *fitButton, *actualButton, *zoomInButton, *zoomOutButton;
    std::vector<QAction*> all;
};

MainWindow::MainWindow(std::shared_ptr<ProjectWorkspace> workspace, std::function<void()> quit)
    : workspace_(std::move(workspace)),
      quit_(std::move(quit)),
      presenter_(std::make_shared<WindowPresenter>(this, [this] { return &session(); })),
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
    buildToolbar();
    buildMenus();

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
    auto* bar = addToolBar("Toolbar");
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
    newCanvas_->setText("New canvas");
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
    auto* flexible = new QWidget(bar);
    flexible->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    bar->addWidget(flexible);

    const auto viewButton = [&](const QString& text, std::optional<ui::Symbol> symbol, const char* help,
                                const char* name, std::function<void()> act) {
        auto* button = new QToolButton(bar);
        if (symbol) button->setIcon(ui::symbolIcon(*symbol, ui::colors::text));
        else button->setText(text);
        button->setToolTip(ui::localKeyText(QString::fromUtf8(help)));
        if (name) button->setObjectName(name);
        button->setAutoRaise(true);
        QObject::connect(button, &QToolButton::clicked, this, std::move(act));
        bar->addWidget(button);
        return button;
    };
    actions_->fitButton = viewButton("Fit", std::nullopt, "Fit canvas in window (\u23180)", "fitCanvas",
                                     [this] { fitViewportToDocument(session()); });
    actions_->actualButton = viewButton("100%", std::nullopt, "Actual pixels (\u23181)", "actualPixels",
                                        [this] { zoomViewport(session(), 1.0); });
    actions_->zoomInButton = viewButton({}, ui::Symbol::zoomIn, "Zoom in (\u2318+)", nullptr, [this] { stepZoom(session(), 1); });
    actions_->zoomOutButton =
        viewButton({}, ui::Symbol::zoomOut, "Zoom out (\u2318\u2212)", nullptr, [this] { stepZoom(session(), -1); });
}

// ---- Menus ---------------------------------------------------------------------------------------------

void MainWindow::buildMenus()
{
    Actions& a = *actions_;
    const auto command = [&](QMenu* menu, const QString& title, QKeySequence keys, std::function<void()> act) {
        QAction* action = menu->addAction(title);
        if (!keys.isEmpty()) action->setShortcut(keys);
        QObject::connect(action, &QAction::triggered, this, std::move(act));
        a.all.push_back(action);
        return action;
    };
    const auto toggle = [&](QMenu* menu, const QString& title, QKeySequence keys, std::function<void(bool)> set) {
        QAction* action = menu->addAction(title);
        action->setCheckable(true);
        if (!keys.isEmpty()) action->setShortcut(keys);
        QObject::connect(action, &QAction::triggered, this, std::move(set));
        a.all.push_back(action);
        return action;
    };
    const auto controller = [this] { return selected()->controller; };

    QMenu* file = menuBar()->addMenu("&File");
    a.newCanvas = command(file, "New Canvas\u2026", chordSequence('N', ChordModifier::command), [this] {
        if (selected()->controller->canRunProjectCommand()) workspace_->newTab();
    });
    a.openProject = command(file, "Open Project\u2026", chordSequence('O', ChordModifier::command), [controller] {
        auto c = controller();
        if (c->canRunProjectCommand()) c->openProject(std::nullopt);
    });
    a.openRecent = file->addMenu("Open Recent");
    a.openRecent->setObjectName("openRecentMenu");
    QObject::connect(a.openRecent, &QMenu::aboutToShow, this, [this] { rebuildOpenRecent(); });
    rebuildOpenRecent();
    a.importImages = command(file, "Import Images\u2026", {}, [this] { importState(session()).showsImporter.set(true); });
    file->addSeparator();
    a.save = command(file, "Save", chordSequence('S', ChordModifier::command), [controller] { controller()->save(false); });
    a.saveAs = command(file, "Save As\u2026", chordSequence('S', ChordModifier::command | ChordModifier::shift),
                       [controller] { controller()->save(true); });
    file->addSeparator();
    a.exportPNG = command(file, "Export PNG\u2026", chordSequence('E', ChordModifier::command | ChordModifier::shift),
                          [controller] { controller()->exportPNG(); });
    a.exportJPEG = command(file, "Export JPEG\u2026",
                           chordSequence('S', ChordModifier::command | ChordModifier::option | ChordModifier::shift),
                           [controller] { controller()->exportJPEG(); });
    file->addSeparator();
    a.closeProject = command(file, "Close Project", chordSequence('W', ChordModifier::command), [controller] {
        if (controller()->window()) controller()->close();
    });
    file->addSeparator();
    a.quit = command(file, "Quit", chordSequence('Q', ChordModifier::command), [this] { quit_(); });

    QMenu* edit = menuBar()->addMenu("&Edit");
    a.undo = command(edit, "Undo", chordSequence('Z', ChordModifier::command), [this] {
        if (textEditingMode(session())) sendToTextField("undo");
        else undo(session());
    });
    a.redo = command(edit, "Redo", chordSequence('Z', ChordModifier::command | ChordModifier::shift), [this] {
        if (textEditingMode(session())) sendToTextField("redo");
        else redo(session());
    });

    QMenu* view = menuBar()->addMenu("&View");
    a.fit = command(view, "Fit Canvas", chordSequence('0', ChordModifier::command), [this] { fitViewportToDocument(session()); });
    a.actualPixels = command(view, "Actual Pixels", chordSequence('1', ChordModifier::command),
                             [this] { zoomViewport(session(), 1.0); });
    a.zoomIn = command(view, "Zoom In", chordSequence('=', ChordModifier::command), [this] {
        if (!focusedTextField()) stepZoom(session(), 1);
    });
    a.zoomOut = command(view, "Zoom Out", chordSequence('-', ChordModifier::command), [this] {
        if (!focusedTextField()) stepZoom(session(), -1);
    });
    a.pixelGrid = toggle(view, "Pixel Grid (800% and above)", {}, [this](bool on) { setShowsPixelGrid(session(), on); });
    a.snapping = toggle(view, "Snap", {}, [this](bool on) { setSnappingEnabled(session(), on); });
    a.transformControls = toggle(view, "Show Transform Controls", chordSequence('H', ChordModifier::command),
                                 [this](bool on) { setShowsTransformControls(session(), on); });
    view->addSeparator();
    a.showMenu = view->addMenu("Show");
    a.showGrid = toggle(a.showMenu, "Grid", chordSequence('\'', ChordModifier::command),
                        [this](bool on) { setShowsGrid(session(), on); });
    a.showGuides = toggle(a.showMenu, "Guides", chordSequence(';', ChordModifier::command),
                          [this](bool on) { setShowsGuides(session(), on); });
    a.gridSettings = command(view, "Grid Settings\u2026", {}, [controller] { controller()->gridSettings(); });
    a.rulers = toggle(view, "Rulers", chordSequence('R', ChordModifier::command),
                      [this](bool on) { setShowsRulers(session(), on); });
    view->addSeparator();
    a.snap = toggle(view, "Snap", chordSequence(';', ChordModifier::command | ChordModifier::shift),
                    [this](bool on) { setSnapEnabled(session(), on); });
    a.snapToMenu = view->addMenu("Snap To");
    a.snapGuides = toggle(a.snapToMenu, "Guides", {}, [this](bool on) { setSnapToGuides(session(), on); });
    a.snapGrid = toggle(a.snapToMenu, "Grid", {}, [this](bool on) { setSnapToGrid(session(), on); });
    a.snapLayers = toggle(a.snapToMenu, "Layers", {}, [this](bool on) { setSnapToLayers(session(), on); });
    a.snapBounds = toggle(a.snapToMenu, "Document Bounds", {}, [this](bool on) { setSnapToDocumentBounds(session(), on); });
    view->addSeparator();
    a.lockGuides = toggle(view, "Lock Guides", chordSequence(';', ChordModifier::command | ChordModifier::option),
                          [this](bool on) { setLocksGuides(session(), on); });
    a.clearGuides = command(view, "Clear Guides", {}, [this] { clearGuides(session()); });

    // Shown states are worked out as a menu opens; while none is open every
    // item stays enabled, and each command checks again when it runs.
    for (QMenu* menu : {file, edit, view}) {
        QObject::connect(menu, &QMenu::aboutToShow, this, [this] { updateActions(); });
        QObject::connect(menu, &QMenu::aboutToHide, this, [this] { enableAllActions(); });
    }
}

void MainWindow::rebuildOpenRecent()
{
    QMenu* menu = actions_->openRecent;
    menu->clear();
    const auto controller = [this] { return selected()->controller; };
    for (const std::filesystem::path& url : RecentProjects::shared().urls()) {
        QAction* item = menu->addAction(QString::fromStdString(url.filename().replace_extension().string()));
        item->setData(QString::fromStdString(url.string()));
        QObject::connect(item, &QAction::triggered, this, [controller, url] {
            auto c = controller();
            if (c->canRunProjectCommand()) c->openProject(url);
        });
    }
    menu->addSeparator();
    QAction* clear = menu->addAction("Clear Menu");
    clear->setEnabled(!RecentProjects::shared().urls().empty());
    QObject::connect(clear, &QAction::triggered, this, [] { RecentProjects::shared().clear(); });
}

void MainWindow::enableAllActions()
{
    for (QAction* action : actions_->all) action->setEnabled(true);
}

void MainWindow::updateActions()
{
    Actions& a = *actions_;
    EditorSession& s = session();
    const auto& controller = selected()->controller;
    const bool canRun = controller->canRunProjectCommand();
    const bool hasDocument = s.document().has_value();
    const bool hasFiles = controller->hasFiles();
    const ImportState& imports = importState(s);

    a.newCanvas->setEnabled(canRun);
    a.openProject->setEnabled(canRun && hasFiles);
    a.openRecent->setEnabled(canRun && hasFiles);
    a.importImages->setEnabled(!adjustmentState(s).levels.get() && !s.busy.showsBusy.get() && !imports.isImporting.get() &&
                               !imports.showsNewDocument.get());
    a.save->setEnabled(hasDocument && canRun && hasFiles);
    a.saveAs->setEnabled(hasDocument && canRun && hasFiles);
    a.exportPNG->setEnabled(hasDocument && canRun && hasFiles);
    a.exportJPEG->setEnabled(hasDocument && canRun && hasFiles);
    a.closeProject->setEnabled(canRun);

    if (textEditingMode(s)) {
        a.undo->setText("Undo");
        a.redo->setText("Redo");
        a.undo->setEnabled(true);
        a.redo->setEnabled(true);
    } else {
        const DocumentHistory& history = s.project.history;
        const bool open = history.depth() != 0;
        a.undo->setText(open || history.past().empty() ? QString("Undo") : "Undo " + qs(history.undoActionName()));
        a.redo->setText(open || history.future().empty() ? QString("Redo") : "Redo " + qs(history.redoActionName()));
        a.undo->setEnabled(canUndo(s));
        a.redo->setEnabled(canRedo(s));
    }

    const GuideState& guides = guideState(s);
    const TransformState& transform = transformState(s);
    for (QAction* action : {a.fit, a.actualPixels, a.zoomIn, a.zoomOut, a.showGrid, a.showGuides, a.rulers, a.snap,
                            a.snapGuides, a.snapGrid, a.snapLayers, a.snapBounds, a.lockGuides})
        action->setEnabled(hasDocument);
    a.gridSettings->setEnabled(hasDocument);
    a.transformControls->setEnabled(hasDocument && s.target.tool.get() == NavigationTool::move);
    a.clearGuides->setEnabled(hasDocument && !s.document()->guides.empty());
    a.pixelGrid->setChecked(guides.showsPixelGrid.get());
    a.snapping->setChecked(transform.snappingEnabled.get());
    a.transformControls->setChecked(transform.showsTransformControls.get());
    a.showGrid->setChecked(guides.showsGrid.get());
    a.showGuides->setChecked(guides.showsGuides.get());
    a.rulers->setChecked(guides.showsRulers.get());
    a.snap->setChecked(guides.snapEnabled.get());
    a.snapGuides->setChecked(guides.snapToGuides.get());
    a.snapGrid->setChecked(guides.snapToGrid.get());
    a.snapLayers->setChecked(guides.snapToLayers.get());
    a.snapBounds->setChecked(guides.snapToDocumentBounds.get());
    a.lockGuides->setChecked(guides.locksGuides.get());
}

// ---- The selected tab -----------------------------------------------------------------------------------

void MainWindow::showSelectedTab()
{
    const auto tab = selected();
    if (!editor_ || tab->id != shownTab_) {
        shownTab_ = tab->id;
        tab->controller->setWindow(presenter_);
        delete editor_;
        ui::EditorViewHooks hooks;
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
        editor_ = new ui::EditorView(tab->session, std::move(hooks), host_);
        host_->layout()->addWidget(editor_);
    }
    tabWatcher_.clear();
    EditorSession& s = *tab->session;
    tabWatcher_.watch(projectFileState(s).projectURL.changed());
    tabWatcher_.watch(s.project.historyChanged);
    tabWatcher_.watch(s.project.document.changed());
    tabWatcher_.watch(importState(s).isImporting.changed());
    tabWatcher_.watch(s.busy.showsBusy.changed());
    tabWatcher_.watch(adjustmentState(s).levels.changed());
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
    newCanvas_->setEnabled(!importState(s).isImporting.get() && !s.busy.showsBusy.get() && !adjustmentState(s).levels.get());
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
    strip_->setFixedWidth(std::max(width() - toolbarReserved, minStripWidth));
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
