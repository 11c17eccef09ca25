"""The graphics processor's kernels in the real window: with the path forced on (LV_GPU_PATH=force) a brush
stroke is painted on a shape, Filter > Add Noise… is applied and a Drop Shadow added from the layers panel; the
same steps are then taken with the path off. Both exports must give the same picture within the kernels'
tolerances (the continuous brush's rim, float against 8-bit effects)."""

import os
import subprocess
import time

from driver import check, export_png, image_difference, open_image


def pixels_beyond(a, b, levels):
    """How many pixels of two pictures differ by more than `levels` (of 255) in some channel."""
    out = subprocess.run(["compare", "-metric", "AE", "-fuzz", "%.3f%%" % (levels / 255 * 100), a, b, "null:"],
                         capture_output=True, text=True)
    return int(float(out.stderr.split()[0]))


def drag(editor, points):
    editor.xdotool("mousemove", *points[0])
    time.sleep(0.1)
    editor.xdotool("mousedown", "1")
    for p in points[1:]:
        time.sleep(0.03)
        editor.xdotool("mousemove", *p)
    time.sleep(0.1)
    editor.xdotool("mouseup", "1")
    time.sleep(0.5)


def paint_noise_and_shadow(editor, shape, tag):
    """Opens the shape, paints, adds noise and a drop shadow, exports; returns the export's path."""
    editor.env["LV_GPU_PATH"] = tag
    open_image(editor, shape)
    doc = editor.state()["document"]

    def at(u, v):
        return str(int(doc["x"] + (u + 0.5) * doc["width"] / 640)), str(int(doc["y"] + (v + 0.5) * doc["height"] / 480))

    editor.focus()
    editor.key("b")
    time.sleep(0.3)
    drag(editor, [at(150 + 12 * i, 200 + (i % 5) * 9) for i in range(30)])
    editor.wait_for("the stroke", lambda s: s.get("undo") == "Brush Stroke" or "Brush" in s.get("undo", ""))
    editor.screenshot("gpu-kernels-%s-stroke.png" % tag)

    editor.focus()
    editor.key("alt+t")
    time.sleep(0.4)
    editor.key("Down", "Down", "Return")  # Gaussian Blur, Motion Blur, Add Noise
    state = editor.wait_for("the Add Noise panel", lambda s: s.get("filterPanel", {}).get("title") == "Add Noise")
    time.sleep(1.0)
    editor.screenshot("gpu-kernels-%s-noise-preview.png" % tag)
    editor.click_region(state["filterPanel"]["ok"])
    editor.wait_for("the applied noise", lambda s: "filterPanel" not in s and s.get("undo") == "Add Noise", timeout=60)

    state = editor.state()
    editor.click_region(state["layerEffectsButton"])
    time.sleep(0.5)
    editor.key("Down", "Down", "Return")  # Stroke…, Drop Shadow…
    state = editor.wait_for("the Drop Shadow dialog", lambda s: s.get("effectsPanel", {}).get("title") == "Drop Shadow")
    editor.click_region(state["effectsPanel"]["ok"])
    editor.wait_for("the dialog closed", lambda s: "effectsPanel" not in s)
    time.sleep(1.0)
    editor.screenshot("gpu-kernels-%s-shadow.png" % tag)
    path = export_png(editor, "%s.png" % tag)
    editor.close()
    editor.processes = []
    return path


def walk_stroke_noise_and_shadow_match_the_processor(editor):
    """The same stroke, noise and shadow with the graphics-processor path forced on and off."""
    shape = os.path.join(editor.workdir, "shape.png")
    subprocess.run(["convert", "-size", "640x480", "xc:none", "-fill", "#3070c0", "-draw",
                    "rectangle 200,120 440,300", shape], check=True)
    on = paint_noise_and_shadow(editor, shape, "force")
    with open(os.path.join(editor.workdir, "editor-0.log")) as log:
        text = log.read()
    check("graphics-processor kernels on" in text, "the kernels did not run on the graphics processor:\n" + text[-2000:])
    off = paint_noise_and_shadow(editor, shape, "off")

    # Both pictures hold the stroke, the noise and the shadow.
    check(image_difference(on, shape) > 0.01, "nothing was drawn with the path on")
    difference = image_difference(on, off)
    check(difference < 0.004, "the two paths differ by %.4f on average" % difference)
    far = pixels_beyond(on, off, 12)
    check(far < 640 * 480 // 100, "%d pixels differ by more than 12 levels" % far)
