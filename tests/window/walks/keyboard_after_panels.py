"""The keyboard after a floating panel closes: with no window manager to hand it back, the editor re-activates its
own window, so the next key works at once with no click first. Hue/Saturation (Ctrl+U) closed with Escape, then
Curves (Ctrl+M) opened by its key and closed, then a digit sets the layer's opacity."""

from driver import check, open_photo


def panel_open(state):
    return "adjustmentSheet" in state or "filterPanel" in state


def walk_keys_work_right_after_a_panel_closes(editor):
    state = open_photo(editor)
    steps = state["undoSteps"]

    editor.key("ctrl+u")
    editor.wait_for("the Hue/Saturation panel", lambda s: s.get("adjustmentSheet", {}).get("title") == "Hue/Saturation", 10)
    editor.key("Escape")
    editor.wait_for("the Hue/Saturation panel closed", lambda s: not panel_open(s), 10)
    editor.screenshot("keyboard-after-hue-saturation-closed.png")

    # No click: Ctrl+M must reach the window straight away.
    editor.key("ctrl+m")
    editor.wait_for("the Curves panel by its key", lambda s: s.get("filterPanel", {}).get("title") == "Curves", 10)
    editor.key("Escape")
    state = editor.wait_for("the Curves panel closed, the canvas with the keyboard",
                            lambda s: not panel_open(s) and s.get("focus", {}).get("class") == "lv::CanvasView", 10)

    editor.key("5")
    state = editor.wait_for("opacity 50 %", lambda s: abs(s["layer"]["opacity"] - 0.5) < 1e-6, 5)
    check(state["undoSteps"] == steps + 1, "one step for the opacity, none for the closed panels: %s" % state["undoSteps"])
    editor.screenshot("keyboard-after-curves-closed.png")
