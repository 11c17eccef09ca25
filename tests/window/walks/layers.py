"""The layers panel: add a layer, rename it, hide it, change its opacity, reorder by drag, undo; then pick a blend
mode from the picker and add a mask from the toolbar."""

import time

from driver import check, open_photo


def names(state):
    return [row["name"] for row in state["layerRows"]]


def row_named(state, name):
    return next(row for row in state["layerRows"] if row["name"] == name)


def centre(editor, region):
    return (editor.to_screen(region["x"] + region["width"] / 2), editor.to_screen(region["y"] + region["height"] / 2))


def drag(editor, start, end, steps=12):
    editor.drag(start, end, steps, hold=0.2)


def walk_add_rename_hide_opacity_reorder_undo(editor):
    """A person builds up a second layer by hand in the panel and takes the last step back."""
    state = open_photo(editor)
    state = editor.wait_for("the photo's row", lambda s: len(s.get("layerRows", [])) == 1)
    photo = names(state)[0]
    steps = state["undoSteps"]

    # The toolbar's new-layer button adds "Layer 1" above the photo and selects it.
    editor.click_region(state["layerToolbar"]["addBlankLayer"])
    state = editor.wait_for("a new layer", lambda s: len(s["layerRows"]) == 2)
    new = names(state)[0]
    check(names(state)[1] == photo, "the new layer is not above the photo: %s" % names(state))
    check(row_named(state, new)["selected"], "the new layer is not selected")
    editor.screenshot("layers-1-added.png")

    # A double click on the name opens the field; the typed name lands in the document.
    x, y = centre(editor, row_named(state, new)["text"])
    editor.xdotool("mousemove", str(x), str(y))
    time.sleep(0.1)
    editor.xdotool("click", "--repeat", "2", "--delay", "80", "1")
    editor.wait_for("the name field", lambda s: "renameField" in s, 10)
    editor.key("ctrl+a")
    editor.type_text("Sky")
    editor.key("Return")
    state = editor.wait_for("the new name", lambda s: names(s)[0] == "Sky" and "renameField" not in s, 10)
    editor.screenshot("layers-2-renamed.png")

    # The eye hides the layer.
    editor.click_region(row_named(state, "Sky")["eye"])
    state = editor.wait_for("the layer hidden", lambda s: not row_named(s, "Sky")["visible"], 10)
    editor.screenshot("layers-3-hidden.png")

    # Typing 40 in the opacity field sets the active layer's opacity.
    editor.click_region(state["opacityField"])
    editor.key("ctrl+a")
    editor.type_text("40")
    editor.key("Return")
    state = editor.wait_for("opacity 40%", lambda s: abs(row_named(s, "Sky")["opacity"] - 0.4) < 1e-6, 10)
    editor.screenshot("layers-4-opacity.png")

    # Dragging "Sky" into the empty list under the last row puts it at the
    # bottom of the stack (a drop onto a layer's row lands above that row).
    sky = centre(editor, row_named(state, "Sky")["text"])
    below = row_named(state, photo)["text"]
    target = (sky[0], editor.to_screen(below["y"] + below["height"] + 60))
    drag(editor, sky, target)
    state = editor.wait_for("the new order", lambda s: names(s) == [photo, "Sky"], 10)
    editor.screenshot("layers-5-reordered.png")
    check(state["undoSteps"] == steps + 5, "expected five steps (add, rename, hide, opacity, move): %d"
          % (state["undoSteps"] - steps))

    # Undo takes back the move alone.
    editor.focus()
    editor.key("ctrl+z")
    state = editor.wait_for("the move undone", lambda s: names(s) == ["Sky", photo], 10)
    check(not row_named(state, "Sky")["visible"], "undoing the move changed the visibility")
    editor.screenshot("layers-6-undone.png")

    # The blend picker: a click opens its list, the keys move through the modes (the canvas previews each), Return
    # picks one as one step.
    steps = state["undoSteps"]
    editor.click_region(state["blendPicker"])
    time.sleep(0.5)
    editor.key("Down", "Down", "Down")
    time.sleep(0.3)
    editor.screenshot("layers-7-blend-list.png")
    editor.key("Return")
    state = editor.wait_for("a new blend mode", lambda s: row_named(s, "Sky")["blendMode"] != "Normal", 10)
    check(state["undoSteps"] == steps + 1, "picking a blend mode made %d steps" % (state["undoSteps"] - steps))
    check(row_named(state, photo)["blendMode"] == "Normal", "the photo's blend mode changed")

    # The toolbar's mask button gives the active layer a mask.
    editor.click_region(state["layerToolbar"]["addLayerMask"])
    state = editor.wait_for("a mask", lambda s: row_named(s, "Sky")["mask"], 10)
    check(not row_named(state, photo)["mask"], "the photo got a mask too")
    check(state["undoSteps"] == steps + 2, "adding a mask made %d steps" % (state["undoSteps"] - steps - 1))
    editor.screenshot("layers-8-masked.png")


def walk_shift_click_group_and_drag_into_a_folder(editor):
    """Two new layers, a Shift-click range of them grouped from the toolbar, the photo dragged onto the folder's
    row (into it), and the drag undone."""
    state = open_photo(editor)
    state = editor.wait_for("the photo's row", lambda s: len(s.get("layerRows", [])) == 1)
    photo = names(state)[0]
    for count in (2, 3):
        editor.click_region(state["layerToolbar"]["addBlankLayer"])
        state = editor.wait_for("%d rows" % count, lambda s, n=count: len(s["layerRows"]) == n)
    top, second = names(state)[0], names(state)[1]

    # A click on the top row and a Shift-click on the second select both, and only them.
    editor.click_region(row_named(state, top)["text"])
    state = editor.wait_for("the top row alone", lambda s: [r["selected"] for r in s["layerRows"]] == [True, False, False])
    editor.xdotool("keydown", "shift")
    editor.click_region(row_named(state, second)["text"])
    editor.xdotool("keyup", "shift")
    state = editor.wait_for("a range of two", lambda s: [r["selected"] for r in s["layerRows"]] == [True, True, False])

    # The folder button groups them: a folder row with the two inside it.
    editor.click_region(state["layerToolbar"]["newFolder"])
    state = editor.wait_for("a folder", lambda s: len(s["layerRows"]) == 4)
    folder = names(state)[0]
    check([r["depth"] for r in state["layerRows"]] == [0, 1, 1, 0], "depths: %s" % state["layerRows"])
    check(names(state)[1:] == [top, second, photo], "rows: %s" % names(state))
    editor.screenshot("layers-folder-1-grouped.png")
    steps = state["undoSteps"]

    # The photo dragged onto the folder's row goes into the folder, as its topmost child.
    start = centre(editor, row_named(state, photo)["text"])
    end = centre(editor, row_named(state, folder)["text"])
    drag(editor, start, end)
    state = editor.wait_for("the photo in the folder", lambda s: names(s) == [folder, photo, top, second], 10)
    check([r["depth"] for r in state["layerRows"]] == [0, 1, 1, 1], "depths: %s" % state["layerRows"])
    check(state["undoSteps"] == steps + 1, "the drop made %d steps" % (state["undoSteps"] - steps))
    editor.screenshot("layers-folder-2-dropped-in.png")

    editor.focus()
    editor.key("ctrl+z")
    state = editor.wait_for("the drop undone", lambda s: names(s) == [folder, top, second, photo], 10)
    check([r["depth"] for r in state["layerRows"]] == [0, 1, 1, 0], "depths after undo: %s" % state["layerRows"])
