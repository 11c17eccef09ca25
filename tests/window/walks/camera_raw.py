"""The Camera Raw Filter in the real window: Filter > Camera Raw Filter… docks its panel on the right with the
scope and the open Light and Color sections; dragging Exposure brightens the canvas preview; OK applies it as
one step; Ctrl+Z brings the picture back. What lands in the document is read back from exported PNGs."""

import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from driver import Failure, check, export_png, image_difference  # noqa: E402
from filters import choose_filter, drag, mean_colour, open_image, picture  # noqa: E402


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
