#pragma once
// A 36 x 18 point colour swatch of an options bar that shows a colour of the
// session (the text colour, the foreground) and, when clicked, opens the
// tab's colour picker on it. Until the picker panel exists, the picker is
// shown in a colour dialog: each colour chosen there goes to the picker's
// value and to the target live, OK keeps it and Cancel puts the original back.

#include "model/PaletteColor.h"

#include <QPointer>
#include <QToolButton>

#include <functional>

namespace lv {
class EditorSession;
}

namespace lv::ui {

class SessionColorSwatch final : public QToolButton {
    Q_OBJECT
public:
    struct Hooks {
        std::function<PaletteColor()> color;   // what the face shows
        std::function<void()> openPicker;      // opens the session's picker on the target
        std::function<void()> applyLive = {};  // shows the picker's value on the target while it changes
    };
    SessionColorSwatch(EditorSession& session, Hooks hooks, QWidget* parent = nullptr);

    // The dialog standing in for the picker while it is open.
    QWidget* pickerWindow() const { return dialog_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void open();

    EditorSession& session_;
    Hooks hooks_;
    QPointer<QWidget> dialog_;
};

} // namespace lv::ui
