#pragma once
// The layer effects dialog: the controls of one effect (stroke, drop shadow,
// colour overlay, inner shadow, outer or inner glow) of the layer open in the
// session's effect editor. It keeps no values of its own: every change goes
// at once into the layer through the effect commands (one drag, one undo
// step), so the canvas shows it; OK keeps the changes and Cancel puts the
// effect back as it was when editing began.
//
// EffectsPanelHost shows the dialog in the tab's floating panel
// "effectsPanel" while an effect is being edited, retitled with new controls
// when another effect is opened, and hides it when editing ends; closing the
// panel cancels.

#include "model/LayerEffects.h"
#include "ui/widgets/NoticeWatcher.h"

#include <QObject>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QPushButton;

namespace lv {
class EditorSession;
}

namespace lv::ui {

class DialogColorSwatch;
class FloatingPanelController;
class SegmentedPicker;
class ValueRow;

// The effect's title as the person reads it ("Drop Shadow").
QString effectTitle(LayerEffectKind kind);

class EffectsSheet final : public QWidget {
    Q_OBJECT
public:
    EffectsSheet(std::shared_ptr<EditorSession> session, LayerEffectKind kind, QWidget* parent = nullptr);
    ~EffectsSheet() override;

    LayerEffectKind kind() const { return kind_; }
    // The parts, for tests and the window's state report.
    QLabel* heading() const { return heading_; }
    const std::vector<ValueRow*>& rows() const { return rows_; }
    DialogColorSwatch* swatch() const { return swatch_; }
    SegmentedPicker* positionPicker() const { return position_; }
    QPushButton* okButton() const { return ok_; }
    QPushButton* cancelButton() const { return cancel_; }
    // Whether the edited layer has the effect (otherwise only the title shows).
    bool showsControls() const { return present_; }

    void confirm();
    void cancel();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void refresh();

    std::shared_ptr<EditorSession> session_;
    LayerEffectKind kind_;
    QLabel* heading_;
    std::vector<ValueRow*> rows_;
    std::vector<QWidget*> parts_; // shown while the effect exists
    DialogColorSwatch* swatch_ = nullptr;
    SegmentedPicker* position_ = nullptr;
    QPushButton* cancel_;
    QPushButton* ok_;
    bool present_ = false;
    NoticeWatcher watcher_;
};

// Shows the dialog while the session edits an effect.
class EffectsPanelHost final : public QObject {
    Q_OBJECT
public:
    // `mainWindow` gives the panel's placement; `parent` owns the host.
    EffectsPanelHost(std::shared_ptr<EditorSession> session, std::function<QWidget*()> mainWindow, QObject* parent);
    ~EffectsPanelHost() override;

    FloatingPanelController& controller() const { return *controller_; }

private:
    void follow();

    std::shared_ptr<EditorSession> session_;
    std::function<QWidget*()> mainWindow_;
    FloatingPanelController* controller_;
    std::optional<LayerEffectSelection> shown_;
    NoticeWatcher watcher_;
};

} // namespace lv::ui
