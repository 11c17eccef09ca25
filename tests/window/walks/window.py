"""The window as a person sees it with a document open."""

import os
import time

import pictures
from driver import check, make_png


def walk_window_with_a_document(editor):
    """The window as a person sees it: tools, tabs, the canvas size in the status bar. Kept as an artifact."""
    make_png(os.path.join(editor.workdir, "photo.png"), 1024, 768)
    editor.launch("photo.png")
    # The status bar follows the document a moment later: wait for its size too.
    state = editor.wait_for("the document", lambda s: s["tabs"] and s["tabs"][0]["document"]
                            and s.get("status", {}).get("size"))
    time.sleep(0.5)
    state = editor.state()
    shot = editor.screenshot("window-with-document.png")
    status = state["status"]
    check(status["size"] == "1024 \u00d7 768 px", "status size: %s" % status["size"])
    check(status["zoom"].endswith("%"), "status zoom: %s" % status["zoom"])
    check(status["tools"] == 15, "tool buttons: %s" % status["tools"])
    check(editor.titles(state) == ["Untitled"], "tabs: %s" % editor.titles(state))
    # The picture: each region shows something on a dark ground.
    for name in ("palette", "strip", "statusBar", "layers"):
        rect = state["regions"][name]
        mean, deviation = pictures.gray_mean_and_deviation(shot, (rect["x"], rect["y"], rect["width"], rect["height"]))
        check(mean < 0.3, "%s is not dark (mean %.2f)" % (name, mean))
        check(deviation > 0.01, "%s shows nothing (deviation %.3f)" % (name, deviation))
