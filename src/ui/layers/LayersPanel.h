#pragma once
// The column at the right of the editor where the layers of the tab's
// project are listed: a header with the title and the number of layers, the
// active layer's blend mode and opacity, the list (or what to do while there
// is nothing to list), and a toolbar of layer commands: a new layer, a new
// folder, a mask, an effect, an adjustment layer, delete. Its width is the
// stored "layersPanelWidth" (202 to 352 points, 252 at first).

#include "session/Setting.h"
#include "ui/widgets/NoticeWatcher.h"

#include <QWidget>

class QLabel;
class QStackedWidget;
class QToolButton;

namespace lv {
class EditorSession;
}

namespace lv::ui {

class LayerAppearanceControls;
class LayerListView;

namespace layersPanelSettings {
inline constexpr Setting<int64_t> width{"layersPanelWidth", 252};
inline constexpr double minWidth = 202;
inline constexpr double maxWidth = 352;
} // namespace layersPanelSettings

class LayersPanel final : public QWidget {
    Q_OBJECT
public:
    explicit LayersPanel(EditorSession& session, QWidget* parent = nullptr);
    // Sets the width and stores it for every tab and the next launch.
    void setPanelWidth(double width);
    double panelWidth() const { return width(); }
    QString countText() const;
    QString emptyText() const;
    LayerListView* list() const { return list_; }
    LayerAppearanceControls* appearance() const { return appearance_; }
    // The toolbar's controls, by their object names ("addBlankLayer",
    // "newFolder", "addLayerMask", "layerEffects", "newAdjustmentLayer", "deleteLayer").
    QToolButton* toolbarButton(const QString& name) const;

private:
    void refresh();
    void addMask();

    EditorSession& session_;
    QLabel* count_;
    LayerAppearanceControls* appearance_;
    QStackedWidget* content_;
    QLabel* emptyDetail_;
    LayerListView* list_;
    QWidget* toolbar_;
    NoticeWatcher watcher_;
};

} // namespace lv::ui
