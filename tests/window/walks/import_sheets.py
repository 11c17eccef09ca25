"""Opening a camera RAW file and a Photoshop file: the RAW development sheet with its live preview, and the sheet
that lists what a Photoshop file needs converted."""

import os
import shutil
import time

import pictures
from driver import check

SCALES = (1,)

FIXTURES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "fixtures")


def sheet_named(title):
    return lambda s: bool(s) and s.get("sheet", {}).get("title") == title


def control(state, name):
    controls = state["sheet"]["controls"]
    check(name in controls, "no control %r in %s" % (name, sorted(controls)))
    return controls[name]


def preview_rendered(s):
    return sheet_named("Develop RAW File")(s) and "Rendering the preview" not in s["sheet"]["controls"]


def crop(editor, shot, region, name):
    """The screenshot's part inside a region of the state file, as its own picture."""
    return pictures.crop(shot, (editor.to_screen(region["x"]), editor.to_screen(region["y"]),
                                editor.to_screen(region["width"]), editor.to_screen(region["height"])),
                         os.path.join(editor.output, name))


def mean_brightness(path):
    return pictures.gray_mean_and_deviation(path)[0]


def walk_a_raw_file_developed_on_its_sheet(editor):
    shutil.copy(os.path.join(FIXTURES, "raw", "plain.dng"), os.path.join(editor.workdir, "plain.dng"))
    editor.launch("plain.dng")
    state = editor.wait_for("the RAW development sheet with its first preview", preview_rendered, 30)
    check(state.get("tabs") and not state["tabs"][0]["document"], "the file came in before the sheet was answered")
    time.sleep(0.3)
    shot = editor.screenshot("raw-sheet-as-shot.png")
    preview = control(state, "Preview")
    before = crop(editor, shot, preview, "raw-preview-as-shot.png")

    # Drag the Exposure slider's knob to the right, as a person would.
    slider = control(state, "Exposure")
    start_value = slider["value"]
    x = editor.to_screen(slider["x"] + slider["width"] / 2)
    y = editor.to_screen(slider["y"] + slider["height"] / 2)
    editor.xdotool("mousemove", str(x), str(y))
    time.sleep(0.1)
    editor.xdotool("mousedown", "1")
    for step in range(1, 11):
        editor.xdotool("mousemove", str(x + step * 8), str(y))
        time.sleep(0.02)
    editor.xdotool("mouseup", "1")
    state = editor.wait_for("the exposure raised",
                            lambda s: preview_rendered(s) and control(s, "Exposure")["value"] > start_value, 10)
    time.sleep(0.5)
    state = editor.wait_for("the preview rendered again", preview_rendered, 10)
    shot = editor.screenshot("raw-sheet-brighter.png")
    after = crop(editor, shot, preview, "raw-preview-brighter.png")
    check(mean_brightness(after) > mean_brightness(before) + 0.02,
          "the preview did not brighten (%.3f -> %.3f)" % (mean_brightness(before), mean_brightness(after)))

    editor.click_region(control(state, "Import"))
    state = editor.wait_for("the developed picture in the tab", lambda s: "sheet" not in s and s["tabs"][0]["document"]
                            and s.get("documentPixels", {}).get("width") == 64, 30)
    check(state["documentPixels"]["height"] == 48, "document %s" % state["documentPixels"])
    editor.screenshot("raw-imported.png")


def walk_a_photoshop_file_lists_its_conversions(editor):
    shutil.copy(os.path.join(FIXTURES, "psd", "agpsd-effects.psd"), os.path.join(editor.workdir, "effects.psd"))
    editor.launch("effects.psd")
    state = editor.wait_for("the conversion list", lambda s: sheet_named("Photoshop File")(s)
                            and "What will be converted" in s["sheet"]["controls"], 30)
    time.sleep(0.3)
    editor.screenshot("psd-conversion-sheet.png")
    check(not state["tabs"][0]["document"], "the file came in before the sheet was answered")
    editor.click_region(control(state, "Import"))
    state = editor.wait_for("the converted file in the tab", lambda s: "sheet" not in s and s["tabs"][0]["document"],
                            30)
    check(state.get("undoName") == "Import Photoshop File", "undo: %s" % state.get("undoName"))
    editor.screenshot("psd-imported.png")
