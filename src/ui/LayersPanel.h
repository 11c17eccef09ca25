#pragma once
// The column at the right of the editor where the layers of the tab's
// project are listed: a header with the title and the number of layers, and
// below it the list, or what to do while there is nothing to list. Its width
// is the stored "layersPanelWidth" (202 to 352 points, 252 at first).

#include "session/Setting.h"
#include "ui/NoticeWatcher.h"

#include <QWidget>

class QLabel;
class QStackedWidget;

namespace lv {
class EditorSession;
}

namespace lv::ui {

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

private:
    void refresh();

    EditorSession& session_;
    QLabel* count_;
    QStackedWidget* content_;
    QLabel* emptyDetail_;
    NoticeWatcher watcher_;
};

} // namespace lv::ui
