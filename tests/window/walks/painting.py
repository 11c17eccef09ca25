"""Painting in the real window: a colour and a size picked, a brush stroke on a photo and its undo, a gradient drag,
the clone stamp; the eraser, smudge, liquify, the blur brush and spot healing, each taken back by one undo; a
layer mask painted black and the stroke undone."""

import glob
import os
import subprocess
import time

import pictures
from driver import check, answer_file_panel, export_png, settled_document, settled_state, wait_for_options_bar


def pixel(path, x, y, channels="rgb"):
    """The colour of one pixel of a picture file as (r, g, b), 0 to 255."""
    values = dict(zip("rgba", pictures.pixel(path, x, y)))
    return tuple(int(255 * values[c] + 0.5) for c in channels)


def differing_pixels(a, b):
    return pictures.pixels_apart(a, b)



def walk_stroke_undo_gradient_clone(editor):
    """Paint a stroke on a photo and undo it, drag a gradient, clone from an Alt-clicked source."""
    photo = os.path.join(editor.workdir, "photo.png")
    subprocess.run(["convert", "-size", "640x480", "gradient:steelblue-orange", "-fill", "red",
                    "-draw", "rectangle 60,60 120,120", photo], check=True)
    editor.launch("photo.png")
    state = editor.wait_for("the photo on the canvas",
                            lambda s: s["tabs"] and s["tabs"][0]["document"] and "document" in s)
    doc = settled_document(editor, state)["document"]

    def at(u, v):
        return str(int(doc["x"] + (u + 0.5) * doc["width"] / 640)), str(int(doc["y"] + (v + 0.5) * doc["height"] / 480))

    def drag(points, modifiers=()):
        editor.xdotool("mousemove", *at(*points[0]))
        time.sleep(0.1)
        for key in modifiers:
            editor.xdotool("keydown", key)
        editor.xdotool("mousedown", "1")
        for p in points[1:]:
            time.sleep(0.02)
            editor.xdotool("mousemove", *at(*p))
        time.sleep(0.1)
        editor.xdotool("mouseup", "1")
        for key in modifiers:
            editor.xdotool("keyup", key)
        time.sleep(0.5)

    before = os.path.join(editor.workdir, "before.png")
    export_png(editor, before)

    def click_control(name):
        state = editor.wait_for("the control " + name, lambda s: name in s.get("controls", {}))
        region = state["controls"][name]
        editor.xdotool("mousemove", str(region["x"] + region["width"] // 2), str(region["y"] + region["height"] // 2))
        time.sleep(0.1)
        editor.xdotool("click", "1")
        time.sleep(0.3)

    # Pick red for the brush in the palette's picker, and size 40 in the options bar.
    editor.focus()
    editor.xdotool("key", "b")
    click_control("Foreground color")
    click_control("Hex color")
    editor.xdotool("key", "ctrl+a")
    editor.xdotool("type", "FF0000")
    editor.xdotool("key", "Return")
    time.sleep(0.2)
    editor.screenshot("color-picker.png")
    click_control("OK")
    editor.wait_for("the picker closed", lambda s: "Hex color" not in s.get("controls", {}))
    click_control("Size")
    editor.xdotool("key", "ctrl+a")
    editor.xdotool("type", "40")
    editor.xdotool("key", "Return")
    time.sleep(0.3)

    # A brush stroke across the photo: red paint along the path, the rest as it was.
    drag([(100 + 10 * i, 240) for i in range(45)])
    editor.screenshot("paint-stroke.png")
    stroke = os.path.join(editor.workdir, "stroke.png")
    export_png(editor, stroke)
    for x in (120, 320, 520):
        check(pixel(stroke, x, 240) == (255, 0, 0), "no paint at %d, 240: %s" % (x, pixel(stroke, x, 240)))
    # Size 40: paint 18 pixels from the path, none 24 pixels from it.
    check(pixel(stroke, 320, 258) == (255, 0, 0), "the stroke is narrower than 40 pixels")
    check(pixel(stroke, 320, 264) == pixel(before, 320, 264), "the stroke is wider than 40 pixels")

    # Ctrl+Z takes it away, byte for byte.
    editor.focus()
    editor.xdotool("key", "ctrl+z")
    time.sleep(0.5)
    undone = os.path.join(editor.workdir, "undone.png")
    export_png(editor, undone)
    check(differing_pixels(before, undone) == 0, "the undone stroke left %d pixels changed" % differing_pixels(before, undone))

    # A gradient drag fills the canvas: black at its start, fading out towards its end.
    editor.focus()
    editor.xdotool("key", "g")
    drag([(200 + 20 * i, 300) for i in range(13)])
    editor.screenshot("gradient-drag.png")
    editor.focus()
    editor.xdotool("key", "Return")
    time.sleep(0.8)
    gradient = os.path.join(editor.workdir, "gradient.png")
    export_png(editor, gradient)
    check(pixel(gradient, 100, 400) == (255, 0, 0), "no gradient start colour: %s" % (pixel(gradient, 100, 400),))
    check(pixel(gradient, 600, 100) == pixel(before, 600, 100), "the gradient's transparent end covers the photo")
    editor.focus()
    editor.xdotool("key", "ctrl+z")
    time.sleep(0.5)

    # The clone stamp copies the red square from an Alt-clicked source.
    editor.focus()
    editor.xdotool("key", "s")
    editor.xdotool("mousemove", *at(90, 90))
    time.sleep(0.1)
    editor.xdotool("keydown", "alt")
    editor.xdotool("click", "1")
    editor.xdotool("keyup", "alt")
    time.sleep(0.3)
    drag([(400 + 2 * i, 300) for i in range(8)])
    editor.screenshot("clone-stamp.png")
    cloned = os.path.join(editor.workdir, "cloned.png")
    export_png(editor, cloned)
    check(pixel(cloned, 405, 300) == (255, 0, 0), "nothing cloned: %s" % (pixel(cloned, 405, 300),))
    check(pixel(cloned, 480, 300) == pixel(before, 480, 300), "cloned beyond the brush")


def open_photo_with_square(editor):
    """A 640 × 480 photo with a red square at 60…120 opened in the editor, and a way to reach its pixels."""
    photo = os.path.join(editor.workdir, "photo.png")
    subprocess.run(["convert", "-size", "640x480", "gradient:steelblue-orange", "-fill", "red",
                    "-draw", "rectangle 60,60 120,120", photo], check=True)
    editor.launch("photo.png")
    state = editor.wait_for("the photo on the canvas",
                            lambda s: s["tabs"] and s["tabs"][0]["document"] and "document" in s)
    # Where the photo lies once the window's fit has placed it.
    doc = settled_document(editor, state)["document"]

    def at(u, v):
        return str(int(doc["x"] + (u + 0.5) * doc["width"] / 640)), str(int(doc["y"] + (v + 0.5) * doc["height"] / 480))

    return at


def walk_eraser_smudge_liquify_blur_healing(editor):
    """Each of the other painting tools changes the photo where it is dragged and nowhere else, and one Ctrl+Z
    takes its stroke back byte for byte."""
    at = open_photo_with_square(editor)
    before = os.path.join(editor.workdir, "before.png")
    export_png(editor, before)

    def drag(points):
        editor.xdotool("mousemove", *at(*points[0]))
        time.sleep(0.1)
        editor.xdotool("mousedown", "1")
        for p in points[1:]:
            time.sleep(0.02)
            editor.xdotool("mousemove", *at(*p))
        time.sleep(0.1)
        editor.xdotool("mouseup", "1")

    def click_control(name):
        # A mode's buttons show and hide the bar's controls: click where the control has come to rest.
        state = settled_state(editor, "the control " + name, lambda s: s.get("controls", {}).get(name))
        region = state["controls"][name]
        editor.xdotool("mousemove", str(region["x"] + region["width"] // 2), str(region["y"] + region["height"] // 2))
        time.sleep(0.1)
        editor.xdotool("click", "1")
        time.sleep(0.3)

    def set_size(tool, size):
        wait_for_options_bar(editor, tool)
        click_control("Size")
        editor.xdotool("key", "ctrl+a")
        editor.xdotool("type", str(size))
        editor.xdotool("key", "Return")
        editor.wait_for("the size %d" % size,
                        lambda s: s["controls"].get("Size", {}).get("text", "").split(" ")[0] == str(size))

    def stroke_then_undo(name, points, checks):
        steps = editor.state()["undoSteps"]
        drag(points)
        editor.wait_for("the %s stroke" % name, lambda s: s["undoSteps"] == steps + 1, 30)
        editor.screenshot(name + ".png")
        after = os.path.join(editor.workdir, name + ".png")
        export_png(editor, after)
        checks(after)
        editor.focus()
        editor.xdotool("key", "ctrl+z")
        editor.wait_for("the %s stroke undone" % name, lambda s: s["undoSteps"] == steps, 30)
        undone = os.path.join(editor.workdir, name + "-undone.png")
        export_png(editor, undone)
        left = differing_pixels(before, undone)
        check(left == 0, "undoing the %s stroke left %d pixels changed" % (name, left))

    # The eraser (E) clears the pixels under a 40-pixel stroke to transparency.
    editor.focus()
    editor.xdotool("key", "e")
    set_size("brush", 40)

    def erased(path):
        check(pixel(path, 320, 400, "a") == (0,), "the eraser left alpha %s" % (pixel(path, 320, 400, "a"),))
        check(pixel(path, 320, 440, "rgba") == pixel(before, 320, 440, "rgba"), "the eraser reached 40 pixels away")

    stroke_then_undo("eraser", [(200 + 10 * i, 400) for i in range(25)], erased)

    # The blur tool (R) in its Smudge mode drags the red square's colour out to the right.
    editor.focus()
    editor.xdotool("key", "r")
    wait_for_options_bar(editor, "blur")
    click_control("Smudge")
    set_size("blur", 30)

    def smudged(path):
        r, g, b = pixel(path, 140, 90)
        r0, g0, b0 = pixel(before, 140, 90)
        check(r > r0 + 20 and g < g0, "smudge carried no red to 140, 90: %s, was %s" % ((r, g, b), (r0, g0, b0)))
        check(pixel(path, 300, 300) == pixel(before, 300, 300), "smudge changed pixels far from its stroke")

    stroke_then_undo("smudge", [(100 + 3 * i, 90) for i in range(20)], smudged)

    # Liquify pushes the square's right edge along the drag.
    click_control("Liquify")

    def pushed(path):
        r, g, b = pixel(path, 125, 90)
        check(r > 200 and g < 60, "liquify did not push the red edge to 125, 90: %s" % ((r, g, b),))
        check(pixel(path, 300, 300) == pixel(before, 300, 300), "liquify changed pixels far from its stroke")

    stroke_then_undo("liquify", [(112 + 2 * i, 90) for i in range(8)], pushed)

    # The blur brush softens the square's right edge.
    click_control("Blur")

    def blurred(path):
        inside, outside = pixel(path, 118, 90), pixel(path, 123, 90)
        check(inside != (255, 0, 0), "the blur left the edge's inside pure red")
        check(outside[0] > pixel(before, 123, 90)[0] + 10, "the blur brought no red across the edge: %s" % (outside,))
        check(pixel(path, 300, 300) == pixel(before, 300, 300), "the blur changed pixels far from its stroke")

    stroke_then_undo("blur", [(120, 70 + 2 * i) for i in range(21)], blurred)

    # Spot healing (J) over the red square fills it from its surroundings.
    editor.focus()
    editor.xdotool("key", "j")
    set_size("spotHealing", 90)

    def healed(path):
        r, g, b = pixel(path, 90, 90)
        check(not (r > 200 and g < 60 and b < 60), "the healed square is still red at 90, 90: %s" % ((r, g, b),))
        check(pixel(path, 400, 300) == pixel(before, 400, 300), "healing changed pixels far from its stroke")

    stroke_then_undo("spot-healing", [(80 + 5 * i, 90) for i in range(5)], healed)


def walk_mask_painting_hides_and_undo_reveals(editor):
    """A mask added from the layers panel and selected by its thumbnail; the brush paints it black along a stroke,
    which hides the photo there (in the export) and darkens the mask (in the saved project); Ctrl+Z reveals it."""
    at = open_photo_with_square(editor)
    before = os.path.join(editor.workdir, "before.png")
    export_png(editor, before)

    def click_region(region):
        editor.xdotool("mousemove", str(region["x"] + region["width"] // 2), str(region["y"] + region["height"] // 2))
        time.sleep(0.1)
        editor.xdotool("click", "1")
        time.sleep(0.3)

    def click_control(name):
        click_region(editor.wait_for("the control " + name, lambda s: name in s.get("controls", {}))["controls"][name])

    # The layers panel's mask button adds a white mask; a click on its thumbnail makes it the target.
    editor.focus()
    click_region(editor.state()["layerToolbar"]["addLayerMask"])
    state = editor.wait_for("a mask on the layer", lambda s: s["layers"][0].get("mask") and "maskThumbnail" in s["layerRows"][0])
    check(state.get("lastUndo") == "Add Reveal-All Mask", "the mask was added as %s" % state.get("lastUndo"))
    click_region(state["layerRows"][0]["maskThumbnail"])
    editor.wait_for("the mask selected", lambda s: s["maskSelected"])

    # The brush, black chosen for the mask from the palette's swatch, size 40, a stroke across the photo.
    editor.focus()
    editor.xdotool("key", "b")
    editor.wait_for("the brush", lambda s: s["tool"] == "brush")
    click_control("Foreground color")
    click_control("Black \u00b7 Hide")
    time.sleep(0.5)
    click_control("Size")
    editor.xdotool("key", "ctrl+a")
    editor.xdotool("type", "40")
    editor.xdotool("key", "Return")
    time.sleep(0.3)
    points = [(100 + 10 * i, 300) for i in range(45)]
    editor.xdotool("mousemove", *at(*points[0]))
    time.sleep(0.1)
    editor.xdotool("mousedown", "1")
    for p in points[1:]:
        time.sleep(0.02)
        editor.xdotool("mousemove", *at(*p))
    time.sleep(0.1)
    editor.xdotool("mouseup", "1")
    state = editor.wait_for("the mask stroke", lambda s: s.get("lastUndo") == "Paint Mask")
    check(state["maskSelected"], "the stroke moved the target off the mask")
    time.sleep(0.5)
    editor.screenshot("mask-painting.png")

    # The canvas: the photo hidden under the stroke, untouched 30 pixels away.
    painted = os.path.join(editor.workdir, "mask-painted.png")
    export_png(editor, painted)
    check(pixel(painted, 320, 300, "a") == (0,), "the mask left alpha %s" % (pixel(painted, 320, 300, "a"),))
    check(pixel(painted, 320, 330, "rgba") == pixel(before, 320, 330, "rgba"), "the mask stroke reached 30 pixels away")

    # The mask itself, as the saved project stores it: black under the stroke, white elsewhere.
    editor.focus()
    editor.xdotool("key", "ctrl+s")
    answer_file_panel(editor, "Save Project", os.path.join(editor.workdir, "masked"))
    editor.wait_for("the saved project", lambda s: not s["tabs"][0]["unsaved"], 30)
    masks = glob.glob(os.path.join(editor.workdir, "masked.lith", "images", "*.mask.png"))
    check(len(masks) == 1, "mask files in the package: %s" % masks)
    check(pixel(masks[0], 320, 300, "r") == (0,) and pixel(masks[0], 320, 330, "r") == (255,),
          "the stored mask at the stroke / beside it: %s / %s" % (pixel(masks[0], 320, 300, "r"),
                                                                   pixel(masks[0], 320, 330, "r")))

    # One Ctrl+Z takes the stroke back: the export equals the photo, the saved mask is white again.
    editor.focus()
    editor.xdotool("key", "ctrl+z")
    editor.wait_for("the stroke undone", lambda s: s.get("lastUndo") == "Add Reveal-All Mask")
    time.sleep(0.5)
    editor.screenshot("mask-undone.png")
    undone = os.path.join(editor.workdir, "mask-undone.png")
    export_png(editor, undone)
    left = differing_pixels(before, undone)
    check(left == 0, "undoing the mask stroke left %d pixels changed" % left)
    editor.focus()
    editor.xdotool("key", "ctrl+s")
    editor.wait_for("the project saved again", lambda s: not s["tabs"][0]["unsaved"], 30)
    time.sleep(0.3)
    check(pixel(masks[0], 320, 300, "r") == (255,), "the undone mask is stored %s" % (pixel(masks[0], 320, 300, "r"),))
