"""The graphics processor's kernels in the real window: with the path forced on (LV_GPU_PATH=force) a brush
stroke is painted on a shape, a liquify drag is held (on the forced path its frames must read nothing back) and
taken back, Filter > Add Noise… is applied and a Drop Shadow added from the layers panel; the
same steps are then taken with the path off. Both exports must give the same picture within the kernels'
tolerances (the continuous brush's rim, float against 8-bit effects). Another walk paints soft (hardness 0) and
hard strokes at 100 % and at 66.7 % on each path and holds the two exports to the brush coverage's stated bounds."""

import os
import shutil
import time

import numpy

import pictures
from driver import (check, export_png, image_difference, open_image, settled_document, settled_state,  # noqa: E402
                    wait_for_options_bar)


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
    # Opened, the document's place settled: on a busy machine the first frames show the picture at 100 % before
    # the window's fit, and points worked out then lie elsewhere.
    doc = open_image(editor, shape)["document"]

    def at(u, v):
        return str(int(doc["x"] + (u + 0.5) * doc["width"] / 640)), str(int(doc["y"] + (v + 0.5) * doc["height"] / 480))

    editor.focus()
    editor.key("b")
    time.sleep(0.3)
    # A click taken back at once: the first stroke starts the kernels (a context, a program), which would
    # otherwise merge the first pointer events of the stroke that counts. Its frames build the canvas's programs
    # too, which on a software renderer takes a while: Ctrl+Z waits until the click is recorded (a key pressed
    # before would reach an editor still painting it and be dropped) and the stroke until it is taken back.
    steps = editor.state()["undoSteps"]
    drag(editor, [at(600, 440), at(602, 441)])
    editor.wait_for("the click", lambda s: s["undoSteps"] == steps + 1)
    editor.key("ctrl+z")
    editor.wait_for("the click taken back", lambda s: s["undoSteps"] == steps)
    # A straight stroke: how a busy machine coalesces the pointer's motion changes where the points of a
    # curved stroke fall, and the two paths fit curves through them slightly differently (the kernels' tests
    # compare curves against their own reference); along a line both paths paint the same track.
    drag(editor, [at(150 + 12 * i, 200 + 3 * i) for i in range(30)])
    editor.wait_for("the stroke", lambda s: s["undoSteps"] == steps + 1 and "Brush" in s.get("undo", ""))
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


def brush_field(editor, name, value):
    """Types `value` into the brush's options-bar field `name` and waits for the bar to show it."""
    state = settled_state(editor, "the control " + name, lambda s: s.get("controls", {}).get(name))
    region = state["controls"][name]
    editor.xdotool("mousemove", str(region["x"] + region["width"] // 2), str(region["y"] + region["height"] // 2))
    time.sleep(0.1)
    editor.xdotool("click", "1")
    time.sleep(0.3)
    editor.xdotool("key", "ctrl+a")
    editor.xdotool("type", str(value))
    editor.xdotool("key", "Return")
    editor.wait_for("%s %s" % (name, value),
                    lambda s: s["controls"].get(name, {}).get("text", "").split(" ")[0] == str(value))


# Strokes in document pixels of an 800 x 600 white picture: (zoom, hardness, start, end, screen step). The soft
# ones lie above y = 300, the hard ones below. Each drag moves by whole screen pixels along a level or 45-degree
# line, so however the pointer events are merged the path is the same straight line on both paths.
STROKES = (
    (1, 0, (50, 50), (750, 50), (10, 0)),
    (1, 0, (50, 100), (230, 280), (5, 5)),
    (1, 100, (50, 330), (750, 330), (10, 0)),
    (1, 100, (50, 380), (230, 560), (5, 5)),
    (2 / 3, 0, (300, 170), (750, 170), (8, 0)),
    (2 / 3, 0, (300, 210), (370, 280), (4, 4)),
    (2 / 3, 100, (300, 450), (750, 450), (8, 0)),
    (2 / 3, 100, (300, 490), (370, 560), (4, 4)),
)


def paint_strokes(editor, picture, tag):
    """On one path: the strokes above, each pictured on the canvas; returns the export's path."""
    editor.env["LV_GPU_PATH"] = tag
    open_image(editor, picture)
    editor.focus()
    editor.key("b")
    wait_for_options_bar(editor, "brush")
    brush_field(editor, "Size", 30)
    state = editor.state()
    doc = state["document"]
    # A click taken back at once: the first stroke starts the kernels (see paint_noise_and_shadow).
    steps = state["undoSteps"]
    drag(editor, [(str(doc["x"] + 5), str(doc["y"] + 595 * doc["height"] // 600))] * 2)
    editor.wait_for("the click", lambda s: s["undoSteps"] == steps + 1)
    editor.key("ctrl+z")
    editor.wait_for("the click undone", lambda s: s["undoSteps"] == steps)
    hardness = None
    for number, (zoom, hard, start, end, step) in enumerate(STROKES, 1):
        if abs(editor.state()["zoom"] - zoom) > 1e-3:
            editor.key("ctrl+1")
            editor.wait_for("zoom 100 %", lambda s: abs(s["zoom"] - 1) < 1e-9, 30)
            if zoom < 1:
                editor.key("ctrl+minus")
                editor.wait_for("zoom 66.7 %", lambda s: abs(s["zoom"] - zoom) < 1e-3, 30)
        if hard != hardness:
            brush_field(editor, "Hardness", hard)
            hardness = hard
        doc = settled_document(editor, editor.state())["document"]
        scale = doc["width"] / 800

        def screen(p):
            return int(round(doc["x"] + p[0] * scale)), int(round(doc["y"] + p[1] * scale))

        (x0, y0), (x1, _) = screen(start), screen(end)
        count = (x1 - x0) // step[0]
        steps = editor.state()["undoSteps"]
        editor.focus()
        drag(editor, [(str(x0 + step[0] * i), str(y0 + step[1] * i)) for i in range(count + 1)])
        editor.wait_for("stroke %d" % number, lambda s: s["undoSteps"] == steps + 1, 30)
        editor.xdotool("mousemove", "5", "5")  # the brush outline out of the picture
        time.sleep(1.0)
        editor.screenshot("gpu-strokes-%s-%d-%s-at-%d.png" % (tag, number, "hard" if hard else "soft", round(zoom * 100)))
    exported = export_png(editor, "%s-strokes.png" % tag)
    shutil.copy(exported, os.path.join(editor.output, "gpu-strokes-%s-export.png" % tag))
    editor.close()
    editor.processes = []
    os.rename(os.path.join(editor.workdir, "editor-0.log"), os.path.join(editor.workdir, "editor-strokes-%s.log" % tag))
    os.remove(editor.state_file)
    return exported


def shifted_envelope(levels, reach):
    """Per pixel, the least and the most of `levels` over its neighbours, taken `reach` of the way (0.5: half a
    pixel, values averaged with the pixel's own; 1: the neighbours' own values)."""
    padded = numpy.pad(levels, 1, mode="edge")
    h, w = levels.shape
    low, high = levels.copy(), levels.copy()
    for dy in (-1, 0, 1):
        for dx in (-1, 0, 1):
            near = padded[1 + dy:1 + dy + h, 1 + dx:1 + dx + w]
            moved = levels + (near - levels) * reach
            low, high = numpy.minimum(low, moved), numpy.maximum(high, moved)
    return low, high


def walk_soft_and_hard_strokes_at_100_and_66_match_the_processor(editor):
    """Soft and hard strokes at 100 % and 66.7 % with the graphics-processor path forced on and off. The
    processor's dabs are 8-bit tip images placed on whole pixels, so on an upright layer a stroke's edge may lie
    up to half a pixel from where the integral puts it: each pixel of the processor's picture must lie within
    the graphics processor's picture moved by a pixel (and, soft tips, by half a pixel give or take 12 levels);
    away from the strokes' rims the two are equal within a level."""
    picture = os.path.join(editor.workdir, "white.png")
    pictures.write_png(pictures.fill_rectangle(pictures.transparent(800, 600), 0, 0, 799, 599, "#ffffff"), picture)
    on = paint_strokes(editor, picture, "force")
    with open(os.path.join(editor.workdir, "editor-strokes-force.log")) as log:
        text = log.read()
    check("graphics-processor kernels on" in text, "the kernels did not run on the graphics processor:\n" + text[-2000:])
    off = paint_strokes(editor, picture, "off")

    a = numpy.rint(pictures.read(on).rgb.mean(axis=2) * 255)
    b = numpy.rint(pictures.read(off).rgb.mean(axis=2) * 255)
    check(a.shape == (600, 800) and b.shape == a.shape, "the exports are %s and %s" % (a.shape, b.shape))
    check((a < 128).sum() > 20000 and (b < 128).sum() > 20000, "the strokes are missing")
    apart = numpy.abs(a - b)
    print("strokes: worst %d levels, %.3f %% of pixels beyond 1 (soft half %.3f %%, hard half %.3f %%)"
          % (apart.max(), 100 * (apart > 1).mean(), 100 * (apart[:300] > 1).mean(), 100 * (apart[300:] > 1).mean()))
    # Soft: within the picture moved by a pixel, and by half a pixel give or take 12 levels (the envelope is drawn
    # straight between pixels while the tip's profile bends near its rim: 9 levels measured on llvmpipe). Hard:
    # within the picture moved by a pixel.
    for rows, reach, slack, what in ((slice(0, 300), 1.0, 1, "soft"), (slice(0, 300), 0.5, 12, "soft"),
                                     (slice(300, 600), 1.0, 1, "hard")):
        low, high = shifted_envelope(a[rows], reach)
        beyond = numpy.maximum(low - slack - b[rows], b[rows] - high - slack)
        worst = int(beyond.max())
        check(worst <= 0, "%s strokes: a pixel of the processor's picture lies %d levels beyond the graphics "
              "processor's moved by %s pixel" % (what, worst + slack, reach))
    # Off the rims (no pixel around that is neither paper nor paint on either picture) the two are equal.
    partial = ((a > 0) & (a < 255)) | ((b > 0) & (b < 255))
    near = numpy.pad(partial, 1)
    rim = numpy.zeros_like(partial)
    for dy in (0, 1, 2):
        for dx in (0, 1, 2):
            rim |= near[dy:dy + 600, dx:dx + 800]
    check(apart[~rim].max() <= 1, "away from the rims the pictures differ by %d levels" % apart[~rim].max())
