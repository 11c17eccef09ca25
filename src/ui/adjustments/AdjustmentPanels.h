#pragma once
// The floating panels of the Levels and Hue/Saturation dialogs for one tab.
// Each follows whether its edit is open in the session: shown with a new
// dialog when the edit opens (from the Image menu or an adjustment layer),
// put away when it ends, however it ended. Closing a panel cancels its edit.
// The watchers react to changes only: an edit already open when the view is
// built shows no panel until it changes.

#include "ui/widgets/NoticeWatcher.h"

#include <QObject>
#include <QPointer>

#include <memory>

namespace lv {
class EditorSession;
}

namespace lv::ui {

class FloatingPanelController;
class Sheet;

class AdjustmentPanels final : public QObject {
    Q_OBJECT
public:
    AdjustmentPanels(std::shared_ptr<EditorSession> session, QWidget* window);
    ~AdjustmentPanels() override;

    FloatingPanelController* levelsPanel() const { return levels_; }
    FloatingPanelController* hueSaturationPanel() const { return hueSaturation_; }
    // The dialog shown now (Levels or Hue/Saturation), if any.
    Sheet* openSheet() const;

private:
    void follow();

    std::shared_ptr<EditorSession> session_;
    QPointer<QWidget> window_;
    FloatingPanelController* levels_;
    FloatingPanelController* hueSaturation_;
    QPointer<Sheet> levelsSheet_;
    QPointer<Sheet> hueSaturationSheet_;
    bool levelsOpen_ = false;
    bool hueSaturationOpen_ = false;
    NoticeWatcher watcher_;
};

} // namespace lv::ui
