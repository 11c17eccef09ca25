"""The keyboard after clicks: a click on a tool or on a tab gives it back to the canvas, so a digit sets the
layer's opacity at once; keys typed into a text field of the window stay in the field."""

import time

from driver import check, click_tool, open_photo

SCALES = (1, 1.5)


def walk_a_click_on_a_tool_gives_the_keyboard_to_the_canvas(editor):
    """Click the Move tool's icon, press 5: the layer drops to 50 %; click the Zoom tool, press V: Move again."""
    open_photo(editor)
    click_tool(editor, "hand")
    click_tool(editor, "move")
    editor.key("5")
    state = editor.wait_for("opacity 50 %", lambda s: abs(s["layer"]["opacity"] - 0.5) < 1e-6, 5)
    check(state["focus"]["class"] == "lv::CanvasView", "the keyboard is with %s" % state["focus"])
    click_tool(editor, "zoom")
    editor.key("v")
    editor.wait_for("the move tool by its key", lambda s: s["tool"] == "move", 5)
    # A click on the (only) tab gives the keyboard back too.
    click_tool(editor, "zoom")
    editor.click_region(editor.state()["zoomField"])
    editor.wait_for("the zoom field's keyboard", lambda s: s["focus"]["name"] == "zoomField", 5)
    tab = editor.state()["tabs"][0]
    editor.click(editor.to_screen(tab["x"] + tab["width"] / 2), editor.to_screen(tab["y"] + tab["height"] / 2))
    editor.wait_for("the canvas's keyboard after a tab click", lambda s: s["focus"]["class"] == "lv::CanvasView", 5)
    editor.key("v", "3")  # the zoom tool takes no opacity digits: back to Move by its key
    editor.wait_for("opacity 30 %", lambda s: abs(s["layer"]["opacity"] - 0.3) < 1e-6, 5)
    editor.screenshot("keyboard-after-a-tool-click.png")


def walk_keys_typed_into_a_field_stay_out_of_the_document(editor):
    """Digits, tool letters and Shift+"+" typed into the zoom field change nothing but the field; Return applies
    the zoom and hands the keyboard back to the canvas."""
    open_photo(editor)
    click_tool(editor, "zoom")
    before = editor.state()
    editor.click_region(before["zoomField"])
    editor.wait_for("the zoom field's keyboard", lambda s: s["focus"]["name"] == "zoomField", 5)
    editor.key("ctrl+a")
    editor.type_text("5v")
    editor.key("shift+plus", "BackSpace", "BackSpace", "BackSpace", "5", "0")
    time.sleep(0.5)
    state = editor.state()
    check(state["layer"]["opacity"] == before["layer"]["opacity"], "a digit reached the layer: %s" % state["layer"])
    check(state["layer"]["blendMode"] == before["layer"]["blendMode"], "Shift+\"+\" changed the blend mode")
    check(state["tool"] == "zoom", "a letter changed the tool to %s" % state["tool"])
    check(state["undoSteps"] == before["undoSteps"], "the document changed")
    editor.screenshot("typing-into-the-zoom-field.png")
    editor.key("Return")
    state = editor.wait_for("zoom 50 %", lambda s: abs(s["zoom"] - 0.5) < 1e-9, 5)
    editor.wait_for("the canvas's keyboard after Return", lambda s: s["focus"]["class"] == "lv::CanvasView", 5)
    editor.key("v", "4")
    editor.wait_for("opacity 40 %", lambda s: abs(s["layer"]["opacity"] - 0.4) < 1e-6, 5)
