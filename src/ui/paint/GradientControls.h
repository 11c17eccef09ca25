#pragma once
// The options bar of the gradient tool: shape, colours, reverse and opacity
// of the session's gradient settings with a preview of the ramp, "Mask"
// while the gradient goes into a mask, and Cancel and Apply while a drawn
// gradient waits. Every change redraws an open gradient at once.

#include "ui/widgets/NoticeWatcher.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

namespace lv {
class EditorSession;
}

namespace lv::ui {

class SegmentedPicker;
class ValueRow;

// The ramp of the gradient's two colours over a checkerboard.
class GradientRampPreview final : public QWidget {
    Q_OBJECT
public:
    explicit GradientRampPreview(EditorSession& session, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    EditorSession& session_;
};

class GradientControls final : public QWidget {
    Q_OBJECT
public:
    explicit GradientControls(EditorSession& session, QWidget* parent = nullptr);

    SegmentedPicker* shape() const { return shape_; }
    QComboBox* colors() const { return colors_; }
    QCheckBox* reverse() const { return reverse_; }
    ValueRow* opacityRow() const { return opacity_; }
    GradientRampPreview* ramp() const { return ramp_; }
    QLabel* maskHint() const { return maskHint_; }
    QPushButton* cancelButton() const { return cancel_; }
    QPushButton* applyButton() const { return apply_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();

    EditorSession& session_;
    SegmentedPicker* shape_;
    GradientRampPreview* ramp_;
    QComboBox* colors_;
    QCheckBox* reverse_;
    ValueRow* opacity_;
    QLabel* maskHint_;
    QPushButton* cancel_;
    QPushButton* apply_;
    NoticeWatcher watcher_;
};

} // namespace lv::ui
