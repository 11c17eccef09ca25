"""Keys the person assigned, read by the panels, dialogs and lists that answer them: Apply given Shift+Return applies
a filter by that key and plain Return no longer does; the Brush moved from B to Y follows in the layer list; the
Levels dialog's Preview toggle follows its own assignment."""

import time

from driver import Failure, check, open_keyboard_shortcuts, open_photo, settled_state

WINDOW_MANAGERS = ("none", "openbox")


def shortcuts_sheet_control(editor, name):
    controls = editor.state()["sheet"]["controls"]
    check(name in controls, "no control %r in %s" % (name, sorted(controls)))
    return controls[name]


def click_into_field(editor, region_of):
    """Clicks a text field until it holds the keyboard: a window a stacking manager is still raising or placing
    can miss the first click, or move the field after its place was read, and a person would click again where the
    field now is."""
    for attempt in range(5):
        state = settled_state(editor, "the text field in place", region_of)
        editor.click_region(region_of(state))
        try:
            return editor.wait_for("a text field holding the keyboard", lambda s: s["focus"]["class"] == "QLineEdit", 4)
        except Failure:
            if attempt == 4:
                raise


def assign(editor, search, chord_text, keys, recorded_text):
    """In the open shortcuts sheet: find a row, click its chord, press the new keys."""
    click_into_field(editor, lambda s: s.get("sheet", {}).get("controls", {}).get("Search shortcuts"))
    editor.key("ctrl+a")
    editor.type_text(search)
    # The list keeps the matching rows only (Undo's Ctrl+Z goes) and shows the row looked for; the chord's place
    # is the one after that. A list still filtered by the last search has no Ctrl+Z either: on a loaded machine
    # the typed words reach the field late, and a chord read then is the last search's.
    def searched(s):
        controls = s["sheet"]["controls"]
        return (controls.get("Search shortcuts", {}).get("text") == search and "Ctrl+Z" not in controls
                and chord_text in controls)
    editor.wait_for("the list searched for %r" % search, searched, 10)
    time.sleep(0.3)
    editor.click_region(shortcuts_sheet_control(editor, chord_text))
    editor.wait_for("the recorder", lambda s: "Press a shortcut" in s["sheet"]["controls"], 5)
    editor.key(keys)
    editor.wait_for("the recorded %s" % recorded_text, lambda s: recorded_text in s["sheet"]["controls"], 5)


def open_shortcuts_sheet(editor):
    open_keyboard_shortcuts(editor)


def save_shortcuts(editor):
    editor.click_region(shortcuts_sheet_control(editor, "Save"))
    editor.wait_for("the sheet closed", lambda s: "sheet" not in s, 5)


def walk_a_filter_applied_by_its_assigned_key(editor):
    """Give "Apply current canvas operation" Shift+Return, open Filter > Gaussian Blur…: Shift+Return in the
    Radius field takes the number, plain Return no longer applies, Shift+Return applies."""
    steps = open_photo(editor)["undoSteps"]
    open_shortcuts_sheet(editor)
    assign(editor, "apply current", "Return", "shift+Return", "Shift+Return")
    editor.screenshot("shortcuts-sheet-apply-on-shift-return.png")
    save_shortcuts(editor)

    # Filter > Gaussian Blur… (the menu's first item); a radius typed and taken with the new chord.
    editor.focus()
    editor.key("alt+t")
    time.sleep(0.4)
    editor.key("Return")
    state = editor.wait_for("the Gaussian Blur panel", lambda s: s.get("filterPanel", {}).get("title") == "Gaussian Blur")
    click_into_field(editor, lambda s: next((r["fieldRegion"] for r in s.get("filterPanel", {}).get("rows", [])
                                             if r["label"] == "Radius"), None))
    editor.key("ctrl+a")
    editor.type_text("12")
    editor.key("shift+Return")
    state = editor.wait_for("radius 12 taken, the panel still open", lambda s: "filterPanel" in s and any(
        r["label"] == "Radius" and r["field"].startswith("12") for r in s["filterPanel"]["rows"]), 10)
    check(state["undoSteps"] == steps, "the field's Shift+Return applied the filter")

    # Plain Return was given up: the panel stays and nothing is recorded.
    editor.key("Return")
    time.sleep(1)
    state = editor.state()
    check("filterPanel" in state and state["undoSteps"] == steps, "plain Return still applies the filter")
    editor.screenshot("filter-panel-after-plain-return.png")

    editor.key("shift+Return")
    state = editor.wait_for("the blur applied by Shift+Return",
                            lambda s: "filterPanel" not in s and s.get("undo") == "Gaussian Blur", 60)
    check(state["undoSteps"] == steps + 1, "%d steps after applying" % state["undoSteps"])
    editor.screenshot("filter-applied-by-shift-return.png")


def walk_the_layer_list_and_levels_follow_moved_keys(editor):
    """Give the Brush Y and "Toggle Levels preview" Alt+Shift+P. With the layer list holding the keyboard, B picks
    nothing and Y the brush; in Image > Levels… Alt+P leaves the preview on and Alt+Shift+P turns it off."""
    state = open_photo(editor)
    open_shortcuts_sheet(editor)
    assign(editor, "brush tool", "B", "y", "Y")
    assign(editor, "toggle levels", "Alt+P", "alt+shift+p", "Alt+Shift+P")
    editor.screenshot("shortcuts-sheet-levels-preview-moved.png")
    save_shortcuts(editor)

    editor.click_region(state["layerRows"][0]["text"])
    editor.wait_for("the layer list holding the keyboard", lambda s: "LayerList" in s["focus"]["class"], 5)
    editor.key("v")
    editor.wait_for("the move tool", lambda s: s["tool"] == "move", 5)
    editor.key("b")
    time.sleep(0.5)
    state = editor.state()
    check(state["tool"] == "move", "B still picks a tool in the layer list")
    check("LayerList" in state["focus"]["class"], "the keyboard left the layer list: %s" % state["focus"])
    editor.key("y")
    editor.wait_for("the brush by Y in the layer list", lambda s: s["tool"] == "brush", 5)

    # Image > Levels… (the menu's second item).
    editor.focus()
    editor.key("alt+i", "Down", "Return")
    editor.wait_for("the Levels dialog", lambda s: s.get("adjustmentSheet", {}).get("title") == "Levels", 10)
    previewing = lambda s: s["adjustmentSheet"]["controls"]["Preview"]["checked"]  # noqa: E731
    check(previewing(editor.state()), "the preview starts off")
    editor.key("alt+p")
    time.sleep(0.5)
    check(previewing(editor.state()), "Alt+P still toggles the preview after it was given up")
    editor.key("alt+shift+p")
    state = editor.wait_for("the preview off by Alt+Shift+P", lambda s: not previewing(s), 5)
    editor.screenshot("levels-preview-off-by-its-moved-key.png")
    editor.click_region(state["adjustmentSheet"]["cancel"])
    editor.wait_for("the Levels dialog closed", lambda s: "adjustmentSheet" not in s, 10)
