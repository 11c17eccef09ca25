"""Saving a project, exporting PNG, closing and opening it again, and projects handed on the command line."""

import os
import subprocess
import time

import pictures
from driver import check, Failure, make_png, answer_file_panel, export_png, image_difference


def walk_save_reopen_export(editor):
    """An image saved as a project, exported as PNG, closed, opened again, then handed on the command line."""
    photo = make_png(os.path.join(editor.workdir, "photo.png"), 640, 480)
    editor.launch("photo.png")
    editor.wait_for("the image", lambda s: s["tabs"] and s["tabs"][0]["document"] and s["tabs"][0]["unsaved"])
    package = os.path.join(editor.workdir, "walk.lith")

    editor.focus()
    editor.xdotool("key", "ctrl+s")
    answer_file_panel(editor, "Save Project", os.path.join(editor.workdir, "walk"))
    editor.wait_for("the saved project", lambda s: editor.titles(s) == ["walk"] and not s["tabs"][0]["unsaved"])
    check(os.path.isfile(os.path.join(package, "manifest.json")), "no package at %s" % package)

    exported = export_png(editor, "out.png")
    size = "%dx%d" % pictures.read(exported).size
    check(size == "640x480", "exported size %s" % size)
    difference = image_difference(photo, exported)
    check(difference < 0.01, "the export differs from the image (%.4f)" % difference)

    editor.focus()
    editor.xdotool("key", "ctrl+w")
    editor.wait_for("the closed project", lambda s: len(s["tabs"]) == 1 and not s["tabs"][0]["document"])
    editor.focus()
    editor.xdotool("key", "ctrl+o")
    answer_file_panel(editor, "Open Project", package)
    editor.wait_for("the opened project", lambda s: editor.titles(s) == ["walk"] and s["tabs"][0]["document"])
    time.sleep(0.5)
    state = editor.state()
    check(state["status"]["size"] == "640 \u00d7 480 px", "status size: %s" % state["status"]["size"])
    editor.screenshot("reopened-project.png")

    editor.focus()
    editor.xdotool("key", "ctrl+q")
    try:
        code = editor.processes[0].wait(15)
    except subprocess.TimeoutExpired:
        raise Failure("a saved project asked before quitting")
    check(code == 0, "the program ended with %s" % code)

    # A project and an image on the command line: the project's tab and one for the image.
    make_png(os.path.join(editor.workdir, "b.png"))
    editor.processes.clear()
    editor.launch("walk.lith", "b.png")
    editor.wait_for("tabs walk and Untitled 2",
                    lambda s: editor.titles(s) == ["walk", "Untitled 2"] and all(t["document"] for t in s["tabs"]))
