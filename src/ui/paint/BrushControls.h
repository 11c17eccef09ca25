#pragma once
// The options bar of the painting tools (brush and eraser, spot healing,
// clone stamp, the blur tool with its Liquify, Blur and Smudge modes): the
// tool's modes, the brush tip's rows (size, hardness, opacity or strength,
// the blur radius, smoothing), the paint colour or the mask's paint, and
// short hints. It keeps no settings: every control reads and writes the
// session, so the canvas, the keys and the bar always agree. The items a tool
// does not use are hidden, not rebuilt.

#include "ui/widgets/NoticeWatcher.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;

namespace lv {
class EditorSession;
}

namespace lv::ui {

class ColorSwatchButton;
class SegmentedPicker;
class ValueRow;

class BrushControls final : public QWidget {
    Q_OBJECT
public:
    explicit BrushControls(EditorSession& session, QWidget* parent = nullptr);

    QLabel* title() const { return title_; }
    SegmentedPicker* brushModes() const { return brushModes_; }
    SegmentedPicker* blurModes() const { return blurModes_; }
    SegmentedPicker* healingTypes() const { return healingTypes_; }
    QCheckBox* aligned() const { return aligned_; }
    SegmentedPicker* sample() const { return sample_; }
    ValueRow* sizeRow() const { return size_; }
    ValueRow* hardnessRow() const { return hardness_; }
    ValueRow* opacityRow() const { return opacity_; }
    ValueRow* radiusRow() const { return radius_; }
    ValueRow* smoothingRow() const { return smoothing_; }
    QWidget* maskPaint() const { return maskPaint_; }
    QComboBox* maskPaintChoice() const { return maskPaintChoice_; }
    QWidget* colorControl() const { return colorControl_; }
    ColorSwatchButton* foregroundSwatch() const { return swatch_; }
    QLabel* sourceHint() const { return sourceHint_; }
    QLabel* maskHint() const { return maskHint_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    // The size keys and the tip drag may leave 1…2000; the bar pulls them back.
    void guardSize();

    EditorSession& session_;
    QLabel* title_;
    SegmentedPicker* brushModes_;
    SegmentedPicker* blurModes_;
    SegmentedPicker* healingTypes_;
    QCheckBox* aligned_;
    SegmentedPicker* sample_;
    ValueRow* size_;
    ValueRow* hardness_;
    ValueRow* opacity_;
    ValueRow* radius_;
    ValueRow* smoothing_;
    QWidget* maskPaint_;
    QComboBox* maskPaintChoice_;
    QWidget* colorControl_;
    ColorSwatchButton* swatch_;
    QLabel* sourceHint_;
    QLabel* maskHint_;
    NoticeWatcher watcher_;
};

} // namespace lv::ui
