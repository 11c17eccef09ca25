#pragma once
// The keyboard goes back to the canvas: after a click on a tool, on an
// options-bar control that is not a text field, or on a tab, so that tool
// letters, opacity digits, brackets and arrows work at once.

#include <functional>

class QWidget;

namespace lv {
class EditorSession;
}

namespace lv::ui {

// Asks the tab's canvas to take the keyboard (the inline text editor while a
// text draft is open) on the next turn of the event loop. Nothing while the
// tab has no document (the start screen keeps its fields).
void requestCanvasFocus(EditorSession& session);

// A click on `region` or anything inside it that is not a text field, and a
// control inside it taking the keyboard by a click or after its pop-up
// closes, hand the keyboard back to the canvas of the session `session`
// names then. Lives as long as `region`.
void returnFocusToCanvasAfterClicks(QWidget* region, std::function<EditorSession*()> session);

} // namespace lv::ui
