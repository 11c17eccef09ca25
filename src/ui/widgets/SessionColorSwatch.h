#pragma once
// A 36 x 18 point colour swatch of an options bar that shows a colour of the
// session (the text colour, the foreground) and, when clicked, opens the
// tab's one colour picker on it. The tab's colour palette shows the open
// picker in its panel, which hands each colour to the target live; OK keeps
// it and Cancel puts the original back.

#include "model/PaletteColor.h"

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
    };
    SessionColorSwatch(EditorSession& session, Hooks hooks, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void open();

    EditorSession& session_;
    Hooks hooks_;
};

} // namespace lv::ui
