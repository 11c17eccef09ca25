"""The adjustment dialogs in the real window: Image > Hue/Saturation… with a slider dragged and a value typed while
the canvas previews it, applied with OK and undone; the same for Image > Levels… with a typed input black point
and the white handle dragged. What lands in the document is read back from the canvas on the screen."""

import os
import time

import pictures
from driver import check, image_difference, open_photo


def canvas_shot(editor, state, name):
    """The document's part of a screenshot, as a picture of its own."""
    shot = editor.screenshot(name)
    r = state["document"]
    out = os.path.join(editor.workdir, "canvas-" + name)
    return pictures.crop(shot, (editor.to_screen(r["x"]) + 2, editor.to_screen(r["y"]) + 2,
                                editor.to_screen(r["width"]) - 4, editor.to_screen(r["height"]) - 4), out)


def sheet_titled(title):
    return lambda s: s.get("adjustmentSheet", {}).get("title") == title


def drag(editor, start, end, steps=10):
    editor.drag(start, end, steps)


def type_into(editor, field, text):
    editor.click_region(field)
    editor.key("ctrl+a")
    editor.type_text(text)
    editor.key("Tab")


def apply_and_undo(editor, state, title, steps, before):
    editor.click_region(state["adjustmentSheet"]["ok"])
    state = editor.wait_for("%s applied" % title, lambda s: "adjustmentSheet" not in s and s["undoSteps"] == steps + 1
                            and s.get("undoName") == title, 20)
    time.sleep(0.5)
    after = canvas_shot(editor, state, "adjustments-%s-applied.png" % title.split("/")[0].lower())
    check(image_difference(before, after) > 0.02, "%s did not change the picture" % title)
    editor.focus()
    editor.key("ctrl+z")
    state = editor.wait_for("%s undone" % title, lambda s: s["undoSteps"] == steps, 10)
    time.sleep(0.5)
    undone = canvas_shot(editor, state, "adjustments-%s-undone.png" % title.split("/")[0].lower())
    check(image_difference(before, undone) < 0.005, "undoing %s left the picture changed" % title)
    return state


def walk_hue_saturation_and_levels_applied_and_undone(editor):
    state = open_photo(editor)
    steps = state["undoSteps"]
    before = canvas_shot(editor, state, "adjustments-0-photo.png")

    # Image > Hue/Saturation… (the menu's third item, after Curves… and Levels…).
    editor.key("alt+i", "Down", "Down", "Return")
    state = editor.wait_for("the Hue/Saturation dialog", sheet_titled("Hue/Saturation"), 10)
    controls = state["adjustmentSheet"]["controls"]
    check(controls["Hue"]["text"] == "0" and controls["Range"]["text"] == "Master", "not a fresh dialog: %s" % controls)
    type_into(editor, controls["Hue"], "120")
    state = editor.wait_for("hue 120", lambda s: s["adjustmentSheet"]["controls"]["Hue"]["text"] == "120", 10)
    slider = state["adjustmentSheet"]["controls"]["Saturation slider"]
    y = editor.to_screen(slider["y"] + slider["height"] / 2)
    middle = editor.to_screen(slider["x"] + slider["width"] / 2)
    drag(editor, (middle, y), (editor.to_screen(slider["x"] + slider["width"] - 4), y))
    state = editor.wait_for("more saturation", lambda s: int(s["adjustmentSheet"]["controls"]["Saturation"]["text"]) > 50,
                            10)
    time.sleep(1)
    editor.screenshot("adjustments-1-hue-saturation.png")
    check(state["undoSteps"] == steps, "the dialog recorded steps before OK")

    # Reds from the range menu: its own zero values, and the hue band editor with its readout.
    editor.click_region(state["adjustmentSheet"]["controls"]["Range"])
    time.sleep(0.5)
    editor.key("Down", "Return")
    state = editor.wait_for("the Reds range", lambda s: s["adjustmentSheet"]["controls"]["Range"]["text"] == "Reds"
                            and "Hue band" in s["adjustmentSheet"]["controls"], 10)
    check(state["adjustmentSheet"]["controls"]["Hue"]["text"] == "0", "Reds did not start at 0")
    time.sleep(0.5)
    editor.screenshot("adjustments-1b-reds.png")
    state = apply_and_undo(editor, state, "Hue/Saturation", steps, before)

    # Image > Levels… (the menu's second item): input black 60, then the white handle dragged left.
    editor.key("alt+i", "Down", "Return")
    state = editor.wait_for("the Levels dialog", sheet_titled("Levels"), 10)
    controls = state["adjustmentSheet"]["controls"]
    type_into(editor, controls["Input black"], "60")
    state = editor.wait_for("black 60", lambda s: s["adjustmentSheet"]["controls"]["Input black"]["text"] == "60", 10)
    track = state["adjustmentSheet"]["controls"]["Input black, Gamma, Input white"]
    y = editor.to_screen(track["y"] + 9)
    right = editor.to_screen(track["x"] + track["width"]) - 1
    drag(editor, (right, y), (right - editor.to_screen(track["width"] / 4), y))
    state = editor.wait_for("white below 220",
                            lambda s: int(s["adjustmentSheet"]["controls"]["Input white"]["text"]) < 220, 10)
    time.sleep(1)
    editor.screenshot("adjustments-2-levels.png")
    apply_and_undo(editor, state, "Levels", steps, before)


def walk_adjustment_layer_from_the_layer_menu(editor):
    """Layer > New Adjustment Layer > Hue/Saturation opens its dialog; a double click on the layer's thumbnail
    opens it again with the kept settings, and Escape leaves them."""
    state = open_photo(editor)
    steps = state["undoSteps"]
    before = canvas_shot(editor, state, "adjustment-layer-0-photo.png")

    # The Layer menu's first item is the submenu; Hue/Saturation is its first kind.
    editor.key("alt+l", "Right", "Return")
    state = editor.wait_for("the adjustment layer's dialog", lambda s: sheet_titled("Hue/Saturation")(s)
                            and len(s["layerRows"]) == 2, 15)
    check(state["layerRows"][0]["name"] == "Hue/Saturation", "rows: %s" % [r["name"] for r in state["layerRows"]])
    type_into(editor, state["adjustmentSheet"]["controls"]["Hue"], "90")
    state = editor.wait_for("hue 90", lambda s: s["adjustmentSheet"]["controls"]["Hue"]["text"] == "90", 10)
    time.sleep(1)
    editor.screenshot("adjustment-layer-1-dialog.png")
    editor.click_region(state["adjustmentSheet"]["ok"])
    state = editor.wait_for("the dialog closed", lambda s: "adjustmentSheet" not in s, 15)
    time.sleep(0.5)
    after = canvas_shot(editor, state, "adjustment-layer-2-applied.png")
    check(image_difference(before, after) > 0.02, "the adjustment layer did not change the picture")
    changed = state["undoSteps"]
    check(changed > steps, "nothing was recorded")

    # A double click on the adjustment layer's thumbnail opens its dialog with the kept hue; Escape changes nothing.
    x = editor.to_screen(state["layerRows"][0]["thumbnail"]["x"] + state["layerRows"][0]["thumbnail"]["width"] / 2)
    y = editor.to_screen(state["layerRows"][0]["thumbnail"]["y"] + state["layerRows"][0]["thumbnail"]["height"] / 2)
    editor.xdotool("mousemove", str(x), str(y))
    time.sleep(0.1)
    editor.xdotool("click", "--repeat", "2", "--delay", "80", "1")
    state = editor.wait_for("the dialog again", sheet_titled("Hue/Saturation"), 15)
    check(state["adjustmentSheet"]["controls"]["Hue"]["text"] == "90", "the dialog lost the hue")
    editor.screenshot("adjustment-layer-3-reopened.png")
    editor.key("Escape")
    state = editor.wait_for("the dialog cancelled", lambda s: "adjustmentSheet" not in s, 10)
    check(state["undoSteps"] == changed, "Escape recorded a step")
    time.sleep(0.5)
    kept = canvas_shot(editor, state, "adjustment-layer-4-kept.png")
    check(image_difference(after, kept) < 0.005, "Escape changed the picture")
