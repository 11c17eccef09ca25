#pragma once
// The dark capsule over the bottom of the canvas while the active layer's
// mask is shown alone: "Layer Mask", the layer's name and a button that shows
// the image again. It places itself, centred 14 points above the bottom edge
// of the widget it is made in, and shows only while a mask is shown alone.

#include "ui/widgets/NoticeWatcher.h"

#include <QWidget>

class QLabel;
class QToolButton;

namespace lv {
class EditorSession;
}

namespace lv::ui {

class MaskAloneBadge final : public QWidget {
    Q_OBJECT
public:
    MaskAloneBadge(EditorSession& session, QWidget* parent);

    QString layerName() const;
    QToolButton* closeButton() const { return close_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void place();

    EditorSession& session_;
    QLabel* name_;
    QToolButton* close_;
    NoticeWatcher watcher_;
};

} // namespace lv::ui
