#pragma once
// A colour swatch of a dialog: it shows a colour and, when clicked, opens the
// tab's one colour picker for it (the session's picker state, which the
// tab's colour palette shows in its picker panel). Chosen colours come back
// live, each channel a whole step of 1/255; cancelling the picker hands back
// the colour it opened with.

#include "model/PaletteColor.h"

#include "session/Signal.h"

#include <QPointer>
#include <QToolButton>

#include <functional>
#include <memory>

namespace lv {
class ColorPickerState;
class EditorSession;
} // namespace lv

namespace lv::ui {

// Where a swatch's picker goes when it is not the dialog's own: a target of
// the session's picker (a filter's colour) that `open` opens and `apply`
// hands each chosen colour to; closing the picker is the session's as ever.
struct ColorSwatchRoute {
    std::function<void(EditorSession&)> open;
    std::function<void(EditorSession&)> apply;
};

class DialogColorSwatch final : public QToolButton {
    Q_OBJECT
public:
    // `title` names the picker ("Grid Color"); `help` is the tooltip. The
    // swatch holds the session weakly: its sheet keeps it while it lives.
    DialogColorSwatch(std::weak_ptr<EditorSession> session, QString title, const QString& help,
                      QWidget* parent = nullptr);
    DialogColorSwatch(std::weak_ptr<EditorSession> session, QString title, const QString& help, ColorSwatchRoute route,
                      QWidget* parent = nullptr);
    ~DialogColorSwatch() override;

    void setColor(const PaletteColor& color);
    const PaletteColor& color() const { return color_; }
    // Every colour the picker hands back while it is open (and the original
    // when it is cancelled); the dialog decides what to keep.
    std::function<void(const PaletteColor&)> onColorChange;

    // Opens the picker for this swatch (what a click does).
    void openPicker();
    bool isPickerOpen() const;
    // The picker while this swatch has it open.
    std::shared_ptr<ColorPickerState> pickerState() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::weak_ptr<EditorSession> session_;
    QString title_;
    ColorSwatchRoute route_;
    PaletteColor color_ = PaletteColor::white();
    std::weak_ptr<ColorPickerState> picker_;
    Signal::ScopedConnection following_;
};

// Closes the session's picker when a dialog swatch has it open, keeping the
// colour it shows: what a dialog does before it finishes.
void dismissDialogColorPicker(EditorSession& session);

} // namespace lv::ui
