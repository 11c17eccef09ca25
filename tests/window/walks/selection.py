"""Selecting and editing pixels as a person does: a marquee drag shows the ants, Ctrl+C and Ctrl+V make a
layer at the same place, Select > Inverse and a fill change the outside, the amount dialog contracts the
selection, a crop drag with Return makes the canvas smaller, and undo takes the steps back."""

import os
import subprocess
import time

from driver import check, click_tool, open_photo, wait_for_window


def document_point(editor, state, x, y):
    """A document pixel's place on the screen."""
    rect = state["documentRect"]
    size = state["documentSize"]
    return (editor.to_screen(rect["x"] + x * rect["width"] / size[0]),
            editor.to_screen(rect["y"] + y * rect["height"] / size[1]))


def drag(editor, start, end, steps=12):
    editor.xdotool("mousemove", str(start[0]), str(start[1]))
    time.sleep(0.1)
    editor.xdotool("mousedown", "1")
    for step in range(1, steps + 1):
        editor.xdotool("mousemove", str(start[0] + (end[0] - start[0]) * step // steps),
                       str(start[1] + (end[1] - start[1]) * step // steps))
        time.sleep(0.03)
    editor.xdotool("mouseup", "1")
    time.sleep(0.2)


def near(values, expected, tolerance):
    return all(abs(a - b) <= tolerance for a, b in zip(values, expected))


def walk_select_copy_paste_fill_crop_undo(editor):
    state = open_photo(editor)
    check(state["documentSize"] == [640, 480], "document size: %s" % state["documentSize"])

    # A rectangle from (100, 80) to (300, 240) with the marquee.
    state = click_tool(editor, "marquee")
    drag(editor, document_point(editor, state, 100, 80), document_point(editor, state, 300, 240))
    state = editor.wait_for("a selection", lambda s: s.get("selection") and s.get("lastUndo") == "Rectangular Marquee")
    check(near(state["selection"], [100, 80, 200, 160], 3), "marquee selection: %s" % state["selection"])
    time.sleep(0.5)
    editor.screenshot("selection-1-marquee-ants.png")

    # Copy and paste: a new layer over the same place; the paste drops the selection.
    editor.key("ctrl+c")
    time.sleep(0.5)
    # The clipboard holds a PNG of the selected 200 x 160 pixels that other programs can read.
    copied = os.path.join(editor.workdir, "copied.png")
    with open(copied, "wb") as out:
        subprocess.run(["xclip", "-selection", "clipboard", "-t", "image/png", "-o"], env=editor.env, stdout=out,
                       check=True, timeout=10)
    check(subprocess.run(["pngcheck", "-q", copied], capture_output=True).returncode == 0, "the copied PNG is broken")
    size = subprocess.run(["identify", "-format", "%w %h", copied], capture_output=True, text=True).stdout.split()
    check(near([int(v) for v in size], [200, 160], 3), "copied picture size: %s" % size)
    editor.key("ctrl+v")
    state = editor.wait_for("the pasted layer", lambda s: s.get("layerCount") == 2 and s.get("lastUndo") == "Paste")
    check("selection" not in state, "the paste kept a selection: %s" % state.get("selection"))
    editor.screenshot("selection-2-pasted.png")

    # Select the rectangle again on the bottom layer's picture and invert it: the outside is selected.
    drag(editor, document_point(editor, state, 100, 80), document_point(editor, state, 300, 240))
    editor.wait_for("the second selection", lambda s: s.get("selection") and s.get("lastUndo") == "Rectangular Marquee")
    editor.key("ctrl+shift+i")
    state = editor.wait_for("the inverse", lambda s: s.get("lastUndo") == "Inverse")
    check(near(state["selection"], [0, 0, 640, 480], 1), "inverse selection: %s" % state["selection"])

    # Fill the outside with the background colour (white) on the pasted layer, then contract the
    # selection through Select > Contract… typing an amount.
    editor.key("ctrl+BackSpace")
    state = editor.wait_for("the fill", lambda s: s.get("lastUndo") == "Fill", 20)
    time.sleep(0.5)
    editor.screenshot("selection-3-inverse-filled.png")

    editor.key("alt+s")
    time.sleep(0.4)
    editor.key("Up", "Up")
    time.sleep(0.3)
    editor.screenshot("selection-4-select-menu.png")
    editor.key("Return")
    panel = wait_for_window(editor, "Contract Selection")
    editor.xdotool("windowfocus", "--sync", panel, check_ok=False)
    time.sleep(0.3)
    editor.screenshot("selection-5-contract-dialog.png")
    editor.key("ctrl+a")
    editor.type_text("10")
    editor.key("Return")
    state = editor.wait_for("the contracted selection", lambda s: s.get("lastUndo") == "Contract Selection", 20)
    check(near(state["selection"], [10, 10, 620, 460], 1), "contracted selection: %s" % state["selection"])
    editor.focus()

    # Deselect, then crop by a drag and Return.
    editor.key("ctrl+d")
    state = editor.wait_for("no selection", lambda s: "selection" not in s and s.get("lastUndo") == "Deselect")
    state = click_tool(editor, "crop")
    drag(editor, document_point(editor, state, 50, 40), document_point(editor, state, 450, 340))
    time.sleep(0.4)
    editor.screenshot("selection-6-crop-drag.png")
    editor.key("Return")
    state = editor.wait_for("the crop", lambda s: s.get("lastUndo") == "Crop", 20)
    check(near(state["documentSize"], [400, 300], 3), "cropped size: %s" % state["documentSize"])
    time.sleep(0.5)
    editor.screenshot("selection-7-cropped.png")

    # Undo the crop: the whole canvas is back.
    editor.key("ctrl+z")
    state = editor.wait_for("the undone crop", lambda s: s.get("documentSize") == [640, 480], 20)
    time.sleep(0.5)
    editor.screenshot("selection-8-crop-undone.png")
