#!/usr/bin/env python3
"""What every walk through the real editor window shares.

A walk starts Xvfb on a free display (-displayfd), launches the lithovanta
binary there with a home and settings folder of its own, and works the window
with xdotool as a person would: keys, clicks and drags. The editor writes its
tabs, status and the places of its parts to a state file for these tests
(LITHOVANTA_STATE_FILE), so a walk can wait for a state and find what to click.
Screenshots go to the output folder, named with the display scale when it is
not 1.

Walks live in walks/<capability>.py as functions `walk_<name>(editor)`; CMake
finds them and makes one test each (run_walk.py runs one). A walk file with
a line `SCALES = (1, 1.5)` runs at each of those display scales
(QT_SCALE_FACTOR).
"""

import json
import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from with_xvfb import start_xvfb, stop_xvfb  # noqa: E402
import pictures  # noqa: E402

SCREEN = "1400x900x24"


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


class Display:
    """An Xvfb server on a display number it picks itself, bare or with a
    stacking window manager (openbox) on it: window stacking, transient panels
    and Alt-clicks behave differently under one, as on a person's desktop."""

    def __init__(self, window_manager="none", screen=SCREEN):
        self.window_manager = window_manager
        self.screen = screen
        self.manager = None

    def __enter__(self):
        try:
            self.server, self.name = start_xvfb(self.screen)
        except RuntimeError as error:
            raise Failure(str(error))
        if self.window_manager == "openbox":
            self.manager = start_openbox(self.name)
        elif self.window_manager != "none":
            raise Failure("unknown window manager %r" % self.window_manager)
        return self

    def __exit__(self, *exc):
        if self.manager is not None:
            self.manager.terminate()
            try:
                self.manager.wait(10)
            except subprocess.TimeoutExpired:
                self.manager.kill()
        stop_xvfb(self.server)


def start_openbox(display):
    """Starts openbox on the display and waits until it manages the screen
    (it has set _NET_SUPPORTING_WM_CHECK on the root window). On a loaded
    machine openbox now and then ends while it starts (seen once in a CI run,
    never here); it is started again, twice at most, and what it printed is
    kept for the failure message."""
    env = dict(os.environ, DISPLAY=display)
    said = ""
    for _attempt in range(3):
        log = tempfile.TemporaryFile()
        manager = subprocess.Popen(["openbox", "--sm-disable"], env=env, stdin=subprocess.DEVNULL,
                                   stdout=log, stderr=subprocess.STDOUT)
        deadline = time.time() + 20
        while time.time() < deadline:
            if manager.poll() is not None:
                log.seek(0)
                said = log.read().decode(errors="replace").strip()
                log.close()
                break
            out = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=env,
                                 capture_output=True, text=True).stdout
            if "window id" in out:
                log.close()
                return manager
            time.sleep(0.05)
        else:
            manager.kill()
            manager.wait()
            raise Failure("openbox did not take the screen")
        time.sleep(0.5)
    raise Failure("openbox ended at start, three times: %s" % (said or "(it printed nothing)"))


class Editor:
    """The editor and everything a case needs to watch it."""

    def __init__(self, binary, display, workdir, output, scale=1.0, window_manager="none"):
        self.binary = binary
        self.display = display
        self.window_manager = window_manager
        self.workdir = workdir
        self.output = output
        self.scale = scale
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
        self.env.pop("QT_SCALE_FACTOR", None)
        if scale != 1:
            self.env["QT_SCALE_FACTOR"] = str(scale)
        self.processes = []
        self.placed_frames = []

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
                return self.placed(predicate, last)
            time.sleep(0.05)
        raise Failure("timed out waiting for %s; last state: %s" % (what, last))

    def placed(self, predicate, state):
        """Under a window manager a panel or sheet that has just opened (or moved) is framed and placed a moment
        after it shows, and the places the state file gives for its controls move with it: a click at the first
        place read can miss. When the frames of the editor's other windows differ from those a wait last
        returned, this waits until they read the same twice, a quarter second apart (5 s at most), and returns
        the newest state that still answers the predicate."""
        if self.window_manager == "none":
            return state

        def frames(s):
            return [w.get("frame") for w in s.get("windows", [])]

        if frames(state) == self.placed_frames:
            return state
        deadline = time.time() + 5
        while time.time() < deadline:
            time.sleep(0.25)
            now = self.state()
            if now is None or not predicate(now):
                continue
            if frames(now) == frames(state):
                state = now
                break
            state = now
        self.placed_frames = frames(state)
        return state

    def titles(self, state=None):
        return [t["title"] for t in (state or self.state())["tabs"]]

    def main_window(self):
        # A search can come back empty while a popup or tooltip is destroyed under it (the X error ends
        # xdotool's walk through the windows), which a loaded machine makes likelier: asked again a moment later.
        deadline = time.time() + 10
        while True:
            found = self.windows_named("Lithovanta")
            if len(found) == 1 or time.time() > deadline:
                break
            time.sleep(0.2)
        check(len(found) == 1, "expected one editor window, found %d" % len(found))
        return found[0]

    def focus(self):
        window = self.main_window()
        self.xdotool("mousemove", "700", "450")
        time.sleep(0.1)
        self.xdotool("windowfocus", "--sync", window, check_ok=False)
        return window

    def screenshot(self, name):
        stem, ext = os.path.splitext(name)
        if self.scale != 1:
            stem = "%s@%sx" % (stem, self.scale)
        if self.window_manager != "none":
            stem = "%s@%s" % (stem, self.window_manager)
        name = stem + ext
        # What the editor last drew reaches the screen a moment later (a screenshot tool's start-up used to hide it).
        time.sleep(0.3)
        return pictures.grab_screen(self.display.name, os.path.join(self.output, name))

    # ---- A person's hands ----

    def key(self, *keys):
        self.xdotool("key", "--delay", "40", *keys)

    def type_text(self, text):
        self.xdotool("type", "--delay", "20", text)

    def click(self, x, y, button="1"):
        self.xdotool("mousemove", str(int(x)), str(int(y)))
        time.sleep(0.1)
        self.xdotool("click", button)
        time.sleep(0.2)

    def drag(self, start, end, steps=12, hold=0.0):
        """Drags the left button between two screen points in even steps; `hold` waits at the end before letting go."""
        self.xdotool("mousemove", str(int(start[0])), str(int(start[1])))
        time.sleep(0.1)
        self.xdotool("mousedown", "1")
        for step in range(1, steps + 1):
            x = start[0] + (end[0] - start[0]) * step / steps
            y = start[1] + (end[1] - start[1]) * step / steps
            self.xdotool("mousemove", str(int(x)), str(int(y)))
            time.sleep(0.04)
        time.sleep(hold)
        self.xdotool("mouseup", "1")
        time.sleep(0.3)

    def to_screen(self, value):
        """A place the state file gives (in the window's points) in the screen's pixels."""
        return int(round(value * self.scale))

    def click_region(self, region):
        """Clicks the middle of a region of the state file ({"x", "y", "width", "height"})."""
        self.click(self.to_screen(region["x"] + region["width"] / 2),
                   self.to_screen(region["y"] + region["height"] / 2))

    def close(self):
        for process in self.processes:
            if process.poll() is None:
                process.kill()
            process.wait(10)

    def close_for_another_launch(self):
        """Ends the editor and forgets it and its state file, so that the next launch starts afresh."""
        self.close()
        self.processes.clear()
        os.remove(self.state_file)


def make_png(path, width=800, height=600, colors="steelblue-orange"):
    subprocess.run(["convert", "-size", "%dx%d" % (width, height), "gradient:" + colors, path], check=True)
    return path



# ---- Helpers of several walks ----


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
    # Keys typed before the name field has the keyboard would reach the canvas behind the panel.
    editor.wait_for("the keyboard in the %s panel's name field" % title,
                    lambda s: title in s.get("filePanel", {}).get("title", "") and s["filePanel"].get("typing"))
    editor.xdotool("key", "ctrl+a")
    editor.xdotool("type", "--delay", "5", path)
    editor.wait_for("the name typed into the %s panel" % title, lambda s: s.get("filePanel", {}).get("fileName") == path)
    editor.xdotool("key", "Return")


def wait_for_file_panel_gone(editor, title):
    """Waits until the file panel has gone and the keyboard has left its name field. A picture is written before
    its panel has gone: until then a key sent to the window (Ctrl+Z) acts in the name field instead."""
    editor.wait_for("the %s panel gone" % title, lambda s: "filePanel" not in s
                    and (s.get("focus") or {}).get("name") != "fileNameEdit")


def wait_for_file(path, timeout=30):
    deadline = time.time() + timeout
    while time.time() < deadline:
        if os.path.exists(path):
            return
        time.sleep(0.1)
    raise Failure("%s was not written" % path)


def image_difference(a, b):
    """The mean absolute difference of two pictures' pixels, 0 to 1."""
    return pictures.mean_absolute_difference(a, b)


def open_photo(editor):
    """Launches the editor on a 640 x 480 picture and waits for its document and tool buttons."""
    make_png(os.path.join(editor.workdir, "photo.png"), 640, 480)
    editor.launch("photo.png")
    state = editor.wait_for("the image", lambda s: s["tabs"] and s["tabs"][0]["document"] and s.get("layer")
                            and s.get("toolButtons"))
    editor.focus()
    return settled_document(editor, state)


def window_fills_room(state):
    """Whether the window's frame (its title bar and borders, where a window manager frames it) has taken the
    room its screen offers, as the window does when it starts."""
    frame, room = state.get("windowFrame"), state.get("screenRoom")
    # The frame's margins are whole pixels, rounded to points at a display scale of 1.5.
    return (frame is not None and room is not None and abs(frame["width"] - room[0]) <= 1
            and abs(frame["height"] - room[1]) <= 1)


def settled_document(editor, state, timeout=15):
    """The state once the document's place on screen has stopped changing: the first frame can show the
    picture at 100 % before the window reaches its final size and the fit follows, and a picture taken
    then is not the one a later step sees. A zoomed document may lie past the screen's corner: open_image
    checks that a picture just opened lies inside the canvas."""
    deadline = time.monotonic() + timeout
    # The window takes its screen's room a moment after it shows, and the fit follows; on a busy machine
    # that can take longer than the half second below.
    state = editor.wait_for("the window at its full size", lambda s: window_fills_room(s), timeout)
    # A document's first frame samples its layers' full pixels; the frame drawn from the reduced levels follows.
    state = editor.wait_for("the canvas drawn from the layers' levels", lambda s: not s.get("canvasPixelsAtHand"), timeout)
    while time.monotonic() < deadline:
        time.sleep(0.5)
        now = editor.state()
        if now is None:
            continue
        place = now.get("document")
        if place == state.get("document"):
            return now
        state = now
    raise Failure("the document kept moving on screen: %s" % state.get("document"))


def settled_state(editor, what, part, timeout=15):
    """The state once `part(state)` reads the same twice in a row, half a second apart: a place the state
    file gives can lag a change by a layout pass, longer on a busy machine."""
    deadline = time.monotonic() + timeout
    state = editor.wait_for(what, lambda s: part(s) is not None, timeout)
    while time.monotonic() < deadline:
        time.sleep(0.5)
        now = editor.state()
        if now is not None and part(now) is not None and part(now) == part(state):
            return now
        state = now if now is not None else state
    raise Failure("%s kept changing: %s" % (what, part(state)))


def wait_for_options_bar(editor, tool, timeout=15):
    """The state once the options bar shows the bar of `tool`: the bar is rebuilt a moment after the tool
    changes, and until then the old bar's controls are where a click lands."""
    return editor.wait_for("the options bar of the %s tool" % tool,
                           lambda s: s.get("tool") == tool and s.get("optionsBarTool") == tool, timeout)


def wait_for_screen(editor, name, problem, timeout=15):
    """A screenshot once `problem(path)` finds nothing wrong with it (None, else what is wrong): what the
    editor draws reaches the screen some time after the state it shows, longer on a busy machine."""
    deadline = time.monotonic() + timeout
    while True:
        path = editor.screenshot(name)
        found = problem(path)
        if found is None:
            return path
        if time.monotonic() > deadline:
            raise Failure(found)
        time.sleep(0.2)


def choose(editor, menu_key, title, shot=None):
    """Opens a menu of the menu bar by its key and clicks the item with that title; `shot` names a screenshot of
    the open menu."""
    editor.key(menu_key)
    state = editor.wait_for("the menu open", lambda s: any(i["text"] == title for i in s.get("openMenu", {})
                                                            .get("items", [])), 10)
    item = next(i for i in state["openMenu"]["items"] if i["text"] == title)
    check(item["enabled"], "%s is dimmed" % title)
    if shot:
        time.sleep(0.3)
        editor.screenshot(shot)
    editor.click_region(item)
    return state


def open_keyboard_shortcuts(editor):
    """Edit > Keyboard Shortcuts…, chosen in the open menu, and waits for the sheet."""
    choose(editor, "alt+e", "Keyboard Shortcuts\u2026")
    return editor.wait_for("the shortcuts sheet", lambda s: s.get("sheet", {}).get("title") == "Keyboard Shortcuts", 10)


def fill_selection_black(editor):
    """Once a marquee is dragged on a selected mask: Alt+Backspace fills the selection black on the mask, Ctrl+D
    drops the selection; returns the state without it."""
    editor.wait_for("a selection", lambda s: s.get("selection") and s.get("lastUndo") == "Rectangular Marquee")
    editor.key("alt+BackSpace")
    editor.wait_for("the mask filled", lambda s: s.get("lastUndo") == "Fill Mask")
    editor.key("ctrl+d")
    return editor.wait_for("no selection", lambda s: "selection" not in s)


def answer_export_panel(editor, path):
    """Answers the open Export PNG panel with `path` and waits for the file and for the panel to go."""
    answer_file_panel(editor, "Export PNG", path)
    wait_for_file(path)
    wait_for_file_panel_gone(editor, "Export PNG")


def export_png(editor, name):
    """File > Export as PNG into the walk's folder (or to `name` where it is a whole path); returns the written
    file's path."""
    path = os.path.join(editor.workdir, name)
    editor.focus()
    editor.xdotool("key", "ctrl+shift+e")
    answer_export_panel(editor, path)
    # The file is whole before the export hands back to the window; until then the project is busy and the
    # menus' commands are off, so a menu opened at once on a loaded machine shows them all disabled.
    editor.wait_for("the export handed back", lambda s: not s.get("busy"))
    time.sleep(0.5)
    return path


def document_inside_canvas(state):
    """Whether the document lies wholly inside the canvas, as the window's fit places a picture just opened."""
    doc, canvas = state.get("document"), state.get("regions", {}).get("canvas")
    if not doc or not canvas:
        return False
    return (doc["x"] >= canvas["x"] - 1 and doc["y"] >= canvas["y"] - 1
            and doc["x"] + doc["width"] <= canvas["x"] + canvas["width"] + 1
            and doc["y"] + doc["height"] <= canvas["y"] + canvas["height"] + 1)


def open_image(editor, path, timeout=30):
    """Launches the editor on a picture of the walk's folder and waits for its document and for its place on
    screen to settle (see settled_document) inside the canvas; returns that state. Under load the window can
    stay at its first size, the picture at 100 % hanging off the canvas, for longer than settled_document's
    pause before it is laid out and fitted: a place still off the canvas is waited out."""
    editor.launch(os.path.basename(path))
    state = editor.wait_for("the image", lambda s: s["tabs"] and s["tabs"][0]["document"])
    deadline = time.monotonic() + timeout
    while True:
        state = settled_document(editor, state)
        if document_inside_canvas(state):
            return state
        if time.monotonic() > deadline:
            raise Failure("the picture opened does not lie inside the canvas: %s in %s"
                          % (state.get("document"), state.get("regions", {}).get("canvas")))


def tool_button(state, tool):
    return next(b for b in state["toolButtons"] if b["tool"] == tool)


def click_tool(editor, tool):
    """Clicks a tool's icon, scrolling the palette with its cue when the icon is out of sight."""
    for _ in range(12):
        state = editor.state()
        button = tool_button(state, tool)
        if button["whole"]:
            editor.click_region(button)
            # A generous bound: on two cores beside the sanitizer build's compilers an editor drawing twenty
            # layers on a software renderer answers a click seconds late.
            return editor.wait_for("the %s tool" % tool, lambda s: s["tool"] == tool, 30)
        # Right after a document opens the palette can be read between two layout passes, its icons placed
        # but its cues not yet shown: only a palette that stays so is a fault.
        cue_deadline = time.monotonic() + 15
        while True:
            cues = state["paletteCues"]
            palette = state["regions"]["palette"]
            below = button["y"] > palette["y"] + palette["height"] / 2
            cue = cues.get("down" if below else "up")
            if cue is not None or button["whole"] or time.monotonic() > cue_deadline:
                break
            time.sleep(0.2)
            state = editor.state() or state
            button = tool_button(state, tool)
        if button["whole"]:
            continue
        check(cue is not None, "the %s tool is out of sight with no cue to reach it" % tool)
        editor.click_region(cue)
        time.sleep(0.2)
    raise Failure("the %s tool never came into sight" % tool)
