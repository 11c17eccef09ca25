"""The JPEG export sheet: its encoded preview, Export and the file it writes."""

import os
import time

from PIL import Image

from driver import check, make_png, wait_for_window, answer_file_panel, wait_for_file, image_difference


def walk_jpeg_export_sheet(editor):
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
    with Image.open(exported) as picture:
        found = "%s %dx%d" % (picture.format, *picture.size)
    check(found == "JPEG 640x480", "exported file: %s" % found)
    difference = image_difference(photo, exported)
    check(difference < 0.03, "the JPEG differs too much from the image (%.4f)" % difference)
