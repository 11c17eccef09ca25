"""Filters in the real window: Filter > Gaussian Blur… with the radius dragged while the canvas previews it,
applied and undone; the same inside a marquee selection, and on a 24-megapixel layer whose panel must follow the
drag while the blur's working image grows; Dither with a set of characters; Content-Aware Fill removing a
marquee'd object with Shift+Delete; Tonal Contrast with its amount dragged; a Gaussian Blur adjustment layer over
a 24-megapixel picture whose panel follows the drag. What lands in the document is read back from exported PNGs."""

import math
import os
import subprocess
import time

import numpy

import pictures
from driver import Failure, check, export_png, image_difference, open_image, settled_state


def picture(editor, name, *draw):
    """A 640 x 480 PNG: a light textured field with the shapes drawn on it."""
    path = os.path.join(editor.workdir, name)
    subprocess.run(["convert", "-size", "640x480", "pattern:checkerboard", "-fill", "#d8d0c0", "-colorize", "70%",
                    *draw, path], check=True)
    return path


def crop(path, region, name):
    """A part of a picture (x, y, width, height) as a PNG of its own."""
    return pictures.crop(path, region, os.path.join(os.path.dirname(path), name))


def mean_colour(path, region):
    """The mean red, green and blue (0 to 255) of a region of a picture."""
    return [255 * v for v in pictures.mean_colour(path, region)[:3]]


def choose_filter(editor, position, title):
    """Filter menu, the item at that position (0 the first)."""
    editor.focus()
    editor.key("alt+t")
    time.sleep(0.4)
    for _ in range(position):
        editor.key("Down")
    editor.key("Return")
    return editor.wait_for("the %s panel" % title, lambda s: s.get("filterPanel", {}).get("title") == title)


def row(state, label):
    for entry in state["filterPanel"]["rows"]:
        if entry["label"] == label:
            return entry
    raise Failure("no row %s in %s" % (label, state["filterPanel"]))


def drag(editor, start, end):
    """Drags between two points of the state file (the window's points)."""
    editor.drag([editor.to_screen(v) for v in start], [editor.to_screen(v) for v in end])


def canvas_point(state, x, y, width=640, height=480):
    """The screen point of a document pixel while the document is fitted in the canvas."""
    c = state["regions"]["canvas"]
    scale = min(c["width"] / width, c["height"] / height)
    left = c["x"] + (c["width"] - width * scale) / 2
    top = c["y"] + (c["height"] - height * scale) / 2
    return left + x * scale, top + y * scale


def marquee(editor, state, x0, y0, x1, y1):
    editor.focus()
    editor.key("m")
    time.sleep(0.2)
    drag(editor, canvas_point(state, x0, y0), canvas_point(state, x1, y1))
    editor.wait_for("the selection", lambda s: s.get("undo", "").startswith("Rectangular") or s.get("undo") == "Marquee"
                    or "Select" in s.get("undo", ""), timeout=10)


def apply(editor, state, undo_name):
    editor.click_region(state["filterPanel"]["ok"])
    return editor.wait_for("the applied %s" % undo_name,
                           lambda s: "filterPanel" not in s and s.get("undo") == undo_name, timeout=60)


def walk_gaussian_blur_previews_applies_and_undoes(editor):
    """Filter > Gaussian Blur…, the radius dragged with the canvas following, Apply, then Ctrl+Z."""
    photo = picture(editor, "photo.png", "-fill", "#202830", "-draw", "rectangle 200,150 440,330")
    open_image(editor, photo)
    original = export_png(editor, "original.png")
    state = choose_filter(editor, 0, "Gaussian Blur")
    editor.screenshot("filters-gaussian-open.png")
    before = editor.screenshot("filters-gaussian-before-drag.png")

    slider = row(state, "Radius")["slider"]
    y = slider["y"] + slider["height"] / 2
    # The handle stands at radius 1: about 29 % along the logarithmic track.
    start = (slider["x"] + slider["width"] * 0.29, y)
    drag(editor, start, (slider["x"] + slider["width"] * 0.72, y))
    state = editor.wait_for("a larger radius", lambda s: float(row(s, "Radius")["field"].replace(",", ".")) > 15)
    time.sleep(1.5)  # the preview renders off the main thread
    during = editor.screenshot("filters-gaussian-preview.png")
    c = state["regions"]["canvas"]
    region = (c["x"], c["y"], c["width"], c["height"])
    change = image_difference(crop(before, region, "canvas-before.png"), crop(during, region, "canvas-during.png"))
    check(change > 0.003, "the canvas did not show the preview (difference %.4f)" % change)

    apply(editor, state, "Gaussian Blur")
    editor.screenshot("filters-gaussian-applied.png")
    blurred = export_png(editor, "blurred.png")
    # The rectangle's hard edge is soft now.
    edge = mean_colour(blurred, (196, 240, 8, 8))
    check(40 < edge[0] < 200, "the edge was not blurred: %s" % edge)

    editor.focus()
    editor.key("ctrl+z")
    editor.wait_for("the undone blur", lambda s: s.get("undo") != "Gaussian Blur")
    restored = export_png(editor, "restored.png")
    difference = image_difference(original, restored)
    check(difference < 0.002, "undo did not restore the picture (%.4f)" % difference)


def walk_gaussian_blur_inside_a_marquee(editor):
    """A marquee around the left half of the rectangle: the blur lands inside it and nowhere else."""
    photo = picture(editor, "photo.png", "-fill", "#202830", "-draw", "rectangle 200,150 440,330")
    open_image(editor, photo)
    original = export_png(editor, "original.png")
    state = editor.state()
    marquee(editor, state, 150, 100, 320, 380)
    editor.screenshot("filters-marquee.png")
    state = choose_filter(editor, 0, "Gaussian Blur")
    field = row(state, "Radius")["fieldRegion"]
    editor.click_region(field)
    editor.key("ctrl+a")
    editor.type_text("12")
    editor.key("Return")
    editor.wait_for("radius 12", lambda s: row(s, "Radius")["field"].startswith("12"))
    time.sleep(1)
    editor.screenshot("filters-marquee-preview.png")
    apply(editor, editor.state(), "Gaussian Blur")
    blurred = export_png(editor, "blurred.png")
    inside = image_difference(crop(original, (190, 140, 20, 200), "a.png"), crop(blurred, (190, 140, 20, 200), "b.png"))
    outside = image_difference(crop(original, (420, 140, 40, 200), "c.png"), crop(blurred, (420, 140, 40, 200), "d.png"))
    check(inside > 0.02, "nothing was blurred inside the selection (%.4f)" % inside)
    check(outside == 0, "the blur reached beyond the selection (%.4f)" % outside)


def walk_dither_with_characters(editor):
    """Filter > Dither…, the ASCII style, a set of characters typed, applied."""
    photo = picture(editor, "photo.png", "-fill", "#202830", "-draw", "circle 320,240 320,100")
    open_image(editor, photo)
    state = choose_filter(editor, 5, "Dither")
    style = state["filterPanel"]["controls"]["Style"]
    editor.click_region(style)  # opens its list: Atkinson, Floyd–Steinberg, the Bayers, halftones, patterns, ASCII
    time.sleep(0.4)
    for _ in range(9):
        editor.key("Down")
    editor.key("Return")  # the list's, not the panel's
    editor.wait_for("the ASCII style", lambda s: s["filterPanel"]["controls"]["Style"]["text"] == "ASCII")
    time.sleep(0.5)  # the panel takes the size of the style's controls
    characters = editor.state()["filterPanel"]["controls"]["Characters"]
    editor.click_region(characters)
    editor.key("ctrl+a")
    editor.type_text(" .oO@")
    editor.key("Return")  # takes the text; the panel stays open
    state = editor.wait_for("the characters",
                            lambda s: s.get("filterPanel", {}).get("controls", {}).get("Characters", {}).get("text") == " .oO@")
    time.sleep(1.5)
    editor.screenshot("filters-dither-ascii.png")
    apply(editor, state, "Dither")
    dithered = export_png(editor, "dithered.png")
    # Black and white marks only.
    colours = pictures.colour_count(dithered)
    check(colours <= 256, "not a two-tone picture: %s colours" % colours)
    editor.screenshot("filters-dither-applied.png")


def dither_floyd_steinberg(editor):
    """Filter > Dither…, Floyd–Steinberg chosen from the style list, previewed on the canvas and applied: black and
    white marks whose share follows the picture's tone, the dark disc dark and the light field light."""
    photo = picture(editor, "photo.png", "-fill", "#202830", "-draw", "circle 320,240 320,100")
    open_image(editor, photo)
    before = editor.screenshot("filters-dither-floyd-open.png")
    state = choose_filter(editor, 5, "Dither")
    editor.click_region(state["filterPanel"]["controls"]["Style"])  # Atkinson first, Floyd–Steinberg next
    time.sleep(0.4)
    editor.key("Down")
    editor.key("Return")  # the list's, not the panel's
    state = editor.wait_for("the Floyd–Steinberg style",
                            lambda s: s["filterPanel"]["controls"]["Style"]["text"] == "Floyd–Steinberg")
    c = state["regions"]["canvas"]
    wait_for_canvas_change(editor, before, (c["x"], c["y"], c["width"], c["height"]), "filters-dither-floyd-preview.png")
    apply(editor, state, "Dither")
    dithered = export_png(editor, "dithered.png")
    colours = pictures.colour_count(dithered)
    check(colours <= 2, "not black and white marks: %s colours" % colours)
    for region, name in (((20, 20, 160, 120), "field"), ((280, 200, 80, 80), "disc")):
        want, got = sum(mean_colour(photo, region)) / 3, sum(mean_colour(dithered, region)) / 3
        check(abs(want - got) < 16, "the %s's tone is %.0f after dithering, %.0f before" % (name, got, want))
    editor.screenshot("filters-dither-floyd-applied.png")


def walk_dither_floyd_steinberg_previews_and_applies(editor):
    dither_floyd_steinberg(editor)


def walk_dither_floyd_steinberg_previews_and_applies_under_openbox(editor):
    dither_floyd_steinberg(editor)


def walk_content_aware_fill_removes_an_object(editor):
    """A red disc marquee'd and filled with Shift+Delete: it is gone, the field around it stays."""
    photo = picture(editor, "photo.png", "-fill", "#d02020", "-draw", "circle 320,240 320,200")
    open_image(editor, photo)
    state = editor.state()
    marquee(editor, state, 270, 190, 370, 290)
    editor.focus()
    editor.key("shift+Delete")
    state = editor.wait_for("the Content-Aware Fill panel", lambda s: s.get("filterPanel", {}).get("okEnabled")
                            and s["filterPanel"]["title"] == "Content-Aware Fill", timeout=60)
    editor.screenshot("filters-content-fill-preview.png")
    apply(editor, state, "Content-Aware Fill")
    filled = export_png(editor, "filled.png")
    red, green, blue = mean_colour(filled, (300, 220, 40, 40))
    check(red - green < 40, "the disc is still there: %.0f %.0f %.0f" % (red, green, blue))
    editor.screenshot("filters-content-fill-applied.png")


def walk_vignette_typed_previewed_and_cancelled(editor):
    """Filter > Vignette…, an amount typed with the corners darkening on the canvas, Cancel: the picture and the
    history stay as they were."""
    photo = picture(editor, "photo.png")
    open_image(editor, photo)
    original = export_png(editor, "original.png")
    opened = editor.state().get("undo", "")
    state = choose_filter(editor, 3, "Vignette")
    before = editor.screenshot("filters-vignette-open.png")
    editor.click_region(row(state, "Amount")["fieldRegion"])
    editor.key("ctrl+a")
    editor.type_text("90")
    editor.key("Return")  # the field takes the number; the panel stays open
    state = editor.wait_for("amount 90", lambda s: row(s, "Amount")["field"].startswith("90"))
    time.sleep(1.5)
    during = editor.screenshot("filters-vignette-preview.png")
    # The canvas darkens in the preview (a stronger vignette than the opening one).
    c = state["regions"]["canvas"]
    region = (c["x"], c["y"], c["width"], c["height"])
    darker = sum(mean_colour(before, region)) - sum(mean_colour(during, region))
    check(darker > 10, "the canvas did not preview the stronger vignette (%.1f darker)" % darker)

    editor.click_region(state["filterPanel"]["cancel"])
    editor.wait_for("the cancelled vignette", lambda s: "filterPanel" not in s)
    check(editor.state().get("undo", "") == opened, "Cancel left a step: %s" % editor.state().get("undo"))
    kept = export_png(editor, "kept.png")
    check(image_difference(original, kept) == 0, "Cancel changed the picture")
    editor.screenshot("filters-vignette-cancelled.png")


def radius_of(state):
    return float(row(state, "Radius")["field"].replace(",", "."))


def settled_radius_row(editor):
    """The state once the Radius row stays where it is: a stacking window manager frames and places the panel
    after it opens, so a place read at once can be where the panel no longer is."""
    return settled_state(editor, "the Radius row in place",
                         lambda s: next(((r["slider"], r.get("fieldRegion")) for r in s.get("filterPanel", {}).get("rows", [])
                                         if r["label"] == "Radius"), None))


def wait_for_canvas_change(editor, before, region, name, timeout=60):
    """Screenshots until the canvas differs from `before` (the preview has arrived); returns the last one."""
    deadline = time.monotonic() + timeout
    while True:
        shot = editor.screenshot(name)
        taken = os.path.basename(shot)  # named after the window manager too: its walks may run side by side
        change = image_difference(crop(before, region, "canvas-before-%s" % taken), crop(shot, region, "canvas-%s" % taken))
        if change > 0.003:
            return shot
        if time.monotonic() > deadline:
            raise Failure("the canvas did not show the preview (difference %.4f)" % change)
        time.sleep(0.5)


def big_layer_blur(editor):
    """Gaussian Blur on a 6000 x 4000 layer: the radius dragged upwards in steps, the value field following every
    step while the button is held (the working image grows away from the main thread), the preview arriving after
    the release, and Apply blurring the rectangle's edge as a Gaussian of the radius the field shows."""
    width, height, light, dark = 6000, 4000, 200, 40
    array = numpy.full((height, width, 3), light, dtype=numpy.uint8)
    array[1000:3000, 500:1800] = dark  # left of the panel, which floats over the canvas's middle
    photo = pictures.write_png(array, os.path.join(editor.workdir, "big.png"))
    open_image(editor, photo, timeout=90)
    state = choose_filter(editor, 0, "Gaussian Blur")
    c = state["regions"]["canvas"]
    region = (c["x"], c["y"], c["width"], c["height"])
    before = editor.screenshot("filters-big-open.png")

    state = settled_radius_row(editor)
    slider = row(state, "Radius")["slider"]
    y = editor.to_screen(slider["y"] + slider["height"] / 2)
    x0 = editor.to_screen(slider["x"] + slider["width"] * 0.29)
    x1 = editor.to_screen(slider["x"] + slider["width"] * 0.75)
    editor.xdotool("mousemove", str(x0), str(y))
    time.sleep(0.1)
    editor.xdotool("mousedown", "1")
    seen = [radius_of(state)]
    steps = 10
    for step in range(1, steps + 1):
        editor.xdotool("mousemove", str(int(x0 + (x1 - x0) * step / steps)), str(y))
        state = editor.wait_for("the field to follow step %d" % step, lambda s: radius_of(s) > seen[-1], timeout=20)
        seen.append(radius_of(state))
        if step == steps // 2:
            editor.screenshot("filters-big-dragging.png")
    editor.xdotool("mouseup", "1")
    check(seen[-1] > 20, "the radius did not grow far: %s" % seen)

    wait_for_canvas_change(editor, before, region, "filters-big-preview.png")
    radius = radius_of(editor.state())
    apply(editor, editor.state(), "Gaussian Blur")
    editor.screenshot("filters-big-applied.png")
    blurred = export_png(editor, "big-blurred.png")
    # Only strips of the 24-megapixel export are read (the whole of it as floats would take 800 MB).
    strip = pictures.read(crop(blurred, (300, 1995, 400, 10), "big-edge.png")).rgb
    middle = pictures.read(crop(blurred, (900, 1800, 400, 400), "big-middle.png")).rgb
    field = pictures.read(crop(blurred, (4000, 1800, 400, 400), "big-field.png")).rgb

    # Across the rectangle's left edge (between columns 499 and 500), at half its height: the share of the light
    # side is the normal distribution's at the distance in radii (the blur works on the stored values).
    profile = strip[5, :, 0] * 255
    for offset in (-2 * radius, -radius, -radius / 2, 0.0, radius / 2, radius, 2 * radius):
        column = int(round(500 + offset - 0.5))
        distance = (500 - 0.5) - column  # from the edge to the pixel's centre, light side positive
        share = (profile[column - 300] - dark) / (light - dark)
        expected = 0.5 * (1 + math.erf(distance / radius / math.sqrt(2)))
        check(abs(share - expected) < 0.04,
              "at %+.1f px from the edge the light share is %.3f, not %.3f (radius %.1f)" % (distance, share, expected, radius))
    check(abs(middle[:, :, 0] * 255 - dark).max() < 1.5, "the middle of the rectangle changed")
    check(abs(field[:, :, 0] * 255 - light).max() < 1.5, "the light field far from the rectangle changed")


def walk_gaussian_blur_on_a_big_layer_follows_the_drag(editor):
    big_layer_blur(editor)


def walk_gaussian_blur_on_a_big_layer_follows_the_drag_under_openbox(editor):
    big_layer_blur(editor)


def big_adjustment_blur(editor):
    """Layer > New Adjustment Layer > Gaussian Blur over a 6000 x 4000 picture: the panel opens at once and its
    value field follows a drag of the radius while the button is held, the canvas shows the layer's blur, and OK
    keeps the layer with the radius the field shows, the pixels under it untouched."""
    width, height, light, dark = 6000, 4000, 200, 40
    array = numpy.full((height, width, 3), light, dtype=numpy.uint8)
    array[1000:3000, 500:1800] = dark
    photo = pictures.write_png(array, os.path.join(editor.workdir, "big-adjusted.png"))
    state = open_image(editor, photo, timeout=90)
    c = state["regions"]["canvas"]
    region = (c["x"], c["y"], c["width"], c["height"])
    before = editor.screenshot("filters-adjustment-sharp.png")

    # The submenu lists the kinds in order; Gaussian Blur is the eighth.
    editor.focus()
    editor.key("alt+l", "Right")
    time.sleep(0.4)
    for _ in range(7):
        editor.key("Down")
    editor.key("Return")
    state = editor.wait_for("the blur layer's panel", lambda s: s.get("filterPanel", {}).get("title") == "Gaussian Blur"
                            and len(s["layerRows"]) == 2, timeout=30)
    check(state["layerRows"][0]["name"] == "Gaussian Blur", "rows: %s" % [r["name"] for r in state["layerRows"]])
    editor.screenshot("filters-adjustment-open.png")

    state = settled_radius_row(editor)
    slider = row(state, "Radius")["slider"]
    y = editor.to_screen(slider["y"] + slider["height"] / 2)
    x0 = editor.to_screen(slider["x"] + slider["width"] * 0.29)
    x1 = editor.to_screen(slider["x"] + slider["width"] * 0.75)
    # The layer opens at radius 10; typed down to 1, its handle lies where the drag starts.
    editor.click_region(row(state, "Radius")["fieldRegion"])
    editor.key("ctrl+a")
    editor.type_text("1")
    editor.key("Return")
    state = editor.wait_for("radius 1", lambda s: "filterPanel" in s and radius_of(s) < 1.5, timeout=20)
    editor.xdotool("mousemove", str(x0), str(y))
    time.sleep(0.1)
    editor.xdotool("mousedown", "1")
    seen = [radius_of(state)]
    for step in range(1, 9):
        editor.xdotool("mousemove", str(int(x0 + (x1 - x0) * step / 8)), str(y))
        state = editor.wait_for("the field to follow step %d" % step, lambda s: radius_of(s) > seen[-1], timeout=20)
        seen.append(radius_of(state))
    editor.xdotool("mouseup", "1")
    check(seen[-1] > 20, "the radius did not grow far: %s" % seen)
    wait_for_canvas_change(editor, before, region, "filters-adjustment-blurred.png")

    editor.click_region(state["filterPanel"]["ok"])
    state = editor.wait_for("the panel closed", lambda s: "filterPanel" not in s, timeout=60)
    check(len(state["layerRows"]) == 2 and state["layerRows"][0]["name"] == "Gaussian Blur",
          "rows: %s" % [r["name"] for r in state["layerRows"]])
    editor.screenshot("filters-adjustment-kept.png")
    # The composite is blurred across the rectangle's left edge: dark well inside, light well outside, between at
    # the edge.
    blurred = export_png(editor, "big-adjusted-out.png")
    profile = pictures.read(crop(blurred, (300, 1995, 400, 10), "big-adjusted-edge.png")).rgb[5, :, 0] * 255
    at_edge = (profile[200] - dark) / (light - dark)
    check(0.3 < at_edge < 0.7, "the edge is not blurred: light share %.3f" % at_edge)
    check(abs(profile[0] - light) < 3 and abs(profile[-1] - dark) < 3,
          "far from the edge: %.1f and %.1f" % (profile[0], profile[-1]))


def walk_a_blur_adjustment_layer_on_a_big_picture_follows_the_drag(editor):
    big_adjustment_blur(editor)


def walk_a_blur_adjustment_layer_on_a_big_picture_follows_the_drag_under_openbox(editor):
    big_adjustment_blur(editor)


def tonal_contrast_amount_dragged(editor):
    """Filter > Tonal Contrast…, its preview on the canvas, the Amount dragged to the far end with the canvas
    following (steps that keep the blur the first step made), Apply: the field beside the dark block lightens, the
    block's inside stays dark."""
    photo = picture(editor, "photo.png", "-fill", "#303840", "-draw", "rectangle 200,150 440,330")
    open_image(editor, photo)
    original = export_png(editor, "original.png")
    before = editor.screenshot("filters-tonal-open.png")
    state = choose_filter(editor, 6, "Tonal Contrast")
    c = state["regions"]["canvas"]
    region = (c["x"], c["y"], c["width"], c["height"])
    first = wait_for_canvas_change(editor, before, region, "filters-tonal-preview.png")

    # A stacking window manager frames and places the panel after it opens: the slider is read where it now is.
    state = settled_state(editor, "the Amount slider in place",
                          lambda s: next((r["slider"] for r in s.get("filterPanel", {}).get("rows", [])
                                          if r["label"] == "Amount"), None))
    slider = row(state, "Amount")["slider"]
    y = slider["y"] + slider["height"] / 2
    drag(editor, (slider["x"] + slider["width"] * 0.5, y), (slider["x"] + slider["width"] * 0.99, y))
    state = editor.wait_for("a larger amount", lambda s: float(row(s, "Amount")["field"].replace(",", ".")) > 90)
    wait_for_canvas_change(editor, first, region, "filters-tonal-dragged.png")

    apply(editor, state, "Tonal Contrast")
    editor.screenshot("filters-tonal-applied.png")
    applied = export_png(editor, "tonal.png")
    beside, inside = (180, 200, 12, 80), (300, 220, 40, 40)
    lighter = sum(mean_colour(applied, beside)) - sum(mean_colour(original, beside))
    check(lighter > 6, "the field beside the block did not gain contrast (%.1f lighter)" % lighter)
    check(sum(mean_colour(applied, inside)) / 3 < 90, "the block's inside is not dark: %s" % mean_colour(applied, inside))


def walk_tonal_contrast_amount_dragged_and_applied(editor):
    tonal_contrast_amount_dragged(editor)


def walk_tonal_contrast_amount_dragged_and_applied_under_openbox(editor):
    tonal_contrast_amount_dragged(editor)
