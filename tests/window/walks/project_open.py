"""Opening a saved project of twenty layers in the window."""

import json
import os
import uuid

import numpy

import pictures
from driver import check, answer_file_panel, settled_document

WINDOW_MANAGERS = ("none", "openbox")

WIDTH, HEIGHT = 1200, 900
COUNT = 20


def layer_colour(index):
    return ((index * 53) % 256, (index * 97 + 60) % 256, (index * 151 + 120) % 256)


def make_project(package):
    """A package of twenty layers: an opaque background, a layer of noise large enough to be written in many
    IDAT chunks, and eighteen half-transparent squares along a diagonal. Returns their names, bottom first."""
    images = os.path.join(package, "images")
    os.makedirs(images)
    random = numpy.random.default_rng(7)
    layers, names = [], []
    for index in range(COUNT):
        identifier = str(uuid.UUID(int=index + 1)).upper()
        if index == 0:
            width, height, origin = WIDTH, HEIGHT, (0, 0)
            array = pictures.gradient(WIDTH, HEIGHT, "#f0f0f0", "#808080")
            name = "Background"
        elif index == 1:
            width, height, origin = 600, 450, (50, 400)
            array = random.integers(0, 256, size=(height, width, 4), dtype=numpy.uint8)
            array[:, :, 3] = 255
            name = "Noise"
        else:
            width, height = 160, 120
            origin = (60 + (index - 2) * 55, 40 + (index - 2) * 18)
            array = numpy.zeros((height, width, 4), dtype=numpy.uint8)
            array[:, :, :3] = layer_colour(index)
            array[:, :, 3] = 200
            name = "Square %d" % (index - 1)
        pictures.write_png(array, os.path.join(images, identifier + ".png"))
        names.append(name)
        layers.append({
            "blendMode": "Normal", "id": identifier, "imageFile": identifier + ".png", "isGroup": False,
            "isVisible": True, "name": name, "opacity": 1.0,
            "transform": {"flipX": False, "flipY": False, "origin": [float(origin[0]), float(origin[1])],
                          "rotation": 0.0, "sampling": "High quality", "size": [float(width), float(height)]},
        })
    manifest = {"colorSpace": "sRGB", "documentID": str(uuid.UUID(int=99)).upper(),
                "format": "com.lithovanta.project", "width": WIDTH, "height": HEIGHT, "resolution": 72.0,
                "version": 11, "layers": layers}
    with open(os.path.join(package, "manifest.json"), "w") as f:
        json.dump(manifest, f, indent=2, sort_keys=True)
    return names


def walk_open_twenty_layers(editor):
    """A saved project of twenty layers opened with Ctrl+O: every layer listed with its thumbnail, and the
    canvas shows the background, the noise and the squares where the package puts them."""
    package = os.path.join(editor.workdir, "twenty.lith")
    names = make_project(package)
    editor.launch()
    editor.wait_for("the empty window", lambda s: s["tabs"] and not s["tabs"][0]["document"])
    editor.focus()
    editor.xdotool("key", "ctrl+o")
    answer_file_panel(editor, "Open Project", package)
    # The status bar shows the document's size on a refresh it schedules when the document arrives: a state
    # written before that refresh has the layer rows and no size yet.
    size = "%d \u00d7 %d px" % (WIDTH, HEIGHT)
    state = editor.wait_for("the opened project",
                            lambda s: editor.titles(s) == ["twenty"] and s["tabs"][0]["document"]
                            and len(s.get("layers", [])) == COUNT and s["status"].get("size"))
    check(sorted(layer["name"] for layer in state["layers"]) == sorted(names),
          "layers: %s" % [layer["name"] for layer in state["layers"]])
    check(state["status"]["size"] == size, "status size: %s" % state["status"]["size"])
    check(all(row.get("thumbnail") for row in state["layerRows"]), "a layer row without its thumbnail")
    state = settled_document(editor, state)
    shot = editor.screenshot("project-open-twenty-layers.png")

    def on_screen(x, y):
        rect, size = state["documentRect"], state["documentSize"]
        return (editor.to_screen(rect["x"] + x * rect["width"] / size[0]),
                editor.to_screen(rect["y"] + y * rect["height"] / size[1]))

    # The top square's corner that no other square covers, over the background's gradient.
    last = COUNT - 1
    x, y = 60 + (last - 2) * 55 + 140, 40 + (last - 2) * 18 + 100
    below = pictures.gradient(1, HEIGHT, "#f0f0f0", "#808080")[y, 0].astype(float)
    expected = (numpy.array(layer_colour(last), dtype=float) * 200 + below * 55) / 255 / 255
    seen = numpy.array(pictures.pixel(shot, *on_screen(x, y))[:3])
    check(numpy.abs(seen - expected).max() < 0.06, "the top square shows %s, not %s" % (seen, expected))
    # The noise layer, read from many IDAT chunks, is noise on screen.
    left, top = on_screen(100, 500)
    right, bottom = on_screen(300, 800)
    _, deviation = pictures.gray_mean_and_deviation(shot, (left, top, right - left, bottom - top))
    check(deviation > 0.1, "the noise layer is flat on screen (deviation %.3f)" % deviation)
