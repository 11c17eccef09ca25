"""File panels start where the person last worked: Save As and the exports in the saved project's own folder,
every other panel in the folder last chosen in its kind (kept in the settings, so also after a restart), and
never in the folder the editor was started from."""

import os
import subprocess
import time

from driver import Failure, answer_export_panel, answer_file_panel, check, make_png


def panel_folder(editor, title):
    state = editor.wait_for("the %s panel" % title,
                            lambda s: s.get("filePanel", {}).get("title") == title, 15)
    return os.path.realpath(state["filePanel"]["directory"])


def close_panel(editor):
    editor.key("Escape")
    editor.wait_for("the panel to close", lambda s: "filePanel" not in s, 10)


def walk_panels_start_where_the_person_last_worked(editor):
    home = os.path.realpath(editor.env["HOME"])
    projects = os.path.join(editor.workdir, "projects")
    exports = os.path.join(editor.workdir, "exports")
    os.makedirs(projects)
    os.makedirs(exports)
    make_png(os.path.join(editor.workdir, "photo.png"), 320, 240)
    editor.launch("photo.png")  # started from the work folder
    editor.wait_for("the image", lambda s: s["tabs"] and s["tabs"][0]["document"])

    editor.focus()
    editor.key("ctrl+s")
    check(panel_folder(editor, "Save Project") == home, "the first save starts outside the home folder")
    answer_file_panel(editor, "Save Project", os.path.join(projects, "walk"))
    editor.wait_for("the saved project", lambda s: editor.titles(s) == ["walk"] and not s["tabs"][0]["unsaved"])

    # After the save: the export starts in the project's own folder.
    editor.focus()
    editor.key("ctrl+shift+e")
    check(panel_folder(editor, "Export PNG") == os.path.realpath(projects), "Export PNG did not start by the project")
    editor.screenshot("export-panel-in-the-project-folder.png")
    answer_export_panel(editor, os.path.join(exports, "out.png"))
    time.sleep(0.3)

    editor.focus()
    editor.key("ctrl+w")
    editor.wait_for("the closed project", lambda s: len(s["tabs"]) == 1 and not s["tabs"][0]["document"])
    editor.focus()
    editor.key("ctrl+q")
    try:
        code = editor.processes[0].wait(15)
    except subprocess.TimeoutExpired:
        raise Failure("the editor did not quit")
    check(code == 0, "the program ended with %s" % code)

    # Started again on an unsaved picture: each kind of panel starts where it was last used.
    make_png(os.path.join(editor.workdir, "b.png"), 200, 100)
    editor.processes.clear()
    editor.launch("b.png")
    editor.wait_for("the second image", lambda s: s["tabs"] and s["tabs"][0]["document"])
    editor.focus()
    editor.key("ctrl+shift+e")
    check(panel_folder(editor, "Export PNG") == os.path.realpath(exports), "Export PNG forgot its last folder")
    close_panel(editor)
    editor.focus()
    editor.key("ctrl+s")
    check(panel_folder(editor, "Save Project") == os.path.realpath(projects), "Save forgot its last folder")
    close_panel(editor)
    editor.focus()
    editor.key("ctrl+o")
    check(panel_folder(editor, "Open Project") == home, "Open Project starts in the start folder")
    close_panel(editor)
