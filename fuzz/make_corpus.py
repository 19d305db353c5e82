#!/usr/bin/env python3
"""Writes the seed corpus of the fuzz targets: small valid files of every
format the decoders know, and broken variants of them. Deterministic; run it
again after changing it and commit the result.

  corpus/load_image/  files for load_image_fuzzer and load_image_qoi_fuzzer
  corpus/fill/        images for fill_wavefront_fuzzer and fill_distance_fuzzer
  corpus/mask/        images with scale, radius and sigma for mask_fuzzer
  corpus/png_write/   rows for png_write_fuzzer
  corpus/deflate/     a control byte (level, room) and data for deflate_fuzzer

Files named regression-* are inputs that once failed a target. Those this
script writes are the small cases of faults fixed by hand; it leaves the
others (found by fuzzing and saved as they were) alone, as it does the
progressive JPEG seeds, made once by cjpeg (libjpeg-turbo 2.1.5). Every file
of corpus/load_image/ needs its row in load_image_outcomes.txt: what loading
it gives, which tests/regression/load_outcomes_test.cpp checks."""
import os
import random
import struct
import sys
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "scripts"))
from pngio import SIGNATURE, chunk  # noqa: E402

rng = random.Random(4)


def write(target, name, data):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


# --- image files ---------------------------------------------------------

ADAM7 = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]


def adam7(rows, width, pixel_bytes):
    # The seven passes' sub-images, each row with its own filter byte; empty passes have none.
    raw = b""
    for x0, y0, dx, dy in ADAM7:
        for y in range(y0, len(rows), dy):
            row = b"".join(rows[y][x * pixel_bytes:(x + 1) * pixel_bytes] for x in range(x0, width, dx))
            if row:
                raw += b"\x00" + row
    return raw


def png(width, height, depth, colour, rows, extra=b"", interlace=0, filter_type=0):
    raw = b"".join(bytes([filter_type]) + row for row in rows)
    if interlace:
        raw = adam7(rows, width, 4)  # 8-bit RGBA only
    header = struct.pack(">IIBBBBB", width, height, depth, colour, 0, 0, interlace)
    return (SIGNATURE + chunk(b"IHDR", header) + extra +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def noise(count):
    return bytes(rng.randrange(256) for _ in range(count))


def qoi(width, height, channels, colourspace, body):
    return b"qoif" + struct.pack(">IIBB", width, height, channels, colourspace) + body + bytes(7) + b"\x01"


def qoi_body_mixed():
    # One of each chunk kind: RGBA, RGB, INDEX, DIFF, LUMA, RUN.
    return bytes([0xFF, 10, 20, 30, 40, 0xFE, 50, 60, 70, 0x00, 0x40 | 0x1B, 0x80 | 40, 0x88, 0xC0 | 5])


def bmp(width, height, bits):
    row = (width * bits // 8 + 3) & ~3
    pixels = b"".join(noise(width * bits // 8) + bytes(row - width * bits // 8) for _ in range(height))
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, 0, len(pixels), 2835, 2835, 0, 0)
    return b"BM" + struct.pack("<IHHI", 14 + 40 + len(pixels), 0, 0, 54) + info + pixels


def tga(width, height, rle):
    header = struct.pack("<BBBHHBHHHHBB", 0, 0, 10 if rle else 2, 0, 0, 0, 0, 0, width, height, 32, 8)
    if not rle:
        return header + noise(width * height * 4)
    body = b""
    left = width * height
    while left:
        n = min(left, rng.randrange(1, 9))
        body += bytes([0x80 | (n - 1)]) + noise(4) if n > 1 else bytes([0]) + noise(4)
        left -= n
    return header + body


TGA_FOOTER = bytes(8) + b"TRUEVISION-XFILE.\0"  # TGA 2.0: no extension or developer area


def tga_colour_mapped(first, entries, width, height, indices, rle=False, footer=True):
    # 24-bit map entries (r, g, b), 8-bit indices, top row first; with rle one packet per pixel.
    header = struct.pack("<BBBHHBHHHHBB", 0, 1, 9 if rle else 1, first, len(entries), 24, 0, 0, width, height, 8,
                         0x20)
    body = b"".join((b"\x00" if rle else b"") + bytes([i]) for i in indices)
    return (header + b"".join(bytes([b, g, r]) for r, g, b in entries) + body +
            (TGA_FOOTER if footer else b""))


def gif(width, height, coded=None):
    # 2-colour palette; LZW codes kept at 3 bits by a clear code before the table grows.
    # The codes give the first `coded` pixels (all of them by default).
    codes = []
    for i in range(width * height if coded is None else coded):
        if i % 2 == 0:
            codes.append(4)
        codes.append(rng.randrange(2))
    codes.append(5)
    bits, nbits = 0, 0
    out = bytearray()
    for code in codes:
        bits |= code << nbits
        nbits += 3
        while nbits >= 8:
            out.append(bits & 0xFF)
            bits >>= 8
            nbits -= 8
    if nbits:
        out.append(bits)
    blocks = b"".join(bytes([len(out[i:i + 255])]) + out[i:i + 255] for i in range(0, len(out), 255))
    return (b"GIF89a" + struct.pack("<HHBBB", width, height, 0x80, 0, 0) + b"\x00\x00\x00\xff\x80\x40" +
            b"\x2c" + struct.pack("<HHHHB", 0, 0, width, height, 0) + b"\x02" + blocks + b"\x00\x3b")


def jpeg_grey8x8():
    # Baseline, one component, DC and AC tables of a single 1-bit code each:
    # the scan is DC difference 0, end of block.
    quant = b"\xff\xdb" + struct.pack(">H", 67) + b"\x00" + bytes([1] * 64)
    frame = b"\xff\xc0" + struct.pack(">HBHHB", 11, 8, 8, 8, 1) + b"\x01\x11\x00"
    dc = b"\xff\xc4" + struct.pack(">H", 20) + b"\x00" + bytes([1] + [0] * 15) + b"\x00"
    ac = b"\xff\xc4" + struct.pack(">H", 20) + b"\x10" + bytes([1] + [0] * 15) + b"\x00"
    scan = b"\xff\xda" + struct.pack(">H", 8) + b"\x01\x01\x00\x00\x3f\x00"
    return b"\xff\xd8" + quant + frame + dc + ac + scan + b"\x3f" + b"\xff\xd9"


def jpeg_flat(components, scans):
    # 8x8 baseline, tables as in jpeg_grey8x8; each scan names component ids and
    # codes every block as DC difference 0, end of block.
    quant = b"\xff\xdb" + struct.pack(">H", 67) + b"\x00" + bytes([1] * 64)
    frame = (b"\xff\xc0" + struct.pack(">HBHHB", 8 + 3 * components, 8, 8, 8, components) +
             b"".join(bytes([i + 1, 0x11, 0]) for i in range(components)))
    dc = b"\xff\xc4" + struct.pack(">H", 20) + b"\x00" + bytes([1] + [0] * 15) + b"\x00"
    ac = b"\xff\xc4" + struct.pack(">H", 20) + b"\x10" + bytes([1] + [0] * 15) + b"\x00"
    out = b"\xff\xd8" + quant + frame + dc + ac
    for ids in scans:
        out += (b"\xff\xda" + struct.pack(">HB", 6 + 2 * len(ids), len(ids)) +
                b"".join(bytes([i, 0]) for i in ids) + b"\x00\x3f\x00" + bytes([0xFF >> (2 * len(ids))]))
    return out + b"\xff\xd9"


def jpeg_grey_blocks(blocks, restart_interval, entropy):
    # blocks x 1 grey baseline blocks, tables as in jpeg_grey8x8 (a block is the
    # bits 00), with a restart interval (0: none) and the given scan data.
    quant = b"\xff\xdb" + struct.pack(">H", 67) + b"\x00" + bytes([1] * 64)
    frame = b"\xff\xc0" + struct.pack(">HBHHB", 11, 8, 8, 8 * blocks, 1) + b"\x01\x11\x00"
    dc = b"\xff\xc4" + struct.pack(">H", 20) + b"\x00" + bytes([1] + [0] * 15) + b"\x00"
    ac = b"\xff\xc4" + struct.pack(">H", 20) + b"\x10" + bytes([1] + [0] * 15) + b"\x00"
    restarts = b"\xff\xdd" + struct.pack(">HH", 4, restart_interval)
    scan = b"\xff\xda" + struct.pack(">H", 8) + b"\x01\x01\x00\x00\x3f\x00"
    return b"\xff\xd8" + quant + frame + dc + ac + restarts + scan + entropy + b"\xff\xd9"


def hdr(width, height):
    return (b"#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n" + b"-Y %d +X %d\n" % (height, width) +
            noise(width * height * 4))


def apng(width, height, frames):
    # acTL, then per frame an fcTL and its data: IDAT for the first, fdAT after.
    def frame_control(sequence):
        return chunk(b"fcTL", struct.pack(">IIIIIHHBB", sequence, width, height, 0, 0, 1, 10, 0, 0))
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    out = SIGNATURE + chunk(b"IHDR", header) + chunk(b"acTL", struct.pack(">II", frames, 0))
    sequence = 0
    for frame in range(frames):
        data = zlib.compress(b"".join(b"\x00" + noise(4 * width) for _ in range(height)), 9)
        out += frame_control(sequence)
        sequence += 1
        if frame == 0:
            out += chunk(b"IDAT", data)
        else:
            out += chunk(b"fdAT", struct.pack(">I", sequence) + data)
            sequence += 1
    return out + chunk(b"IEND", b"")


def bmp_rle8(width, height):
    # 8-bit palette BMP, compression 1: each row a run pair and an end-of-line, then end of bitmap.
    palette = b"".join(bytes([b, g, r, 0]) for r, g, b in ((200, 0, 0), (0, 200, 0), (0, 0, 200)))
    body = b"".join(bytes([width, y % 3, 0, 0]) for y in range(height)) + b"\x00\x01"
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 8, 1, len(body), 2835, 2835, 3, 0)
    offset = 14 + 40 + len(palette)
    return b"BM" + struct.pack("<IHHI", offset + len(body), 0, 0, offset) + info + palette + body


def bmp_palette(width, height, colours):
    # 8-bit, uncompressed; pixel indices run through every value a byte holds.
    palette = b"".join(bytes([b, g, r, 0]) for r, g, b in colours)
    row = (width + 3) & ~3
    pixels = b"".join(bytes((y * width + x) * 17 % 256 for x in range(width)) + bytes(row - width)
                      for y in range(height))
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 8, 0, len(pixels), 2835, 2835, len(colours), 0)
    offset = 14 + 40 + len(palette)
    return b"BM" + struct.pack("<IHHI", offset + len(pixels), 0, 0, offset) + info + palette + pixels


def bmp_os2(bits, colours, width):
    # One row, OS/2 header (12 bytes) and 3-byte palette entries; indices run through the palette.
    per_byte = 8 // bits
    row = bytearray((width * bits + 7) // 8)
    for x in range(width):
        row[x // per_byte] |= (x % len(colours)) << (8 - bits * (1 + x % per_byte))
    row += bytes(-len(row) % 4)
    palette = b"".join(bytes([b, g, r]) for r, g, b in colours)
    offset = 14 + 12 + len(palette)
    return (b"BM" + struct.pack("<IHHI", offset + len(row), 0, 0, offset) + struct.pack("<IHHHH", 12, width, 1, 1, bits) +
            palette + bytes(row))


def png_of_stream(width, height, stream):
    # 8-bit RGBA, the IDAT holding `stream` as it is.
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return SIGNATURE + chunk(b"IHDR", header) + chunk(b"IDAT", stream) + chunk(b"IEND", b"")


def png_cgbi(width, height, pixels):
    # Apple's variant: a CgBI chunk before IHDR, raw deflate data (no zlib
    # header or Adler-32), pixels premultiplied and stored B, G, R, A.
    def stored(r, g, b, a):
        return bytes([b * a // 255, g * a // 255, r * a // 255, a])
    raw = b"".join(b"\0" + b"".join(stored(*p) for p in pixels[y * width:(y + 1) * width]) for y in range(height))
    deflate = zlib.compressobj(9, zlib.DEFLATED, -15)
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (SIGNATURE + chunk(b"CgBI", b"\x50\x00\x20\x06") + chunk(b"IHDR", header) +
            chunk(b"IDAT", deflate.compress(raw) + deflate.flush()) + chunk(b"IEND", b""))


def gif_animated(width, height, frames):
    # Frames of 2-colour LZW data (see gif()), each after a graphic control extension.
    single = gif(width, height)
    screen, image = single[:19], single[19:-1]  # header, screen descriptor, palette | descriptor + data
    out = screen + b"\x21\xff\x0bNETSCAPE2.0\x03\x01\x00\x00\x00"
    for _ in range(frames):
        out += b"\x21\xf9\x04\x04\x0a\x00\x00\x00" + image
    return out + b"\x3b"


def packbits(row):
    out, i = b"", 0
    while i < len(row):
        j = i
        while j < len(row) and j - i < 128 and row[j] == row[i]:
            j += 1
        if j - i >= 2:
            out += bytes([257 - (j - i), row[i]])
        else:
            j = i + 1
            while j < len(row) and j - i < 128 and not (j + 1 < len(row) and row[j] == row[j + 1]):
                j += 1
            out += bytes([j - i - 1]) + bytes(row[i:j])
        i = j
    return out


def psd(width, height, depth, channels, compressed):
    """An RGB PSD with empty mode, resource and layer sections; channels are
    planes of noise, each sample depth bits."""
    size = depth // 8
    planes = [bytearray(noise(width * height * size)) for _ in range(len(channels))]
    for plane, fixed in zip(planes, channels):
        if fixed is not None:
            plane[:] = bytes([fixed]) * len(plane)
    header = (b"8BPS" + struct.pack(">H", 1) + bytes(6) +
              struct.pack(">HIIHH", len(planes), height, width, depth, 3) + bytes(12))
    if not compressed:
        return header + b"\x00\x00" + b"".join(bytes(p) for p in planes)
    rows = [packbits(p[y * width * size:(y + 1) * width * size]) for p in planes for y in range(height)]
    return header + b"\x00\x01" + b"".join(struct.pack(">H", len(r)) for r in rows) + b"".join(rows)


def psd_pixels(width, height, pixels):
    # Raw 8-bit RGBA from (r, g, b, a) tuples.
    planes = [bytes(p[c] for p in pixels) for c in range(4)]
    return (b"8BPS" + struct.pack(">H", 1) + bytes(6) + struct.pack(">HIIHH", 4, height, width, 8, 3) +
            bytes(12) + b"\x00\x00" + b"".join(planes))


def hdr_rle(width, height):
    # New-style RLE scanlines (width 8 to 32767): per component a run, then a dump.
    out = b"#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n" + b"-Y %d +X %d\n" % (height, width)
    for _ in range(height):
        out += bytes([2, 2, width >> 8, width & 0xFF])
        for component in range(4):
            run = width // 2
            out += bytes([128 + run, 100 + 20 * component]) + bytes([width - run]) + noise(width - run)
    return out


def pnm(kind, width, height, max_value, samples):
    # Binary PGM (P5) or PPM (P6); samples of two bytes, big-endian, above a maximum of 255.
    body = b"".join(struct.pack(">H", v) for v in samples) if max_value > 255 else bytes(samples)
    return kind + b"\n%d %d\n%d\n" % (width, height, max_value) + body


def flipped(data, at):
    data = bytearray(data)
    data[at] ^= 0x10
    return bytes(data)


def load_corpus():
    rgba = png(4, 3, 8, 6, [noise(16) for _ in range(3)])
    files = {
        "rgba8.png": rgba,
        "rgb8-paeth.png": png(5, 2, 8, 2, [noise(15) for _ in range(2)], filter_type=4),
        "grey1.png": png(9, 2, 1, 0, [noise(2) for _ in range(2)]),
        "grey-alpha16.png": png(2, 2, 16, 4, [noise(8) for _ in range(2)]),
        "palette-trns.png": png(3, 2, 8, 3, [bytes([0, 1, 2]), bytes([2, 1, 0])],
                                chunk(b"PLTE", noise(9)) + chunk(b"tRNS", b"\x00\x80")),
        "rgba8-interlaced.png": png(3, 3, 8, 6, [noise(12) for _ in range(3)], interlace=1),
        "text-chunk.png": png(1, 1, 8, 6, [noise(4)], chunk(b"tEXt", b"Comment\x00seed")),
        "truncated.png": rgba[:len(rgba) - 20],
        "bad-crc.png": flipped(rgba, len(rgba) - 14),
        "declares-huge.png": rgba[:16] + struct.pack(">II", 100000, 100000) + rgba[24:],
        "rgba.qoi": qoi(2, 3, 4, 1, qoi_body_mixed()),
        "rgb.qoi": qoi(3, 1, 3, 0, bytes([0xFE, 1, 2, 3, 0xC0 | 1])),
        "qoi-bad-channels.qoi": qoi(1, 1, 2, 0, b"\xfe\x01\x02\x03"),
        "qoi-too-large.qoi": qoi(20000, 20000, 4, 0, b""),
        "bgr24.bmp": bmp(3, 2, 24),
        "bgra32.bmp": bmp(2, 2, 32),
        "rgba.tga": tga(3, 2, False),
        "rgba-rle.tga": tga(5, 3, True),
        "two-colour.gif": gif(4, 3),
        "grey.pgm": b"P5\n3 2\n255\n" + noise(6),
        "rgb.ppm": b"P6 2 2 255\n" + noise(12),
        "rgb16.ppm": b"P6\n# comment\n1 1\n65535\n" + noise(6),
        "flat.hdr": hdr(2, 2),
        "grey8x8.jpg": jpeg_grey8x8(),
        "empty": b"",
        "random": noise(64),
    }
    # Later seeds draw from a stream of their own, so that the files above and
    # the other corpora stay byte for byte as they were.
    earlier = rng.getstate()
    rng.seed(8)
    files.update({
        "ycbcr-three-scans.jpg": jpeg_flat(3, [[1], [2], [3]]),
        "palette4.png": png(5, 2, 4, 3, [bytes([0x01, 0x23, 0x00]), bytes([0x32, 0x10, 0x00])],
                            chunk(b"PLTE", noise(12))),
        "apng-3-frames.png": apng(3, 2, 3),
        "rle8.bmp": bmp_rle8(4, 3),
        "animated.gif": gif_animated(4, 3, 3),
        "rle.hdr": hdr_rle(8, 2),
        "rgb-rle.psd": psd(4, 3, 8, [None, None, 7], True),
        "rgba.psd": psd_pixels(2, 2, [(255, 255, 255, 128), (250, 200, 240, 200), (9, 8, 7, 255), (1, 2, 3, 0)]),
        "rgba16.psd": psd(2, 2, 16, [None, None, None, 255], False),
        "two-channels.psd": psd(3, 1, 8, [None, None], False),
    })
    rle_hdr = hdr_rle(8, 2)
    rle_tga = tga(5, 3, True)
    bmp24 = bmp(6, 5, 24)
    gif16 = gif(16, 16)
    psd_raw = psd(4, 4, 8, [None, None, None, None], False)
    psd_rle = psd(6, 4, 8, [None, None, None, 255], True)
    # The faults of stb's decoding that the core now refuses or defines.
    files.update({
        # 64 rows declared, one present: the rest came from stale heap memory.
        "regression-tga-rows-missing.tga": tga(8, 64, False)[:18 + 8 * 4],
        # One palette entry, indices up to 255: their colours came from an uninitialised stack array.
        "regression-palette-index-past-plte.png": png(16, 16, 8, 3, [bytes(range(16 * y, 16 * y + 16))
                                                                     for y in range(16)], chunk(b"PLTE", noise(3))),
        # Two palette entries, indices up to 255: the same stack array fault in the BMP reader.
        "regression-bmp-index-past-palette.bmp": bmp_palette(16, 4, [(200, 0, 0), (0, 0, 200)]),
        # Cut inside a scanline: the RLE loop read zeros forever.
        "regression-hdr-rle-cut-in-scanline.hdr": rle_hdr[:rle_hdr.index(b"+X 8\n") + 5 + 4 + 3],
        # Cut inside the pixel data: the missing part decoded as zeros.
        "regression-tga-rle-cut.tga": rle_tga[:len(rle_tga) - 7],
        "regression-bmp-cut.bmp": bmp24[:len(bmp24) - 30],
        "regression-gif-cut.gif": gif16[:len(gif16) - 40],
        "regression-psd-cut.psd": psd_raw[:len(psd_raw) - 9],
        "regression-psd-rle-cut.psd": psd_rle[:len(psd_rle) - 11],
        # Components no scan decodes: their samples came from memory never written.
        "regression-jpeg-frame-without-scan.jpg": jpeg_flat(3, []),
        "regression-jpeg-component-without-scan.jpg": jpeg_flat(3, [[1], [3]]),
        # Scan data for 4 of 8 blocks, closed by the end marker: the rest decoded from zero bits.
        "regression-jpeg-cut-in-scan.jpg": jpeg_grey_blocks(8, 0, b"\x00"),
        # The last of four restart intervals missing: stb ended the scan there, the block was never written.
        "regression-jpeg-restart-interval-missing.jpg": jpeg_grey_blocks(4, 1, b"\x3f\xff\xd0\x3f\xff\xd1\x3f"),
        "grey-restart-intervals.jpg": jpeg_grey_blocks(4, 1, b"\x3f\xff\xd0\x3f\xff\xd1\x3f\xff\xd2\x3f"),
        # Chunks for 3 of 4 pixels: the QOI decoder repeated the last one.
        "regression-qoi-pixels-missing.qoi": qoi(2, 2, 4, 0, bytes([0xFF, 1, 2, 3, 4, 0xFE, 5, 6, 7, 0xFE, 8, 9, 10])),
        # A valid file: the decoder copied zero bytes to a null pointer.
        "regression-png-empty-first-idat.png": png(2, 2, 8, 6, [noise(8) for _ in range(2)], chunk(b"IDAT", b"")),
        # A dark semi-transparent pixel: the matte removal converted about -255 to unsigned char.
        "regression-psd-dark-semi-transparent.psd": psd_pixels(1, 1, [(0, 0, 0, 128)]),
        # Complete scans without the end marker: refused as cut short, as documented.
        "regression-jpeg-without-eoi.jpg": jpeg_grey8x8()[:-2],
        # One pixel of 8000 x 8000: damaged, found before the memory its sides need is weighed.
        "regression-qoi-one-pixel-of-8000x8000.qoi": qoi(8000, 8000, 4, 0, bytes([0xFF, 1, 2, 3, 255])),
    })
    rng.seed(13)
    psd16_rle = psd(4, 2, 16, [None, None, None], True)
    rgba_rows = b"".join(b"\0" + noise(16) for _ in range(3))
    rgba_stream = zlib.compress(rgba_rows, 9)
    flipped_stream = bytearray(rgba_stream)
    flipped_stream[len(flipped_stream) // 2] ^= 0x04
    files.update({
        # 16-bit PackBits data: stb unpacked it as 8-bit samples and never read its second half.
        "regression-psd16-rle.psd": psd16_rle,
        "regression-psd16-rle-cut.psd": psd16_rle[:len(psd16_rle) - 20],
        # OS/2 palettes: stb counted them from 12 bytes too far on (the last 4 entries black; 2 entries refused).
        "regression-bmp-os2-16-colours.bmp": bmp_os2(4, [(17 * i, 255 - 17 * i, 7 * i) for i in range(16)], 16),
        "regression-bmp-os2-2-colours.bmp": bmp_os2(1, [(200, 0, 0), (0, 0, 200)], 8),
        # A kilobyte declaring 1 x 1 pixels that inflates to a mebibyte: stb inflated all of it.
        "regression-png-inflates-past-its-rows.png": png_of_stream(1, 1, zlib.compress(bytes(5 + (1 << 20)), 9)),
        # One bit of the zlib data flipped, the CRC recomputed: stb never checked the Adler-32.
        "regression-png-zlib-bit-flipped.png": png_of_stream(4, 3, bytes(flipped_stream)),
        "regression-png-without-adler32.png": png_of_stream(4, 3, rgba_stream[:-4]),
        # LZW data that ends (with its end code) after 100 of 256 pixels: stb invented the rest.
        "regression-gif-lzw-ends-early.gif": gif(16, 16, 100),
    })
    files.update({
        # Apple's CgBI PNG: stb took it with red and blue swapped and the premultiplied colours as straight.
        # (3 x 3: the data of smaller sides ended too close to a code for stb's inflater, which refused it.)
        "regression-png-cgbi.png": png_cgbi(3, 3, [(255, 0, 0, 255), (0, 255, 0, 128), (0, 0, 255, 255), (9, 9, 9, 0)] * 2 +
                                            [(255, 0, 0, 255)]),
    })
    # Maximum values other than 255 and 65535: stb never scaled the samples
    # (white at 15 came out 15, at 4095 its high byte 15), and took a maximum
    # of 0. Their rows hold the pixels Pillow 9.4 gives for byte samples and,
    # for 16-bit ones, the high byte of the 16-bit value that both it and
    # ImageMagick 6.9.11 give.
    files.update({
        "regression-pgm-max15.pgm": pnm(b"P5", 16, 1, 15, range(16)),
        "regression-ppm-max100.ppm": pnm(b"P6", 3, 1, 100, [100, 0, 0, 1, 25, 33, 50, 99, 101]),
        "regression-pgm16-max256.pgm": pnm(b"P5", 3, 2, 256, [0, 1, 128, 255, 256, 300]),
        "regression-pgm16-max1023.pgm": pnm(b"P5", 7, 1, 1023, [0, 1, 255, 511, 512, 1022, 1023]),
        "regression-ppm16-max4095.ppm": pnm(b"P6", 2, 2, 4095, [4095, 0, 0, 0, 4095, 0, 0, 0, 4095,
                                                                   1000, 2000, 3000]),
        "regression-pnm-max0.pgm": pnm(b"P5", 2, 1, 0, [0, 0]),
    })
    # A colour map from entry 2: stb skipped 2 bytes instead of 2 entries and
    # never subtracted the index, giving magenta, (3, 2, 0), magenta for red,
    # green, blue (what Pillow 9.4 and ImageMagick 6.9.11 give), and refused
    # the file without the footer as cut short. Indices outside the map are
    # opaque black, as in a PNG or a BMP.
    rgb = [(255, 0, 0), (0, 255, 0), (0, 0, 255)]
    files.update({
        "regression-tga-colour-map-from-entry-2.tga": tga_colour_mapped(2, rgb, 3, 1, [2, 3, 4]),
        "regression-tga-colour-map-from-entry-2-no-footer.tga": tga_colour_mapped(2, rgb, 3, 1, [2, 3, 4],
                                                                                  footer=False),
        "regression-tga-colour-map-from-entry-2-rle.tga": tga_colour_mapped(2, rgb, 3, 1, [2, 3, 4], rle=True),
        "regression-tga-index-outside-colour-map.tga": tga_colour_mapped(2, rgb, 4, 1, [0, 1, 5, 200]),
        "colour-mapped.tga": tga_colour_mapped(0, [(9 * i, 255 - 9 * i, 100) for i in range(20)], 5, 4,
                                               [(7 * i) % 20 for i in range(20)]),
    })
    # RGB files of no channel and of red alone: stb gave opaque black from no
    # data and red only; Pillow and ImageMagick refuse both.
    files.update({
        "regression-psd-rgb-no-channels.psd": psd(2, 2, 8, [], False),
        "regression-psd-rgb-one-channel.psd": psd(2, 2, 8, [200], False),
        "regression-psd-rgb-one-channel-rle.psd": psd(2, 2, 8, [200], True),
    })
    rng.setstate(earlier)
    for name, data in files.items():
        write("load_image", name, data)


# --- in-memory images: width, height, then R, G, B, A per pixel -----------

def image(width, height, pixels):
    return bytes([width, height]) + b"".join(bytes(p) for p in pixels)


def sprite(width, height, opaque_share):
    return [(rng.randrange(256), rng.randrange(256), rng.randrange(256),
             rng.randrange(1, 256) if rng.random() < opaque_share else 0) for _ in range(width * height)]


def fill_corpus():
    files = {
        "one-row.bin": image(3, 1, [(10, 20, 30, 255), (0, 0, 0, 0), (41, 0, 0, 128)]),
        "two-ends.bin": image(5, 1, [(100, 0, 0, 255)] + [(0, 0, 0, 0)] * 3 + [(0, 0, 200, 255)]),
        "top-row.bin": image(3, 3, [(90, 0, 0, 255), (0, 90, 0, 255), (0, 0, 90, 255)] + [(0, 0, 0, 0)] * 6),
        "corner.bin": image(3, 2, [(0, 0, 0, 0), (0, 0, 0, 0), (7, 8, 9, 1)] + [(5, 5, 5, 0)] * 3),
        "centre-dot.bin": image(9, 9, [(200, 100, 50, 255) if i == 40 else (1, 2, 3, 0) for i in range(81)]),
        "all-transparent.bin": image(4, 4, [(9, 9, 9, 0)] * 16),
        "all-opaque.bin": image(4, 2, sprite(4, 2, 1.0)),
        "column.bin": image(1, 7, [(0, 0, 0, 0)] * 3 + [(60, 70, 80, 255)] + [(0, 0, 0, 0)] * 3),
        "sparse-32.bin": image(32, 32, sprite(32, 32, 0.05)),
        "dense-24.bin": image(24, 24, sprite(24, 24, 0.6)),
        "no-pixels.bin": image(0, 5, []),
    }
    for name, data in files.items():
        write("fill", name, data)


def mask_input(width, height, scale, radius, sigma, pixels):
    return (bytes([width, height]) + struct.pack("<fif", scale, radius, sigma) +
            b"".join(bytes(p) for p in pixels))


def mask_corpus():
    half = [(250, 250, 250, 255) if i % 16 < 8 else (250, 250, 250, 0) for i in range(16 * 8)]
    blob = [(255, 255, 255, 255) if (x - 10) ** 2 + (y - 7) ** 2 < 30 else (0, 0, 0, 0)
            for y in range(15) for x in range(21)]
    files = {
        "half-scale1.bin": mask_input(16, 8, 1.0, 0, 0.0, half),
        "half-default.bin": mask_input(16, 8, 0.5, 0, 0.0, half),
        "blob-blur.bin": mask_input(21, 15, 1.0, 3, 0.0, blob),
        "blob-up-blur-sigma.bin": mask_input(21, 15, 2.5, 5, 1.5, blob),
        "blob-down.bin": mask_input(21, 15, 0.21, 1, 0.0, blob),
        "radius-beyond-sides.bin": mask_input(3, 2, 1.0, 64, 0.0, sprite(3, 2, 0.5)),
        "sigma-nan.bin": mask_input(5, 5, 1.0, 2, float("nan"), sprite(5, 5, 0.5)),
        "sigma-negative.bin": mask_input(6, 4, 1.5, 2, -0.75, sprite(6, 4, 0.7)),
        "scale-zero.bin": mask_input(7, 7, 0.0, 1, 0.0, sprite(7, 7, 0.5)),
        "side-one.bin": mask_input(1, 9, 0.5, 0, 0.0, sprite(1, 9, 0.9)),
        "mostly-covered.bin": mask_input(30, 20, 1.3, 4, 2.0,
                                         [(255, 255, 255, 255)] * 500 + [(0, 0, 0, 0)] * 100),
        "radius-negative.bin": mask_input(4, 4, 1.0, -3, 0.0, sprite(4, 4, 0.5)),
    }
    # Radii whose kernel and buffers outgrow the planes: the estimate once
    # counted only the planes, so 10^8 took 3.1 GB and 36 s, 2^31 - 1 all the
    # machine's memory. The target refuses their memory past its cap, each
    # request checked against the estimate first.
    sprite40 = sprite(40, 30, 0.5)
    files.update({
        "regression-radius-100000.bin": mask_input(40, 30, 0.5, 100000, 0.0, sprite40),
        "regression-radius-10e8.bin": mask_input(40, 30, 0.5, 100000000, 0.0, sprite40),
        "regression-radius-int-max.bin": mask_input(40, 30, 0.5, 2 ** 31 - 1, 0.0, sprite40),
        "regression-radius-int-max-scale-1.bin": mask_input(40, 30, 1.0, 2 ** 31 - 1, 3.0, sprite40),
        # The resampler's weights grow with the rows too, and with the margin a
        # strong reduction needs: the estimate counted a few dozen floats a column.
        "regression-resample-tall.bin": mask_input(4, 63, 0.999, 0, 0.0, sprite(4, 63, 0.5)),
        "regression-resample-strong-reduction.bin": mask_input(64, 64, 0.016, 0, 0.0, sprite(64, 64, 0.5)),
    })
    for name, data in files.items():
        write("mask", name, data)


# --- rows to encode: width less one, padding per row, then the rows ---------

def png_write_corpus():
    own = random.Random(23)  # its own, so the other corpora stay as they were

    def rows(width, height, padding, byte):
        out = bytearray([width - 1, padding])
        for y in range(height):
            out += bytes(byte(x, y, c) for x in range(width) for c in range(4)) + b"\xa7" * padding
        return bytes(out)

    files = {
        "one-pixel.bin": rows(1, 1, 0, lambda x, y, c: 200),
        "random-17x9.bin": rows(17, 9, 0, lambda x, y, c: own.randrange(256)),
        "random-64x3-padded.bin": rows(64, 3, 13, lambda x, y, c: own.randrange(256)),
        "flat-0x80.bin": rows(9, 9, 0, lambda x, y, c: 0x80),
        "gradient.bin": rows(30, 20, 2, lambda x, y, c: (7 * x + 3 * y + 50 * c) & 255),
        "blocks.bin": rows(24, 24, 0, lambda x, y, c: ((x // 5) * 37 + (y // 4) * 91 + c * 13) & 0xF0),
        "small-alphabet.bin": rows(40, 20, 0, lambda x, y, c: own.randrange(4)),
        "disc.bin": rows(31, 31, 0, lambda x, y, c: (255 if c == 3 else 240)
                         if (x - 15) ** 2 + (y - 15) ** 2 < 180 else 0),
    }
    for name, data in files.items():
        write("png_write", name, data)


# --- deflate inputs: a control byte, then the data ------------------------

# Control bytes: low 4 bits the level's index in deflate_fuzzer.cpp (0 is 8,
# 6 is 2, 13 is 10); bit 4 with the top 3 bits, room that many bytes short
# of the stream.
LEVEL_8, LEVEL_2, LEVEL_10 = 0, 6, 13
EXACT_ROOM, ONE_SHORT = 0x10, 0x30


def deflate_corpus():
    r = random.Random(23)

    def runs(count):
        out = bytearray()
        while len(out) < count:
            out += bytes([r.choice([0, 0, 0, r.randrange(256)])]) * r.randint(1, 300)
        return bytes(out[:count])

    def filtered_rows(count, row):
        out = bytearray()
        for i in range(count):
            if i % row == 0:
                out.append(r.randrange(5))
            elif i >= row and r.randrange(8):
                out.append(out[i - row])
            else:
                out.append(0 if r.randrange(6) else (r.randrange(5) - 2) & 0xFF)
        return bytes(out)

    # A token at Q, Q + 64 KiB - 60 and Q + 64 KiB on sparse noise: miniz's
    # 16-bit link from the last to the first wraps to distance 0.
    wrap = bytearray(r.randrange(16) for _ in range(66000))
    for at in (100, 100 + 65536 - 60, 100 + 65536):
        wrap[at:at + 4] = b"\xa5\x5a\xc3\x3c"
    files = {
        "empty.bin": bytes([LEVEL_8]),
        "text.bin": bytes([LEVEL_8]) + b"the quick brown fox jumps over the lazy dog; the quick brown fox" * 3,
        "runs.bin": bytes([LEVEL_8]) + runs(20000),
        "filtered-rows.bin": bytes([LEVEL_8]) + filtered_rows(12000, 257),
        "noise-stored-blocks.bin": bytes([LEVEL_8]) + bytes(r.randrange(256) for _ in range(40000)),
        "wrap-to-distance-0.bin": bytes([LEVEL_8]) + bytes(wrap),
        "greedy-level-2.bin": bytes([LEVEL_2]) + filtered_rows(6000, 129),
        "level-10.bin": bytes([LEVEL_10]) + runs(6000),
        "room-exact.bin": bytes([EXACT_ROOM | LEVEL_8]) + filtered_rows(3000, 65),
        "room-one-short.bin": bytes([ONE_SHORT | LEVEL_8]) + filtered_rows(3000, 65),
    }
    for name, data in files.items():
        write("deflate", name, data)


if __name__ == "__main__":
    load_corpus()
    fill_corpus()
    mask_corpus()
    png_write_corpus()
    deflate_corpus()
