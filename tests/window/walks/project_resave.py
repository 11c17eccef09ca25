"""A project saved, painted and saved over itself, then closed and opened again: the second save replaces the
package whole (its larger pictures are let go after the save returns), nothing is left beside it, and what opens
is what the window showed."""

import os
import time

import numpy

import pictures
from driver import answer_file_panel, check, export_png, open_image, wait_for_options_bar

WINDOW_MANAGERS = ("none", "openbox")


def noisy_photo(path, width, height):
    """A gradient with fine noise, as a photograph is: its layer's picture in the package is far above the size
    from which a replaced package's files are let go after the save."""
    array = pictures.gradient(width, height, "steelblue", "orange")
    noise = numpy.random.default_rng(5).integers(-12, 13, size=array[..., :3].shape)
    array[..., :3] = numpy.clip(array[..., :3].astype(int) + noise, 0, 255).astype(array.dtype)
    return pictures.write_png(array, path)


def beside(folder, stem):
    return sorted(name for name in os.listdir(folder) if stem in name)


def walk_saved_over_itself_then_reopened(editor):
    """Ctrl+S to a new package, a brush stroke, Ctrl+S over it, Ctrl+W, Ctrl+O: the stroke is in the project."""
    width, height = 2048, 1536
    photo = noisy_photo(os.path.join(editor.workdir, "photo.png"), width, height)
    doc = open_image(editor, photo, 60)["document"]

    def at(u, v):
        return int(doc["x"] + (u + 0.5) * doc["width"] / width), int(doc["y"] + (v + 0.5) * doc["height"] / height)

    editor.focus()
    editor.key("ctrl+s")
    answer_file_panel(editor, "Save Project", os.path.join(editor.workdir, "resave"))
    editor.wait_for("the saved project", lambda s: editor.titles(s) == ["resave"] and not s["tabs"][0]["unsaved"], 60)
    package = os.path.join(editor.workdir, "resave.lith")
    first = sorted(os.listdir(package))
    check("manifest.json" in first, "no manifest in %s" % first)

    editor.focus()
    editor.key("b")
    wait_for_options_bar(editor, "brush")
    steps = editor.state()["undoSteps"]
    editor.drag(at(200, 700), at(1850, 800), steps=20)
    editor.wait_for("the stroke", lambda s: s["undoSteps"] == steps + 1 and s["tabs"][0]["unsaved"], 30)

    editor.focus()
    editor.key("ctrl+s")
    editor.wait_for("the project saved again", lambda s: not s["tabs"][0]["unsaved"], 60)
    # Whatever the save made on its way is gone, and the old package with it, when the save has returned.
    time.sleep(0.5)
    check(beside(editor.workdir, "resave") == ["resave.lith"], "beside the package: %s" % beside(editor.workdir, "resave"))
    check(sorted(os.listdir(package)) == first, "the package holds %s, first %s" % (sorted(os.listdir(package)), first))
    shown = export_png(editor, "shown.png")

    editor.focus()
    editor.key("ctrl+w")
    editor.wait_for("the closed project", lambda s: len(s["tabs"]) == 1 and not s["tabs"][0]["document"])
    editor.focus()
    editor.key("ctrl+o")
    answer_file_panel(editor, "Open Project", package)
    editor.wait_for("the opened project", lambda s: editor.titles(s) == ["resave"] and s["tabs"][0]["document"], 60)
    time.sleep(0.5)
    editor.screenshot("resaved-project-reopened.png")
    reopened = export_png(editor, "reopened.png")
    check(pictures.pixels_apart(shown, reopened) == 0, "the project opened is not what the window showed")
    check(pictures.pixels_apart(photo, reopened) > 1000, "the stroke is not in the project opened")
