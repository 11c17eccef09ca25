#!/usr/bin/python3
"""Synthetic composites with known masks for the recognition quality run.

Foreground objects are textured cut-outs whose alpha we know: a shape (the
horse silhouette, the logo's alpha, smooth random blobs, ellipses) filled with
a patch of a real photo (the cat, the coffee, the astronaut, the rocket, the
motorcycle), pasted at a known place onto another real photo (grass, gravel,
brick, coffee, astronaut, the motorcycle...). Each composite is written as a
binary PPM with its truth mask as a PGM and one line in cases.txt:
    <name> <click x> <click y> <object/background contrast in Lab units> <kind>
The click is the object's most interior pixel. Deterministic (seeded); a seed
other than the default 31 makes another set of the same kinds, held out from
the one the recognition's figures were chosen on.

After the first <count> cases (kind "object", the same pictures whatever else
is added) come the kinds that are hard for a classical pipeline, each from a
generator of its own so that adding one leaves the others as they were:
  frame      a subject cut by the picture's frame on one, two or three sides
  none       no subject at all: uniform, gradient, plain textures, a defocused
             backdrop (the truth mask is empty; the answer should be "no subject")
  samecolour a subject in the mean colour of its backdrop, set apart only by
             its smoother surface or by a rim of shadow
  multipart  one object made of two touching (or all but touching) parts of
             different colours, like a cup on its saucer"""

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


def paste(picture, truth, alpha, texture, top, left):
    """Lays a textured cut-out onto the picture at (top, left); what falls
    outside the frame is cut off."""
    h, w = picture.shape[:2]
    oh, ow = alpha.shape
    t0, l0 = max(top, 0), max(left, 0)
    t1, l1 = min(top + oh, h), min(left + ow, w)
    a = alpha[t0 - top:t1 - top, l0 - left:l1 - left]
    region = picture[t0:t1, l0:l1]
    region[:] = texture[t0 - top:t1 - top, l0 - left:l1 - left] * a[..., None] + region * (1 - a[..., None])
    truth[t0:t1, l0:l1] |= a >= 0.5


def scaled_shape(shape, height, width):
    return transform.resize(shape.astype(float), (max(8, int(height)), max(8, int(width))), order=1,
                            anti_aliasing=True)


def click_and_contrast(picture, truth):
    """The object's most interior pixel (the frame counts as its edge, as a
    person clicks well inside what they see) and its Lab contrast with a ring
    of background around it."""
    lab = color.rgb2lab(picture)
    if not truth.any():
        return SIZE[1] // 2, SIZE[0] // 2, 0.0
    ring = ndimage.binary_dilation(truth, iterations=25) & ~ndimage.binary_dilation(truth, iterations=5)
    contrast = float(np.linalg.norm(lab[truth].mean(axis=0) - lab[ring].mean(axis=0))) if ring.any() else 0.0
    inside = ndimage.distance_transform_edt(np.pad(truth, 1))[1:-1, 1:-1]
    cy, cx = np.unravel_index(int(np.argmax(inside)), inside.shape)
    return cx, cy, contrast


def frame_cases(rng, backs, texts, shape_set):
    """Subjects the frame cuts: at the bottom (a portrait), filling the picture
    against two sides (a cat close up), and on three sides."""
    cases = []
    for i in range(9):
        how = ["bottom", "fill", "three"][i % 3]
        shape_name = ["horse", "blob", "ellipse"][(i // 3) % 3]
        shape = crop_to(shape_set[shape_name])
        back_name = sorted(backs)[rng.integers(len(backs))]
        text_name = sorted(texts)[rng.integers(len(texts))]
        picture = fitted(backs[back_name], SIZE)
        truth = np.zeros(SIZE, bool)
        h, w = SIZE
        if how == "bottom":
            oh = rng.uniform(0.7, 0.9) * h
            ow = oh * shape.shape[1] / shape.shape[0]
            top = int(h - oh * rng.uniform(0.65, 0.8))
            left = int(rng.uniform(0.1, 0.9) * (w - ow))
        elif how == "fill":
            oh = rng.uniform(0.95, 1.15) * h
            ow = min(oh * shape.shape[1] / shape.shape[0], 0.8 * w)
            top = int(rng.uniform(-0.15, 0.05) * h)
            left = int(w - ow * rng.uniform(0.85, 1.0)) if rng.random() < 0.5 else int(-ow * rng.uniform(0, 0.15))
        else:
            oh = rng.uniform(0.8, 1.0) * h
            ow = rng.uniform(1.15, 1.35) * w
            top = int(h - oh * rng.uniform(0.5, 0.65))
            left = int(-(ow - w) / 2)
        alpha = scaled_shape(shape, oh, ow)
        texture = fitted(texts[text_name], alpha.shape)
        paste(picture, truth, alpha, texture, top, left)
        cases.append(("f%02d_%s_%s_%s_on_%s" % (i, how, shape_name, text_name, back_name), picture, truth, "frame"))
    return cases


def no_subject_cases(backs):
    """Pictures with nothing that stands out."""
    h, w = SIZE
    yy, xx = np.mgrid[0:h, 0:w]
    uniform = np.ones(SIZE + (3,)) * np.array([0.55, 0.5, 0.45])
    t = ((xx / w) * 0.7 + (yy / h) * 0.3)[..., None]
    gradient = (1 - t) * np.array([0.15, 0.3, 0.65]) + t * np.array([0.9, 0.75, 0.5])
    tissue = ndimage.gaussian_filter(fitted(rgb(data.immunohistochemistry()), SIZE), (6, 6, 0))
    return [
        ("n00_uniform", uniform, np.zeros(SIZE, bool), "none"),
        ("n01_gradient", gradient, np.zeros(SIZE, bool), "none"),
        ("n02_brick", fitted(backs["brick"], SIZE), np.zeros(SIZE, bool), "none"),
        ("n03_gravel", fitted(backs["gravel"], SIZE), np.zeros(SIZE, bool), "none"),
        ("n04_grass", fitted(backs["grass"], SIZE), np.zeros(SIZE, bool), "none"),
        ("n05_defocused_tissue", tissue, np.zeros(SIZE, bool), "none"),
    ]


def same_colour_cases(rng, shape_set):
    """A smooth subject on a cloth of the same mean colour (a red saucer on a
    red cloth): the cloth's weave and, in every other case, the rim of shadow
    around the subject are all that set it apart."""
    cases = []
    tints = [np.array([0.75, 0.18, 0.16]), np.array([0.2, 0.45, 0.7]), np.array([0.55, 0.5, 0.3])]
    for i in range(6):
        shape_name = ["ellipse", "blob", "horse"][i % 3]
        shape = crop_to(shape_set[shape_name])
        weave_name = ["gravel", "grass", "brick"][(i // 2) % 3]
        weave = fitted(rgb(getattr(data, weave_name)()), SIZE)[..., 0]
        weave = 0.75 + 0.5 * (weave - weave.mean()) / (4 * weave.std() + 1e-6)
        tint = tints[i % 3]
        picture = np.clip(weave[..., None] * tint, 0, 1)
        side = rng.uniform(0.45, 0.65) * SIZE[0]
        scale = side / max(shape.shape)
        alpha = scaled_shape(shape, shape.shape[0] * scale, shape.shape[1] * scale)
        oh, ow = alpha.shape
        yy, xx = np.mgrid[0:oh, 0:ow]
        shading = 0.9 + 0.2 * (1 - yy / oh) * (xx / ow)  # a glazed surface lit from the top right
        surface = np.clip(shading[..., None] * tint * weave.mean(), 0, 1)
        top = int(rng.integers(20, SIZE[0] - oh - 20))
        left = int(rng.integers(20, SIZE[1] - ow - 20))
        truth = np.zeros(SIZE, bool)
        if i % 2:
            rim = scaled_shape(ndimage.binary_dilation(np.pad(shape, 4), iterations=3), oh + 8, ow + 8)
            shadow = np.zeros(SIZE)
            shadow[top - 4:top - 4 + rim.shape[0], left - 4:left - 4 + rim.shape[1]] = rim
            picture = picture * (1 - 0.45 * ndimage.gaussian_filter(shadow, 1.5))[..., None]
        paste(picture, truth, alpha, surface, top, left)
        cases.append(("s%02d_%s_on_%s%s" % (i, shape_name, weave_name, "_rim" if i % 2 else ""), picture, truth,
                      "samecolour"))
    return cases


def multi_part_cases(rng, backs, texts):
    """A cup on its saucer, a head on its body: two parts of different
    colours that touch or almost touch, one object together."""
    cases = []
    names = sorted(texts)
    for i in range(6):
        back_name = sorted(backs)[rng.integers(len(backs))]
        a_name, b_name = names[i % len(names)], names[(i + 2) % len(names)]
        picture = fitted(backs[back_name], SIZE)
        truth = np.zeros(SIZE, bool)
        h, w = SIZE
        gap = [0, 0, 2, 0, 3, 1][i]
        cx = int(rng.uniform(0.35, 0.65) * w)
        # The lower, wider part (the saucer, the body) and the upper one on it.
        lw, lh = rng.uniform(0.35, 0.5) * w, rng.uniform(0.15, 0.3) * h
        uw, uh = lw * rng.uniform(0.45, 0.7), rng.uniform(0.3, 0.4) * h
        ltop = int(rng.uniform(0.55, 0.65) * h)
        yy, xx = np.mgrid[-1:1:complex(0, int(lh)), -1:1:complex(0, int(lw))]
        lower = ((xx ** 2 + yy ** 2) <= 1).astype(float)
        yy, xx = np.mgrid[-1:1:complex(0, int(uh)), -1:1:complex(0, int(uw))]
        upper = ((np.abs(xx) ** 3 + np.abs(yy) ** 3) <= 1).astype(float)
        lower = ndimage.gaussian_filter(lower, 0.7)
        upper = ndimage.gaussian_filter(upper, 0.7)
        utop = ltop + int(0.25 * lh) - int(uh) - gap
        paste(picture, truth, lower, fitted(texts[a_name], lower.shape), ltop, cx - int(lw) // 2)
        part = np.zeros(SIZE, bool)
        paste(picture, part, upper, fitted(texts[b_name], upper.shape), utop, cx - int(uw) // 2)
        truth |= part
        cases.append(("m%02d_%s_on_%s_on_%s" % (i, b_name, a_name, back_name), picture, truth, "multipart"))
    return cases


def main():
    out_dir = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 48
    seed = int(sys.argv[3]) if len(sys.argv) > 3 else 31
    os.makedirs(out_dir, exist_ok=True)
    rng = np.random.default_rng(seed)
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
        lines.append("%s %d %d %.1f object" % (name, cx, cy, contrast))
    other = seed - 31  # 0 for the default set
    shape_set = shapes(np.random.default_rng(41 + other))
    extra = (frame_cases(np.random.default_rng(43 + other), backs, texts, shape_set) + no_subject_cases(backs) +
             same_colour_cases(np.random.default_rng(47 + other), shape_set) +
             multi_part_cases(np.random.default_rng(53 + other), backs, texts))
    for name, picture, truth, kind in extra:
        cx, cy, contrast = click_and_contrast(picture, truth)
        write_ppm(os.path.join(out_dir, name + ".ppm"), picture)
        write_pgm(os.path.join(out_dir, name + ".pgm"), truth)
        lines.append("%s %d %d %.1f %s" % (name, cx, cy, contrast, kind))
    with open(os.path.join(out_dir, "cases.txt"), "w") as out:
        out.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
