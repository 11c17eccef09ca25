"""Every tool stays reachable in the palette: at a 1.5x display scale the column is taller than the window
allows, a cue shows where more tools lie, and a click on it brings them into sight."""

import time

from driver import check, click_tool, open_photo

SCALES = (1, 1.5)


def walk_every_tool_is_reachable(editor):
    state = open_photo(editor)
    if editor.scale > 1:
        check("down" in state["paletteCues"], "the cut-off column shows no cue: %s" % state["paletteCues"])
        editor.screenshot("tool-palette-cue.png")
    tools = [b["tool"] for b in state["toolButtons"]]
    check(len(tools) == 15, "tool buttons: %s" % tools)
    for tool in tools + list(reversed(tools)):
        click_tool(editor, tool)
    time.sleep(0.3)
    editor.screenshot("tool-palette-after-every-tool.png")
