"""Typing paragraphs into a text box by hand: the type tool at 36 pixels drags out a box, three short paragraphs are typed with
Return between them, the caret goes up into the middle one and more words make it wrap over several lines, which
pushes the last paragraph down; Ctrl+Return keeps the text as a layer."""

import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from driver import check, open_photo, wait_for_options_bar  # noqa: E402
from text import canvas_point, drag  # noqa: E402

WINDOW_MANAGERS = ("none", "openbox")


def draft_text(state):
    return state.get("textDraft", {}).get("text")


def walk_type_paragraphs_into_a_box(editor):
    state = open_photo(editor)
    layers_before = len(state["layers"])
    editor.key("t")
    state = wait_for_options_bar(editor, "type")
    # A smaller size from the bar, so that the box holds the wrapped paragraph and the one after it.
    state = editor.wait_for("the Size field", lambda s: "Size" in s.get("controls", {}), 15)
    editor.click_region(state["controls"]["Size"])
    editor.key("ctrl+a")
    editor.type_text("36")
    editor.key("Return")
    state = editor.wait_for("the size 36", lambda s: s["controls"]["Size"].get("text", "").split(" ")[0] == "36", 15)
    drag(editor, canvas_point(editor, state, 0.2, 0.2), canvas_point(editor, state, 0.6, 0.8))
    editor.wait_for("a text draft", lambda s: "textDraft" in s, 15)
    editor.wait_for("the keyboard in the text", lambda s: s["focus"]["class"] == "lv::InlineTextEditor", 15)

    for i, words in enumerate(["First", "Middle", "Last"]):
        if i:
            editor.key("Return")
        editor.type_text(words)
    editor.wait_for("three paragraphs", lambda s: draft_text(s) == "First\nMiddle\nLast", 15)
    time.sleep(0.3)
    editor.screenshot("text-typing-paragraphs.png")

    # Up into the middle paragraph, to its end, and words enough to wrap it.
    editor.key("Up")
    editor.key("End")
    editor.type_text(" words typed here wrap over the box")
    expected = "First\nMiddle words typed here wrap over the box\nLast"
    editor.wait_for("the middle paragraph longer", lambda s: draft_text(s) == expected, 15)
    time.sleep(0.3)
    editor.screenshot("text-typing-middle-wraps.png")

    editor.key("ctrl+Return")
    state = editor.wait_for("a text layer", lambda s: "textDraft" not in s and len(s["layers"]) == layers_before + 1,
                            15)
    check(any(layer.get("text") == expected for layer in state["layers"]), "layers: %s" % state["layers"])
    time.sleep(0.3)
    editor.screenshot("text-typing-committed.png")
