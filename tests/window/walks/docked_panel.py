"""A panel docked along the window's right edge (the Camera Raw Filter's) lies over the window's right end: the
toolbar's Fit, 100%, zoom in and zoom out buttons stay in sight beside it and work at every width the window
takes, and every control of the Move tool's options bar can be brought into sight by its scroll cues."""

import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from driver import Failure, check, click_tool, open_photo, settled_state, wait_for_options_bar  # noqa: E402
from filters import choose_filter  # noqa: E402

SCALES = (1, 1.5)

VIEW_BUTTONS = ("Fit canvas in window", "Actual pixels", "Zoom in", "Zoom out")


def right(region):
    return region["x"] + region["width"]


def docked_and_settled(editor, what):
    """The state once the docked panel's frame and the view buttons stay where they are: the toolbar makes room
    for the panel a layout pass after the panel docks or the window changes width."""
    return settled_state(editor, what,
                         lambda s: (s.get("filterPanel", {}).get("frame"), s.get("viewButtons"))
                         if s.get("filterPanel") else None)


def resize_window(editor, width):
    """The window `width` points wide (its height kept); the state once the docked panel has followed."""
    window = editor.main_window()
    geometry = dict(line.split("=") for line in editor.xdotool("getwindowgeometry", "--shell", window).split())
    editor.xdotool("windowsize", window, str(editor.to_screen(width)), geometry["HEIGHT"])
    # Until the editor has taken the new size, the state reads the same twice in a row and would pass as settled.
    editor.wait_for("the window %d points wide" % width, lambda s: s.get("windowSize", [0])[0] == width, 15)
    return docked_and_settled(editor, "the window %d points wide" % width)


def check_view_buttons(editor, state, width):
    """Each view button shows, clear of the docked panel, and does what it says."""
    frame = state["filterPanel"]["frame"]
    for name in VIEW_BUTTONS:
        button = state["viewButtons"][name]
        check(button["shown"] and button["enabled"], "%s is not shown at %d points: %s" % (name, width, button))
        check(button["x"] >= 0 and right(button) <= frame["x"],
              "%s (%s) is under the docked panel (%s) at %d points" % (name, button, frame, width))

    def click(name, what, predicate):
        editor.click_region(editor.state()["viewButtons"][name])
        return editor.wait_for("%s at %d points" % (what, width), predicate, 15)

    state = click("Actual pixels", "100 %", lambda s: abs(s["zoom"] - 1) < 1e-9)
    state = click("Zoom in", "a closer zoom", lambda s: s["zoom"] > 1.01)
    closer = state["zoom"]
    click("Zoom out", "a farther zoom", lambda s: s["zoom"] < closer - 0.01)
    click("Zoom in", "a closer zoom again", lambda s: abs(s["zoom"] - closer) < 1e-9)

    def fitted(s):
        doc, canvas = s["documentRect"], s["regions"]["canvas"]
        return (doc["x"] >= canvas["x"] - 1 and right(doc) <= right(canvas) + 1 and
                doc["y"] >= canvas["y"] - 1 and doc["y"] + doc["height"] <= canvas["y"] + canvas["height"] + 1)

    # Close enough that the picture overflows the canvas area, then Fit brings it whole into the area.
    state = editor.state()
    while fitted(state):
        zoom = state["zoom"]
        state = click("Zoom in", "a closer zoom", lambda s: s["zoom"] > zoom + 0.01)
    return click("Fit canvas in window", "the picture fitted", fitted)


def bar_controls(state):
    """The options bar's controls (not its cues), left to right."""
    bar = state["regions"]["optionsBar"]
    cues = {cue["name"] for cue in state["optionsBarCues"]}
    found = [(name, c) for name, c in state["controls"].items()
             if name not in cues and bar["y"] <= c["y"] + c["height"] / 2 <= bar["y"] + bar["height"]]
    return sorted(found, key=lambda item: item[1]["x"])


def bring_into_sight(editor, name):
    """Clicks the cue between a control and the sight until the control shows whole; the number of clicks."""
    for clicks in range(16):
        state = settled_state(editor, "the options bar", lambda s: (s["controls"].get(name), s["optionsBarCues"]))
        control = state["controls"][name]
        if control["whole"]:
            return clicks
        # The first cue in sight that stands between: an inner strip's before the bar's own.
        cues = [c for c in state["optionsBarCues"] if c["whole"]]
        beyond = [c for c in cues if c["side"] == "right" and c["x"] < right(control)]
        before = [c for c in cues if c["side"] == "left" and right(c) > control["x"]]
        check(beyond or before, "%s is cut off with no cue to reach it: %s, cues %s" % (name, control, cues))
        cue = min(beyond, key=lambda c: c["x"]) if beyond else max(before, key=lambda c: c["x"])
        if clicks == 0:
            editor.screenshot("docked-options-bar-cue.png")
        editor.click_region(cue)
    raise Failure("%s never came into sight: %s, cues %s" % (name, control, state["optionsBarCues"]))


def walk_view_buttons_and_options_bar_beside_the_panel(editor):
    state = open_photo(editor)
    choose_filter(editor, 8, "Camera Raw Filter")
    state = docked_and_settled(editor, "the Camera Raw panel docked")
    frame = state["filterPanel"]["frame"]
    widest = int(round(right(frame)))
    widths = sorted({widest, 1000, 800}, reverse=True) if widest > 1000 else [widest, 800]
    for width in widths:
        state = resize_window(editor, width) if width != widest else state
        state = check_view_buttons(editor, state, width)
        time.sleep(0.3)
        editor.screenshot("docked-view-buttons-%d.png" % width)

    # The Move tool's bar at the narrowest width: every control reachable beside the panel.
    click_tool(editor, "move")
    state = wait_for_options_bar(editor, "move")
    names = [name for name, _ in bar_controls(settled_state(editor, "the Move bar", lambda s: s["controls"]))]
    check(len(names) >= 6, "the Move bar's controls: %s" % names)
    scrolled = 0
    for name in names:
        scrolled += bring_into_sight(editor, name)
        state = editor.state()
        control = state["controls"][name]
        check(right(control) <= state["filterPanel"]["frame"]["x"], "%s is under the docked panel: %s" % (name, control))
    check(scrolled > 0, "every control of %s fits beside the panel at 800 points: nothing to scroll" % names)
    time.sleep(0.3)
    editor.screenshot("docked-options-bar-scrolled.png")
