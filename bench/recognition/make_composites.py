#!/usr/bin/python3
"""Composites with known masks for the recognition quality run.

Every backdrop is one without a subject of its own: a plain texture, a
defocused photo or a synthetic field, so that the truth, every pasted object,
is everything a person would call the subject. Objects are textured cut-outs
whose alpha we know (a silhouette, a coin, smooth random blobs, ellipses,
stars) filled with a patch of a photo, pasted at a known place.

Two sets are made, from different photos and seeds:
  tuning    the set figures are tuned on
  heldback  other backdrops, other object surfaces, other seeds: read once per
            change, to check that a change holds on pictures it was not
            chosen on
Every source is a sample image of python3-skimage or generated here.

Each composite is written as a binary PPM with its truth mask as a PGM (and,
for pictures of two objects, each object's own as <name>.<k>.pgm), and one
line in cases.txt:
    <name> <kind> <contrast> <clicks> <x1> <y1> [<x2> <y2>]
The contrast is the object's Lab distance from a ring of backdrop around it
(the least of the objects' where there are two); a click is the most
interior pixel of an object, one per object. The kinds:
  object     one object on its backdrop
  two        two separate objects 30 to 90 pixels apart: each click should
             take its own object
  frame      a subject cut by the picture's frame on one, two or three sides
  multipart  one object of two touching (or all but touching) parts of
             different colours, like a cup on its saucer
  samecolour a subject in the mean colour of its backdrop, set apart only by
             its smoother surface or by a rim of shadow (tuning set only)
  none       no subject at all (the truth is empty; the answer should be
             "no subject")
    make_composites.py <out folder> [tuning|heldback] [draw]
A draw other than 0 makes the set again from the same sources with other
seeds."""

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


def tinted(gray, tint, gain=1.0):
    gray = util.img_as_float(gray)
    return np.clip(gray[..., None] * np.asarray(tint) * gain, 0, 1)


def fitted(image, shape):
    """The image scaled to cover the shape and cropped to it."""
    h, w = shape
    scale = max(h / image.shape[0], w / image.shape[1])
    big = transform.resize(image, (int(np.ceil(image.shape[0] * scale)), int(np.ceil(image.shape[1] * scale))),
                           anti_aliasing=True)
    return big[:h, :w]


def defocused(image, sigma):
    return ndimage.gaussian_filter(fitted(image, SIZE), (sigma, sigma, 0))


def clouds(rng, low, high):
    """A smooth field between two colours, of large and small swells."""
    h, w = SIZE
    t = ndimage.gaussian_filter(rng.random((h, w)), 40) * 3 + ndimage.gaussian_filter(rng.random((h, w)), 8)
    t = (t - t.min()) / (np.ptp(t) + 1e-9)
    return (1 - t[..., None]) * np.asarray(low) + t[..., None] * np.asarray(high)


def cells(rng, palette):
    """A field of irregular cells of near shades (a mosaic, cobbles seen from
    afar), softened a little."""
    h, w = SIZE
    points = rng.random((140, 2)) * (h, w)
    yy, xx = np.mgrid[0:h, 0:w]
    nearest = np.zeros(SIZE, int)
    best = np.full(SIZE, np.inf)
    for i, (py, px) in enumerate(points):
        d = (yy - py) ** 2 + (xx - px) ** 2
        closer = d < best
        best[closer] = d[closer]
        nearest[closer] = i
    shades = np.asarray(palette)[rng.integers(len(palette), size=len(points))]
    shades = shades * rng.uniform(0.9, 1.1, size=(len(points), 1))
    return np.clip(ndimage.gaussian_filter(shades[nearest], (1.2, 1.2, 0)), 0, 1)


def sources(which):
    """Backdrops (full-size pictures without a subject of their own) and object
    surfaces of one set."""
    if which == "tuning":
        rng = np.random.default_rng(5)
        backs = {
            "grass": fitted(rgb(data.grass()), SIZE), "gravel": fitted(rgb(data.gravel()), SIZE),
            "brick": fitted(rgb(data.brick()), SIZE),
            "defocusedgreen": defocused(rgb(data.grass()) * np.array([0.55, 0.9, 0.35]), 5),
            # The coffee photo's table, right of the saucer.
            "defocusedwood": defocused(np.rot90(rgb(data.coffee())[150:400, 485:600]), 2),
            "clouds": clouds(rng, (0.35, 0.45, 0.3), (0.7, 0.75, 0.6)),
        }
        texts = {
            "chelsea": rgb(data.chelsea())[60:260, 120:380], "coffee": rgb(data.coffee())[80:300, 180:420],
            "astronaut": rgb(data.astronaut())[20:260, 150:380], "rocket": rgb(data.rocket())[100:300, 200:330],
            "motorcycle": rgb(data.stereo_motorcycle()[0])[200:450, 300:600], "colorwheel": rgb(data.colorwheel()),
        }
    else:
        rng = np.random.default_rng(6)
        tissue = rgb(data.immunohistochemistry())
        backs = {
            "tissue": ndimage.gaussian_filter(fitted(tissue, SIZE), (1.5, 1.5, 0)),
            "defocusedtissue": defocused(tissue, 6), "sky": defocused(rgb(data.hubble_deep_field()), 2),
            "fundus": ndimage.gaussian_filter(fitted(rgb(data.retina())[650:1150, 250:900], SIZE), (1, 1, 0)),
            "defocusedfundus": fitted(rgb(data.microaneurysms()) * np.array([1.0, 0.55, 0.35]) * 1.1, SIZE),
            "mosaic": cells(rng, [(0.55, 0.6, 0.45), (0.5, 0.55, 0.5), (0.6, 0.58, 0.42), (0.45, 0.5, 0.42)]),
        }
        coins = data.coins()
        texts = {
            # Single coins of the museum's photo, their faces filling the cut-out.
            "copper": tinted(coins[162:212, 322:373], (1.0, 0.55, 0.32), 1.4),
            "silver": tinted(coins[23:66, 311:359], (0.85, 0.88, 0.95), 1.3),
            "camera": tinted(data.camera()[60:400, 80:440], (0.75, 0.8, 1.0)),
            "galaxies": rgb(data.hubble_deep_field())[100:500, 300:800] * 1.6,
            "optic": rgb(data.retina())[400:900, 850:1300], "fur": rgb(data.chelsea())[60:260, 120:380],
        }
    return backs, {name: np.clip(t, 0, 1) for name, t in texts.items()}


def star(points, inner):
    yy, xx = np.mgrid[-1:1:160j, -1:1:160j]
    angle = np.arctan2(yy, xx)
    radius = np.hypot(xx, yy)
    edge = inner + (1 - inner) * (0.5 + 0.5 * np.cos(points * angle))
    return radius <= 0.98 * edge


def rounded_box(aspect):
    yy, xx = np.mgrid[-1:1:120j, -1:1:complex(0, int(120 * aspect))]
    return (np.abs(xx) ** 4 + np.abs(yy) ** 4) <= 1


def shapes(which, rng):
    blob = ndimage.gaussian_filter(rng.random((64, 64)), 6)
    blob = blob > np.percentile(blob, 55)
    labels, n = ndimage.label(blob)
    if n > 1:
        sizes = ndimage.sum(blob, labels, range(1, n + 1))
        blob = labels == (1 + int(np.argmax(sizes)))
    horse = ~util.img_as_bool(data.horse())
    yy, xx = np.mgrid[-1:1:128j, -1:1:128j]
    if which == "tuning":
        ellipse = (xx / 0.95) ** 2 + (yy / 0.7) ** 2 <= 1
        return {"horse": horse, "logo": data.logo()[..., 3] > 127, "blob": blob, "ellipse": ellipse}
    coin = xx ** 2 + yy ** 2 <= 0.96
    return {"coin": coin, "horse": horse, "star": star(5, rng.uniform(0.45, 0.6)), "box": rounded_box(1.4),
            "blob": blob}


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


def surface(texture, shape_name, shape):
    """The object's surface: a coin gets a rim and the light from one side."""
    out = fitted(texture, shape)
    if shape_name == "coin":
        h, w = shape
        yy, xx = np.mgrid[-1:1:complex(0, h), -1:1:complex(0, w)]
        r = np.hypot(xx, yy)
        light = 0.85 + 0.25 * (-xx - yy) / 2.8 - 0.25 * np.clip((r - 0.85) / 0.15, 0, 1)
        out = np.clip(out * light[..., None], 0, 1)
    return out


def interior_click(truth):
    inside = ndimage.distance_transform_edt(np.pad(truth, 1))[1:-1, 1:-1]
    cy, cx = np.unravel_index(int(np.argmax(inside)), inside.shape)
    return int(cx), int(cy)


def contrast_of(lab, truth):
    """The object's mean Lab colour's distance from a ring of backdrop
    around it."""
    ring = ndimage.binary_dilation(truth, iterations=25) & ~ndimage.binary_dilation(truth, iterations=5)
    return float(np.linalg.norm(lab[truth].mean(axis=0) - lab[ring].mean(axis=0))) if ring.any() else 0.0


def single_cases(rng, backs, texts, shape_set, count, prefix):
    cases = []
    for i in range(count):
        shape_name = sorted(shape_set)[i % len(shape_set)]
        shape = crop_to(shape_set[shape_name])
        back_name = sorted(backs)[rng.integers(len(backs))]
        text_name = sorted(texts)[rng.integers(len(texts))]
        picture = backs[back_name].copy()
        # The object takes a third to three fifths of the picture's shorter side.
        side = rng.uniform(0.35, 0.6) * SIZE[0]
        scale = side / max(shape.shape)
        alpha = scaled_shape(shape, shape.shape[0] * scale, shape.shape[1] * scale)
        oh, ow = alpha.shape
        top = int(rng.integers(10, SIZE[0] - oh - 10))
        left = int(rng.integers(10, SIZE[1] - ow - 10))
        truth = np.zeros(SIZE, bool)
        paste(picture, truth, alpha, surface(texts[text_name], shape_name, alpha.shape), top, left)
        name = "%s%02d_%s_%s_on_%s" % (prefix, i, shape_name, text_name, back_name)
        cases.append((name, picture, [truth], "object"))
    return cases


def two_object_cases(rng, backs, texts, shape_set, count):
    """Two objects side by side, 30 to 90 pixels apart (two horses, two coins
    on grass): each is an object of its own."""
    cases = []
    names = sorted(shape_set)
    for i in range(count):
        back_name = sorted(backs)[rng.integers(len(backs))]
        picture = backs[back_name].copy()
        gap = int(rng.uniform(30, 90))
        picked = [names[(i + k) % len(names)] for k in (0, 1 + i % 2)] if i % 3 else [names[i % len(names)]] * 2
        surfaces = [sorted(texts)[rng.integers(len(texts))] for _ in range(2)]
        alphas = []
        for shape_name in picked:
            shape = crop_to(shape_set[shape_name])
            side = rng.uniform(0.3, 0.42) * SIZE[0]
            scale = side / max(shape.shape)
            alphas.append(scaled_shape(shape, shape.shape[0] * scale, shape.shape[1] * scale))
        room = SIZE[1] - 40 - gap
        if alphas[0].shape[1] + alphas[1].shape[1] > room:
            f = room / (alphas[0].shape[1] + alphas[1].shape[1])
            alphas = [scaled_shape(a > 0.5, a.shape[0] * f, a.shape[1] * f) for a in alphas]
        left = int(rng.integers(20, SIZE[1] - 20 - alphas[0].shape[1] - gap - alphas[1].shape[1] + 1))
        truths = []
        for k, alpha in enumerate(alphas):
            top = int(rng.integers(20, SIZE[0] - alpha.shape[0] - 20))
            truth = np.zeros(SIZE, bool)
            paste(picture, truth, alpha, surface(texts[surfaces[k]], picked[k], alpha.shape), top, left)
            truths.append(truth)
            left += alpha.shape[1] + gap
        name = "t%02d_%s_%s_and_%s_%s_%dpx_on_%s" % (i, picked[0], surfaces[0], picked[1], surfaces[1], gap,
                                                       back_name)
        cases.append((name, picture, truths, "two"))
    return cases


def frame_cases(rng, backs, texts, shape_set, count):
    """Subjects the frame cuts: at the bottom (a portrait), filling the picture
    against two sides (a cat close up), and on three sides."""
    cases = []
    frame_shapes = [s for s in ("horse", "blob", "ellipse", "coin", "box") if s in shape_set]
    for i in range(count):
        how = ["bottom", "fill", "three"][i % 3]
        shape_name = frame_shapes[(i // 3) % len(frame_shapes)]
        shape = crop_to(shape_set[shape_name])
        back_name = sorted(backs)[rng.integers(len(backs))]
        text_name = sorted(texts)[rng.integers(len(texts))]
        picture = backs[back_name].copy()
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
        paste(picture, truth, alpha, fitted(texts[text_name], alpha.shape), top, left)
        cases.append(("f%02d_%s_%s_%s_on_%s" % (i, how, shape_name, text_name, back_name), picture, [truth], "frame"))
    return cases


def multi_part_cases(rng, backs, texts, count):
    """A cup on its saucer, a head on its body: two parts of different
    colours that touch or almost touch, one object together."""
    cases = []
    names = sorted(texts)
    for i in range(count):
        back_name = sorted(backs)[rng.integers(len(backs))]
        a_name, b_name = names[i % len(names)], names[(i + 2) % len(names)]
        picture = backs[back_name].copy()
        truth = np.zeros(SIZE, bool)
        h, w = SIZE
        gap = [0, 2, 0, 3, 1, 0][i % 6]
        cx = int(rng.uniform(0.35, 0.65) * w)
        # The lower, wider part (the saucer, the body) and the upper one on it.
        lw, lh = rng.uniform(0.35, 0.5) * w, rng.uniform(0.15, 0.3) * h
        uw, uh = lw * rng.uniform(0.45, 0.7), rng.uniform(0.3, 0.4) * h
        ltop = int(rng.uniform(0.55, 0.65) * h)
        yy, xx = np.mgrid[-1:1:complex(0, int(lh)), -1:1:complex(0, int(lw))]
        lower = ndimage.gaussian_filter(((xx ** 2 + yy ** 2) <= 1).astype(float), 0.7)
        yy, xx = np.mgrid[-1:1:complex(0, int(uh)), -1:1:complex(0, int(uw))]
        upper = ndimage.gaussian_filter(((np.abs(xx) ** 3 + np.abs(yy) ** 3) <= 1).astype(float), 0.7)
        utop = ltop + int(0.25 * lh) - int(uh) - gap
        paste(picture, truth, lower, fitted(texts[a_name], lower.shape), ltop, cx - int(lw) // 2)
        part = np.zeros(SIZE, bool)
        paste(picture, part, upper, fitted(texts[b_name], upper.shape), utop, cx - int(uw) // 2)
        truth |= part
        cases.append(("m%02d_%s_on_%s_on_%s" % (i, b_name, a_name, back_name), picture, [truth], "multipart"))
    return cases


def same_colour_cases(rng, shape_set, count):
    """A smooth subject on a cloth of the same mean colour (a red saucer on a
    red cloth): the cloth's weave and, in every other case, the rim of shadow
    around the subject are all that set it apart."""
    cases = []
    tints = [np.array([0.75, 0.18, 0.16]), np.array([0.2, 0.45, 0.7]), np.array([0.55, 0.5, 0.3])]
    for i in range(count):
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
        surface_colour = np.clip(shading[..., None] * tint * weave.mean(), 0, 1)
        top = int(rng.integers(20, SIZE[0] - oh - 20))
        left = int(rng.integers(20, SIZE[1] - ow - 20))
        truth = np.zeros(SIZE, bool)
        if i % 2:
            rim = scaled_shape(ndimage.binary_dilation(np.pad(shape, 4), iterations=3), oh + 8, ow + 8)
            shadow = np.zeros(SIZE)
            shadow[top - 4:top - 4 + rim.shape[0], left - 4:left - 4 + rim.shape[1]] = rim
            picture = picture * (1 - 0.45 * ndimage.gaussian_filter(shadow, 1.5))[..., None]
        paste(picture, truth, alpha, surface_colour, top, left)
        cases.append(("s%02d_%s_on_%s%s" % (i, shape_name, weave_name, "_rim" if i % 2 else ""), picture, [truth],
                      "samecolour"))
    return cases


def no_subject_cases(which, backs):
    """Pictures with nothing that stands out."""
    h, w = SIZE
    yy, xx = np.mgrid[0:h, 0:w]
    empty = np.zeros(SIZE, bool)
    if which == "tuning":
        uniform = np.ones(SIZE + (3,)) * np.array([0.55, 0.5, 0.45])
        t = ((xx / w) * 0.7 + (yy / h) * 0.3)[..., None]
        gradient = (1 - t) * np.array([0.15, 0.3, 0.65]) + t * np.array([0.9, 0.75, 0.5])
        pictures = [("uniform", uniform), ("gradient", gradient), ("brick", backs["brick"]),
                    ("gravel", backs["gravel"]), ("grass", backs["grass"]), ("defocusedwood", backs["defocusedwood"])]
    else:
        grain = np.random.default_rng(9).normal(0, 0.02, SIZE + (3,))
        uniform = np.clip(np.ones(SIZE + (3,)) * np.array([0.3, 0.42, 0.5]) + grain, 0, 1)
        r = np.hypot((xx - w / 2) / w, (yy - h / 2) / h)[..., None]
        vignette = np.clip(np.array([0.85, 0.8, 0.7]) * (1 - 0.9 * r), 0, 1)
        pictures = [("grainy", uniform), ("vignette", vignette), ("tissue", backs["tissue"]),
                    ("defocusedtissue", backs["defocusedtissue"]), ("sky", backs["sky"]), ("mosaic", backs["mosaic"])]
    return [("n%02d_%s" % (i, name), picture, [empty], "none") for i, (name, picture) in enumerate(pictures)]


def main():
    out_dir = sys.argv[1]
    which = sys.argv[2] if len(sys.argv) > 2 else "tuning"
    if which not in ("tuning", "heldback"):
        sys.exit("the set is tuning or heldback")
    os.makedirs(out_dir, exist_ok=True)
    # A further draw of a set (its third argument) takes the same sources with
    # other seeds: more pictures to tune on without reading the held-back set.
    draw = int(sys.argv[3]) if len(sys.argv) > 3 else 0
    seed = {"tuning": 31, "heldback": 77}[which] + 1000 * draw
    backs, texts = sources(which)
    shape_set = shapes(which, np.random.default_rng(seed + 10))
    cases = (single_cases(np.random.default_rng(seed), backs, texts, shape_set, 40, "c") +
             two_object_cases(np.random.default_rng(seed + 1), backs, texts, shape_set, 10) +
             frame_cases(np.random.default_rng(seed + 2), backs, texts, shape_set, 6) +
             multi_part_cases(np.random.default_rng(seed + 3), backs, texts, 4) +
             (same_colour_cases(np.random.default_rng(seed + 4), shape_set, 4) if which == "tuning" else []) +
             no_subject_cases(which, backs))
    lines = []
    for name, picture, truths, kind in cases:
        lab = color.rgb2lab(np.clip(picture, 0, 1))
        union = np.logical_or.reduce(truths)
        write_ppm(os.path.join(out_dir, name + ".ppm"), picture)
        write_pgm(os.path.join(out_dir, name + ".pgm"), union)
        if kind == "none":
            lines.append("%s %s 0.0 0" % (name, kind))
            continue
        clicks = []
        for k, truth in enumerate(truths):
            if len(truths) > 1:
                write_pgm(os.path.join(out_dir, "%s.%d.pgm" % (name, k + 1)), truth)
            clicks += interior_click(truth)
        contrast = min(contrast_of(lab, t) for t in truths)
        lines.append("%s %s %.1f %d %s" % (name, kind, contrast, len(truths), " ".join(map(str, clicks))))
    with open(os.path.join(out_dir, "cases.txt"), "w") as out:
        out.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
