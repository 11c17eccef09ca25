"""The graphics processor's kernels in the real window: with the path forced on (LV_GPU_PATH=force) a brush
stroke is painted on a shape, a liquify drag is held (on the forced path its frames must read nothing back) and
taken back, Filter > Add Noise… is applied and a Drop Shadow added from the layers panel; the
same steps are then taken with the path off. Both exports must give the same picture within the kernels'
tolerances (the continuous brush's rim, float against 8-bit effects)."""

import os
import time

import pictures
from driver import check, export_png, image_difference, open_image


def pixels_beyond(a, b, levels):
    """How many pixels of two pictures differ by more than `levels` (of 255) in some channel."""
    return pictures.pixels_apart(a, b, float("%.3f" % (levels / 255 * 100)) / 100)


def deviation(path, region):
    """The standard deviation (0 to 255) of a region's gray values."""
    return 255 * pictures.gray_mean_and_deviation(path, region)[1]


def mean(path, region):
    return 255 * pictures.gray_mean_and_deviation(path, region)[0]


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
    """Opens the shape, paints, adds a drop shadow and exports, then adds noise and exports again; returns both
    exports' paths."""
    editor.env["LV_GPU_PATH"] = tag
    doc = open_image(editor, shape)["document"]

    def at(u, v):
        return str(int(doc["x"] + (u + 0.5) * doc["width"] / 640)), str(int(doc["y"] + (v + 0.5) * doc["height"] / 480))

    editor.focus()
    editor.key("b")
    time.sleep(0.3)
    # A click taken back at once: the first stroke starts the kernels (a context, a program), which would
    # otherwise merge the first pointer events of the stroke that counts.
    drag(editor, [at(600, 440), at(602, 441)])
    editor.key("ctrl+z")
    time.sleep(0.5)
    # A straight stroke: how a busy machine coalesces the pointer's motion changes where the points of a
    # curved stroke fall, and the two paths fit curves through them slightly differently (the kernels' tests
    # compare curves against their own reference); along a line both paths paint the same track.
    drag(editor, [at(150 + 12 * i, 200 + 3 * i) for i in range(30)])
    editor.wait_for("the stroke", lambda s: s.get("undo") == "Brush Stroke" or "Brush" in s.get("undo", ""))
    editor.screenshot("gpu-kernels-%s-stroke.png" % tag)

    # Liquify (the blur tool's mode) pushes the shape's right edge with the button held: the canvas shows the
    # warp's working copy as it goes. With the path forced on it is drawn from the kernels' own texture, so no
    # frame reads it back. Taken back at once, so that the exports below compare the other steps.
    editor.focus()
    editor.key("r")
    state = editor.wait_for("the Liquify mode", lambda s: "Liquify" in s.get("controls", {}))
    editor.click_region(state["controls"]["Liquify"])
    time.sleep(0.5)
    before = editor.state().get("gpuCanvas", {})
    editor.xdotool("mousemove", *at(430, 230))
    time.sleep(0.1)
    editor.xdotool("mousedown", "1")
    for i in range(1, 13):
        time.sleep(0.05)
        editor.xdotool("mousemove", *at(430 + 4 * i, 230))
    time.sleep(1.5)
    during = editor.state().get("gpuCanvas", {})
    editor.screenshot("gpu-kernels-%s-liquify.png" % tag)
    editor.xdotool("mouseup", "1")
    done = editor.wait_for("the liquify stroke", lambda s: s.get("undo") == "Liquify")
    if tag == "force":
        # The commit reads the working copy back once: the warp ran on the graphics processor.
        check(done.get("gpuCanvas", {}).get("warpBytesReadBack", 0) > during.get("warpBytesReadBack", 0),
              "the liquify did not run on the graphics processor: %s" % done.get("gpuCanvas"))
        print("liquify frames: %s before, %s with the button held" % (before, during))
        check(during.get("presented", 0) > before.get("presented", 0), "no frame was presented during the liquify")
        check(during.get("processor") == before.get("processor"), "a liquify frame was given to the processor")
        check(during.get("warpBytesReadBack") == before.get("warpBytesReadBack"),
              "the liquify's working copy was read back while the stroke ran: %s" % during)
    editor.key("ctrl+z")
    editor.wait_for("the liquify undone", lambda s: s.get("undo") != "Liquify")
    editor.key("b")
    time.sleep(0.3)

    state = editor.state()
    editor.click_region(state["layerEffectsButton"])
    time.sleep(0.5)
    editor.key("Down", "Down", "Return")  # Stroke…, Drop Shadow…
    state = editor.wait_for("the Drop Shadow dialog", lambda s: s.get("effectsPanel", {}).get("title") == "Drop Shadow")
    editor.click_region(state["effectsPanel"]["ok"])
    editor.wait_for("the dialog closed", lambda s: "effectsPanel" not in s)
    time.sleep(1.0)
    editor.screenshot("gpu-kernels-%s-shadow.png" % tag)
    shadowed = export_png(editor, "%s-shadow.png" % tag)

    editor.focus()
    editor.key("alt+t")
    time.sleep(0.4)
    editor.key("Down", "Down", "Return")  # Gaussian Blur, Motion Blur, Add Noise
    state = editor.wait_for("the Add Noise panel", lambda s: s.get("filterPanel", {}).get("title") == "Add Noise")
    time.sleep(1.0)
    editor.screenshot("gpu-kernels-%s-noise-preview.png" % tag)
    editor.click_region(state["filterPanel"]["ok"])
    editor.wait_for("the applied noise", lambda s: "filterPanel" not in s and s.get("undo") == "Add Noise", timeout=60)

    editor.screenshot("gpu-kernels-%s-noise.png" % tag)
    noisy = export_png(editor, "%s-noise.png" % tag)
    # The next editor starts afresh: its own log, no state left from this one.
    editor.close()
    editor.processes = []
    os.rename(os.path.join(editor.workdir, "editor-0.log"), os.path.join(editor.workdir, "editor-%s.log" % tag))
    os.remove(editor.state_file)
    return shadowed, noisy


def walk_stroke_noise_and_shadow_match_the_processor(editor):
    """The same stroke, noise and shadow with the graphics-processor path forced on and off."""
    shape = os.path.join(editor.workdir, "shape.png")
    pictures.write_png(pictures.fill_rectangle(pictures.transparent(640, 480), 200, 120, 440, 300, "#3070c0"), shape)
    on, on_noise = paint_noise_and_shadow(editor, shape, "force")
    with open(os.path.join(editor.workdir, "editor-force.log")) as log:
        text = log.read()
    check("graphics-processor kernels on" in text, "the kernels did not run on the graphics processor:\n" + text[-2000:])
    off, off_noise = paint_noise_and_shadow(editor, shape, "off")

    # The stroke and its shadow: the same picture within the kernels' tolerances.
    check(image_difference(on, shape) > 0.01, "nothing was drawn with the path on")
    difference = image_difference(on, off)
    far = pixels_beyond(on, off, 12)
    print("stroke and shadow: mean difference %.5f, %d pixels beyond 12 levels" % (difference, far))
    check(difference < 0.001, "the two paths differ by %.4f on average" % difference)
    check(far < 1500, "%d pixels differ by more than 12 levels (more than the brush's rim)" % far)
    # Each Add Noise draws a seed of its own, so the two patterns differ; their strength on the blue below
    # the stroke must not.
    region = (210, 268, 220, 28)
    spread_on, spread_off = deviation(on_noise, region), deviation(off_noise, region)
    check(spread_on > 3 and spread_off > 3, "no noise: %.2f %.2f" % (spread_on, spread_off))
    check(0.8 < spread_on / spread_off < 1.25, "noise of another strength: %.2f against %.2f" % (spread_on, spread_off))
    mean_on, mean_off = mean(on_noise, region), mean(off_noise, region)
    check(abs(mean_on - mean_off) < 3, "noise moved the mean: %.2f against %.2f" % (mean_on, mean_off))
