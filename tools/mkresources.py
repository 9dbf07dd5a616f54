#!/usr/bin/env python3
"""tools/mkresources.py -- draws the program's alert bitmaps and icon, so the resources are made
reproducibly from this script rather than kept as binaries.

  mkresources.py OUTDIR

writes OUTDIR/alert_error.bmp, alert_warning.bmp, alert_debug.bmp, alert_note.bmp (64 x 64,
24 bits per pixel: a yellow glyph on a square shaded from blue at the top left to red at the bottom
right) and OUTDIR/tessel.ico (32 x 32 and 16 x 16, 32 bits per pixel, the same square with a small
tile pattern). Output is byte-for-byte the same on every run.
"""
import os
import struct
import sys

SIZE = 64
YELLOW = (255, 221, 0)


def background(x, y, n):
    t = (x + y) / (2.0 * (n - 1))
    return (int(round(255 * t)), 0, int(round(255 * (1 - t))))  # (r, g, b)


def inside_cross(x, y):
    # two bars along the diagonals, 7 pixels thick, inset by 14 pixels
    if not (14 <= x <= 49 and 14 <= y <= 49):
        return False
    return abs(x - y) <= 4 or abs(x + y - 63) <= 4


def inside_exclamation(x, y):
    if 27 <= x <= 36 and 10 <= y <= 40:
        # the bar narrows towards its foot
        half = 5 - (y - 10) * 2 // 30
        return abs(x - 31.5) <= half
    return (x - 31.5) ** 2 + (y - 49.5) ** 2 <= 26


def inside_small_i(x, y):
    if (x - 31.5) ** 2 + (y - 16.5) ** 2 <= 22:
        return True
    if 28 <= x <= 35 and 26 <= y <= 50:
        return True
    return 22 <= x <= 41 and 48 <= y <= 52  # the foot serif


def inside_beetle(x, y):
    cx, cy = 31.5, 35.5
    if ((x - cx) / 12.0) ** 2 + ((y - cy) / 16.0) ** 2 <= 1.0:  # body
        return abs(x - cx) > 0.8 or y < 24  # the wing split, visible below the head
    if (x - cx) ** 2 + (y - 16.5) ** 2 <= 30:  # head
        return True
    for sign in (-1, 1):  # antennae
        for k in range(7):
            if abs(x - (cx + sign * (3 + k))) <= 0.8 and abs(y - (12 - k)) <= 0.8:
                return True
        for ly in (28, 36, 44):  # three legs a side
            lx0 = cx + sign * 11
            if abs(y - ly - (x - lx0) * sign * 0.3) <= 1.0 and 0 <= (x - lx0) * sign <= 8:
                return True
    return False


GLYPHS = {
    'alert_error.bmp': inside_cross,
    'alert_warning.bmp': inside_exclamation,
    'alert_note.bmp': inside_small_i,
    'alert_debug.bmp': inside_beetle,
}


def bmp24(pixel):
    row = SIZE * 3
    pad = (-row) % 4
    data = bytearray()
    for y in range(SIZE - 1, -1, -1):  # bottom-up rows
        for x in range(SIZE):
            r, g, b = pixel(x, y)
            data += bytes((b, g, r))
        data += b'\0' * pad
    header = struct.pack('<IiiHHIIiiII', 40, SIZE, SIZE, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    filehdr = struct.pack('<2sIHHI', b'BM', 14 + len(header) + len(data), 0, 0, 14 + len(header))
    return filehdr + header + bytes(data)


def icon_image(n):
    xor = bytearray()
    for y in range(n - 1, -1, -1):
        for x in range(n):
            r, g, b = background(x, y, n)
            tile = n // 4
            if (x // tile + y // tile) % 2 == 0 and tile // 4 <= x % tile < tile - tile // 4 \
                    and tile // 4 <= y % tile < tile - tile // 4:
                r, g, b = YELLOW
            xor += bytes((b, g, r, 255))
    and_row = ((n + 31) // 32) * 4
    mask = b'\0' * (and_row * n)
    header = struct.pack('<IiiHHIIiiII', 40, n, 2 * n, 1, 32, 0, len(xor) + len(mask), 0, 0, 0, 0)
    return header + bytes(xor) + mask


def ico():
    images = [icon_image(32), icon_image(16)]
    out = struct.pack('<HHH', 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for n, img in zip((32, 16), images):
        out += struct.pack('<BBBBHHII', n, n, 0, 0, 1, 32, len(img), offset)
        offset += len(img)
    return out + b''.join(images)


def main():
    outdir = sys.argv[1]
    os.makedirs(outdir, exist_ok=True)
    for name, inside in GLYPHS.items():
        def pixel(x, y, inside=inside):
            return YELLOW if inside(x, y) else background(x, y, SIZE)
        with open(os.path.join(outdir, name), 'wb') as f:
            f.write(bmp24(pixel))
    with open(os.path.join(outdir, 'tessel.ico'), 'wb') as f:
        f.write(ico())


if __name__ == '__main__':
    main()
