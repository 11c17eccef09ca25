/*
 * Turns changes of the session's two edit states into showing or dismissing panels. The
 * constructor records which edits are open before it starts watching, and follow() compares each
 * state with its recorded flag, so it acts on a transition only. Control also runs back: a panel's
 * onClose cancels its edit through the session. The destructor cuts both links before it deletes
 * the panels.
 */
#include "ui/adjustments/AdjustmentPanels.h"

#include "adjustments/AdjustmentState.h"
#include "adjustments/DialogEdits.h"
#include "session/EditorSession.h"
#include "ui/adjustments/HueSaturationSheet.h"
#include "ui/adjustments/LevelsSheet.h"
#include "ui/widgets/CanvasFocus.h"
#include "ui/widgets/FloatingPanel.h"

namespace lv::ui {

AdjustmentPanels::AdjustmentPanels(std::shared_ptr<EditorSession> session, QWidget* window)
    : QObject(window),
      session_(std::move(session)),
      window_(window),
      levels_(new FloatingPanelController("levelsPanel", this)),
      hueSaturation_(new FloatingPanelController("adjustmentPanel", this)),
      watcher_(this, [this] { follow(); })
{
    const std::weak_ptr<EditorSession> weak = session_;
    levels_->onClose = [weak] {
        // Tests for an open edit, so a close that arrives after OK or Cancel has ended it does
        // nothing.
        if (auto s = weak.lock(); s && adjustmentState(*s).levels.get()) cancelLevels(*s);
    };
    hueSaturation_->onClose = [weak] {
        if (auto s = weak.lock(); s && adjustmentState(*s).hueSaturation.get()) cancelHueSaturation(*s);
    };
    AdjustmentState& state = adjustmentState(*session_);
    levelsOpen_ = static_cast<bool>(state.levels.get());
    hueSaturationOpen_ = static_cast<bool>(state.hueSaturation.get());
    watcher_.watch(state.levels.changed());
    watcher_.watch(state.hueSaturation.changed());
}

AdjustmentPanels::~AdjustmentPanels()
{
    // Watching stops first: an edit cancelled while the panels are being destroyed must not bring
    // follow() back in.
    watcher_.clear();
    levels_->onClose = nullptr;
    hueSaturation_->onClose = nullptr;
    // The panels are windows of their own: they go with the tab's view.
    if (QWidget* panel = levels_->panel()) delete panel;
    if (QWidget* panel = hueSaturation_->panel()) delete panel;
}

Sheet* AdjustmentPanels::openSheet() const
{
    if (levelsSheet_ && levels_->isShown()) return levelsSheet_;
    if (hueSaturationSheet_ && hueSaturation_->isShown()) return hueSaturationSheet_;
    return nullptr;
}

void AdjustmentPanels::follow()
{
    const AdjustmentState& state = adjustmentState(*session_);
    const auto track = [this](bool open, bool& wasOpen, FloatingPanelController* panel, QPointer<Sheet>& sheet,
                              auto make, const QString& title) {
        if (open == wasOpen) return;
        // Recorded before any panel work, so a nested follow() with the same state returns at
        // once.
        wasOpen = open;
        if (open) {
            Sheet* made = make();
            sheet = made;
            panel->show(title, made, PanelPlacement::automatic, window_);
            made->show();
            made->activateWindow();
        } else {
            panel->dismiss();
            // Deferred because the sheet's own button handler may still be running; the QPointer
            // is null if the sheet has already gone.
            if (sheet) sheet->deleteLater();
            // OK or Cancel: the keyboard goes back to the picture (menu keys, Ctrl+Z, tools' keys).
            requestCanvasFocus(*session_);
        }
    };
    track(static_cast<bool>(state.levels.get()), levelsOpen_, levels_, levelsSheet_,
          [this] { return new LevelsSheet(session_); }, tr("Levels"));
    track(static_cast<bool>(state.hueSaturation.get()), hueSaturationOpen_, hueSaturation_, hueSaturationSheet_,
          [this] { return new HueSaturationSheet(session_); }, tr("Hue/Saturation"));
}

} // namespace lv::ui
