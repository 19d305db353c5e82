#!/usr/bin/env python3
"""Makes the README's sample sprite and its colour-channel pictures.

    make_sample.py SPRITE.png          writes the 96 x 96 sample sprite: a star,
                                       anti-aliased onto transparent black
    make_sample.py --rgb IN.png OUT.png  writes IN's red, green and blue with
                                       alpha dropped (IN: 8-bit RGBA PNG)
    make_sample.py --alpha IN.png OUT.png  writes IN's alpha as grey levels, so
                                       a mask shows on any page background

Standard library only, so it runs wherever python3 does.
"""
import math
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "scripts"))
import pngio  # scripts/pngio.py, through the path above whatever the working directory

SIDE = 96
SUPERSAMPLE = 4  # 4 x 4 samples per pixel give the edge its anti-aliasing
LEVEL = 9  # best compression: these pictures are committed and shown in the README


def read_rgba_png(path):
    """Decodes an 8-bit RGBA, non-interlaced PNG (what edgefill writes), or exits saying why not."""
    try:
        width, height, _, _, rows = pngio.read_png(path, (pngio.RGBA,))
    except ValueError as error:
        sys.exit(str(error))
    return width, height, rows


def inside_star(x, y):
    """A five-pointed star centred in the sprite, its points 40 pixels out."""
    dx, dy = x - SIDE / 2, y - SIDE / 2 - 3
    angle = math.atan2(dx, -dy) % (2 * math.pi / 5)
    # Distance to the edge between an outer point and the next inner corner.
    outer, inner = 44.0, 19.0
    half = math.pi / 5
    a = abs(angle - half)
    p1 = (outer * math.sin(half), outer * math.cos(half))  # point, relative to the bisector
    p2 = (0.0, inner)
    r = math.hypot(dx, dy)
    px, py = r * math.sin(a), r * math.cos(a)
    # Inside when on the centre's side of the line p2 -> p1.
    return (p1[0] - p2[0]) * (py - p2[1]) - (p1[1] - p2[1]) * (px - p2[0]) <= 0


def star_colour(x, y):
    """Pink on the left to sky blue on the right, lighter towards the top."""
    t, lift = x / (SIDE - 1), 1 - y / (SIDE - 1)
    left, right = (255, 110, 190), (110, 215, 255)
    return [min(255, int(l + (r - l) * t + 40 * lift)) for l, r in zip(left, right)]


def make_sprite(path):
    rows = []
    for y in range(SIDE):
        row = bytearray()
        for x in range(SIDE):
            hits = sum(inside_star(x + (i + 0.5) / SUPERSAMPLE, y + (j + 0.5) / SUPERSAMPLE)
                       for j in range(SUPERSAMPLE) for i in range(SUPERSAMPLE))
            alpha = round(255 * hits / SUPERSAMPLE ** 2)
            # Transparent pixels are black, as most paint programs save them.
            row += bytes(star_colour(x, y) + [alpha]) if alpha else bytes(4)
        rows.append(bytes(row))
    pngio.write_png(path, SIDE, SIDE, pngio.RGBA, rows, LEVEL)


def drop_alpha(source, target):
    width, height, rows = read_rgba_png(source)
    pngio.write_png(target, width, height, pngio.RGB,
                    [bytes(b for i, b in enumerate(row) if i % 4 != 3) for row in rows], LEVEL)


def alpha_as_grey(source, target):
    width, height, rows = read_rgba_png(source)
    pngio.write_png(target, width, height, pngio.RGB,
                    [bytes(b for i, b in enumerate(row) if i % 4 == 3 for _ in range(3)) for row in rows], LEVEL)


if __name__ == "__main__":
    if len(sys.argv) == 2:
        make_sprite(sys.argv[1])
    elif len(sys.argv) == 4 and sys.argv[1] == "--rgb":
        drop_alpha(sys.argv[2], sys.argv[3])
    elif len(sys.argv) == 4 and sys.argv[1] == "--alpha":
        alpha_as_grey(sys.argv[2], sys.argv[3])
    else:
        sys.exit(__doc__)
