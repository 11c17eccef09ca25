"""A stroke is the person's once the mouse button is up: Escape pressed at once, while the stroke is still being
laid out (a brush stroke) or healed (spot healing on a 24-megapixel photo), leaves it on the picture as one undo
step."""

import os
import time

import pictures
from driver import check, export_png, open_image, settled_state, wait_for_options_bar, wait_for_screen

WINDOW_MANAGERS = ("none", "openbox")


def set_size(editor, tool, size):
    wait_for_options_bar(editor, tool)
    state = settled_state(editor, "the Size control", lambda s: s.get("controls", {}).get("Size"))
    region = state["controls"]["Size"]
    editor.click(region["x"] + region["width"] // 2, region["y"] + region["height"] // 2)
    editor.xdotool("key", "ctrl+a")
    editor.xdotool("type", str(size))
    editor.xdotool("key", "Return")
    editor.wait_for("the size %d" % size, lambda s: s["controls"].get("Size", {}).get("text", "").split(" ")[0] == str(size))


def drag_then_escape(editor, points):
    """A drag through screen points whose mouse-up and Escape leave in one breath."""
    editor.xdotool("mousemove", *map(str, points[0]))
    time.sleep(0.1)
    editor.xdotool("mousedown", "1")
    for x, y in points[1:]:
        time.sleep(0.02)
        editor.xdotool("mousemove", str(x), str(y))
    time.sleep(0.1)
    editor.xdotool("mouseup", "1", "key", "Escape")


def kept_as_one_step(editor, steps, name):
    state = editor.wait_for("the %s stored" % name, lambda s: s["undoSteps"] == steps + 1, 60)
    check(state.get("lastUndo") == name, "the last step is %s" % state.get("lastUndo"))
    # Nothing takes it back a moment later either.
    time.sleep(1)
    state = editor.state()
    check(state["undoSteps"] == steps + 1 and state.get("lastUndo") == name,
          "the %s went: %s steps, last %s" % (name, state["undoSteps"], state.get("lastUndo")))


def walk_escape_right_after_a_brush_stroke_keeps_it(editor):
    """A 40-pixel brush stroke across a photo, Escape at once: the paint stays, and one Ctrl+Z takes it back."""
    photo = pictures.make_gradient_png(os.path.join(editor.workdir, "photo.png"), 640, 480, "steelblue-orange")
    doc = open_image(editor, photo)["document"]

    def at(u, v):
        return int(doc["x"] + (u + 0.5) * doc["width"] / 640), int(doc["y"] + (v + 0.5) * doc["height"] / 480)

    before = export_png(editor, "before.png")
    editor.focus()
    editor.key("b")
    set_size(editor, "brush", 40)
    steps = editor.state()["undoSteps"]
    drag_then_escape(editor, [at(100 + 10 * i, 240) for i in range(45)])
    kept_as_one_step(editor, steps, "Brush Stroke")
    editor.screenshot("escape-after-brush-stroke.png")
    painted = export_png(editor, "painted.png")
    for x in (120, 320, 520):
        check(pictures.pixel(painted, x, 240) != pictures.pixel(before, x, 240), "no paint left at %d, 240" % x)
    check(pictures.pixel(painted, 320, 300) == pictures.pixel(before, 320, 300), "paint beyond the stroke")

    editor.focus()
    editor.key("ctrl+z")
    editor.wait_for("the stroke undone", lambda s: s["undoSteps"] == steps, 30)
    undone = export_png(editor, "undone.png")
    check(pictures.pixels_apart(before, undone) == 0, "one undo left the stroke's pixels changed")


def walk_escape_right_after_spot_healing_on_a_big_photo_keeps_it(editor):
    """Spot healing over a red square on a 6000 x 4000 photo, Escape at once while the healing runs: the square is
    healed away, as one step."""
    width, height = 6000, 4000
    array = pictures.gradient(width, height, "steelblue", "orange")
    pictures.fill_rectangle(array, 3000, 2000, 3119, 2119, "red")
    photo = pictures.write_png(array, os.path.join(editor.workdir, "big.png"))
    doc = open_image(editor, photo, 60)["document"]

    def at(u, v):
        return int(doc["x"] + (u + 0.5) * doc["width"] / width), int(doc["y"] + (v + 0.5) * doc["height"] / height)

    square = at(3060, 2060)
    editor.focus()
    editor.key("j")
    set_size(editor, "spotHealing", 200)
    steps = editor.state()["undoSteps"]
    drag_then_escape(editor, [at(3060, 2000 + 20 * i) for i in range(7)])
    kept_as_one_step(editor, steps, "Spot Healing")

    def still_red(path):
        r, g, b, _ = pictures.pixel(path, *square)
        return "the square is still red on screen: %s" % ((r, g, b),) if r > 0.8 and g < 0.25 and b < 0.25 else None

    wait_for_screen(editor, "escape-after-spot-healing.png", still_red, 30)
