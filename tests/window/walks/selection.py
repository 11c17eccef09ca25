"""Selecting and editing pixels as a person does: a marquee drag shows the ants, Ctrl+C and Ctrl+V make a
layer at the same place, Select > Inverse and a fill change the outside, the amount dialog contracts the
selection and expands it again, a crop drag with Return makes the canvas smaller, and undo takes the steps back."""

import math
import os
import subprocess
import sys
import time

import numpy

import pictures
from driver import (Failure, check, click_tool, export_png, fill_selection_black, open_image, open_photo, wait_for_options_bar,
                    wait_for_screen, wait_for_window)

# The exact coverage of outlines, as the coverage tests' references are made: shapely's faces of the outline
# kept by their winding number, measured pixel by pixel.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "fixtures", "gfx"))
import make_coverage_references as reference  # noqa: E402


def document_point(editor, state, x, y):
    """A document pixel's place on the screen."""
    rect = state["documentRect"]
    size = state["documentSize"]
    return (editor.to_screen(rect["x"] + x * rect["width"] / size[0]),
            editor.to_screen(rect["y"] + y * rect["height"] / size[1]))


def drag(editor, start, end, steps=12):
    editor.drag(start, end, steps)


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
    size = list(pictures.read(copied).size)
    check(near(size, [200, 160], 3), "copied picture size: %s" % size)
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

    # Select > Expand… by 20 grows it past the canvas again, cut at the canvas edge, and narrows the hole.
    editor.key("alt+s")
    time.sleep(0.4)
    editor.key("Up", "Up", "Up")
    time.sleep(0.3)
    editor.key("Return")
    panel = wait_for_window(editor, "Expand Selection")
    editor.xdotool("windowfocus", "--sync", panel, check_ok=False)
    time.sleep(0.3)
    editor.key("ctrl+a")
    editor.type_text("20")
    editor.key("Return")
    state = editor.wait_for("the expanded selection", lambda s: s.get("lastUndo") == "Expand Selection", 20)
    check(near(state["selection"], [0, 0, 640, 480], 1), "expanded selection: %s" % state["selection"])
    time.sleep(0.5)
    editor.screenshot("selection-5b-expanded.png")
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


def screen_colour(shot, point):
    """The colour (0-255 each) of one screen pixel of a screenshot."""
    return [int(255 * v + 0.5) for v in pictures.pixel(shot, *point)[:3]]


def walk_float_transform_color_range_distort(editor):
    """Transform Selection scales the lifted pixels by a handle drag and Apply settles them; Color Range
    picks a colour on the canvas; the move bar's X field moves the layer; Ctrl+drags on two corners and
    Return distort it."""
    state = open_photo(editor)
    before = editor.screenshot("selection-9-photo.png")

    # Float the pixels of (100, 80)-(300, 240) with Ctrl+T: a temporary layer and an open transform.
    state = click_tool(editor, "marquee")
    drag(editor, document_point(editor, state, 100, 80), document_point(editor, state, 300, 240))
    state = editor.wait_for("a selection", lambda s: s.get("selection") and s.get("lastUndo") == "Rectangular Marquee")
    check(near(state["selection"], [100, 80, 200, 160], 3), "marquee selection: %s" % state["selection"])
    editor.key("ctrl+t")
    state = editor.wait_for("the floating pixels", lambda s: s.get("transformEdit", {}).get("floating")
                            and s.get("layerCount") == 2 and s.get("tool") == "move", 20)
    check(near(state["activeLayerFrame"], [100, 80, 200, 160], 3), "floating frame: %s" % state["activeLayerFrame"])
    time.sleep(0.4)
    editor.screenshot("selection-10-floating.png")

    # Drag the bottom-right handle from (300, 240) to (400, 320): the floating pixels grow by half.
    drag(editor, document_point(editor, state, 300, 240), document_point(editor, state, 400, 320))
    state = editor.wait_for("the scaled draft", lambda s: near(s.get("activeLayerFrame", [0] * 4), [100, 80, 300, 240], 4))
    time.sleep(0.3)
    editor.screenshot("selection-11-floating-scaled.png")
    check("Apply" in state["optionButtons"], "no Apply button in the move bar: %s" % list(state["optionButtons"]))
    editor.click_region(state["optionButtons"]["Apply"])
    state = editor.wait_for("the settled pixels", lambda s: s.get("lastUndo") == "Transform Selection"
                            and "transformEdit" not in s, 20)
    check(state["layerCount"] == 1, "the floating layer stayed: %s layers" % state["layerCount"])
    check(near(state["selection"], [100, 80, 300, 240], 4), "the selection did not follow: %s" % state["selection"])
    editor.focus()
    time.sleep(0.5)
    after = editor.screenshot("selection-12-floating-applied.png")
    # The pixel that was at (293, 233) is now at (390, 310), where the photo was more orange before.
    moved = screen_colour(after, document_point(editor, state, 390, 310))
    source = screen_colour(before, document_point(editor, state, 293, 233))
    underneath = screen_colour(before, document_point(editor, state, 390, 310))
    check(near(moved, source, 12), "settled pixel %s is not the lifted %s" % (moved, source))
    check(not near(moved, underneath, 12), "the pixel at (390, 310) did not change: %s" % moved)

    # Select > Color Range… (from the bottom of the menu: Feather, Contract, Expand, then Color Range past the
    # dimmed Mask's Black Areas); a click on the blue top of the photo picks its colour; Return keeps it.
    editor.key("alt+s")
    time.sleep(0.4)
    editor.key("Up", "Up", "Up", "Up")
    time.sleep(0.3)
    editor.screenshot("selection-13-select-menu-color-range.png")
    editor.key("Return")
    panel = wait_for_window(editor, "Color Range")
    time.sleep(0.4)
    state = editor.state()
    editor.click(*document_point(editor, state, 320, 10))
    time.sleep(1.5)
    editor.screenshot("selection-14-color-range.png")
    editor.xdotool("windowfocus", "--sync", panel, check_ok=False)
    time.sleep(0.2)
    editor.key("Return")
    state = editor.wait_for("the colour range", lambda s: s.get("lastUndo") == "Color Range", 20)
    band = state["selection"]
    check(band[1] < 5 and band[3] < 400 and band[2] > 600, "colour range of the blue top: %s" % band)
    editor.focus()
    time.sleep(0.5)
    editor.screenshot("selection-15-color-range-ants.png")

    # The move bar's X field: 20, Return moves the layer by one step; undo takes it back.
    editor.key("ctrl+d")
    state = editor.wait_for("no selection", lambda s: "selection" not in s and s.get("lastUndo") == "Deselect")
    check("X" in state["controls"], "no X field in the move bar: %s" % list(state["controls"]))
    editor.click_region(state["controls"]["X"])
    editor.key("ctrl+a")
    editor.type_text("20")
    editor.key("Return")
    state = editor.wait_for("the moved layer", lambda s: s.get("lastUndo") == "Transform Layer", 20)
    check(near(state["activeLayerFrame"][:2], [20, 0], 0.5), "frame after X 20: %s" % state["activeLayerFrame"])
    editor.screenshot("selection-16-x-field.png")
    editor.key("ctrl+z")
    state = editor.wait_for("the layer back", lambda s: near(s.get("activeLayerFrame", [9] * 4)[:2], [0, 0], 0.5))

    # Distort: Ctrl+drag the top-left corner, then drag the top-right one; Return renders it.
    frame = state["activeLayerFrame"]
    check(near(frame, [0, 0, 640, 480], 1), "layer frame: %s" % frame)
    editor.xdotool("keydown", "ctrl")
    drag(editor, document_point(editor, state, 0, 0), document_point(editor, state, 80, 60))
    editor.xdotool("keyup", "ctrl")
    state = editor.wait_for("the distort", lambda s: s.get("transformEdit", {}).get("distort"))
    drag(editor, document_point(editor, state, 640, 0), document_point(editor, state, 580, 30))
    time.sleep(0.4)
    editor.screenshot("selection-17-distort-corners.png")
    editor.key("Return")
    state = editor.wait_for("the distorted layer", lambda s: s.get("lastUndo") == "Distort", 30)
    check(near(state["activeLayerFrame"], [0, 30, 640, 450], 3), "distorted frame: %s" % state["activeLayerFrame"])
    time.sleep(0.5)
    shot = editor.screenshot("selection-18-distorted.png")
    corner = screen_colour(shot, document_point(editor, state, 30, 10))
    blue = screen_colour(before, document_point(editor, state, 30, 10))
    check(not near(corner, blue, 12), "the cut-off corner still shows the photo: %s" % corner)


def mean_alpha_and_blue(path, region):
    """Mean alpha and blue (0-255) of a region (x, y, width, height) of a PNG."""
    red, green, blue, alpha = pictures.mean_colour(path, region)
    return [int(255 * alpha + 0.5), int(255 * blue + 0.5)]


def walk_distort_shadowed_masked_layer(editor):
    """A layer with a drop shadow and a mask hiding its left part is distorted by Ctrl+dragging one corner and
    dragging another: while the corners move the canvas shows the layer, its mask and its shadow warped
    together, and Return keeps the distort as one step with the mask and the shadow carried along."""
    shape = os.path.join(editor.workdir, "shape.png")
    pictures.write_png(pictures.fill_rectangle(pictures.transparent(640, 480), 200, 120, 440, 300, "#3070c0"), shape)
    open_image(editor, shape)
    state = editor.state()

    # A drop shadow 60 px away, from the layers panel's effects menu.
    editor.click_region(state["layerEffectsButton"])
    time.sleep(0.5)
    editor.key("Down", "Down", "Return")  # Stroke..., Drop Shadow...
    state = editor.wait_for("the Drop Shadow dialog", lambda s: s.get("effectsPanel", {}).get("title") == "Drop Shadow")
    distance = next(r for r in state["effectsPanel"]["rows"] if r["label"] == "Distance")
    editor.click_region(distance["fieldRegion"])
    editor.key("ctrl+a")
    editor.type_text("60")
    editor.key("Return")
    state = editor.wait_for("distance 60", lambda s: s.get("undo") == "Edit Drop Shadow")
    editor.click_region(state["effectsPanel"]["ok"])
    state = editor.wait_for("the dialog closed", lambda s: "effectsPanel" not in s)

    # A white mask, then black over the shape's left part (marquee and Alt+Backspace on the mask).
    editor.click_region(state["layerToolbar"]["addLayerMask"])
    state = editor.wait_for("a mask", lambda s: s["layerRows"] and s["layerRows"][0]["mask"] and s.get("maskSelected"))
    state = click_tool(editor, "marquee")
    drag(editor, document_point(editor, state, 150, 80), document_point(editor, state, 300, 340))
    state = fill_selection_black(editor)
    editor.click_region(state["layerRows"][0]["thumbnail"])
    state = editor.wait_for("the pixels targeted", lambda s: not s.get("maskSelected"))
    masked = export_png(editor, "masked.png")
    hidden, shown, shadow = (mean_alpha_and_blue(masked, r) for r in
                             ((210, 150, 60, 100), (340, 150, 80, 100), (330, 340, 80, 15)))
    check(hidden[0] < 5, "the mask does not hide the left part: %s" % hidden)
    check(shown[1] > 150, "the right part is not blue: %s" % shown)
    check(shadow[0] > 40, "no shadow below the shape: %s" % shadow)

    # Distort: Ctrl+drag the top-left corner, then drag the top-right one (the box is the whole canvas).
    state = click_tool(editor, "move")
    check(near(state["activeLayerFrame"], [0, 0, 640, 480], 1), "layer frame: %s" % state["activeLayerFrame"])
    editor.xdotool("keydown", "ctrl")
    drag(editor, document_point(editor, state, 0, 0), document_point(editor, state, 80, 60))
    editor.xdotool("keyup", "ctrl")
    state = editor.wait_for("the distort", lambda s: s.get("transformEdit", {}).get("distort"))
    drag(editor, document_point(editor, state, 640, 0), document_point(editor, state, 560, 40))
    time.sleep(1.0)
    shot = editor.screenshot("selection-20-distort-shadow-mask.png")
    # The quad moves the shape's middle by about (+10, +30) at x 250 and (-9, +28) at x 380.
    hidden = screen_colour(shot, document_point(editor, state, 262, 232))
    shown = screen_colour(shot, document_point(editor, state, 371, 230))
    check(not (hidden[2] > 150 and hidden[0] < 100), "the mask's hidden part shows in the preview: %s" % hidden)
    check(shown[2] > 150 and shown[0] < 100, "the warped layer is not shown in the preview: %s" % shown)
    editor.key("Return")
    state = editor.wait_for("the distorted layer", lambda s: s.get("lastUndo") == "Distort", 30)
    check(state["layerRows"][0]["mask"], "the mask is gone")
    time.sleep(1.0)
    editor.screenshot("selection-21-distorted-shadow-mask.png")
    warped = export_png(editor, "warped.png")
    hidden, shown, shadow = (mean_alpha_and_blue(warped, r) for r in
                             ((250, 215, 20, 30), (355, 200, 30, 60), (320, 315, 80, 15)))
    check(hidden[0] < 5, "the mask's hidden part shows after the distort: %s" % hidden)
    check(shown[1] > 150, "the distorted layer is not blue: %s" % shown)
    check(shadow[0] > 40, "no shadow below the distorted shape: %s" % shadow)


def walk_selected_pixels_moved_by_ctrl_drag(editor):
    """Ctrl+drag inside a marquee selection moves the selected pixels: the canvas shows them at the pointer while
    the mouse is held, and the release records one "Move Pixels" step with the selection moved along."""
    state = open_photo(editor)
    photo = os.path.join(editor.workdir, "photo.png")
    original = [int(255 * v + 0.5) for v in pictures.pixel(photo, 110, 90)[:3]]

    def shown_at(x, y, what):
        """Whether the screen shows the photo's pixel of (110, 90) at the document's (x, y)."""
        def problem(path):
            colour = screen_colour(path, document_point(editor, editor.state(), x, y))
            return None if near(colour, original, 12) else "%s: %s, expected %s" % (what, colour, original)
        return problem

    # The photo's first frame reaches the screen a moment after the document is open.
    wait_for_screen(editor, "selection-22-photo.png", shown_at(110, 90, "the photo"))
    state = click_tool(editor, "marquee")
    drag(editor, document_point(editor, state, 100, 80), document_point(editor, state, 200, 160))
    state = editor.wait_for("a selection", lambda s: s.get("selection") and s.get("lastUndo") == "Rectangular Marquee")
    check(near(state["selection"], [100, 80, 100, 80], 3), "marquee selection: %s" % state["selection"])
    start = document_point(editor, state, 150, 120)
    end = document_point(editor, state, 330, 250)
    editor.xdotool("keydown", "ctrl")
    editor.xdotool("mousemove", str(start[0]), str(start[1]))
    time.sleep(0.1)
    editor.xdotool("mousedown", "1")
    for step in range(1, 13):
        editor.xdotool("mousemove", str(start[0] + (end[0] - start[0]) * step // 12),
                       str(start[1] + (end[1] - start[1]) * step // 12))
        time.sleep(0.03)

    # While held and after the release: the pixels of (110, 90) at (290, 220); where they were, no photo.
    def moved(path):
        return shown_at(290, 220, "the moved pixel")(path) or left_behind(path)

    def left_behind(path):
        left = screen_colour(path, document_point(editor, editor.state(), 110, 90))
        return "the pixels still show at their old place: %s" % left if near(left, original, 12) else None

    wait_for_screen(editor, "selection-23-pixels-dragged.png", moved)
    editor.xdotool("mouseup", "1")
    editor.xdotool("keyup", "ctrl")
    state = editor.wait_for("the moved pixels", lambda s: s.get("lastUndo") == "Move Pixels", 20)
    check(near(state["selection"], [280, 210, 100, 80], 3), "moved selection: %s" % state["selection"])
    wait_for_screen(editor, "selection-24-pixels-moved.png", moved)


def to_document(editor, state, point):
    """The document point under a screen pixel, as the canvas reads the pointer there."""
    rect = state["documentRect"]
    size = state["documentSize"]
    return ((point[0] / editor.scale - rect["x"]) * size[0] / rect["width"],
            (point[1] / editor.scale - rect["y"]) * size[1] / rect["height"])


def filled_as_covered(exported, subpaths, box, tolerance, what):
    """Checks that the pixels of box (x0, y0, x1, y1) of a white picture filled black through a selection are
    white less the selection's exact coverage there."""
    x0, y0, x1, y1 = box
    expected = 255 - reference.coverage(subpaths, "nonzero", x1 - x0, y1 - y0, x0, y0).astype(int)
    shown = numpy.floor(pictures.read(exported).rgb[y0:y1, x0:x1, 0] * 255 + 0.5).astype(int)
    worst = numpy.abs(shown - expected)
    y, x = numpy.unravel_index(numpy.argmax(worst), worst.shape)
    check(worst.max() <= tolerance, "%s: pixel (%d, %d) is %d where the exact coverage gives %d"
          % (what, x0 + x, y0 + y, shown[y, x], expected[y, x]))


def box_around(points, width, height):
    """The whole pixels around points, a pixel more on each side, inside the picture."""
    return (max(int(math.floor(min(p[0] for p in points))) - 1, 0), max(int(math.floor(min(p[1] for p in points))) - 1, 0),
            min(int(math.ceil(max(p[0] for p in points))) + 1, width), min(int(math.ceil(max(p[1] for p in points))) + 1, height))


def fill_black_and_deselect(editor, steps):
    """Alt+Backspace fills the selection with the foreground colour (black), Ctrl+D drops the selection."""
    editor.key("alt+BackSpace")
    editor.wait_for("the fill", lambda s: s.get("lastUndo") == "Fill" and s.get("undoSteps") == steps + 1, 20)
    editor.key("ctrl+d")
    return editor.wait_for("no selection", lambda s: "selection" not in s and s.get("undoSteps") == steps + 2)


def walk_crossing_lasso_and_elliptical_marquees_fill_their_exact_coverage(editor):
    """A freehand lasso through the five points of a pentagram (crossing itself five times), an elliptical
    marquee, and two ellipses added into one selection, each filled black on a white picture: every pixel
    takes the share the selection covers of it, as an independent polygon clipper measures it, at the
    lasso's crossings and along the ellipses' curves alike."""
    white = os.path.join(editor.workdir, "white.png")
    pictures.write_png(numpy.full((480, 640, 3), 255, dtype=numpy.uint8), white)
    state = open_image(editor, white)
    steps = state.get("undoSteps", 0)

    # The pentagram: press at its top point, move to each point but one in turn, let go at the last.
    click_tool(editor, "lasso")
    state = wait_for_options_bar(editor, "lasso")
    corners = [document_point(editor, state, 120 + 95 * math.cos(math.radians(-90 + 144 * i)),
                              120 + 95 * math.sin(math.radians(-90 + 144 * i))) for i in range(5)]
    # On a loaded machine the display server merges pointer moves it has not handed on yet, and a move merged
    # away is a corner lost; a press that comes while the editor is still busy can go too. A person who sees
    # the lasso miss a corner deselects and draws it again: so does the walk, three times at most.
    for attempt in range(3):
        steps = editor.state().get("undoSteps", 0)
        editor.xdotool("mousemove", str(corners[0][0]), str(corners[0][1]))
        time.sleep(0.1)
        editor.xdotool("mousedown", "1")
        for corner in corners[1:]:
            time.sleep(0.08)
            editor.xdotool("mousemove", str(corner[0]), str(corner[1]))
        time.sleep(0.1)
        editor.xdotool("mouseup", "1")
        try:
            state = editor.wait_for("the lasso", lambda s: s.get("lastUndo") == "Lasso" and s.get("selection")
                                    and s.get("undoSteps", 0) > steps, 15)
        except Failure:
            if attempt == 2:
                raise
            continue
        star = [to_document(editor, state, c) for c in corners]
        xs, ys = [p[0] for p in star], [p[1] for p in star]
        kept = state.get("selectionPoints", [])
        whole = (near(state["selection"], [min(xs), min(ys), max(xs) - min(xs), max(ys) - min(ys)], 0.01)
                 and all(any(math.hypot(p[0] - k[0], p[1] - k[1]) < 0.01 for k in kept) for p in star))
        if whole or attempt == 2:
            break
        steps = state["undoSteps"]
        editor.key("ctrl+d")
        editor.wait_for("the lasso deselected", lambda s: not s.get("selection") and s.get("undoSteps", 0) > steps)
    check(whole, "the lasso's outline is not the pentagram through %s: %s, %s"
          % (star, state["selection"], state.get("selectionPoints")))
    time.sleep(0.5)
    editor.screenshot("selection-25-pentagram-lasso.png")
    state = fill_black_and_deselect(editor, state["undoSteps"])

    # An ellipse from (280, 30) to (610, 205) with the marquee's Ellipse shape.
    click_tool(editor, "marquee")
    state = wait_for_options_bar(editor, "marquee")
    editor.click_region(state["optionButtons"]["Ellipse"])
    drag(editor, document_point(editor, state, 280, 30), document_point(editor, state, 610, 205))
    state = editor.wait_for("the ellipse", lambda s: s.get("lastUndo") == "Elliptical Marquee" and s.get("selection"))
    single = state["selection"]
    check(near(single, [280, 30, 330, 175], 2) and all(v == round(v) for v in single),
          "the elliptical marquee's box: %s" % single)
    time.sleep(0.5)
    editor.screenshot("selection-26-ellipse-marquee.png")
    state = fill_black_and_deselect(editor, state["undoSteps"])

    # Two ellipses, the second added with Shift held from the press on: the union goes through the outline
    # operations, which cut the curves into lines.
    drag(editor, document_point(editor, state, 30, 250), document_point(editor, state, 330, 460))
    state = editor.wait_for("the first ellipse", lambda s: s.get("lastUndo") == "Elliptical Marquee" and s.get("selection"))
    first = state["selection"]
    press, release = document_point(editor, state, 230.2, 290.2), document_point(editor, state, 610.2, 445.2)
    editor.xdotool("keydown", "shift")
    drag(editor, press, release)
    editor.xdotool("keyup", "shift")
    steps = state["undoSteps"]
    state = editor.wait_for("the ellipses added", lambda s: s.get("lastUndo") == "Elliptical Marquee"
                            and s.get("undoSteps") == steps + 1)
    # The marquee rounds the press and the pointer to whole pixels.
    (px, py), (rx, ry) = to_document(editor, state, press), to_document(editor, state, release)
    second = [math.floor(px + 0.5), math.floor(py + 0.5), math.floor(rx + 0.5) - math.floor(px + 0.5),
              math.floor(ry + 0.5) - math.floor(py + 0.5)]
    union = [min(first[0], second[0]), min(first[1], second[1])]
    union += [max(first[0] + first[2], second[0] + second[2]) - union[0], max(first[1] + first[3], second[1] + second[3]) - union[1]]
    check(near(state["selection"], union, 0.1), "the added ellipses' box %s is not %s" % (state["selection"], union))
    time.sleep(0.5)
    editor.screenshot("selection-27-ellipses-added.png")
    state = fill_black_and_deselect(editor, state["undoSteps"])
    time.sleep(0.5)
    editor.screenshot("selection-28-filled.png")

    # Within rounding at the lasso's crossings; within the cutting of curves into lines along the ellipses (a
    # hundredth of a pixel, when filled and through the outline operations alike).
    exported = export_png(editor, "filled.png")
    size = state["documentSize"]
    filled_as_covered(exported, [star], box_around(star, *size), 2, "the pentagram")
    ellipse = reference.ellipse_points(*single, per_quarter=1000)
    filled_as_covered(exported, [ellipse], box_around(ellipse, *size), 4, "the ellipse")
    ellipses = [reference.ellipse_points(*first, per_quarter=1000), reference.ellipse_points(*second, per_quarter=1000)]
    filled_as_covered(exported, ellipses, box_around(ellipses[0] + ellipses[1], *size), 8, "the ellipses added")


def walk_crossing_lasso_and_elliptical_marquees_fill_their_exact_coverage_under_openbox(editor):
    walk_crossing_lasso_and_elliptical_marquees_fill_their_exact_coverage(editor)


def walk_layer_pixels_of_a_finely_striped_layer(editor):
    """Select > Layer's Pixels on a layer of 1,050 opaque stripes a pixel high across 4,100 pixels: an outline
    of 8.6 million pixel edges but only 4,200 corners, which the magic wand's limit on edges would refuse, is
    selected whole."""
    stripes = numpy.zeros((2100, 4100, 4), dtype=numpy.uint8)
    stripes[1::2, :, 3] = 255
    path = os.path.join(editor.workdir, "stripes.png")
    pictures.write_png(stripes, path)
    state = open_image(editor, path)
    check(state["documentSize"] == [4100, 2100], "document size: %s" % state["documentSize"])
    steps = state.get("undoSteps", 0)

    # The Select menu from the keyboard opens on All; Layer's Pixels is the next item not dimmed (Deselect and
    # Inverse are, with nothing selected).
    editor.key("alt+s")
    time.sleep(0.4)
    editor.key("Down")
    time.sleep(0.3)
    editor.screenshot("selection-29-select-menu-layer-pixels.png")
    editor.key("Return")
    state = editor.wait_for("the layer's pixels selected", lambda s: s.get("lastUndo") == "Load Layer Selection"
                            and s.get("undoSteps") == steps + 1, 60)
    check(state["selection"] == [0, 1, 4100, 2099], "the stripes' selection: %s" % state["selection"])
    editor.focus()
    time.sleep(0.5)
    editor.screenshot("selection-30-stripes-selected.png")


def walk_layer_pixels_of_a_finely_striped_layer_under_openbox(editor):
    walk_layer_pixels_of_a_finely_striped_layer(editor)
