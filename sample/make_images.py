#!/usr/bin/env python3
"""Writes the sample's background artwork: art/background.bmp, a 24-bit bitmap drawn in the
middle of the screen, and art/logo.wmf, a placeable Windows metafile stretched over the whole
background. Pure arithmetic, no libraries, so the bytes are the same on every run.

    make_images.py           write both files
    make_images.py --check   exit 1 unless the files on disk are what this script writes
"""
import math
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))


def bitmap(width=320, height=200):
    """A soft teal panel with a darker frame and a diagonal light band."""
    row_size = (width * 3 + 3) & ~3
    rows = []
    for y in range(height - 1, -1, -1):  # bottom-up, as DIBs are stored
        row = bytearray()
        for x in range(width):
            frame = min(x, y, width - 1 - x, height - 1 - y) < 6
            band = 0.5 + 0.5 * math.cos((x + y) / 40.0)
            shade = 0.55 + 0.45 * (1 - y / height)
            if frame:
                r, g, b = 20, 60, 70
            else:
                r = int(40 + 60 * band * shade)
                g = int(120 + 90 * shade)
                b = int(130 + 100 * shade * (0.7 + 0.3 * band))
            row += bytes((b, g, r))
        row += b"\0" * (row_size - len(row))
        rows.append(bytes(row))
    pixels = b"".join(rows)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    header = struct.pack("<2sIHHI", b"BM", 14 + len(info) + len(pixels), 0, 0, 14 + len(info))
    return header + info + pixels


def record(function, *words):
    """One metafile record: size in 16-bit words, function number, parameters."""
    return struct.pack("<IH", 3 + len(words), function) + struct.pack("<%dH" % len(words), *words)


def metafile():
    """Three overlapping rings and a bar in a 1000 x 1000 logical window, drawn in the top
    left of whatever rectangle the program plays the metafile into."""
    META_SETWINDOWORG, META_SETWINDOWEXT = 0x020B, 0x020C
    META_CREATEBRUSHINDIRECT, META_CREATEPENINDIRECT = 0x02FC, 0x02FA
    META_SELECTOBJECT, META_DELETEOBJECT = 0x012D, 0x01F0
    META_ELLIPSE, META_RECTANGLE, META_SETBKMODE, META_EOF = 0x0418, 0x041B, 0x0102, 0x0000

    def colour(r, g, b):
        value = r | g << 8 | b << 16
        return value & 0xFFFF, value >> 16

    records = [record(META_SETWINDOWORG, 0, 0), record(META_SETWINDOWEXT, 1000, 1000),
               record(META_SETBKMODE, 1)]
    # Object table slot 0: a white pen three units wide; slots 1..: brushes, created and freed in turn.
    records.append(record(META_CREATEPENINDIRECT, 0, 3, 0, *colour(255, 255, 255)))
    records.append(record(META_SELECTOBJECT, 0))
    rings = [((40, 160, 220), 60, 60), ((240, 180, 40), 110, 60), ((220, 70, 90), 85, 105)]
    for (r, g, b), left, top in rings:
        lo, hi = colour(r, g, b)
        records.append(record(META_CREATEBRUSHINDIRECT, 0, lo, hi, 0))  # BS_SOLID
        records.append(record(META_SELECTOBJECT, 1))
        # ELLIPSE parameters are bottom, right, top, left.
        records.append(record(META_ELLIPSE, top + 80, left + 80, top, left))
        records.append(record(META_DELETEOBJECT, 1))
    lo, hi = colour(250, 250, 250)
    records.append(record(META_CREATEBRUSHINDIRECT, 0, lo, hi, 0))
    records.append(record(META_SELECTOBJECT, 1))
    records.append(record(META_RECTANGLE, 205, 250, 195, 60))
    records.append(record(META_DELETEOBJECT, 1))
    records.append(record(META_DELETEOBJECT, 0))
    records.append(record(META_EOF))
    body = b"".join(records)
    largest = max(struct.unpack_from("<I", r)[0] for r in records)
    header = struct.pack("<HHHIHIH", 1, 9, 0x0300, (18 + len(body)) // 2, 2, largest, 0)
    placeable = struct.pack("<IHhhhhHI", 0x9AC6CDD7, 0, 0, 0, 1000, 1000, 1440, 0)
    checksum = 0
    for (word,) in struct.iter_unpack("<H", placeable[:20]):
        checksum ^= word
    return placeable[:20] + struct.pack("<H", checksum) + header + body


def main():
    files = {os.path.join(HERE, "art", "background.bmp"): bitmap(),
             os.path.join(HERE, "art", "logo.wmf"): metafile()}
    if sys.argv[1:] == ["--check"]:
        stale = [p for p, data in files.items() if not os.path.exists(p) or open(p, "rb").read() != data]
        for path in stale:
            print("out of date: " + path)
        return 1 if stale else 0
    for path, data in files.items():
        with open(path, "wb") as out:
            out.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main())
