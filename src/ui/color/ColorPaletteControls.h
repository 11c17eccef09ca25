#pragma once
// The foreground and background swatches at the foot of the tool palette,
// with the swap and reset buttons. A click on a swatch opens the colour
// picker for it, or, while a mask is the target, asks whether that swatch
// paints black or white. The block also owns the picker's floating panel:
// it shows the panel whenever the session opens a picker, for any target,
// and hides it when the picker closes.

#include "ui/widgets/NoticeWatcher.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class QToolButton;

namespace lv {
class ColorPickerState;
class EditorSession;
} // namespace lv

namespace lv::ui {

class ColorPickerPanelController;
class ColorSwatchButton;

class ColorPaletteControls final : public QWidget {
    Q_OBJECT
public:
    ColorPaletteControls(std::shared_ptr<EditorSession> session, QWidget* parent = nullptr);
    ~ColorPaletteControls() override;

    ColorSwatchButton* foreground() const { return foreground_; }
    ColorSwatchButton* background() const { return background_; }
    QToolButton* swapButton() const { return swap_; }
    QToolButton* resetButton() const { return reset_; }
    ColorPickerPanelController* pickerPanel() const { return panel_; }
    // The popover asking for a mask swatch's colour, while it is open.
    QWidget* maskColorPopover() const { return popover_; }
    // What a click on a swatch does.
    void swatchClicked(bool background);
    // What the popover's buttons do: 0 black, 1 white.
    void chooseMaskColor(double gray);

private:
    void refresh();
    void syncPickerPanel();
    void maskSelectionChanged();

    std::shared_ptr<EditorSession> session_;
    ColorSwatchButton* foreground_;
    ColorSwatchButton* background_;
    QToolButton* swap_;
    QToolButton* reset_;
    ColorPickerPanelController* panel_;
    std::optional<bool> choosingMaskBackground_;
    QPointer<QWidget> popover_;
    std::weak_ptr<ColorPickerState> shownPicker_;
    bool maskSelected_ = false;
    NoticeWatcher watcher_;
};

} // namespace lv::ui
