#!/usr/bin/env python3
"""Drives the real editor window from outside, on an X server of its own.

Each case starts Xvfb on a free display, launches the lithovanta binary there
with a settings folder of its own, and works the window with xdotool as a
person would: keys, clicks and drags. The editor writes its tabs (titles,
places on the screen) to a state file for these tests (LITHOVANTA_STATE_FILE),
so a case can wait for a state and find what to click.

usage: window_test.py --binary PATH --output DIR CASE
"""

import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from with_xvfb import start_xvfb, stop_xvfb  # noqa: E402

SCREEN = "1400x900x24"


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


class Display:
    """An Xvfb server on a display number it picks itself."""

    def __enter__(self):
        try:
            self.server, self.name = start_xvfb(SCREEN)
        except RuntimeError as error:
            raise Failure(str(error))
        return self

    def __exit__(self, *exc):
        stop_xvfb(self.server)


class Editor:
    """The editor and everything a case needs to watch it."""

    def __init__(self, binary, display, workdir, output):
        self.binary = binary
        self.display = display
        self.workdir = workdir
        self.output = output
        self.state_file = os.path.join(workdir, "state.json")
        self.env = dict(os.environ)
        home = os.path.join(workdir, "home")
        os.makedirs(home, exist_ok=True)
        runtime = os.path.join(workdir, "runtime")
        os.makedirs(runtime, mode=0o700, exist_ok=True)
        self.env.update({
            "DISPLAY": display.name,
            "HOME": home,
            "XDG_CONFIG_HOME": os.path.join(home, ".config"),
            "XDG_RUNTIME_DIR": runtime,
            "QT_QPA_PLATFORM": "xcb",
            "LITHOVANTA_STATE_FILE": self.state_file,
        })
        self.env.pop("LV_TESTING", None)
        self.processes = []

    def launch(self, *files):
        log = open(os.path.join(self.workdir, "editor-%d.log" % len(self.processes)), "w")
        process = subprocess.Popen([self.binary, *files], cwd=self.workdir, env=self.env, stdout=log, stderr=log)
        self.processes.append(process)
        return process

    def xdotool(self, *args, check_ok=True):
        result = subprocess.run(["xdotool", *args], env=self.env, capture_output=True, text=True, timeout=20)
        if check_ok and result.returncode != 0:
            raise Failure("xdotool %s failed: %s" % (" ".join(args), result.stderr))
        return result.stdout.strip()

    def windows_named(self, name):
        out = self.xdotool("search", "--onlyvisible", "--name", name, check_ok=False)
        return [w for w in out.split() if w]

    def state(self):
        try:
            with open(self.state_file) as f:
                return json.load(f)
        except (OSError, ValueError):
            return None

    def wait_for(self, what, predicate, timeout=30):
        deadline = time.time() + timeout
        last = None
        while time.time() < deadline:
            for process in self.processes[:1]:
                check(process.poll() is None, "the editor ended while waiting for %s" % what)
            last = self.state()
            if last is not None and predicate(last):
                return last
            time.sleep(0.05)
        raise Failure("timed out waiting for %s; last state: %s" % (what, last))

    def titles(self, state=None):
        return [t["title"] for t in (state or self.state())["tabs"]]

    def main_window(self):
        found = self.windows_named("Lithovanta")
        check(len(found) == 1, "expected one editor window, found %d" % len(found))
        return found[0]

    def focus(self):
        window = self.main_window()
        self.xdotool("mousemove", "700", "450")
        time.sleep(0.1)
        self.xdotool("windowfocus", "--sync", window, check_ok=False)
        return window

    def screenshot(self, name):
        path = os.path.join(self.output, name)
        subprocess.run(["import", "-window", "root", path], env=self.env, check=True, timeout=30)
        return path

    def close(self):
        for process in self.processes:
            if process.poll() is None:
                process.kill()
            process.wait(10)


def make_png(path, width=800, height=600, colors="steelblue-orange"):
    subprocess.run(["convert", "-size", "%dx%d" % (width, height), "gradient:" + colors, path], check=True)
    return path


# ---- Cases ---------------------------------------------------------------------------------------


def wait_for_window(editor, name, timeout=15):
    deadline = time.time() + timeout
    while time.time() < deadline:
        found = editor.windows_named(name)
        if found:
            return found[0]
        time.sleep(0.1)
    raise Failure("no window named %s" % name)


def answer_file_panel(editor, title, path):
    """Types a path into the file panel of that title and presses Return."""
    panel = wait_for_window(editor, title)
    editor.xdotool("windowfocus", "--sync", panel, check_ok=False)
    time.sleep(0.3)
    editor.xdotool("key", "ctrl+a")
    editor.xdotool("type", "--delay", "5", path)
    editor.xdotool("key", "Return")


def wait_for_file(path, timeout=30):
    deadline = time.time() + timeout
    while time.time() < deadline:
        if os.path.exists(path):
            return
        time.sleep(0.1)
    raise Failure("%s was not written" % path)


def image_difference(a, b):
    """The mean absolute difference of two pictures' pixels, 0 to 1."""
    out = subprocess.run(["compare", "-metric", "MAE", a, b, "null:"], capture_output=True, text=True)
    return float(out.stderr.split("(")[1].split(")")[0])


def case_save_reopen_export(editor):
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

    exported = os.path.join(editor.workdir, "out.png")
    editor.focus()
    editor.xdotool("key", "ctrl+shift+e")
    answer_file_panel(editor, "Export PNG", exported)
    wait_for_file(exported)
    time.sleep(0.3)
    size = subprocess.run(["identify", "-format", "%wx%h", exported], capture_output=True, text=True).stdout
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


def case_jpeg_export_sheet(editor):
    """Export JPEG shows its sheet with the encoded preview; Export asks for a name and writes that file."""
    photo = make_png(os.path.join(editor.workdir, "photo.png"), 640, 480)
    editor.launch("photo.png")
    editor.wait_for("the image", lambda s: s["tabs"] and s["tabs"][0]["document"])
    editor.focus()
    editor.xdotool("key", "ctrl+alt+shift+s")
    sheet = wait_for_window(editor, "Export JPEG")
    time.sleep(1.5)  # the encode starts 0.2 s after the sheet shows
    editor.screenshot("jpeg-export-sheet.png")
    editor.xdotool("windowfocus", "--sync", sheet, check_ok=False)
    editor.xdotool("key", "Return")
    time.sleep(1)
    exported = os.path.join(editor.workdir, "out.jpg")
    answer_file_panel(editor, "Export JPEG", exported)
    wait_for_file(exported)
    time.sleep(0.3)
    found = subprocess.run(["identify", "-format", "%m %wx%h", exported], capture_output=True, text=True).stdout
    check(found == "JPEG 640x480", "exported file: %s" % found)
    difference = image_difference(photo, exported)
    check(difference < 0.03, "the JPEG differs too much from the image (%.4f)" % difference)


def case_second_launch_adds_a_tab(editor):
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


def case_quit_asks_about_the_selected_tab_first(editor):
    """Ctrl+Q with two unsaved tabs: the selected tab is asked first; Cancel keeps the program running."""
    make_png(os.path.join(editor.workdir, "x.png"))
    make_png(os.path.join(editor.workdir, "y.png"))
    editor.launch("x.png", "y.png")
    editor.wait_for("two unsaved tabs", lambda s: len(s["tabs"]) == 2 and all(t["unsaved"] for t in s["tabs"]))
    editor.focus()
    editor.xdotool("key", "ctrl+q")
    deadline = time.time() + 10
    alerts = []
    while time.time() < deadline and not alerts:
        alerts = editor.windows_named("Save changes to")
        time.sleep(0.1)
    check(alerts, "no question about unsaved changes")
    check(editor.windows_named("Save changes to Untitled\\?"), "the question does not name the project")
    state = editor.state()
    selected = [t["title"] for t in state["tabs"] if t["selected"]]
    check(selected == ["Untitled 2"], "asked while %s was selected" % selected)
    editor.screenshot("quit-question.png")
    editor.xdotool("windowfocus", "--sync", alerts[0], check_ok=False)
    editor.xdotool("key", "Escape")
    editor.wait_for("the question to close", lambda s: not s["managing"])
    time.sleep(0.5)
    check(not editor.windows_named("Save changes to"), "the question stayed")
    check(editor.processes[0].poll() is None, "Cancel did not keep the program running")
    editor.main_window()

    # Quitting again and answering Don't Save for both ends the program.
    editor.focus()
    editor.xdotool("key", "ctrl+q")
    for _ in range(2):
        deadline = time.time() + 10
        alerts = []
        while time.time() < deadline and not alerts:
            alerts = editor.windows_named("Save changes to")
            time.sleep(0.1)
        check(alerts, "no question about unsaved changes on the second quit")
        editor.xdotool("windowfocus", "--sync", alerts[0], check_ok=False)
        editor.xdotool("key", "Tab", "Tab", "space")
        time.sleep(0.5)
    try:
        code = editor.processes[0].wait(10)
    except subprocess.TimeoutExpired:
        raise Failure("the program did not end after Don't Save")
    check(code == 0, "the program ended with %s" % code)


def case_window_with_a_document(editor):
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
        stats = subprocess.run(
            ["convert", shot, "-crop", "%dx%d+%d+%d" % (rect["width"], rect["height"], rect["x"], rect["y"]),
             "-colorspace", "Gray", "-format", "%[fx:mean] %[fx:standard_deviation]", "info:"],
            capture_output=True, text=True, check=True).stdout.split()
        mean, deviation = float(stats[0]), float(stats[1])
        check(mean < 0.3, "%s is not dark (mean %.2f)" % (name, mean))
        check(deviation > 0.01, "%s shows nothing (deviation %.3f)" % (name, deviation))


def case_tab_drag_reorders(editor):
    """Dragging tab B past C puts B after C."""
    for name in ("a.png", "b.png", "c.png"):
        make_png(os.path.join(editor.workdir, name), 200, 200)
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


def case_bad_input_never_breaks_the_window(editor):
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
    many = []
    for i in range(100):
        many.append(make_png(os.path.join(editor.workdir, "many-%03d.png" % i), 16, 16, "red-blue"))
    check(editor.launch(*many).wait(20) == 0, "a second launch with 100 files did not end")
    # Alerts name what went wrong; each dismissed with Return lets the next come.
    deadline = time.time() + 90
    while time.time() < deadline:
        state = editor.state()
        if state and len(state["tabs"]) >= 101 and not state["managing"]:
            break
        for alert in editor.windows_named("couldn|Couldn|Import"):
            editor.xdotool("windowfocus", "--sync", alert, check_ok=False)
            editor.xdotool("key", "Return", check_ok=False)
        time.sleep(0.2)
    state = editor.state()
    check(len(state["tabs"]) >= 101, "tabs after the hand-overs: %d" % len(state["tabs"]))
    check(state["tabs"][0]["title"] == "Untitled" and state["tabs"][0]["unsaved"], "the unsaved first tab was lost")
    check(editor.processes[0].poll() is None, "the editor ended")
    editor.main_window()


def pixel(path, x, y):
    """The colour of one pixel of a picture file as (r, g, b), 0 to 255."""
    at = "p{%d,%d}" % (x, y)
    fmt = ",".join("%%[fx:int(255*%s.%s+0.5)]" % (at, c) for c in "rgb")
    out = subprocess.run(["convert", path, "-format", fmt, "info:"], capture_output=True, text=True, check=True).stdout
    return tuple(int(v) for v in out.split(","))


def differing_pixels(a, b):
    out = subprocess.run(["compare", "-metric", "AE", a, b, "null:"], capture_output=True, text=True)
    return int(float(out.stderr.split()[0]))


def export_png(editor, path):
    editor.focus()
    editor.xdotool("key", "ctrl+shift+e")
    answer_file_panel(editor, "Export PNG", path)
    wait_for_file(path)
    time.sleep(0.5)


def case_paint_walk(editor):
    """Paint a stroke on a photo and undo it, drag a gradient, clone from an Alt-clicked source."""
    photo = os.path.join(editor.workdir, "photo.png")
    subprocess.run(["convert", "-size", "640x480", "gradient:steelblue-orange", "-fill", "red",
                    "-draw", "rectangle 60,60 120,120", photo], check=True)
    editor.launch("photo.png")
    state = editor.wait_for("the photo on the canvas",
                            lambda s: s["tabs"] and s["tabs"][0]["document"] and "document" in s)
    time.sleep(0.5)
    doc = editor.state()["document"]

    def at(u, v):
        return str(int(doc["x"] + (u + 0.5) * doc["width"] / 640)), str(int(doc["y"] + (v + 0.5) * doc["height"] / 480))

    def drag(points, modifiers=()):
        editor.xdotool("mousemove", *at(*points[0]))
        time.sleep(0.1)
        for key in modifiers:
            editor.xdotool("keydown", key)
        editor.xdotool("mousedown", "1")
        for p in points[1:]:
            time.sleep(0.02)
            editor.xdotool("mousemove", *at(*p))
        time.sleep(0.1)
        editor.xdotool("mouseup", "1")
        for key in modifiers:
            editor.xdotool("keyup", key)
        time.sleep(0.5)

    before = os.path.join(editor.workdir, "before.png")
    export_png(editor, before)

    # A brush stroke across the photo: black paint along the path, the rest as it was.
    editor.focus()
    editor.xdotool("key", "b")
    drag([(100 + 10 * i, 240) for i in range(45)])
    editor.screenshot("paint-stroke.png")
    stroke = os.path.join(editor.workdir, "stroke.png")
    export_png(editor, stroke)
    for x in (120, 320, 520):
        check(pixel(stroke, x, 240) == (0, 0, 0), "no paint at %d, 240: %s" % (x, pixel(stroke, x, 240)))
    check(pixel(stroke, 320, 150) == pixel(before, 320, 150), "paint far from the stroke")

    # Ctrl+Z takes it away, byte for byte.
    editor.focus()
    editor.xdotool("key", "ctrl+z")
    time.sleep(0.5)
    undone = os.path.join(editor.workdir, "undone.png")
    export_png(editor, undone)
    check(differing_pixels(before, undone) == 0, "the undone stroke left %d pixels changed" % differing_pixels(before, undone))

    # A gradient drag fills the canvas: black at its start, fading out towards its end.
    editor.focus()
    editor.xdotool("key", "g")
    drag([(200 + 20 * i, 300) for i in range(13)])
    editor.screenshot("gradient-drag.png")
    editor.focus()
    editor.xdotool("key", "Return")
    time.sleep(0.8)
    gradient = os.path.join(editor.workdir, "gradient.png")
    export_png(editor, gradient)
    check(pixel(gradient, 100, 400) == (0, 0, 0), "no gradient start colour: %s" % (pixel(gradient, 100, 400),))
    check(pixel(gradient, 600, 100) == pixel(before, 600, 100), "the gradient's transparent end covers the photo")
    editor.focus()
    editor.xdotool("key", "ctrl+z")
    time.sleep(0.5)

    # The clone stamp copies the red square from an Alt-clicked source.
    editor.focus()
    editor.xdotool("key", "s")
    editor.xdotool("mousemove", *at(90, 90))
    time.sleep(0.1)
    editor.xdotool("keydown", "alt")
    editor.xdotool("click", "1")
    editor.xdotool("keyup", "alt")
    time.sleep(0.3)
    drag([(400 + 2 * i, 300) for i in range(8)])
    editor.screenshot("clone-stamp.png")
    cloned = os.path.join(editor.workdir, "cloned.png")
    export_png(editor, cloned)
    check(pixel(cloned, 405, 300) == (255, 0, 0), "nothing cloned: %s" % (pixel(cloned, 405, 300),))
    check(pixel(cloned, 480, 300) == pixel(before, 480, 300), "cloned beyond the brush")



CASES = {name[len("case_"):]: fn for name, fn in globals().items() if name.startswith("case_")}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True)
    parser.add_argument("--output", required=True)
    parser.add_argument("case", choices=sorted(CASES))
    args = parser.parse_args()
    args.binary = os.path.abspath(args.binary)
    os.makedirs(args.output, exist_ok=True)
    workdir = tempfile.mkdtemp(prefix="lv-window-")
    try:
        with Display() as display:
            editor = Editor(args.binary, display, workdir, args.output)
            try:
                CASES[args.case](editor)
            except Failure as failure:
                try:
                    editor.screenshot("failed-%s.png" % args.case)
                except Exception:
                    pass
                for log in sorted(os.listdir(workdir)):
                    if log.endswith(".log"):
                        print("---- %s" % log)
                        print(open(os.path.join(workdir, log)).read()[-3000:])
                print("FAILED: %s" % failure)
                return 1
            finally:
                editor.close()
    finally:
        shutil.rmtree(workdir, ignore_errors=True)
    print("passed: %s" % args.case)
    return 0


if __name__ == "__main__":
    sys.exit(main())
