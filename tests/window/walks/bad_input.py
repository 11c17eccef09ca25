"""Files that cannot be opened never break the window."""

import os
import shutil
import time

from driver import check, make_png


def walk_bad_input_never_breaks_the_window(editor):
    """Missing files, a plain folder, garbage and a hundred files at once: alerts or nothing, never a crash."""
    make_png(os.path.join(editor.workdir, "keep.png"))
    editor.launch("keep.png")
    editor.wait_for("the first image", lambda s: s["tabs"] and s["tabs"][0]["document"] and s["tabs"][0]["unsaved"])
    folder = os.path.join(editor.workdir, "not-a-package")
    os.makedirs(folder)
    bad = os.path.join(editor.workdir, "bad.lith")
    os.makedirs(bad)
    with open(os.path.join(bad, "manifest.json"), "w") as f:
        f.write("{ not json")
    garbage = ["", "\x01\x02", "--nonsense", "/no/such/file.png", "x" * 5000, folder, bad]
    check(editor.launch(*garbage).wait(20) == 0, "a second launch with garbage did not end")
    # A hundred copies of one small picture (one drawing, not a hundred).
    many = [make_png(os.path.join(editor.workdir, "many-000.png"), 16, 16, "red-blue")]
    for i in range(1, 100):
        many.append(shutil.copyfile(many[0], os.path.join(editor.workdir, "many-%03d.png" % i)))
    check(editor.launch(*many).wait(20) == 0, "a second launch with 100 files did not end")
    # Alerts name what went wrong; each dismissed with Return lets the next come.
    # The wait follows progress: it ends when no new tab has come for 30 s.
    deadline = time.time() + 30
    seen = 0
    while time.time() < deadline:
        check(editor.processes[0].poll() is None, "the editor ended while the files were handed over")
        state = editor.state()
        if state and len(state["tabs"]) >= 101 and not state["managing"]:
            break
        if state and len(state["tabs"]) > seen:
            seen = len(state["tabs"])
            deadline = time.time() + 30
        for alert in editor.windows_named("couldn|Couldn|Import"):
            editor.xdotool("windowfocus", "--sync", alert, check_ok=False)
            editor.xdotool("key", "Return", check_ok=False)
        time.sleep(0.2)
    state = editor.state()
    check(len(state["tabs"]) >= 101, "tabs after the hand-overs: %d" % len(state["tabs"]))
    check(state["tabs"][0]["title"] == "Untitled" and state["tabs"][0]["unsaved"], "the unsaved first tab was lost")
    check(editor.processes[0].poll() is None, "the editor ended")
    editor.main_window()
