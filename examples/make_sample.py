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
import struct
import sys
import zlib

SIDE = 96
SUPERSAMPLE = 4  # 4 x 4 samples per pixel give the edge its anti-aliasing


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def write_png(path, width, height, channels, rows):
    """rows: one bytes object per row, channels (3 or 4) bytes per pixel."""
    colour_type = {3: 2, 4: 6}[channels]
    raw = b"".join(b"\0" + row for row in rows)
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n")
        out.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, colour_type, 0, 0, 0)))
        out.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        out.write(chunk(b"IEND", b""))


def read_rgba_png(path):
    """Decodes an 8-bit RGBA, non-interlaced PNG (what edgefill writes)."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        sys.exit(path + ": not a PNG")
    pos, idat = 8, b""
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour_type, _, _, interlace = struct.unpack(">IIBBBBB", body)
            if (depth, colour_type, interlace) != (8, 6, 0):
                sys.exit(path + ": not an 8-bit RGBA PNG")
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw, stride, rows, prior = zlib.decompress(idat), width * 4, [], bytearray(width * 4)
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            left = line[i - 4] if i >= 4 else 0
            up, up_left = prior[i], (prior[i - 4] if i >= 4 else 0)
            if kind == 1:
                line[i] = (line[i] + left) & 255
            elif kind == 2:
                line[i] = (line[i] + up) & 255
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 255
            elif kind == 4:
                p = left + up - up_left
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - up_left)
                line[i] = (line[i] + (left if pa <= pb and pa <= pc else up if pb <= pc else up_left)) & 255
        rows.append(bytes(line))
        prior = line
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
    write_png(path, SIDE, SIDE, 4, rows)


def drop_alpha(source, target):
    width, height, rows = read_rgba_png(source)
    write_png(target, width, height, 3, [bytes(b for i, b in enumerate(row) if i % 4 != 3) for row in rows])


def alpha_as_grey(source, target):
    width, height, rows = read_rgba_png(source)
    write_png(target, width, height, 3, [bytes(b for i, b in enumerate(row) if i % 4 == 3 for _ in range(3))
                                         for row in rows])


if __name__ == "__main__":
    if len(sys.argv) == 2:
        make_sprite(sys.argv[1])
    elif len(sys.argv) == 4 and sys.argv[1] == "--rgb":
        drop_alpha(sys.argv[2], sys.argv[3])
    elif len(sys.argv) == 4 and sys.argv[1] == "--alpha":
        alpha_as_grey(sys.argv[2], sys.argv[3])
    else:
        sys.exit(__doc__)
