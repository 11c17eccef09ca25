#pragma once
// A colour swatch of a dialog: it shows a colour and, when clicked, opens the
// tab's one colour picker for it (the session's picker state, shown here in
// a colour dialog of the desktop toolkit). Chosen colours come back live,
// each channel a whole step of 1/255; cancelling the picker hands back the
// colour it opened with.

#include "model/PaletteColor.h"

#include <QPointer>
#include <QToolButton>

#include <functional>
#include <memory>

class QColorDialog;

namespace lv {
class EditorSession;
}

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
    // The picker's window while it is open.
    QColorDialog* pickerDialog() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::weak_ptr<EditorSession> session_;
    QString title_;
    ColorSwatchRoute route_;
    std::weak_ptr<const void> opened_; // the picker state this swatch opened
    PaletteColor color_ = PaletteColor::white();
    QPointer<QObject> picker_; // the QColorDialog
};

// Closes the session's picker when a dialog swatch has it open, keeping the
// colour it shows: what a dialog does before it finishes.
void dismissDialogColorPicker(EditorSession& session);

} // namespace lv::ui
