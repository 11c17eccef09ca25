#pragma once
// The keyboard goes back to the canvas: after a click on a tool, on an
// options-bar control that is not a text field, or on a tab, so that tool
// letters, opacity digits, brackets and arrows work at once.

namespace lv {
class EditorSession;
}

namespace lv::ui {

// Asks the tab's canvas to take the keyboard (the inline text editor while a
// text draft is open) on the next turn of the event loop.
void requestCanvasFocus(EditorSession& session);

} // namespace lv::ui
