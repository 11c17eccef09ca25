"""Project tabs: a second launch hands its file over as a tab; dragging a tab reorders."""

import os
import shutil
import time

from driver import check, make_png


def walk_second_launch_adds_a_tab(editor):
    """A second launch hands its file to the running editor: one window, one more tab."""
    make_png(os.path.join(editor.workdir, "x.png"))
    make_png(os.path.join(editor.workdir, "c.png"), 300, 200)
    editor.launch("x.png")
    editor.wait_for("the first image", lambda s: len(s["tabs"]) == 1 and s["tabs"][0]["document"])
    second = editor.launch("c.png")
    check(second.wait(20) == 0, "the second launch did not end by itself")
    state = editor.wait_for("a second tab", lambda s: len(s["tabs"]) == 2 and all(t["document"] for t in s["tabs"]))
    check(editor.titles(state) == ["Untitled", "Untitled 2"], "tabs: %s" % editor.titles(state))
    editor.main_window()


def walk_tab_drag_reorders(editor):
    """Dragging tab B past C puts B after C."""
    make_png(os.path.join(editor.workdir, "a.png"), 200, 200)
    for name in ("b.png", "c.png"):
        shutil.copyfile(os.path.join(editor.workdir, "a.png"), os.path.join(editor.workdir, name))
    editor.launch("a.png", "b.png", "c.png")
    state = editor.wait_for("three tabs", lambda s: len(s["tabs"]) == 3 and all(t["document"] for t in s["tabs"]) and
                            all("x" in t for t in s["tabs"]))
    b, c = state["tabs"][1], state["tabs"][2]
    y = b["y"] + b["height"] // 2
    start = b["x"] + 20
    end = c["x"] + c["width"] - 10
    editor.focus()
    editor.xdotool("mousemove", str(start), str(y))
    editor.xdotool("mousedown", "1")
    for step in range(1, 11):
        editor.xdotool("mousemove", str(start + (end - start) * step // 10), str(y))
        time.sleep(0.03)
    editor.xdotool("mouseup", "1")
    state = editor.wait_for("the new order",
                            lambda s: [t["title"] for t in s["tabs"]] == ["Untitled", "Untitled 3", "Untitled 2"], 10)
    check([t["title"] for t in state["tabs"] if t["selected"]] == ["Untitled 2"], "the dragged tab is not selected")
