#!/usr/bin/env python3
"""Draws the two 32x32 tray images from the logo: tray.png and tray-marked.png (a red dot in the
lower right corner announces unseen messages).

Usage: make-tray-icons.py OUT_DIR
"""
import math
import os
import runpy
import struct
import sys
import types
import zlib

SIZE = 32
RED = (250, 81, 81)
WHITE = (255, 255, 255)
DOT_CENTRE = (0.78, 0.78)
DOT_RADIUS = 0.2
RING = 0.05


def load_logo():
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'make-logo.py')
    # Its name has a hyphen, so it is run for its definitions rather than imported.
    return types.SimpleNamespace(**runpy.run_path(path))


def over(top, bottom):
    """Source-over of two straight-alpha RGBA pixels."""
    ta, ba = top[3] / 255, bottom[3] / 255
    a = ta + ba * (1 - ta)
    if a == 0:
        return (0, 0, 0, 0)
    rgb = tuple(round((top[i] * ta + bottom[i] * ba * (1 - ta)) / a) for i in range(3))
    return rgb + (round(a * 255),)


def dot_pixel(px, py, samples):
    """The red dot with a thin white ring, so it stands out on the green logo and on dark panels."""
    acc = [0.0, 0.0, 0.0, 0.0]
    for sy in range(samples):
        for sx in range(samples):
            x = (px + (sx + 0.5) / samples) / SIZE
            y = (py + (sy + 0.5) / samples) / SIZE
            d = math.hypot(x - DOT_CENTRE[0], y - DOT_CENTRE[1])
            if d > DOT_RADIUS + RING:
                continue
            colour = RED if d <= DOT_RADIUS else WHITE
            for i in range(3):
                acc[i] += colour[i]
            acc[3] += 255
    if acc[3] == 0:
        return (0, 0, 0, 0)
    covered = acc[3] / 255
    return tuple(round(acc[i] / covered) for i in range(3)) + (round(acc[3] / samples ** 2),)


def encode(pixels):
    rows = bytearray()
    for py in range(SIZE):
        rows.append(0)
        for px in range(SIZE):
            rows.extend(pixels[py][px])

    def chunk(kind, data):
        body = kind + data
        return struct.pack('>I', len(data)) + body + struct.pack('>I', zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack('>IIBBBBB', SIZE, SIZE, 8, 6, 0, 0, 0)
    return b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', header) + chunk(b'IDAT', zlib.compress(bytes(rows), 9)) + chunk(b'IEND', b'')


def main(out_dir):
    logo = load_logo()
    normal = [[logo.pixel(px, py, SIZE) for px in range(SIZE)] for py in range(SIZE)]
    marked = [[over(dot_pixel(px, py, logo.SAMPLES), normal[py][px]) for px in range(SIZE)] for py in range(SIZE)]
    os.makedirs(out_dir, exist_ok=True)
    for name, pixels in (('tray.png', normal), ('tray-marked.png', marked)):
        with open(os.path.join(out_dir, name), 'wb') as f:
            f.write(encode(pixels))


if __name__ == '__main__':
    main(sys.argv[1])
