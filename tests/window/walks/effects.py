"""Curves and layer effects in the real window: Image > Curves… (Ctrl+M) with a point added and dragged up on
the curve, OK, the midtones brighter, Ctrl+Z; a drop shadow added from the layers panel's effects menu, its
distance typed in the dialog, OK, the shadow on the canvas below the shape, undone. What lands in the document
is read back from exported PNGs."""

import os
import subprocess
import time

import pictures
from driver import Failure, check, export_png, image_difference, open_image


def mean_rgba(path, region):
    """The mean red, green, blue and alpha (0 to 255) of a region of a picture."""
    return [255 * v for v in pictures.mean_colour(path, region)]


def drag(editor, start, end, steps=12):
    editor.drag(start, end, steps)


def curve_point(state, x, y):
    """The screen point of curve input x and output y (both 0 to 255) on the Curves editor's canvas."""
    c = state["curvesEditor"]["canvas"]
    return c["x"] + x / 255 * c["width"], c["y"] + (1 - y / 255) * c["height"]


def walk_curves_point_dragged_applied_and_undone(editor):
    """Ctrl+M opens Curves; a click on the middle of the curve adds a point, dragged up it brightens the midtones
    in the preview; OK applies one step "Curves"; Ctrl+Z brings the picture back."""
    photo = os.path.join(editor.workdir, "grey.png")
    subprocess.run(["convert", "-size", "640x480", "gradient:#202020-#e0e0e0", "-rotate", "90", photo], check=True)
    open_image(editor, photo)
    original = export_png(editor, "original.png")

    editor.focus()
    editor.key("ctrl+m")
    state = editor.wait_for("the Curves panel", lambda s: s.get("filterPanel", {}).get("title") == "Curves"
                            and "curvesEditor" in s)
    check(len(state["curvesEditor"]["points"]) == 2, "a new curve has its two end points: %s" % state["curvesEditor"])
    before = editor.screenshot("effects-curves-open.png")

    drag(editor, curve_point(state, 128, 128), curve_point(state, 128, 200))
    state = editor.wait_for("the point dragged up", lambda s: len(s["curvesEditor"]["points"]) == 3
                            and s["curvesEditor"]["points"][1][1] > 185)
    check(state["curvesEditor"]["readout"].startswith("Input "), "the readout shows the point: %s" % state["curvesEditor"])
    time.sleep(1.5)  # the preview renders off the main thread
    during = editor.screenshot("effects-curves-dragged.png")
    check(image_difference(before, during) > 0.003, "neither the curve nor the canvas changed")

    editor.click_region(state["filterPanel"]["ok"])
    editor.wait_for("the applied curve", lambda s: "filterPanel" not in s and s.get("undo") == "Curves", timeout=60)
    editor.screenshot("effects-curves-applied.png")
    applied = export_png(editor, "curved.png")
    mid_before = mean_rgba(original, (300, 200, 40, 80))
    mid_after = mean_rgba(applied, (300, 200, 40, 80))
    check(mid_after[0] > mid_before[0] + 30, "the midtones did not brighten: %s -> %s" % (mid_before, mid_after))

    editor.focus()
    editor.key("ctrl+z")
    editor.wait_for("the undone curve", lambda s: s.get("undo") != "Curves")
    restored = export_png(editor, "restored.png")
    difference = image_difference(original, restored)
    check(difference < 0.002, "undo did not restore the picture (%.4f)" % difference)


def effects_row(state, label):
    for entry in state["effectsPanel"]["rows"]:
        if entry["label"] == label:
            return entry
    raise Failure("no row %s in %s" % (label, state["effectsPanel"]))


def walk_drop_shadow_added_seen_and_undone(editor):
    """The layers panel's effects menu adds a Drop Shadow and opens its dialog; a distance typed there moves the
    shadow on the canvas; OK keeps it; two Ctrl+Z take the edit and the shadow away again."""
    shape = os.path.join(editor.workdir, "shape.png")
    pictures.write_png(pictures.fill_rectangle(pictures.transparent(640, 480), 200, 120, 440, 300, "#3070c0"), shape)
    open_image(editor, shape)
    original = export_png(editor, "original.png")
    state = editor.state()
    editor.click_region(state["layerEffectsButton"])
    time.sleep(0.5)
    editor.key("Down", "Down", "Return")  # Stroke…, Drop Shadow…
    state = editor.wait_for("the Drop Shadow dialog",
                            lambda s: s.get("effectsPanel", {}).get("title") == "Drop Shadow"
                            and s.get("undo") == "Add Drop Shadow")
    check([r["label"] for r in state["effectsPanel"]["rows"]] == ["Opacity", "Angle", "Distance", "Blur"],
          "the Drop Shadow rows: %s" % state["effectsPanel"]["rows"])
    editor.screenshot("effects-shadow-added.png")

    editor.click_region(effects_row(state, "Distance")["fieldRegion"])
    editor.key("ctrl+a")
    editor.type_text("60")
    editor.key("Return")  # takes the number; the dialog stays
    state = editor.wait_for("distance 60", lambda s: effects_row(s, "Distance")["field"] == "60"
                            and s.get("undo") == "Edit Drop Shadow")
    time.sleep(1)
    editor.screenshot("effects-shadow-distance.png")

    editor.click_region(state["effectsPanel"]["ok"])
    editor.wait_for("the dialog closed", lambda s: "effectsPanel" not in s)
    editor.screenshot("effects-shadow-ok.png")
    shadowed = export_png(editor, "shadowed.png")
    # Below the shape, where the picture was empty, the shadow now darkens.
    below_before = mean_rgba(original, (260, 320, 120, 30))
    below_after = mean_rgba(shadowed, (260, 320, 120, 30))
    check(below_before[3] < 1, "the picture was empty below the shape: %s" % below_before)
    check(below_after[3] > 40 and below_after[0] < 60, "no shadow below the shape: %s" % below_after)

    editor.focus()
    editor.key("ctrl+z")
    editor.wait_for("the edit undone", lambda s: s.get("undo") == "Add Drop Shadow")
    editor.key("ctrl+z")
    editor.wait_for("the shadow undone", lambda s: s.get("undo") != "Add Drop Shadow")
    editor.screenshot("effects-shadow-undone.png")
    restored = export_png(editor, "restored.png")
    difference = image_difference(original, restored)
    check(difference < 0.002, "undo did not take the shadow away (%.4f)" % difference)


def walk_curves_adjustment_layer_tuned_in_the_same_editor(editor):
    """Layer > New Adjustment Layer > Curves… opens the same Curves editor over the new layer; a point dragged up
    brightens the picture through the layer; OK keeps it as one step; Ctrl+Z takes the change back."""
    photo = os.path.join(editor.workdir, "grey.png")
    subprocess.run(["convert", "-size", "640x480", "gradient:#202020-#e0e0e0", photo], check=True)
    open_image(editor, photo)
    original = export_png(editor, "original.png")

    editor.focus()
    editor.key("alt+l")
    time.sleep(0.4)
    editor.key("Right")  # into New Adjustment Layer: Hue/Saturation…, Levels…, Curves…
    time.sleep(0.3)
    editor.key("Down", "Down", "Return")
    state = editor.wait_for("the Curves panel over the new layer",
                            lambda s: s.get("filterPanel", {}).get("title") == "Curves" and "curvesEditor" in s
                            and s.get("layerCount") == 2)
    added = state.get("undo")
    editor.screenshot("effects-curves-layer-open.png")

    drag(editor, curve_point(state, 128, 128), curve_point(state, 128, 210))
    state = editor.wait_for("the point dragged up", lambda s: len(s["curvesEditor"]["points"]) == 3
                            and s["curvesEditor"]["points"][1][1] > 195)
    time.sleep(1)
    editor.screenshot("effects-curves-layer-dragged.png")
    editor.click_region(state["filterPanel"]["ok"])
    state = editor.wait_for("the kept adjustment", lambda s: "filterPanel" not in s and s.get("undo") != added,
                            timeout=60)
    check(state.get("undo") == "Edit Curves Adjustment", "one step for the edit: %s" % state.get("undo"))
    editor.screenshot("effects-curves-layer-ok.png")
    adjusted = export_png(editor, "adjusted.png")
    before = mean_rgba(original, (300, 200, 40, 80))
    after = mean_rgba(adjusted, (300, 200, 40, 80))
    check(after[0] > before[0] + 30, "the adjustment layer did not brighten the midtones: %s -> %s" % (before, after))

    editor.focus()
    editor.key("ctrl+z")
    editor.wait_for("the edit undone", lambda s: s.get("undo") == added)
    editor.key("ctrl+z")
    editor.wait_for("the layer undone", lambda s: s.get("layerCount") == 1)
    restored = export_png(editor, "restored.png")
    check(image_difference(original, restored) < 0.002, "undo did not restore the picture")
