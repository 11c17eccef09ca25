#pragma once
// The active layer's blend mode and opacity, at the top of the layers panel:
// a "Blend" row with the mode pop-up and an "Opacity" value row (label that
// scrubs, slider, percent field). A drag of the slider or the label is one
// "Layer Opacity" step, a typed value or an arrow step one each. Return and
// Escape in the field hand the keyboard back to the canvas, and leaving the
// field applies what it shows. The whole block is disabled unless one layer
// is selected and the document may be edited; the Blend row also for folders.

#include "platform/base/Uuid.h"
#include "ui/widgets/NoticeWatcher.h"

#include <QWidget>

#include <optional>

namespace lv {
class EditorSession;
}

namespace lv::ui {

class BlendModePicker;
class ValueRow;

class LayerAppearanceControls final : public QWidget {
    Q_OBJECT
public:
    explicit LayerAppearanceControls(EditorSession& session, QWidget* parent = nullptr);
    ~LayerAppearanceControls() override;

    BlendModePicker* blendPicker() const { return picker_; }
    ValueRow* opacityRow() const { return opacity_; }
    QWidget* blendRow() const { return blendRow_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void bindToActiveLayer();
    void applyPercent(double percent);

    EditorSession& session_;
    QWidget* blendRow_;
    BlendModePicker* picker_;
    ValueRow* opacity_;
    std::optional<Uuid> layerID_; // the layer the opacity row is bound to
    bool bound_ = false;
    NoticeWatcher watcher_;
};

} // namespace lv::ui
