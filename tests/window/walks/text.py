"""Text and shapes by hand: the type tool, a click on the picture, "Hello," typed and committed with Ctrl+Return
makes a text layer; a click on that text opens it again for more words, the font picker makes the new word
bold and the bar's colour swatch red, Done ends the edit; the layer turned 30 degrees is opened and typed into
again; the shape tool drags out a rectangle and an ellipse; Undo takes the ellipse away again; the project saved,
closed and opened again still has its text to edit."""

import os
import time

from driver import answer_file_panel, check, click_tool, open_photo, wait_for_options_bar


def canvas_point(editor, state, fx, fy):
    """A point of the canvas area, as fractions of its width and height, in screen pixels."""
    area = state["regions"]["canvas"]
    return (editor.to_screen(area["x"] + area["width"] * fx), editor.to_screen(area["y"] + area["height"] * fy))


def drag(editor, start, end):
    editor.xdotool("mousemove", str(start[0]), str(start[1]))
    time.sleep(0.1)
    editor.xdotool("mousedown", "1")
    for i in range(1, 11):
        x = start[0] + (end[0] - start[0]) * i // 10
        y = start[1] + (end[1] - start[1]) * i // 10
        editor.xdotool("mousemove", str(x), str(y))
        time.sleep(0.03)
    editor.xdotool("mouseup", "1")
    time.sleep(0.3)


def text_layer(state, text):
    found = [layer for layer in state["layers"] if layer.get("text") == text]
    check(len(found) == 1, "no one layer with the text %r: %s" % (text, state["layers"]))
    return found[0]


def box_point(editor, state, layer, dx=0.0, dy=0.0):
    """The screen point at an offset (document pixels) from the middle of a text layer's box."""
    doc = state["documentRect"]
    scale = doc["width"] / state["documentPixels"]["width"]
    x, y, w, h = layer["box"]
    return (editor.to_screen(doc["x"] + (x + w / 2 + dx) * scale), editor.to_screen(doc["y"] + (y + h / 2 + dy) * scale))


def click_control(editor, name):
    state = editor.wait_for("the control " + name, lambda s: name in s.get("controls", {}), 15)
    editor.click_region(state["controls"][name])


def walk_type_a_word_and_draw_a_rectangle(editor):
    state = open_photo(editor)
    layers_before = len(state["layers"])

    # The type tool by its key; a click on the picture opens new text with the keyboard in it.
    editor.key("t")
    state = wait_for_options_bar(editor, "type")
    check("Done" not in state["optionButtons"], "the bar offers Done with nothing open")
    editor.click(*canvas_point(editor, state, 0.35, 0.4))
    editor.wait_for("a text draft", lambda s: "textDraft" in s, 15)
    # The keyboard and the bar follow the draft a moment after it opens.
    editor.wait_for("the keyboard in the text", lambda s: s["focus"]["class"] == "lv::InlineTextEditor", 15)
    editor.wait_for("Done and Cancel on the bar",
                    lambda s: "Done" in s["optionButtons"] and "Cancel" in s["optionButtons"], 15)
    editor.type_text("Hello,")
    editor.wait_for("the typed word in the draft", lambda s: s.get("textDraft", {}).get("text") == "Hello,", 15)
    time.sleep(0.3)
    editor.screenshot("text-typing-hello.png")

    editor.key("ctrl+Return")
    state = editor.wait_for("a text layer", lambda s: "textDraft" not in s and len(s["layers"]) == layers_before + 1,
                            15)
    added = [layer for layer in state["layers"] if layer.get("text") == "Hello,"]
    check(len(added) == 1 and added[0]["name"] == "Hello,", "layers after the commit: %s" % state["layers"])
    check(state["layer"]["name"] == "Hello,", "the active layer is %s" % state["layer"])
    state = editor.wait_for("the keyboard back with the canvas after the commit",
                            lambda s: s["focus"]["class"] == "lv::CanvasView", 15)
    editor.screenshot("text-committed.png")

    # A click on the word with the type tool opens the layer; End, more words, the bar's Done.
    editor.click(*canvas_point(editor, state, 0.4, 0.37))
    editor.wait_for("the layer open again", lambda s: s.get("textDraft", {}).get("text") == "Hello,", 15)
    editor.wait_for("the keyboard in the opened text", lambda s: s["focus"]["class"] == "lv::InlineTextEditor", 15)
    editor.key("End")
    editor.type_text(" world")
    editor.wait_for("the words added", lambda s: s.get("textDraft", {}).get("text") == "Hello, world", 15)
    # "wörld" selected with the keyboard, made bold from the bar's font picker.
    editor.key("ctrl+shift+Left")
    editor.wait_for("the word selected", lambda s: s["textDraft"]["selection"] == [7, 5], 15)
    # The faces are listed off the main thread: the list is searched once it holds them.
    state = editor.wait_for("the faces listed", lambda s: s.get("fontListFilled"), 30)
    editor.click_region(state["fontPicker"])
    editor.wait_for("the list of faces", lambda s: s.get("fontListOpen"), 15)
    # The list finds a face by the letters typed within a moment of each other, timed as the editor reads
    # them: all at once, so that a busy moment between two letters does not start the search again.
    editor.xdotool("type", "--delay", "0", "DejaVuSans-Bold")
    editor.wait_for("the face found in the list", lambda s: s.get("fontListCurrent") == "DejaVuSans-Bold", 15)
    editor.screenshot("text-choosing-a-face.png")
    editor.key("Return")
    state = editor.wait_for("the word in bold", lambda s: s["textDraft"]["fontRuns"] == [[7, 5, "DejaVuSans-Bold"]], 15)
    check(state["textDraft"]["fontName"] == "DejaVu Sans", "the rest of the text changed: %s" % state["textDraft"])
    editor.wait_for("the keyboard back in the text", lambda s: s["focus"]["class"] == "lv::InlineTextEditor", 15)
    time.sleep(0.3)
    editor.screenshot("text-editing-again.png")

    # The bar's colour swatch opens the picker panel on the text colour; a typed red shows on the word at once.
    editor.click_region(editor.state()["optionButtons"]["Text color"])
    click_control(editor, "Hex color")
    editor.key("ctrl+a")
    editor.type_text("FF0000")
    editor.key("Return")
    state = editor.wait_for("the word in red", lambda s: s["textDraft"]["colorRuns"] == [[7, 5, "#ff0000"]], 15)
    check(state["textDraft"]["fontRuns"] == [[7, 5, "DejaVuSans-Bold"]], "the face went: %s" % state["textDraft"])
    time.sleep(0.3)
    editor.screenshot("text-color-picker.png")
    click_control(editor, "OK")
    editor.wait_for("the picker closed", lambda s: "Hex color" not in s.get("controls", {}), 15)
    editor.click_region(editor.state()["optionButtons"]["Done"])
    state = editor.wait_for("the edit ended", lambda s: "textDraft" not in s, 15)
    check(len(state["layers"]) == layers_before + 1, "the edit added a layer: %s" % state["layers"])
    words = text_layer(state, "Hello, world")

    # The move tool and Transform Layer; a Shift-drag of the box's turning knob (28 points above the top edge)
    # through 30 degrees turns the text (Shift keeps 15-degree steps); Return keeps it.
    editor.key("v")
    editor.wait_for("the move tool", lambda s: s["tool"] == "move", 15)
    editor.key("ctrl+t")
    editor.wait_for("the transform box", lambda s: "transformEdit" in s, 15)
    doc = state["documentRect"]
    scale = doc["width"] / state["documentPixels"]["width"]
    cx, cy = box_point(editor, state, words)
    radius = editor.to_screen(words["box"][3] / 2 * scale + 28)
    start = (cx, cy - radius)
    end = (int(cx + radius * 0.5), int(cy - radius * 0.866))
    editor.xdotool("keydown", "shift")
    drag(editor, start, end)
    editor.xdotool("keyup", "shift")
    time.sleep(0.3)
    editor.screenshot("text-turning.png")
    editor.key("Return")
    state = editor.wait_for("the text turned", lambda s: text_layer(s, "Hello, world").get("rotation") == 30, 15)
    steps_turned = state["undoSteps"]

    # The type tool again: a click on the turned text opens it in an editor turned with it; more words, Done.
    editor.key("t")
    editor.wait_for("the type tool", lambda s: s["tool"] == "type", 15)
    words = text_layer(state, "Hello, world")
    editor.click(*box_point(editor, state, words))
    editor.wait_for("the turned layer open", lambda s: s.get("textDraft", {}).get("text") == "Hello, world", 15)
    editor.key("End")
    editor.type_text(" again")
    state = editor.wait_for("the words typed into the turned text", lambda s: s.get("textDraft", {}).get("text") == "Hello, world again",
                            15)
    # Typed right after the red bold word, the new words carry its style on.
    check(state["textDraft"]["colorRuns"] == [[7, 11, "#ff0000"]], "the red run: %s" % state["textDraft"])
    time.sleep(0.3)
    editor.screenshot("text-turned-editing.png")
    editor.click_region(state["optionButtons"]["Done"])
    state = editor.wait_for("the turned edit ended", lambda s: "textDraft" not in s, 15)
    words = text_layer(state, "Hello, world again")
    check(words["rotation"] == 30, "the edit lost the turn: %s" % words)
    check(state["undoSteps"] == steps_turned + 1, "the edit took %d steps" % (state["undoSteps"] - steps_turned))
    check(len(state["layers"]) == layers_before + 1, "the edit added a layer: %s" % state["layers"])
    steps_with_text = state["undoSteps"]

    # The shape tool from its palette icon; a drag draws a rectangle.
    click_tool(editor, "shape")
    state = wait_for_options_bar(editor, "shape")
    check("Rectangle" in state["optionButtons"] and "Fill color" in state["optionButtons"],
          "the shape bar shows %s" % sorted(state["optionButtons"]))
    editor.click_region(state["optionButtons"]["Rectangle"])
    drag(editor, canvas_point(editor, state, 0.55, 0.55), canvas_point(editor, state, 0.7, 0.7))
    state = editor.wait_for("a rectangle layer", lambda s: any(l.get("shape") == "Rectangle" for l in s["layers"]), 15)
    check(len(state["layers"]) == layers_before + 2, "layers after the drag: %s" % state["layers"])
    check(state["undoSteps"] == steps_with_text + 1, "the rectangle took %d undo steps" %
          (state["undoSteps"] - steps_with_text))

    editor.click_region(state["optionButtons"]["Ellipse"])
    drag(editor, canvas_point(editor, state, 0.2, 0.6), canvas_point(editor, state, 0.4, 0.8))
    state = editor.wait_for("an ellipse layer", lambda s: any(l.get("shape") == "Ellipse" for l in s["layers"]), 15)
    check(len(state["layers"]) == layers_before + 3, "layers after the drags: %s" % state["layers"])
    editor.screenshot("shape-rectangle-and-ellipse.png")

    # Undo takes the ellipse away; the rectangle and the text stay.
    editor.key("ctrl+z")
    state = editor.wait_for("the ellipse undone", lambda s: len(s["layers"]) == layers_before + 2, 15)
    check(any(l.get("shape") == "Rectangle" for l in state["layers"]), "the rectangle went: %s" % state["layers"])
    text_layer(state, "Hello, world again")
    time.sleep(0.3)
    editor.screenshot("shape-undone.png")

    # Saved as a project, closed and opened again: the text is still text, turned, and opens for editing.
    editor.focus()
    editor.key("ctrl+s")
    answer_file_panel(editor, "Save Project", os.path.join(editor.workdir, "words"))
    editor.wait_for("the saved project", lambda s: editor.titles(s) == ["words"] and not s["tabs"][0]["unsaved"], 30)
    check(os.path.isfile(os.path.join(editor.workdir, "words.lith", "manifest.json")), "no package on disk")
    editor.focus()
    editor.key("ctrl+w")
    editor.wait_for("the closed project", lambda s: len(s["tabs"]) == 1 and not s["tabs"][0]["document"], 15)
    editor.focus()
    editor.key("ctrl+o")
    answer_file_panel(editor, "Open Project", os.path.join(editor.workdir, "words.lith"))
    state = editor.wait_for("the opened project", lambda s: editor.titles(s) == ["words"] and s["tabs"][0]["document"]
                            and s.get("layers"), 30)
    check(any(l.get("shape") == "Rectangle" for l in state["layers"]), "the rectangle went: %s" % state["layers"])
    words = text_layer(state, "Hello, world again")
    check(words["rotation"] == 30, "the turn was not kept: %s" % words)
    state = click_tool(editor, "type")
    editor.click(*box_point(editor, state, words))
    state = editor.wait_for("the reopened text open", lambda s: "textDraft" in s, 15)
    check(state["textDraft"]["colorRuns"] == [[7, 11, "#ff0000"]] and
          state["textDraft"]["fontRuns"] == [[7, 11, "DejaVuSans-Bold"]], "the runs were not kept: %s" % state["textDraft"])
    time.sleep(0.3)
    editor.screenshot("text-reopened-editing.png")
    editor.click_region(state["optionButtons"]["Cancel"])
    editor.wait_for("the edit cancelled", lambda s: "textDraft" not in s, 15)
