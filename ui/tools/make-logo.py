#!/usr/bin/env python3
"""Draws the Lumo logo (a white chat bubble on a green rounded square) as PNG.

Usage: make-logo.py OUT.png [SIZE]
"""
import math
import struct
import sys
import zlib

GREEN = (7, 193, 96)
WHITE = (255, 255, 255)
SAMPLES = 4


def inside_rounded_square(x, y, radius):
    cx = min(max(x, radius), 1 - radius)
    cy = min(max(y, radius), 1 - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2


def inside_bubble(x, y):
    ellipse = ((x - 0.5) / 0.32) ** 2 + ((y - 0.46) / 0.25) ** 2 <= 1
    # Tail: a triangle below-left of the bubble.
    ax, ay, bx, by, cx, cy = 0.30, 0.62, 0.42, 0.68, 0.25, 0.80
    d = (by - cy) * (ax - cx) + (cx - bx) * (ay - cy)
    l1 = ((by - cy) * (x - cx) + (cx - bx) * (y - cy)) / d
    l2 = ((cy - ay) * (x - cx) + (ax - cx) * (y - cy)) / d
    tail = l1 >= 0 and l2 >= 0 and l1 + l2 <= 1
    return ellipse or tail


def inside_dot(x, y):
    return any(math.hypot(x - dx, y - 0.46) <= 0.045 for dx in (0.38, 0.5, 0.62))


def pixel(px, py, size):
    acc = [0.0, 0.0, 0.0, 0.0]
    for sy in range(SAMPLES):
        for sx in range(SAMPLES):
            x = (px + (sx + 0.5) / SAMPLES) / size
            y = (py + (sy + 0.5) / SAMPLES) / size
            if not inside_rounded_square(x, y, 0.22):
                continue
            colour = WHITE if inside_bubble(x, y) and not inside_dot(x, y) else GREEN
            for i in range(3):
                acc[i] += colour[i]
            acc[3] += 255
    n = SAMPLES * SAMPLES
    alpha = acc[3] / n
    if alpha == 0:
        return (0, 0, 0, 0)
    covered = acc[3] / 255
    return tuple(round(acc[i] / covered) for i in range(3)) + (round(alpha),)


def png(size):
    rows = bytearray()
    for py in range(size):
        rows.append(0)
        for px in range(size):
            rows.extend(pixel(px, py, size))

    def chunk(kind, data):
        body = kind + data
        return struct.pack('>I', len(data)) + body + struct.pack('>I', zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack('>IIBBBBB', size, size, 8, 6, 0, 0, 0)
    return b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', header) + chunk(b'IDAT', zlib.compress(bytes(rows), 9)) + chunk(b'IEND', b'')


if __name__ == '__main__':
    out = sys.argv[1]
    size = int(sys.argv[2]) if len(sys.argv) > 2 else 256
    with open(out, 'wb') as f:
        f.write(png(size))
