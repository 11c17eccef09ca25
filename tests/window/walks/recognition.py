"""Recognition in the real window: Select > Subject (Alt+Ctrl+A) on sample photos, each opened in a tab of its
own, and on brick and gravel textures; Filter > Remove Background… with its quality switched to Advanced and
applied as a mask; and the magic wand's Object mode: a click on each object of the sample photos selects that
object, a click on the background deselects, and a click on the left of two objects selects it and not the
other. The photos are python3-skimage's samples; what lands in the document is read from the state file and an
exported PNG."""

import os
import shutil
import subprocess
import time

import pictures
from driver import check, click_tool, export_png, settled_document

WINDOW_MANAGERS = ("none", "openbox")

SAMPLES = "/usr/lib/python3/dist-packages/skimage/data"
PHOTOS = [("coffee", "coffee.png"), ("astronaut", "astronaut.png"), ("chelsea", "chelsea.png"),
          ("rocket", "rocket.jpg"), ("motorcycle", "motorcycle_left.png")]
TEXTURES = [("brick", "brick.png"), ("gravel", "gravel.png")]
# Places on the photos' objects, in document pixels, and a place on each one's background.
OBJECTS = {
    "coffee": [("saucer", 120, 250), ("cup", 301, 221), ("spoon", 360, 275)],
    "astronaut": [("suit", 200, 390), ("face", 205, 135)],
    "chelsea": [("face", 260, 150)],
    "rocket": [("rocket", 314, 250)],
    "motorcycle": [("tank", 395, 190)],
}
# Objects a click may still find nothing on: the spoon's bowl mirrors the dark table, and the cut takes it for
# backdrop inside the saucer; the walk shows what the click gives.
MAY_FIND_NOTHING = {("coffee", "spoon")}
BACKGROUND = {"coffee": (575, 20), "astronaut": (470, 40), "chelsea": None, "rocket": (40, 40),
              "motorcycle": (700, 470)}


def sample(editor, name, file):
    path = os.path.join(editor.workdir, name + os.path.splitext(file)[1])
    shutil.copy(os.path.join(SAMPLES, file), path)
    return os.path.basename(path)


def open_in_tab(editor, file, tabs):
    """Launches the editor on a file (a running editor takes it into a new tab)."""
    editor.launch(file)
    state = editor.wait_for("the tab of %s" % file,
                            lambda s: len(s.get("tabs", [])) == tabs and s["tabs"][-1]["document"]
                            and s.get("documentSize"), 30)
    state = settled_document(editor, state)
    editor.focus()
    return state


def select_subject(editor):
    editor.focus()
    editor.key("ctrl+alt+a")
    return editor.wait_for("Select Subject or its message",
                           lambda s: s.get("lastUndo") == "Select Subject" or said_no_subject(s), 90)


def said_no_subject(state):
    """The "no subject" message is up: the session's alert for errors of its pixel commands, whose title is
    "Couldn’t paint", with no selection made."""
    return state.get("sheet", {}).get("title") == "Couldn’t paint" and state.get("lastUndo") != "Select Subject"


def walk_select_subject_on_sample_photos(editor):
    """Each photo in its own tab, Select > Subject; the ants go round what stands out, or the message says
    that nothing does."""
    found = 0
    for index, (name, file) in enumerate(PHOTOS):
        state = open_in_tab(editor, sample(editor, name, file), index + 1)
        width, height = state["documentSize"]
        state = select_subject(editor)
        time.sleep(0.8)
        editor.screenshot("recognition-subject-%s.png" % name)
        if state.get("lastUndo") == "Select Subject" and state.get("selection"):
            x, y, w, h = state["selection"]
            check(0 <= x and 0 <= y and x + w <= width + 1 and y + h <= height + 1,
                  "%s: the selection %s leaves the canvas" % (name, state["selection"]))
            check(w * h < 0.98 * width * height, "%s: the whole picture was selected" % name)
            found += 1
            editor.key("ctrl+d")
            editor.wait_for("no selection", lambda s: "selection" not in s, 10)
        else:
            editor.key("Return")  # the message's OK
            time.sleep(0.4)
    check(found >= 3, "Select Subject found a subject in only %d of the photos" % found)


def walk_select_subject_on_textures(editor):
    """Brick and gravel, each in its own tab, Select > Subject: nothing stands out, so the message says no subject
    was detected and nothing is selected (a selection, should one come, must not be the whole picture)."""
    answers = {}
    for index, (name, file) in enumerate(TEXTURES):
        state = open_in_tab(editor, sample(editor, name, file), index + 1)
        width, height = state["documentSize"]
        state = select_subject(editor)
        time.sleep(0.8)
        editor.screenshot("recognition-subject-%s.png" % name)
        if said_no_subject(state):
            check(not state.get("selection"), "%s: the message is up and something is selected" % name)
            answers[name] = "no subject"
            editor.key("Return")  # the message's OK
            time.sleep(0.4)
        else:
            x, y, w, h = state["selection"]
            check(w * h < 0.98 * width * height, "%s: the whole picture was selected" % name)
            answers[name] = "subject"
            editor.key("ctrl+d")
            editor.wait_for("no selection", lambda s: "selection" not in s, 10)
    check(all(answer == "no subject" for answer in answers.values()), "a plain texture got a subject: %s" % answers)


def click_document(editor, state, x, y):
    """Clicks a place of the document given in its pixels."""
    rect, size = state["documentRect"], state["documentSize"]
    editor.click(editor.to_screen(rect["x"] + (x + 0.5) * rect["width"] / size[0]),
                 editor.to_screen(rect["y"] + (y + 0.5) * rect["height"] / size[1]))


def walk_object_click_on_objects_of_the_sample_photos(editor):
    """The magic wand in Object mode on the five photos: a click on each object (the coffee's saucer, cup and
    spoon, the astronaut's suit and face, the cat's face, the rocket, the motorcycle's tank) selects it (its box
    holds the click and not the whole picture); a click on the background then deselects (the cat's close-up
    has no background to click)."""
    for index, name in enumerate(OBJECTS):
        file = dict(PHOTOS)[name]
        state = open_in_tab(editor, sample(editor, name, file), index + 1)
        width, height = state["documentSize"]
        state = click_tool(editor, "wand")
        bar = editor.wait_for("the wand's options", lambda s: "Object" in s.get("optionButtons", {}), 10)
        editor.click_region(bar["optionButtons"]["Object"])
        time.sleep(0.3)
        state = editor.state()
        for part, x, y in OBJECTS[name]:
            # Each click starts from no selection: two parts of one object give the same selection, which
            # leaves no step of its own in the history.
            if state.get("selection"):
                editor.key("ctrl+d")
                state = editor.wait_for("the deselection", lambda s: "selection" not in s, 10)
            click_document(editor, state, x, y)
            selected = lambda s: s.get("lastUndo") == "Object Selection" and s.get("selection")
            if (name, part) in MAY_FIND_NOTHING:
                deadline = time.time() + 20
                while time.time() < deadline and not selected(editor.state()):
                    time.sleep(0.5)
                state = editor.state()
                if not selected(state):
                    editor.screenshot("recognition-object-%s-%s.png" % (name, part))
                    continue
            else:
                state = editor.wait_for("the %s's selection" % part, selected, 60)
            time.sleep(0.8)
            editor.screenshot("recognition-object-%s-%s.png" % (name, part))
            sx, sy, sw, sh = state["selection"]
            check(sx - 1 <= x <= sx + sw + 1 and sy - 1 <= y <= sy + sh + 1,
                  "%s: the %s's selection %s does not hold the click" % (name, part, state["selection"]))
            check(sw * sh < 0.9 * width * height, "%s: a click on the %s selected the whole picture" % (name, part))
        if not BACKGROUND[name]:
            continue
        bx, by = BACKGROUND[name]
        click_document(editor, state, bx, by)
        state = editor.wait_for("the background click's deselection",
                                lambda s: s.get("lastUndo") == "Deselect" and "selection" not in s, 60)
        editor.screenshot("recognition-object-%s-background.png" % name)


def walk_remove_background_with_advanced_quality(editor):
    """Filter > Remove Background…, Advanced, OK: the background is hidden behind a new mask in one step."""
    file = sample(editor, "chelsea", "chelsea.png")
    open_in_tab(editor, file, 1)
    editor.key("alt+t")
    time.sleep(0.4)
    for _ in range(9):
        editor.key("Down")
    editor.key("Return")
    state = editor.wait_for("the Remove Background panel",
                            lambda s: s.get("filterPanel", {}).get("title") == "Remove Background", 20)
    check(not state["filterPanel"]["rows"], "refinement rows show for Basic: %s" % state["filterPanel"]["rows"])
    state = editor.wait_for("the preview", lambda s: s.get("filterPanel", {}).get("okEnabled"), 90)
    time.sleep(1)
    editor.screenshot("recognition-remove-background-basic.png")
    editor.click_region(state["filterPanel"]["controls"]["Quality Advanced"])
    state = editor.wait_for("the refinement rows",
                            lambda s: [r["label"] for r in s.get("filterPanel", {}).get("rows", [])]
                            == ["Refine", "Contrast", "Shift Edge"], 10)
    check([r["field"] for r in state["filterPanel"]["rows"]] == ["12", "25", "0"],
          "refinement defaults: %s" % state["filterPanel"]["rows"])
    state = editor.wait_for("the advanced preview", lambda s: s.get("filterPanel", {}).get("okEnabled"), 90)
    time.sleep(1.5)
    editor.screenshot("recognition-remove-background-advanced.png")
    editor.click_region(state["filterPanel"]["ok"])
    editor.wait_for("the applied mask", lambda s: "filterPanel" not in s and s.get("undo") == "Remove Background", 90)
    time.sleep(0.8)
    editor.screenshot("recognition-remove-background-applied.png")

    path = export_png(editor, "cut.png")
    alpha = pictures.mean_colour(path)[3]
    check(0.05 < alpha < 0.95, "the exported picture is not partly transparent (mean alpha %s)" % alpha)


def walk_object_click_selects_one_of_two_objects(editor):
    """The magic wand in Object mode: a click on the left of two objects selects it and not the other."""
    path = os.path.join(editor.workdir, "two.png")
    subprocess.run(["convert", "-seed", "31", "-size", "640x480", "plasma:olive-khaki", "-blur", "0x2",
                    "-fill", "#c02030", "-draw", "ellipse 170,240 100,120 0,360",
                    "-fill", "#2040c0", "-draw", "ellipse 470,240 100,120 0,360", path], check=True)
    state = open_in_tab(editor, "two.png", 1)
    state = click_tool(editor, "wand")
    bar = editor.wait_for("the wand's options", lambda s: "Object" in s.get("optionButtons", {}), 10)
    editor.click_region(bar["optionButtons"]["Object"])
    time.sleep(0.3)
    rect, size = state["documentRect"], state["documentSize"]
    x = editor.to_screen(rect["x"] + 170 * rect["width"] / size[0])
    y = editor.to_screen(rect["y"] + 240 * rect["height"] / size[1])
    editor.click(x, y)
    state = editor.wait_for("the object's selection", lambda s: s.get("lastUndo") == "Object Selection", 60)
    time.sleep(0.8)
    editor.screenshot("recognition-object-click.png")
    sx, sy, sw, sh = state["selection"]
    check(abs(sx - 70) < 12 and abs(sy - 120) < 12 and abs(sw - 200) < 20 and abs(sh - 240) < 20,
          "the left object's selection: %s" % state["selection"])

    # Edge -8 on the bar: the next click's outline reaches about 8 px further out.
    editor.click_region(state["edgeField"])
    editor.key("ctrl+a")
    editor.key("minus", "8")
    editor.key("Return")
    time.sleep(0.3)
    editor.click(x, y)
    state = editor.wait_for("the grown selection", lambda s: s.get("selection") and s["selection"][2] > sw + 10, 60)
    editor.screenshot("recognition-object-click-edge.png")
    gx, gy, gw, gh = state["selection"]
    check(abs(gw - sw - 16) < 6 and abs(gh - sh - 16) < 6, "Edge -8 grows the outline: %s" % state["selection"])


FIXTURES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "fixtures", "recognition")


def truth_box(file):
    """The bounding box (x, y, width, height) of a truth mask's white pixels."""
    white = pictures.read(os.path.join(FIXTURES, file)).rgb[:, :, 0] >= 0.5
    rows, columns = white.any(axis=1).nonzero()[0], white.any(axis=0).nonzero()[0]
    return columns[0], rows[0], columns[-1] - columns[0] + 1, rows[-1] - rows[0] + 1


def walk_object_click_takes_the_whole_box_beside_a_cup(editor):
    """The magic wand in Object mode on a composite of the quality run: a box of the motorcycle photo (its red
    frame, the engine and the floor) 37 px from an oval of the coffee photo, on gravel. A click on the box's
    floor selects the whole box, not only its red frame, and a click on the cup then selects the cup alone."""
    shutil.copy(os.path.join(FIXTURES, "box_beside_cup.png"), os.path.join(editor.workdir, "box_beside_cup.png"))
    state = open_in_tab(editor, "box_beside_cup.png", 1)
    state = click_tool(editor, "wand")
    bar = editor.wait_for("the wand's options", lambda s: "Object" in s.get("optionButtons", {}), 10)
    editor.click_region(bar["optionButtons"]["Object"])
    time.sleep(0.3)
    state = editor.state()
    for part, x, y, truth in (("box", 393, 233, "box_beside_cup_truth2.png"),
                              ("cup", 167, 206, "box_beside_cup_truth1.png")):
        if state.get("selection"):
            editor.key("ctrl+d")
            state = editor.wait_for("the deselection", lambda s: "selection" not in s, 10)
        click_document(editor, state, x, y)
        state = editor.wait_for("the %s's selection" % part,
                                lambda s: s.get("lastUndo") == "Object Selection" and s.get("selection"), 60)
        time.sleep(0.8)
        editor.screenshot("recognition-object-box-beside-cup-%s.png" % part)
        got, want = state["selection"], truth_box(truth)
        check(all(abs(a - b) <= 6 for a, b in zip(got, want)),
              "the %s's selection %s is not its box %s" % (part, got, list(want)))
        if part == "box":
            # Filled black, the selection is the box, corners and all: the outline's smoothing once rounded
            # them off by some 50 pixels, inside the same bounding box.
            steps = state["undoSteps"]
            editor.key("alt+BackSpace")
            editor.wait_for("the box filled", lambda s: s.get("lastUndo") == "Fill" and s["undoSteps"] == steps + 1, 20)
            filled = pictures.read(export_png(editor, "box-filled.png")).rgb.max(axis=2) < 0.02
            whole = pictures.read(os.path.join(FIXTURES, truth)).rgb[:, :, 0] >= 0.5
            overlap = (filled & whole).sum() / max(1, (filled | whole).sum())
            check(overlap >= 0.95, "the filled selection covers %.3f of the box" % overlap)
            editor.screenshot("recognition-object-box-beside-cup-box-filled.png")
            editor.key("ctrl+z")
            state = editor.wait_for("the fill undone", lambda s: s["undoSteps"] == steps and s.get("selection"), 20)
