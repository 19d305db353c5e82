#!/usr/bin/env python3
"""Small PNG fixtures for the pipeline recipe tests, with the standard library only.

  sprites.py make DIR COUNT [SEED]   COUNT sprites under DIR and DIR/sub/deeper
  sprites.py noise FILE SIDE         an opaque noise image (compresses badly)
  sprites.py corrupt FILE            breaks a chunk checksum, so no decoder takes it
  sprites.py filled BEFORE AFTER     AFTER is BEFORE with its transparent pixels filled;
                                     for folders, every *.png under BEFORE against AFTER
  sprites.py mask FILE               FILE is a maskforge canvas with some coverage
"""
import os
import random
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts"))
import pngio  # scripts/pngio.py, through the path above whatever the working directory


def read_pixels(path):
    """Returns (width, height, colour_type, depth, RGBA tuples row-major)."""
    width, height, colour_type, depth, rows = pngio.read_png(path)
    return width, height, colour_type, depth, [tuple(row[i:i + 4]) for row in rows for i in range(0, len(row), 4)]


def make_sprite(path, rng):
    """A bright disc or box with a soft edge on transparent black."""
    width, height = rng.randint(12, 40), rng.randint(12, 40)
    # Bright enough to count as covered for maskforge.
    colour = [rng.randint(140, 255) for _ in range(3)]
    grey = rng.random() < 0.25
    cx, cy = rng.uniform(0.3, 0.7) * width, rng.uniform(0.3, 0.7) * height
    size = rng.uniform(0.2, 0.35) * min(width, height) + 1
    disc = rng.random() < 0.5
    rows = []
    for y in range(height):
        row = []
        for x in range(width):
            dx, dy = abs(x + 0.5 - cx), abs(y + 0.5 - cy)
            edge = ((dx * dx + dy * dy) ** 0.5 if disc else max(dx, dy)) - size
            alpha = 255 if edge <= 0 else max(0, int(255 * (1 - edge)))
            if alpha == 0:
                row += [0, 0] if grey else [0, 0, 0, 0]
            else:
                row += [colour[0], alpha] if grey else colour + [alpha]
        rows.append(row)
    pngio.write_png(path, width, height, pngio.GREY_ALPHA if grey else pngio.RGBA, rows)


def make(directory, count, seed):
    rng = random.Random(seed)
    deeper = os.path.join(directory, "sub", "deeper")
    os.makedirs(deeper, exist_ok=True)
    for i in range(count):
        folder = directory if i % 3 else deeper
        make_sprite(os.path.join(folder, f"sprite{i:04d}.png"), rng)


def noise(path, side):
    rng = random.Random(side)
    rows = [[rng.randint(0, 255) if i % 4 != 3 else 255 for i in range(4 * side)] for _ in range(side)]
    pngio.write_png(path, side, side, pngio.RGBA, rows)


def corrupt(path):
    data = bytearray(open(path, "rb").read())
    data[8 + 8 + 13] ^= 0xFF  # the IHDR checksum
    open(path, "wb").write(data)


def check_filled(before, after):
    w0, h0, _, _, old = read_pixels(before)
    w1, h1, colour_type, depth, new = read_pixels(after)
    problems = []
    if (w1, h1, colour_type, depth) != (w0, h0, 6, 8):
        problems.append(f"size/format {(w1, h1, colour_type, depth)}, expected {(w0, h0, 6, 8)}")
    visible = [p for p in old if p[3] > 0]
    low = [min(p[c] for p in visible) for c in range(3)]
    high = [max(p[c] for p in visible) for c in range(3)]
    for i, (p, q) in enumerate(zip(old, new)):
        if p[3] != q[3]:
            problems.append(f"pixel {i}: alpha {p[3]} became {q[3]}")
        elif p[3] > 0 and p != q:
            problems.append(f"visible pixel {i}: {p} became {q}")
        elif p[3] == 0 and not all(low[c] <= q[c] <= high[c] for c in range(3)):
            problems.append(f"transparent pixel {i}: {q} is not a fill of colours in {low}..{high}")
    return problems[:5]


def check_mask(path):
    width, height, colour_type, depth, pixels = read_pixels(path)
    problems = []
    if width & (width - 1) or height & (height - 1):
        problems.append(f"canvas {width}x{height} is not power-of-two sided")
    if any(p[:3] != (240, 240, 240) for p in pixels):
        problems.append("a pixel's colour is not 240, 240, 240")
    if not any(p[3] > 0 for p in pixels):
        problems.append("no covered pixel at all")
    return problems


def main(argv):
    command = argv[1]
    if command == "make":
        make(argv[2], int(argv[3]), int(argv[4]) if len(argv) > 4 else 1)
    elif command == "noise":
        noise(argv[2], int(argv[3]))
    elif command == "corrupt":
        corrupt(argv[2])
    elif command == "filled":
        pairs = [(argv[2], argv[3])]
        if os.path.isdir(argv[2]):
            pairs = [(os.path.join(top, name), os.path.join(argv[3], os.path.relpath(top, argv[2]), name))
                     for top, _, names in os.walk(argv[2]) for name in sorted(names) if name.endswith(".png")]
        failed = False
        for before, after in pairs:
            for problem in check_filled(before, after):
                print(f"{after}: {problem}")
                failed = True
        print(f"{len(pairs)} files compared")
        return 1 if failed else 0
    elif command == "mask":
        problems = [f"{path}: {problem}" for path in argv[2:] for problem in check_mask(path)]
        print("\n".join(problems) if problems else f"{len(argv) - 2} masks checked")
        return 1 if problems else 0
    else:
        print(__doc__)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
