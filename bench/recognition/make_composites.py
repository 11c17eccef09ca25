#!/usr/bin/python3
"""Synthetic composites with known masks for the recognition quality run.

Foreground objects are textured cut-outs whose alpha we know: a shape (the
horse silhouette, the logo's alpha, smooth random blobs, ellipses) filled with
a patch of a real photo (the cat, the coffee, the astronaut, the rocket, the
motorcycle), pasted at a known place onto another real photo (grass, gravel,
brick, coffee, astronaut, the motorcycle...). Each composite is written as a
binary PPM with its truth mask as a PGM and one line in cases.txt:
    <name> <click x> <click y> <object/background contrast in Lab units>
The click is the object's most interior pixel. Deterministic (seeded)."""

import os
import sys

import numpy as np
from scipy import ndimage
from skimage import color, data, transform, util

SIZE = (480, 640)  # rows, columns


def rgb(image):
    image = util.img_as_float(image)
    if image.ndim == 2:
        image = np.stack([image] * 3, axis=-1)
    return image[..., :3]


def fitted(image, shape):
    """The image scaled to cover the shape and cropped to it."""
    h, w = shape
    scale = max(h / image.shape[0], w / image.shape[1])
    big = transform.resize(image, (int(np.ceil(image.shape[0] * scale)), int(np.ceil(image.shape[1] * scale))),
                           anti_aliasing=True)
    return big[:h, :w]


def backgrounds():
    return {
        "grass": rgb(data.grass()), "gravel": rgb(data.gravel()), "brick": rgb(data.brick()),
        "coffee": rgb(data.coffee()), "astronaut": rgb(data.astronaut()), "rocket": rgb(data.rocket()),
        "motorcycle": rgb(data.stereo_motorcycle()[0]), "chelsea": rgb(data.chelsea()),
    }


def textures():
    return {
        "chelsea": rgb(data.chelsea())[60:260, 120:380], "coffee": rgb(data.coffee())[80:300, 180:420],
        "astronaut": rgb(data.astronaut())[20:260, 150:380], "rocket": rgb(data.rocket())[100:300, 200:330],
        "motorcycle": rgb(data.stereo_motorcycle()[0])[200:450, 300:600], "colorwheel": rgb(data.colorwheel()),
    }


def shapes(rng):
    horse = ~util.img_as_bool(data.horse())
    logo = data.logo()[..., 3] > 127
    blob = ndimage.gaussian_filter(rng.random((64, 64)), 6)
    blob = blob > np.percentile(blob, 55)
    labels, n = ndimage.label(blob)
    if n > 1:
        sizes = ndimage.sum(blob, labels, range(1, n + 1))
        blob = labels == (1 + int(np.argmax(sizes)))
    yy, xx = np.mgrid[-1:1:128j, -1:1:128j]
    ellipse = (xx / 0.95) ** 2 + (yy / 0.7) ** 2 <= 1
    return {"horse": horse, "logo": logo, "blob": blob, "ellipse": ellipse}


def crop_to(mask):
    rows, cols = np.nonzero(mask)
    return mask[rows.min():rows.max() + 1, cols.min():cols.max() + 1]


def write_ppm(path, image):
    h, w, _ = image.shape
    with open(path, "wb") as out:
        out.write(b"P6\n%d %d\n255\n" % (w, h))
        out.write((np.clip(image, 0, 1) * 255 + 0.5).astype(np.uint8).tobytes())


def write_pgm(path, mask):
    h, w = mask.shape
    with open(path, "wb") as out:
        out.write(b"P5\n%d %d\n255\n" % (w, h))
        out.write((mask.astype(np.uint8) * 255).tobytes())


def main():
    out_dir = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 48
    os.makedirs(out_dir, exist_ok=True)
    rng = np.random.default_rng(31)
    backs, texts = backgrounds(), textures()
    lines = []
    for i in range(count):
        shape_name = ["horse", "logo", "blob", "ellipse"][i % 4]
        shape = crop_to(shapes(rng)[shape_name])
        back_name = sorted(backs)[rng.integers(len(backs))]
        text_name = sorted(texts)[rng.integers(len(texts))]
        background = fitted(backs[back_name], SIZE)
        # The object takes a quarter to a half of the picture's shorter side and more.
        side = rng.uniform(0.35, 0.6) * SIZE[0]
        scale = side / max(shape.shape)
        oh, ow = max(8, int(shape.shape[0] * scale)), max(8, int(shape.shape[1] * scale))
        alpha = transform.resize(shape.astype(float), (oh, ow), order=1, anti_aliasing=True)
        texture = fitted(texts[text_name], (oh, ow))
        top = int(rng.integers(10, SIZE[0] - oh - 10))
        left = int(rng.integers(10, SIZE[1] - ow - 10))
        picture = background.copy()
        region = picture[top:top + oh, left:left + ow]
        region[:] = texture * alpha[..., None] + region * (1 - alpha[..., None])
        truth = np.zeros(SIZE, bool)
        truth[top:top + oh, left:left + ow] = alpha >= 0.5
        # Contrast: mean Lab distance between the object and a ring of background around it.
        lab = color.rgb2lab(picture)
        ring = ndimage.binary_dilation(truth, iterations=25) & ~ndimage.binary_dilation(truth, iterations=5)
        contrast = float(np.linalg.norm(lab[truth].mean(axis=0) - lab[ring].mean(axis=0)))
        inside = ndimage.distance_transform_edt(truth)
        cy, cx = np.unravel_index(int(np.argmax(inside)), inside.shape)
        name = "c%02d_%s_%s_on_%s" % (i, shape_name, text_name, back_name)
        write_ppm(os.path.join(out_dir, name + ".ppm"), picture)
        write_pgm(os.path.join(out_dir, name + ".pgm"), truth)
        lines.append("%s %d %d %.1f" % (name, cx, cy, contrast))
    with open(os.path.join(out_dir, "cases.txt"), "w") as out:
        out.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
