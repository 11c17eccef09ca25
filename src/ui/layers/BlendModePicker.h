#pragma once
// The pop-up of the active layer's blend mode: the 24 modes in six groups.
// While its list is open every mode the pointer or the keys highlight is
// previewed on the canvas without touching the document; picking a mode is
// one "Layer Blend Mode" step; closing the list without a pick drops the
// preview on the next turn of the event loop, and the document stays as it was.

#include "model/LayerBlendMode.h"
#include "platform/base/Uuid.h"
#include "ui/widgets/NoticeWatcher.h"

#include <QComboBox>

#include <optional>

namespace lv {
class EditorSession;
}

namespace lv::ui {

class BlendModePicker final : public QComboBox {
    Q_OBJECT
public:
    explicit BlendModePicker(EditorSession& session, QWidget* parent = nullptr);
    ~BlendModePicker() override;

    void showPopup() override;
    void hidePopup() override;
    bool isTracking() const { return tracking_; }
    // Shows the active layer's mode (unless the list is open) and whether it may change.
    void refresh();

private:
    void highlight(int index);
    void choose(int index);

    EditorSession& session_;
    bool tracking_ = false;
    std::optional<Uuid> layerID_;
    std::optional<LayerBlendMode> highlighted_;
    NoticeWatcher watcher_;
};

} // namespace lv::ui
