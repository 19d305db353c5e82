"""The little PNG reading and writing that the example and test scripts need.

Standard library only, so the scripts run wherever python3 does.
"""
import struct
import zlib

SIGNATURE = b"\x89PNG\r\n\x1a\n"
RGB, GREY_ALPHA, RGBA = 2, 4, 6  # PNG colour types
NAMES = {RGBA: "RGBA", GREY_ALPHA: "grey+alpha"}


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def write_png(path, width, height, colour_type, rows, level=-1):
    """rows: one bytes-like object per row, already laid out for colour_type; level as for zlib."""
    raw = b"".join(b"\0" + bytes(row) for row in rows)
    header = struct.pack(">IIBBBBB", width, height, 8, colour_type, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(SIGNATURE + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, level)) + chunk(b"IEND", b""))


def read_png(path, colour_types=(RGBA, GREY_ALPHA)):
    """Decodes an 8-bit, non-interlaced PNG of one of colour_types.

    Returns (width, height, colour_type, depth, rows), each row RGBA bytes
    whatever the file's colour type. Raises ValueError naming the path for
    anything else.
    """
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != SIGNATURE:
        raise ValueError(path + ": not a PNG")
    pos, idat = 8, b""
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour_type, _, _, interlace = struct.unpack(">IIBBBBB", body)
            if depth != 8 or colour_type not in colour_types or interlace != 0:
                raise ValueError(f"{path}: not an 8-bit {' or '.join(NAMES[t] for t in colour_types)} PNG")
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    channels = 4 if colour_type == RGBA else 2
    stride = width * channels
    raw = zlib.decompress(idat)
    prior, rows = bytearray(stride), []
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up, up_left = prior[i], (prior[i - channels] if i >= channels else 0)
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
        if channels == 4:
            rows.append(bytes(line))
        else:
            rows.append(bytes(b for x in range(width) for b in (line[2 * x],) * 3 + (line[2 * x + 1],)))
        prior = line
    return width, height, colour_type, depth, rows
