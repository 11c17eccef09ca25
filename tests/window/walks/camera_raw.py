"""The Camera Raw Filter in the real window: Filter > Camera Raw Filter… docks its panel on the right with the
scope and the open Light and Color sections; dragging Exposure brightens the canvas preview; OK applies it as
one step; Ctrl+Z brings the picture back. What lands in the document is read back from exported PNGs."""

import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from driver import Failure, check, export_png, image_difference, settled_state  # noqa: E402
from filters import canvas_point, choose_filter, crop, drag, mean_colour, open_image, picture  # noqa: E402


def raw_row(state, label):
    for entry in state["filterPanel"].get("cameraRawRows", []):
        if entry["label"] == label:
            return entry
    raise Failure("no Camera Raw row %s in %s" % (label, state["filterPanel"]))


def number(text):
    return float(text.replace(",", ".").replace("\u2212", "-"))


def walk_exposure_previews_applies_and_undoes(editor):
    """Filter > Camera Raw Filter…, Exposure dragged with the canvas following, OK, then Ctrl+Z."""
    photo = picture(editor, "photo.png", "-fill", "#404850", "-draw", "rectangle 200,150 440,330")
    open_image(editor, photo)
    original = export_png(editor, "original.png")
    state = choose_filter(editor, 8, "Camera Raw Filter")
    time.sleep(1.0)
    before = editor.screenshot("camera-raw-open.png")
    # The panel docks on the right; the canvas ends where it begins and the fitted picture is seen whole.
    canvas, frame = state["regions"]["canvas"], state["filterPanel"]["frame"]
    check(canvas["x"] + canvas["width"] <= frame["x"] + 1,
          "the docked panel covers the canvas: %s under %s" % (canvas, frame))
    # The options bar and the status bar end there as well, their right ends in sight.
    for bar in ("optionsBar", "statusBar"):
        box = state["regions"][bar]
        end = box["x"] + box["width"]
        check(frame["x"] - 3 <= end <= frame["x"] + 1, "the %s ends at %d under the panel at %d" % (bar, end, frame["x"]))
    right, _ = canvas_point(state, 640, 0)
    check(right <= frame["x"], "the picture's right edge (%.0f) is under the panel at %d" % (right, frame["x"]))
    labels = [r["label"] for r in state["filterPanel"]["cameraRawRows"]]
    check(labels[:6] == ["Exposure", "Contrast", "Highlights", "Shadows", "Whites", "Blacks"],
          "the Light rows: %s" % labels)
    check("Temperature" in labels and "Saturation" in labels, "the Color rows: %s" % labels)

    knob = raw_row(state, "Exposure")["knob"]
    slider = raw_row(state, "Exposure")["slider"]
    y = knob["y"] + knob["height"] / 2
    start = (knob["x"] + knob["width"] / 2, y)
    drag(editor, start, (slider["x"] + slider["width"] * 0.68, y))
    state = editor.wait_for("a brighter exposure", lambda s: number(raw_row(s, "Exposure")["field"]) > 1)
    time.sleep(1.5)  # the preview renders off the main thread
    during = editor.screenshot("camera-raw-exposure.png")
    c = state["regions"]["canvas"]
    region = (c["x"], c["y"], c["width"], c["height"])
    brighter = sum(mean_colour(during, region)) - sum(mean_colour(before, region))
    check(brighter > 15, "the canvas did not preview the exposure (%.1f brighter)" % brighter)
    exposure = number(raw_row(state, "Exposure")["field"])

    editor.click_region(state["filterPanel"]["ok"])
    editor.wait_for("the applied Camera Raw Filter",
                    lambda s: "filterPanel" not in s and s.get("undo") == "Camera Raw Filter", timeout=60)
    editor.screenshot("camera-raw-applied.png")
    applied = export_png(editor, "applied.png")
    lighter = sum(mean_colour(applied, (0, 0, 640, 480))) - sum(mean_colour(original, (0, 0, 640, 480)))
    check(lighter > 30, "the applied picture is not brighter (%.1f at exposure %.2f)" % (lighter, exposure))

    editor.focus()
    editor.key("ctrl+z")
    editor.wait_for("the undone filter", lambda s: s.get("undo") != "Camera Raw Filter")
    time.sleep(0.5)
    editor.screenshot("camera-raw-undone.png")
    undone = export_png(editor, "undone.png")
    check(image_difference(original, undone) == 0, "Ctrl+Z did not bring the picture back")


def slide(editor, state, label, fraction):
    """Drags a Camera Raw row's knob to a fraction of its slider's width."""
    knob = raw_row(state, label)["knob"]
    slider = raw_row(state, label)["slider"]
    y = knob["y"] + knob["height"] / 2
    drag(editor, (knob["x"] + knob["width"] / 2, y), (slider["x"] + slider["width"] * fraction, y))


def place_of(name):
    """A control's place in the panel, for settled_state."""
    def part(s):
        box = s.get("filterPanel", {}).get("controls", {}).get(name)
        return None if box is None else (box["x"], box["y"], box["width"], box["height"])
    return part


def toggle_sections(editor, *titles):
    """Clicks the disclosures of the sections, in turn. A section opened or closed moves those below it a layout
    pass later, which on a loaded machine comes after a fixed pause: each disclosure is clicked once its place
    reads the same twice, and the next once the window has reported twice since the click."""
    for title in titles:
        state = settled_state(editor, "the %s disclosure in place" % title, place_of(title))
        box = state["filterPanel"]["controls"][title]
        tick = editor.state().get("tick", 0)
        editor.click_region(box)
        # Two reports written after the click: the window has handled it and laid itself out again since.
        editor.wait_for("the window after the %s disclosure" % title, lambda s: s.get("tick", 0) >= tick + 2, 10)
        time.sleep(0.3)


def control(editor, name):
    state = settled_state(editor, "the control %s in place" % name, place_of(name))
    return state, state["filterPanel"]["controls"][name]


def screen_box(state, x0, y0, x1, y1):
    """A document rectangle's place on the screen (x, y, width, height) while the document is fitted."""
    left, top = canvas_point(state, x0, y0)
    right, bottom = canvas_point(state, x1, y1)
    return (int(left), int(top), int(right - left), int(bottom - top))


def settled_shot(editor, name):
    """A screenshot once the canvas shows the panel's settings: the preview renders off the main thread, and on a
    loaded machine it can come seconds after the change (a colour picked then is the older picture's)."""
    editor.wait_for("the preview of the panel's settings",
                    lambda s: s.get("filterPanel", {}).get("previewSettled", True), 60)
    time.sleep(0.5)
    return editor.screenshot(name)


RED_BOX = (80, 80, 240, 200)
BLUE_BOX = (400, 80, 560, 200)
FIELD_BOX = (20, 440, 620, 470)  # the light checker field under the shapes


def walk_sections_follow_in_the_preview_and_apply(editor):
    """Temperature, Clarity, a point of the curve, the Reds' hue and a colour picked on the canvas, each followed by the
    preview; OK applies them all as one step and Ctrl+Z brings the picture back."""
    photo = picture(editor, "shapes.png", "-fill", "#c03030", "-draw", "rectangle 60,60 260,220",
                    "-fill", "#3050c0", "-draw", "rectangle 380,60 580,220",
                    "-fill", "#505050", "-draw", "rectangle 200,280 440,420")
    open_image(editor, photo)
    original = export_png(editor, "shapes-original.png")
    state = choose_filter(editor, 8, "Camera Raw Filter")
    red, blue, field = (screen_box(state, *b) for b in (RED_BOX, BLUE_BOX, FIELD_BOX))
    shot = settled_shot(editor, "camera-raw-sections-open.png")

    # Temperature: the field warms.
    slide(editor, state, "Temperature", 0.85)
    state = editor.wait_for("a warmer temperature", lambda s: number(raw_row(s, "Temperature")["field"]) > 20)
    warm = settled_shot(editor, "camera-raw-temperature.png")
    before, after = mean_colour(shot, field), mean_colour(warm, field)
    check((after[0] - after[2]) - (before[0] - before[2]) > 10,
          "the preview did not warm: %s -> %s" % (before, after))

    # Clarity (Effects): the picture's local contrast changes.
    toggle_sections(editor, "Light", "Color", "Color Grading", "Effects")
    state = editor.wait_for("the Clarity row", lambda s: any(r["label"] == "Clarity"
                                                             for r in s["filterPanel"]["cameraRawRows"]))
    slide(editor, state, "Clarity", 0.95)
    state = editor.wait_for("more clarity", lambda s: number(raw_row(s, "Clarity")["field"]) > 50)
    clear = settled_shot(editor, "camera-raw-clarity.png")
    c = state["regions"]["canvas"]
    canvas = (c["x"], c["y"], c["width"], c["height"])
    changed = image_difference(crop(warm, canvas, "warm-canvas.png"), crop(clear, canvas, "clear-canvas.png"))
    check(changed > 0.002, "the preview did not follow Clarity (%.4f)" % changed)

    # A point of the curve: pressed in the middle of the Point page's curve and dragged up.
    toggle_sections(editor, "Effects", "Curve")
    state, segment = control(editor, "Point")
    editor.click_region(segment)
    state = editor.wait_for("the curve area", lambda s: "cameraRawCurve" in s["filterPanel"])
    area = state["filterPanel"]["cameraRawCurve"]
    middle = (area["x"] + area["width"] / 2, area["y"] + area["height"] / 2)
    drag(editor, middle, (middle[0], area["y"] + area["height"] * 0.25))
    state = editor.wait_for("a raised curve point",
                            lambda s: s["filterPanel"].get("cameraRawCurveReadout", "").startswith("In "))
    readout = state["filterPanel"]["cameraRawCurveReadout"].split()
    check(int(readout[3]) - int(readout[1]) > 40, "the curve point was not raised: %s" % readout)
    curved = settled_shot(editor, "camera-raw-curve.png")
    lighter = sum(mean_colour(curved, field)) - sum(mean_colour(clear, field))
    check(lighter > 10, "the preview did not follow the curve (%.1f lighter)" % lighter)

    # The Reds' hue (Color Mixer, HSL): the red box turns towards orange.
    toggle_sections(editor, "Curve", "Color Mixer")
    state = editor.wait_for("the Reds row", lambda s: any(r["label"] == "Reds"
                                                          for r in s["filterPanel"]["cameraRawRows"]))
    slide(editor, state, "Reds", 0.98)
    state = editor.wait_for("the Reds' hue moved", lambda s: number(raw_row(s, "Reds")["field"]) > 60)
    mixed = settled_shot(editor, "camera-raw-mixer.png")
    # The chosen segments (HSL, Hue) are filled with the accent; the others are not.
    controls = state["filterPanel"]["controls"]
    for name, chosen in (("HSL", True), ("Point Color", False), ("Hue", True), ("Saturation", False)):
        box = controls[name]
        check(box["checked"] == chosen, "the %s segment's checked state: %s" % (name, box))
        fill = mean_colour(mixed, (box["x"] + 2, box["y"] + 2, 4, 4))
        accent = abs(fill[0] - 0x3d) + abs(fill[1] - 0x8e) + abs(fill[2] - 0xf7) < 30
        check(accent == chosen, "the %s segment is %s: %s" % (name, "not filled" if chosen else "filled", fill))
    r0, r1 = mean_colour(curved, red), mean_colour(mixed, red)
    check(r1[1] - r0[1] > 15, "the red box did not turn towards orange: %s -> %s" % (r0, r1))

    # A point colour picked on the blue box, then darkened.
    state, segment = control(editor, "Point Color")
    editor.click_region(segment)
    state, picker = control(editor, "Point Color Selector")
    settled_shot(editor, "camera-raw-point-before-the-pick.png")
    editor.click_region(picker)
    editor.wait_for("the armed picker", lambda s: s["filterPanel"]["controls"]["Point Color Selector"]["checked"])
    x, y = canvas_point(state, 480, 140)
    editor.click(x, y)
    state = editor.wait_for("the picked colour", lambda s: "Picked color 1" in s["filterPanel"]["controls"]
                            and s["filterPanel"]["cameraRawPointSliders"])
    sliders = {entry["label"]: entry for entry in state["filterPanel"]["cameraRawPointSliders"]}
    check(sliders["Hue Range"]["value"] == 30 and sliders["Luminance Shift"]["value"] == 0,
          "a new colour's values: %s" % sliders)
    picked = settled_shot(editor, "camera-raw-point-picked.png")
    bar = sliders["Luminance Shift"]["slider"]
    editor.click(bar["x"] + bar["width"] * 0.08, bar["y"] + bar["height"] / 2)
    state = editor.wait_for("a darker picked colour", lambda s: any(
        e["label"] == "Luminance Shift" and e["value"] < -50 for e in s["filterPanel"]["cameraRawPointSliders"]))
    darker = settled_shot(editor, "camera-raw-point-darker.png")
    b0, b1, k0, k1 = (mean_colour(picked, blue), mean_colour(darker, blue), mean_colour(picked, red),
                      mean_colour(darker, red))
    check(sum(b0) - sum(b1) > 20, "the picked blue did not darken: %s -> %s" % (b0, b1))
    check(abs(sum(k0) - sum(k1)) < 6, "the red box changed with the blue's colour: %s -> %s" % (k0, k1))

    # OK: one step with every change; Ctrl+Z: the original.
    editor.click_region(state["filterPanel"]["ok"])
    editor.wait_for("the applied Camera Raw Filter",
                    lambda s: "filterPanel" not in s and s.get("undo") == "Camera Raw Filter", timeout=60)
    editor.screenshot("camera-raw-sections-applied.png")
    applied = export_png(editor, "shapes-applied.png")
    o_field, a_field = mean_colour(original, FIELD_BOX[:2] + (600, 30)), mean_colour(applied, FIELD_BOX[:2] + (600, 30))
    check((a_field[0] - a_field[2]) - (o_field[0] - o_field[2]) > 10, "not warmer: %s -> %s" % (o_field, a_field))
    o_red, a_red = mean_colour(original, (80, 80, 160, 120)), mean_colour(applied, (80, 80, 160, 120))
    check(a_red[1] - o_red[1] > 15, "the red box kept its hue: %s -> %s" % (o_red, a_red))
    o_blue, a_blue = mean_colour(original, (400, 80, 160, 120)), mean_colour(applied, (400, 80, 160, 120))
    check(sum(a_blue) < sum(o_blue) - 20, "the blue box is not darker: %s -> %s" % (o_blue, a_blue))
    editor.focus()
    editor.key("ctrl+z")
    editor.wait_for("the undone filter", lambda s: s.get("undo") != "Camera Raw Filter")
    time.sleep(0.5)
    undone = export_png(editor, "shapes-undone.png")
    check(image_difference(original, undone) == 0, "Ctrl+Z did not bring the picture back")
