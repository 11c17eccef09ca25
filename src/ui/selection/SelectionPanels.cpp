/*
 * Opens and closes two floating panels to match the edits recorded in the selection state. A
 * change of either edit leads the watcher to refresh(), which builds a sheet when an edit opens
 * and dismisses the panel when it ends. In the other direction, a panel's onClose cancels the edit
 * if it is still open, and that state change comes back through refresh().
 */
#include "ui/selection/SelectionPanels.h"

#include "selection/ColorRange.h"
#include "selection/SelectionCommands.h"
#include "selection/SelectionState.h"
#include "session/EditorSession.h"
#include "ui/selection/SelectionSheets.h"
#include "ui/widgets/FloatingPanel.h"

namespace lv::ui {

SelectionPanels::SelectionPanels(std::shared_ptr<EditorSession> session, QWidget* window)
    : QObject(window),
      session_(std::move(session)),
      window_(window),
      amount_(new FloatingPanelController("selectionAmountPanel", this)),
      colorRange_(new FloatingPanelController("colorRangePanel", this)),
      watcher_(this, [this] { refresh(); })
{
    // The callbacks hold the session weakly so that the controllers do not keep it alive.
    const std::weak_ptr<EditorSession> weak = session_;
    amount_->onClose = [weak] {
        if (auto s = weak.lock(); s && selectionState(*s).selectionAmountOperation.get()) cancelSelectionAmountSheet(*s);
    };
    colorRange_->onClose = [weak] {
        if (auto s = weak.lock(); s && selectionState(*s).colorRange.get()) cancelColorRange(*s);
    };
    SelectionState& state = selectionState(*session_);
    watcher_.watch(state.selectionAmountOperation.changed());
    watcher_.watch(state.colorRange.changed());
    refresh();
}

SelectionPanels::~SelectionPanels()
{
    // Deleting a panel must not lead back into refresh() or cancel an edit through onClose, so
    // both routes are cut first.
    watcher_.clear();
    amount_->onClose = nullptr;
    colorRange_->onClose = nullptr;
    // The panels are windows of their own: they go with the tab's view.
    if (QWidget* panel = amount_->panel()) delete panel;
    if (QWidget* panel = colorRange_->panel()) delete panel;
}

void SelectionPanels::refresh()
{
    const SelectionState& state = selectionState(*session_);
    const auto& operation = state.selectionAmountOperation.get();
    const std::optional<int> wanted = operation ? std::optional<int>(int(*operation)) : std::nullopt;
    // A new sheet is also needed when the operation is unchanged but its sheet has been destroyed,
    // which the QPointer shows as null. Going from Expand to Feather replaces the sheet too.
    if (wanted != shownOperation_ || (wanted && !amountSheet_)) {
        shownOperation_ = wanted;
        if (wanted) {
            auto* sheet = new SelectionAmountSheet(session_, *operation);
            amountSheet_ = sheet;
            amount_->show(selectionAmountTitle(*operation), sheet, PanelPlacement::automatic, window_);
            sheet->show();
            sheet->activateWindow();
        } else {
            amount_->dismiss();
        }
    }

    const bool ranging = static_cast<bool>(state.colorRange.get());
    if (ranging && !colorRangeSheet_) {
        auto* sheet = new ColorRangeSheet(session_);
        colorRangeSheet_ = sheet;
        colorRange_->show(tr("Color Range"), sheet, PanelPlacement::automatic, window_);
        sheet->show();
    } else if (!ranging && colorRangeSheet_) {
        colorRange_->dismiss();
        // The end of the edit may come from this sheet's own button, so it is deleted once control
        // is back in the event loop.
        colorRangeSheet_->deleteLater();
    }
}

} // namespace lv::ui
