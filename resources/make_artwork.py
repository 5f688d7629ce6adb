#!/usr/bin/env python3
"""Draws the setup program's artwork and writes it as 16-colour (4-bit) Windows files whose
colour tables hold only the colours each picture uses.

    wizard.bmp       122 x 262 picture at the left of the wizard, run-length encoded (BI_RLE4):
                     every installer carries it, so it is drawn for that coding: each row of
                     the background is one colour or two alternating ones (one RLE4 run), and
                     the emblem and lettering change colour as few times per row as they can
    setup_large.ico  32 x 32 icon of the background window
    setup_small.ico  16 x 16 icon of the background window

Everything is computed from the shapes below, with no randomness and no time stamps, so a
run reproduces the committed files byte for byte. Standard library only.

    python3 make_artwork.py           write the files next to this script
    python3 make_artwork.py --check   exit 1 if a committed file differs from a fresh drawing
    python3 make_artwork.py --plain DIR
                                      write the same three files to DIR uncompressed and
                                      with all sixteen colours: the reference the files the
                                      program carries must show identically
"""

import math
import os
import struct
import sys

# One palette for all three images: a seven-step blue ramp for the dithered background,
# then the colours of the emblem (a parcel with a disc behind it) and of the lettering.
PALETTE = [
    (0x00, 0x00, 0x00),  # 0  black: transparent parts of the icons
    (0x08, 0x14, 0x30),  # 1  blue ramp, darkest
    (0x0E, 0x25, 0x50),  # 2
    (0x16, 0x3A, 0x74),  # 3
    (0x20, 0x52, 0x9A),  # 4
    (0x2E, 0x6C, 0xBC),  # 5
    (0x4A, 0x8C, 0xD6),  # 6
    (0x7A, 0xB0, 0xEA),  # 7  blue ramp, lightest
    (0xFF, 0xFF, 0xFF),  # 8  white: lettering, sparkles, disc highlight
    (0xF2, 0xD2, 0x96),  # 9  parcel, lit top
    (0xD6, 0xA4, 0x5C),  # 10 parcel, left side
    (0xA8, 0x74, 0x36),  # 11 parcel, shaded right side
    (0x4A, 0x2A, 0x10),  # 12 parcel outline
    (0xFF, 0xF4, 0xDC),  # 13 tape
    (0x8E, 0x9C, 0xB2),  # 14 disc, outline and shading
    (0xD8, 0xE2, 0xEE),  # 15 disc, face
]
RAMP_FIRST, RAMP_STEPS = 1, 7
WHITE, TOP, LEFT, RIGHT, OUTLINE, TAPE, DISC_EDGE, DISC = 8, 9, 10, 11, 12, 13, 14, 15

# Ordered dither thresholds that repeat every two pixels across and four rows down: a row of
# one level comes out in one colour or in two alternating ones, a single RLE4 run.
ROW_DITHER = [[0, 4], [6, 2], [1, 5], [7, 3]]


class Canvas:
    """Palette indices, row 0 at the top; None marks a transparent pixel."""

    def __init__(self, width, height, fill=None):
        self.width, self.height = width, height
        self.px = [[fill] * width for _ in range(height)]

    def get(self, x, y):
        if 0 <= x < self.width and 0 <= y < self.height:
            return self.px[y][x]
        return None

    def set(self, x, y, colour):
        if 0 <= x < self.width and 0 <= y < self.height:
            self.px[y][x] = colour


# ---------------------------------------------------------------- shapes

def inside_polygon(x, y, poly):
    """Even-odd rule, tested at the point (x, y)."""
    hit = False
    j = len(poly) - 1
    for i, (xi, yi) in enumerate(poly):
        xj, yj = poly[j]
        if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
            hit = not hit
        j = i
    return hit


def region_map(width, height, shapes):
    """Labels each pixel centre with the last shape that contains it, or 0."""
    labels = [[0] * width for _ in range(height)]
    for y in range(height):
        for x in range(width):
            for label, contains in shapes:
                if contains(x + 0.5, y + 0.5):
                    labels[y][x] = label
    return labels


def paint_regions(canvas, labels, colours, outline, silhouette, creases=()):
    """Fills each labelled region with its colour and draws a one-pixel line where two
    regions named together in creases meet (on the upper or left one of the two) and, if
    silhouette is set, along the shape's outer edge."""
    h, w = len(labels), len(labels[0])

    def label(x, y):
        return labels[y][x] if 0 <= x < w and 0 <= y < h else 0

    for y in range(h):
        for x in range(w):
            here = labels[y][x]
            if not here:
                continue
            around = (label(x - 1, y), label(x + 1, y), label(x, y - 1), label(x, y + 1))
            on_edge = (silhouette and 0 in around) or any(
                {here, there} in creases for there in around[1::2] if there not in (here, 0))
            canvas.set(x, y, outline if on_edge else colours[here])


class Parcel:
    """An upright box seen from above at the usual 2:1 pixel angle. (cx, top) is the far top
    corner; half is half the width; depth is the height of the side faces."""

    def __init__(self, cx, top, half, depth):
        self.n = (cx, top)
        self.e = (cx + half, top + half / 2)
        self.s = (cx, top + half)
        self.w = (cx - half, top + half / 2)
        down = lambda p: (p[0], p[1] + depth)
        self.top_face = [self.n, self.e, self.s, self.w]
        self.left_face = [self.w, self.s, down(self.s), down(self.w)]
        self.right_face = [self.s, self.e, down(self.e), down(self.s)]

    def tape(self, width, flap):
        """The strip across the lid, from the front left edge to the back right edge, and the
        piece of it that folds down the left side by flap pixels."""
        (wx, wy), (sx, sy), (nx, ny) = self.w, self.s, self.n
        a = 0.5 - width / 2
        b = 0.5 + width / 2
        p = (wx + a * (sx - wx), wy + a * (sy - wy))
        q = (wx + b * (sx - wx), wy + b * (sy - wy))
        lid = [p, q, (q[0] + nx - wx, q[1] + ny - wy), (p[0] + nx - wx, p[1] + ny - wy)]
        side = [p, q, (q[0], q[1] + flap), (p[0], p[1] + flap)]
        return lid, side

    def draw(self, canvas, tape_width, flap, outlined):
        """Outlined: a line round the box and along every edge between faces, which an icon
        needs on any background; otherwise only the lid's edges are drawn."""
        faces = [(1, lambda x, y: inside_polygon(x, y, self.top_face)),
                 (2, lambda x, y: inside_polygon(x, y, self.left_face)),
                 (3, lambda x, y: inside_polygon(x, y, self.right_face))]
        labels = region_map(canvas.width, canvas.height, faces)
        creases = [{1, 2}, {1, 3}, {2, 3}] if outlined else [{1, 2}, {1, 3}]
        paint_regions(canvas, labels, {1: TOP, 2: LEFT, 3: RIGHT}, OUTLINE, outlined, creases)
        lid, side = self.tape(tape_width, flap)
        for poly, colour in ((lid, TAPE), (side, TOP)):
            for y in range(canvas.height):
                for x in range(canvas.width):
                    if labels[y][x] and canvas.get(x, y) != OUTLINE \
                            and inside_polygon(x + 0.5, y + 0.5, poly):
                        canvas.set(x, y, colour)


def draw_disc(canvas, cx, cy, radius, hole, hub, silhouette):
    """A compact disc facing the viewer: light face, a shaded ring from the hole out to the
    hub radius, white glints from the upper left and the lower right, an outline if
    silhouette is set; the hole shows what lies behind."""
    def ring(x, y, r_in, r_out):
        d = math.hypot(x - cx, y - cy)
        return r_in <= d < r_out

    labels = region_map(canvas.width, canvas.height,
                        [(1, lambda x, y: ring(x, y, hole, radius))])
    paint_regions(canvas, labels, {1: DISC}, DISC_EDGE, silhouette)
    for y in range(canvas.height):
        for x in range(canvas.width):
            if canvas.get(x, y) != DISC or not labels[y][x]:
                continue
            px, py = x + 0.5, y + 0.5
            d = math.hypot(px - cx, py - cy)
            angle = math.degrees(math.atan2(cy - py, px - cx)) % 360
            if d < hub:
                canvas.set(x, y, DISC_EDGE)
            elif 120 <= angle <= 160 and d > radius * 0.45:
                canvas.set(x, y, WHITE)
            elif 300 <= angle <= 330 and d > radius * 0.55:
                canvas.set(x, y, WHITE)


def sparkle(canvas, x, y, arm):
    canvas.set(x, y, WHITE)
    for i in range(1, arm + 1):
        for dx, dy in ((i, 0), (-i, 0), (0, i), (0, -i)):
            canvas.set(x + dx, y + dy, WHITE)


# ---------------------------------------------------------------- lettering

GLYPHS = {
    "Q": [".###.", "#...#", "#...#", "#...#", "#.#.#", "#..#.", ".##.#"],
    "u": [".....", ".....", "#...#", "#...#", "#...#", "#..##", ".##.#"],
    "a": [".....", ".....", ".###.", "....#", ".####", "#...#", ".####"],
    "r": ["....", "....", "#.##", "##..", "#...", "#...", "#..."],
    "i": ["#", ".", "#", "#", "#", "#", "#"],
    "x": [".....", ".....", "#...#", ".#.#.", "..#..", ".#.#.", "#...#"],
    "S": [".####", "#....", "#....", ".###.", "....#", "....#", "####."],
    "E": ["#####", "#....", "#....", "####.", "#....", "#....", "#####"],
    "T": ["#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."],
    "U": ["#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."],
    "P": ["####.", "#...#", "#...#", "####.", "#....", "#....", "#...."],
}


def text_width(text, scale, spacing):
    return sum(len(GLYPHS[c][0]) * scale for c in text) + spacing * (len(text) - 1)


def draw_text(canvas, text, top, scale, spacing, colour):
    """Centred text, without a shadow: on the dark blue it would hardly show and would add
    colour changes to every row of the lettering."""
    left = (canvas.width - text_width(text, scale, spacing)) // 2
    x = left
    for ch in text:
        rows = GLYPHS[ch]
        for gy, row in enumerate(rows):
            for gx, bit in enumerate(row):
                if bit == "#":
                    for sy in range(scale):
                        for sx in range(scale):
                            canvas.set(x + gx * scale + sx, top + gy * scale + sy, colour)
        x += len(rows[0]) * scale + spacing
    return left, left + text_width(text, scale, spacing)


# ---------------------------------------------------------------- the pictures

def wizard_picture():
    w, h = 122, 262
    canvas = Canvas(w, h)
    shadow_x, shadow_y, shadow_rx, shadow_ry = 61.0, 148.0, 38.0, 8.0
    for y in range(h):
        # Lighter at the top, deep blue at the bottom where the lettering sits, and a band of
        # light behind the emblem; the level changes from row to row, not along a row.
        row_level = 4.6 - 4.4 * y / (h - 1) + 1.2 * math.exp(-((y - 100) / 45) ** 2)
        for x in range(w):
            level = row_level
            # The parcel's shadow, one darker patch with a hard edge: two colour changes more
            # in each of its rows, where a soft edge would take many.
            if ((x + 0.5 - shadow_x) / shadow_rx) ** 2 + ((y + 0.5 - shadow_y) / shadow_ry) ** 2 < 1:
                level -= 1.6
            t = (ROW_DITHER[y % 4][x % 2] + 0.5) / 8
            step = min(max(int(math.floor(level + t)), 0), RAMP_STEPS - 1)
            canvas.set(x, y, RAMP_FIRST + step)

    # On the blue the shapes and the box's sides stand out by their colours alone: no outline
    # and no tape down the side, which spares up to four colour changes per row.
    draw_disc(canvas, 82.0, 76.0, 26.0, 3.5, 7.4, silhouette=False)
    Parcel(61, 82, 32, 34).draw(canvas, tape_width=0.2, flap=0, outlined=False)
    for x, y, arm in ((24, 58, 2), (104, 124, 1), (18, 128, 1), (98, 40, 1)):
        sparkle(canvas, x, y, arm)

    draw_text(canvas, "Quarrix", 182, 2, 2, WHITE)
    left, right = draw_text(canvas, "SETUP", 206, 1, 3, WHITE)
    for x0, x1 in ((left - 22, left - 6), (right + 6, right + 22)):
        for x in range(x0, x1):
            canvas.set(x, 209, 7)
    return canvas


def large_icon():
    canvas = Canvas(32, 32)
    draw_disc(canvas, 21.5, 8.5, 8.5, 1.5, 3.4, silhouette=True)
    Parcel(15, 7, 12, 12).draw(canvas, tape_width=0.24, flap=4, outlined=True)
    return canvas


def small_icon():
    canvas = Canvas(16, 16)
    # Too small for the disc: the parcel alone reads better at this size.
    Parcel(8, 1, 6, 8).draw(canvas, tape_width=0.34, flap=2, outlined=True)
    return canvas


# ---------------------------------------------------------------- file formats

ALL_COLOURS = list(range(len(PALETTE)))


def used_colours(canvas):
    """The colours the picture uses (transparent pixels are black). A file that carries only
    these in its colour table, and says so in biClrUsed, is 4 bytes shorter for each colour
    it leaves out; its pixels are indices into that shorter table."""
    return sorted({colour or 0 for row in canvas.px for colour in row})


def palette_bytes(colours):
    return b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in (PALETTE[c] for c in colours))


def indexed_rows(canvas, colours):
    """The rows as indices into the table of the given colours, top row first."""
    index = {colour: i for i, colour in enumerate(colours)}
    return [[index[colour or 0] for colour in row] for row in canvas.px]


def xor_bits(rows):
    """4-bit rows, bottom row first, each padded to a multiple of four bytes."""
    stride = (len(rows[0]) * 4 + 31) // 32 * 4
    out = bytearray()
    for row in reversed(rows):
        packed = bytearray(stride)
        for x, index in enumerate(row):
            packed[x // 2] |= index << 4 if x % 2 == 0 else index
        out += packed
    return bytes(out)


def and_mask(canvas):
    """1-bit rows, bottom row first: a set bit lets the screen show through."""
    stride = (canvas.width + 31) // 32 * 4
    out = bytearray()
    for y in reversed(range(canvas.height)):
        row = bytearray(stride)
        for x in range(canvas.width):
            if canvas.px[y][x] is None:
                row[x // 8] |= 0x80 >> (x % 8)
        out += row
    return bytes(out)


BI_RGB, BI_RLE4 = 0, 2


def rle4_row(row):
    """The shortest BI_RLE4 coding of one row of palette indices, without its end code.

    A run (count, two colours) draws count pixels alternating between the two colours; an
    absolute block (0, count >= 3, packed pixels padded to a 16-bit boundary) draws them as
    they are. Both hold at most 255 pixels."""
    n = len(row)
    best = [(0, None)] + [None] * n  # best[end]: (bytes, (start, run colours or None))

    def offer(start, end, cost, colours):
        if best[end] is None or best[start][0] + cost < best[end][0]:
            best[end] = (best[start][0] + cost, (start, colours))

    for i in range(n):
        pair = (row[i], row[i + 1] if i + 1 < n else row[i])
        length = 0
        while i + length < n and length < 255 and row[i + length] == pair[length % 2]:
            length += 1
            offer(i, i + length, 2, pair)
        for count in range(3, min(255, n - i) + 1):
            offer(i, i + count, 2 + (count + 3) // 4 * 2, None)

    codes = []
    end = n
    while end:
        start, colours = best[end][1]
        count = end - start
        if colours:
            codes.append(bytes([count, colours[0] << 4 | colours[1]]))
        else:
            packed = bytearray((count + 3) // 4 * 2)
            for k in range(count):
                packed[k // 2] |= row[start + k] << 4 if k % 2 == 0 else row[start + k]
            codes.append(bytes([0, count]) + packed)
        end = start
    return b"".join(reversed(codes))


def rle4_bits(rows):
    """Rows bottom first, each closed by end-of-line, the last by end-of-bitmap."""
    return b"\x00\x00".join(rle4_row(row) for row in reversed(rows)) + b"\x00\x01"


def info_header(width, height, image_size, colours, compression=BI_RGB):
    # BITMAPINFOHEADER; pixels per metre = 96 dpi.
    return struct.pack("<IiiHHIIiiII", 40, width, height, 1, 4, compression, image_size,
                       3780, 3780, len(colours), 0)


def bmp_file(canvas, colours, compression=BI_RGB):
    rows = indexed_rows(canvas, colours)
    bits = rle4_bits(rows) if compression == BI_RLE4 else xor_bits(rows)
    header = info_header(canvas.width, canvas.height, len(bits), colours, compression)
    header += palette_bytes(colours)
    offset = 14 + len(header)
    return struct.pack("<2sIHHI", b"BM", offset + len(bits), 0, 0, offset) + header + bits


def ico_file(canvas, colours):
    bits = xor_bits(indexed_rows(canvas, colours)) + and_mask(canvas)
    # The height in an icon's header counts the colour bits and the mask together.
    image = info_header(canvas.width, canvas.height * 2, len(bits), colours)
    image += palette_bytes(colours) + bits
    directory = struct.pack("<HHH", 0, 1, 1)
    # The entry names the format, 16 colours at 4 bits, by which Windows picks an image.
    entry = struct.pack("<BBBBHHII", canvas.width, canvas.height, 16, 0, 1, 4, len(image), 6 + 16)
    return directory + entry + image


def artwork(shrink):
    """The files by name: as the program carries them, or (shrink unset) the reference they
    must show identically, uncompressed with all sixteen colours."""
    def colours(canvas):
        return used_colours(canvas) if shrink else ALL_COLOURS
    wizard, large, small = wizard_picture(), large_icon(), small_icon()
    return {
        "wizard.bmp": bmp_file(wizard, colours(wizard), BI_RLE4 if shrink else BI_RGB),
        "setup_large.ico": ico_file(large, colours(large)),
        "setup_small.ico": ico_file(small, colours(small)),
    }


def main(argv):
    if len(argv) == 3 and argv[1] == "--plain":
        os.makedirs(argv[2], exist_ok=True)
        for name, data in artwork(shrink=False).items():
            with open(os.path.join(argv[2], name), "wb") as f:
                f.write(data)
        return 0
    check = argv[1:] == ["--check"]
    if argv[1:] and not check:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    here = os.path.dirname(os.path.abspath(__file__))
    stale = []
    for name, data in artwork(shrink=True).items():
        path = os.path.join(here, name)
        if check:
            try:
                with open(path, "rb") as f:
                    if f.read() != data:
                        stale.append(name)
            except OSError:
                stale.append(name)
        else:
            with open(path, "wb") as f:
                f.write(data)
    for name in stale:
        print(f"{name} differs from a fresh drawing", file=sys.stderr)
    return 1 if stale else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
