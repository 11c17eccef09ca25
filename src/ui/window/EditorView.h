#pragma once
// The editor of one project tab: from top to bottom the options bar of the
// current tool, the row of the tool palette, the canvas area (the start
// screen while the tab has no document), the resize edge and the layers
// panel, then the status bar. It shows the session's messages as alerts,
// presents the image importer, and takes drops of files, images and layer
// rows. A new one is made for every tab switch.

#include "platform/gfx/Geometry.h"
#include "ui/widgets/NoticeWatcher.h"

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QMimeData;
class QStackedWidget;

namespace lv {
class CanvasArea;
class EditorSession;
}

namespace lv::ui {

class ActionTable;
class AdjustmentPanels;
class FilterPanelHost;
class EffectsPanelHost;
class LayersPanel;
class OptionsBar;
class PSDConversionSheet;
class RawDevelopSheet;
class StartScreen;
class StatusBar;
class ToolPalette;
class ColorPaletteControls;

struct EditorViewHooks {
    // The window's commands, whose tools' rows the palette's buttons show;
    // without one the palette keeps its own.
    ActionTable* actions = nullptr;
    // The start screen's "Open Project…".
    std::function<void()> openProject;
    // The files chosen in the image importer.
    std::function<void(std::vector<std::filesystem::path>)> importFiles;
    // A drag over the editor may land: false for layer rows of this very tab.
    std::function<bool(const QMimeData&)> acceptsDrag;
    // A drop taken by the editor, with its point in document pixels when it
    // landed on the canvas of an open document; false when refused.
    std::function<bool(const QMimeData&, std::optional<gfx::Point>)> drop;
    // A panel docked along the window's right edge came or went: it lies over
    // the window's toolbar as well, whose controls make room for it.
    std::function<void(bool)> rightPanelDocked;
};

class EditorView final : public QWidget {
    Q_OBJECT
public:
    EditorView(std::shared_ptr<EditorSession> session, EditorViewHooks hooks, QWidget* parent = nullptr);
    ~EditorView() override;

    EditorSession& session() const { return *session_; }
    // Where the canvas view is placed.
    QWidget* canvasSlot() const { return canvasSlot_; }
    // The canvas with its rulers.
    CanvasArea* canvasArea() const { return canvas_; }
    StatusBar* statusBar() const { return statusBar_; }
    ToolPalette* toolPalette() const { return palette_; }
    ColorPaletteControls* paletteColors() const { return paletteColors_; }
    LayersPanel* layersPanel() const { return layersPanel_; }
    StartScreen* startScreen() const { return startScreen_; }
    OptionsBar* optionsBar() const { return optionsBar_; }
    FilterPanelHost* filterPanel() const { return filterPanel_; }
    AdjustmentPanels* adjustmentPanels() const { return adjustmentPanels_; }
    EffectsPanelHost* effectsPanel() const { return effectsPanel_; }

    // The start screen's "Create canvas".
    void createCanvas(int64_t width, int64_t height);
    // The document point under a position of this view, when it is over the
    // canvas area and a document is open.
    std::optional<gfx::Point> documentPoint(QPointF position) const;
    // A drop with the point: refused while the session is in the middle of
    // something that a drop must not disturb.
    bool performDrop(const QMimeData& data, QPointF position);
    // A panel docked along the window's right edge covers the layers panel:
    // while it is there the canvas ends where the panel begins, so the fitted
    // picture is seen whole. `docked` false gives the layers panel back.
    void setRightPanelDocked(bool docked);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void refresh();
    void showMessages();
    void presentImporter();
    void presentImportQuestions();
    void setDropTargeted(bool targeted);

    std::shared_ptr<EditorSession> session_;
    EditorViewHooks hooks_;
    OptionsBar* optionsBar_;
    ToolPalette* palette_;
    ColorPaletteControls* paletteColors_;
    QStackedWidget* canvasArea_;
    QWidget* canvasSlot_;
    CanvasArea* canvas_;
    StartScreen* startScreen_;
    LayersPanel* layersPanel_;
    QWidget* layersEdge_;
    QWidget* dockedPanelSpace_; // the room a docked panel takes, in place of the layers panel
    StatusBar* statusBar_;
    FilterPanelHost* filterPanel_;
    AdjustmentPanels* adjustmentPanels_;
    EffectsPanelHost* effectsPanel_;
    QWidget* dropHighlight_;
    bool hadDocument_ = false;
    bool showingAlert_ = false;
    bool showingImporter_ = false;
    QPointer<PSDConversionSheet> conversionSheet_;
    QPointer<RawDevelopSheet> rawDevelopSheet_;
    NoticeWatcher watcher_;
    NoticeWatcher messages_;
};

} // namespace lv::ui
