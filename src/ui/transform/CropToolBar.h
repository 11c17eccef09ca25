#pragma once
// The crop tool's options bar: the ratio the crop frame keeps, the frame's
// size in pixels, and Cancel and Apply Crop. It keeps nothing of its own.

#include "ui/widgets/NoticeWatcher.h"

#include <QWidget>

class QComboBox;
class QLabel;
class QPushButton;

namespace lv {
class EditorSession;
}

namespace lv::ui {

class CropToolBar final : public QWidget {
    Q_OBJECT
public:
    explicit CropToolBar(EditorSession& session, QWidget* parent = nullptr);
    ~CropToolBar() override;

    QComboBox* ratio() const { return ratio_; }
    QLabel* size() const { return size_; }
    QPushButton* cancelButton() const { return cancel_; }
    QPushButton* applyButton() const { return apply_; }
    void refresh();

private:
    EditorSession& session_;
    QComboBox* ratio_;
    QLabel* size_;
    QPushButton* cancel_;
    QPushButton* apply_;
    NoticeWatcher watcher_;
};

} // namespace lv::ui
