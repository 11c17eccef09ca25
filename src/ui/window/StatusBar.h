#pragma once
// The strip along the bottom of the editor: the zoom, the canvas size and the
// colour model of the open document (a greeting without one) on the left; on
// the right the work in progress, or a one-line hint with the gestures and
// keys of the current tool. It only reads the session.

#include "ui/widgets/NoticeWatcher.h"

#include <QString>
#include <QWidget>

class QLabel;
class QProgressBar;

namespace lv {
class EditorSession;
}

namespace lv::ui {

// The hint of the current tool and its variant, as it reads here.
QString toolHint(const EditorSession& session);
// The zoom factor as a percentage with at most one fraction digit ("33.3%").
QString zoomText(double zoom);
// "1920 × 1080 px"
QString canvasSizeText(int64_t width, int64_t height);

class StatusBar final : public QWidget {
    Q_OBJECT
public:
    explicit StatusBar(EditorSession& session, QWidget* parent = nullptr);

    QString zoomLabelText() const;
    QString sizeLabelText() const;
    QString hintText() const;

private:
    void refresh();

    EditorSession& session_;
    QLabel* greeting_;
    QLabel* zoom_;
    QLabel* size_;
    QLabel* colorModel_;
    QProgressBar* spinner_;
    QLabel* activity_;
    NoticeWatcher watcher_;
};

} // namespace lv::ui
