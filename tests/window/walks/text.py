"""Text and shapes by hand: the type tool, a click on the picture, "Hello" typed and committed with Ctrl+Return
makes a text layer; a click on that text opens it again for more words, the font picker makes the new word
bold, Done ends the edit; the shape tool
drags out a rectangle and an ellipse; Undo takes the ellipse away again."""

import time

from driver import check, click_tool, open_photo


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


def walk_type_a_word_and_draw_a_rectangle(editor):
    state = open_photo(editor)
    layers_before = len(state["layers"])

    # The type tool by its key; a click on the picture opens new text with the keyboard in it.
    editor.key("t")
    editor.wait_for("the type tool", lambda s: s["tool"] == "type", 15)
    state = editor.state()
    check("Done" not in state["optionButtons"], "the bar offers Done with nothing open")
    editor.click(*canvas_point(editor, state, 0.35, 0.4))
    state = editor.wait_for("a text draft", lambda s: "textDraft" in s, 15)
    check(state["focus"]["class"] == "lv::InlineTextEditor", "the keyboard is with %s" % state["focus"])
    check("Done" in state["optionButtons"] and "Cancel" in state["optionButtons"],
          "the bar shows no Done and Cancel: %s" % sorted(state["optionButtons"]))
    editor.type_text("Hello")
    editor.wait_for("the typed word in the draft", lambda s: s.get("textDraft", {}).get("text") == "Hello", 15)
    time.sleep(0.3)
    editor.screenshot("text-typing-hello.png")

    editor.key("ctrl+Return")
    state = editor.wait_for("a text layer", lambda s: "textDraft" not in s and len(s["layers"]) == layers_before + 1,
                            15)
    added = [layer for layer in state["layers"] if layer.get("text") == "Hello"]
    check(len(added) == 1 and added[0]["name"] == "Hello", "layers after the commit: %s" % state["layers"])
    check(state["layer"]["name"] == "Hello", "the active layer is %s" % state["layer"])
    check(state["focus"]["class"] == "lv::CanvasView", "the keyboard after the commit is with %s" % state["focus"])
    editor.screenshot("text-committed.png")

    # A click on the word with the type tool opens the layer; End, more words, the bar's Done.
    editor.click(*canvas_point(editor, state, 0.4, 0.37))
    state = editor.wait_for("the layer open again", lambda s: s.get("textDraft", {}).get("text") == "Hello", 15)
    check(state["focus"]["class"] == "lv::InlineTextEditor", "the keyboard is with %s" % state["focus"])
    editor.key("End")
    editor.type_text(" world")
    editor.wait_for("the words added", lambda s: s.get("textDraft", {}).get("text") == "Hello world", 15)
    # "world" selected with the keyboard, made bold from the bar's font picker.
    editor.key("ctrl+shift+Left")
    editor.wait_for("world selected", lambda s: s["textDraft"]["selection"] == [6, 5], 15)
    editor.click_region(editor.state()["fontPicker"])
    editor.wait_for("the list of faces", lambda s: s.get("fontListOpen"), 15)
    time.sleep(0.3)
    editor.type_text("DejaVuSans-Bold")
    time.sleep(0.3)
    editor.screenshot("text-choosing-a-face.png")
    editor.key("Return")
    state = editor.wait_for("world in bold", lambda s: s["textDraft"]["fontRuns"] == [[6, 5, "DejaVuSans-Bold"]], 15)
    check(state["textDraft"]["fontName"] == "DejaVu Sans", "the rest of the text changed: %s" % state["textDraft"])
    editor.wait_for("the keyboard back in the text", lambda s: s["focus"]["class"] == "lv::InlineTextEditor", 15)
    time.sleep(0.3)
    editor.screenshot("text-editing-again.png")
    editor.click_region(editor.state()["optionButtons"]["Done"])
    state = editor.wait_for("the edit ended", lambda s: "textDraft" not in s, 15)
    check(len(state["layers"]) == layers_before + 1, "the edit added a layer: %s" % state["layers"])
    check(any(l.get("text") == "Hello world" for l in state["layers"]), "layers: %s" % state["layers"])
    steps_with_text = state["undoSteps"]

    # The shape tool from its palette icon; a drag draws a rectangle.
    click_tool(editor, "shape")
    state = editor.state()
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
    check(any(l.get("text") == "Hello world" for l in state["layers"]), "the text went: %s" % state["layers"])
    time.sleep(0.3)
    editor.screenshot("shape-undone.png")
