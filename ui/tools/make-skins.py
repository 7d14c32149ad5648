#!/usr/bin/python3
"""Paints the nine skin pictures (a sky, soft lights and rolling hills in nine palettes) as JPEG.

Usage: /usr/bin/python3 make-skins.py OUTDIR
Writes OUTDIR/img-skin01.jpg … img-skin09.jpg, 640 × 400. The pixels are made here with the standard
library; JPEG encoding needs GStreamer's pngdec and jpegenc through PyGObject (Debian python3-gi,
gir1.2-gstreamer-1.0, gstreamer1.0-plugins-good). Only regenerating the committed files needs them.
"""
import math
import os
import random
import struct
import sys
import tempfile
import zlib

WIDTH, HEIGHT = 640, 400

# (sky top, sky bottom, light colour, near hill, far hill) per picture.
PALETTES = [
    ((20, 30, 80), (240, 120, 90), (255, 220, 170), (40, 30, 70), (90, 60, 110)),
    ((10, 60, 110), (120, 200, 230), (255, 255, 255), (20, 90, 80), (60, 140, 130)),
    ((60, 20, 90), (230, 90, 160), (255, 200, 230), (50, 20, 60), (110, 50, 110)),
    ((15, 20, 35), (40, 70, 120), (170, 210, 255), (10, 15, 25), (30, 45, 70)),
    ((250, 160, 80), (255, 225, 160), (255, 250, 220), (160, 80, 40), (210, 130, 70)),
    ((30, 110, 90), (170, 230, 190), (240, 255, 240), (20, 70, 50), (60, 130, 90)),
    ((36, 200, 219), (255, 193, 49), (255, 245, 210), (20, 110, 130), (60, 160, 170)),
    ((90, 90, 100), (200, 200, 210), (255, 255, 255), (60, 60, 70), (120, 120, 130)),
    ((5, 40, 60), (0, 150, 170), (180, 255, 250), (0, 30, 40), (0, 80, 95)),
]


def mix(a, b, t):
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(3))


def hill(x, base, amplitude, phase, waves):
    return base + amplitude * sum(math.sin(x * w * math.tau + phase * (k + 1)) / (k + 1) for k, w in enumerate(waves))


def paint(index):
    top, bottom, light, near, far = PALETTES[index]
    rng = random.Random(index + 1)
    lights = [(rng.random() * WIDTH, rng.random() * HEIGHT * 0.6, 10 + rng.random() * 40, 0.15 + rng.random() * 0.35) for _ in range(14)]
    phase = rng.random() * math.tau
    rows = []
    for y in range(HEIGHT):
        row = bytearray([0])
        for x in range(WIDTH):
            colour = mix(top, bottom, y / HEIGHT)
            for lx, ly, r, strength in lights:
                d = math.hypot(x - lx, y - ly)
                if d < r * 2:
                    colour = mix(colour, light, strength * max(0.0, 1 - d / (r * 2)) ** 1.5)
            u = x / WIDTH
            if y > hill(u, HEIGHT * 0.62, 22, phase, (1.1, 2.3, 4.7)):
                colour = mix(colour, far, 0.85)
            if y > hill(u, HEIGHT * 0.78, 18, phase + 1.7, (0.8, 1.9, 3.9)):
                colour = mix(colour, near, 0.95)
            row += bytes(max(0, min(255, int(c))) for c in colour)
        rows.append(bytes(row))
    return b"".join(rows)


def png(pixels):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", WIDTH, HEIGHT, 8, 2, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(pixels, 9)) + chunk(b"IEND", b"")


def encode(png_path, jpg_path):
    import gi

    gi.require_version("Gst", "1.0")
    from gi.repository import Gst

    Gst.init(None)
    pipeline = Gst.parse_launch(f'filesrc location="{png_path}" ! pngdec ! videoconvert ! jpegenc quality=82 ! filesink location="{jpg_path}"')
    pipeline.set_state(Gst.State.PLAYING)
    message = pipeline.get_bus().timed_pop_filtered(Gst.CLOCK_TIME_NONE, Gst.MessageType.EOS | Gst.MessageType.ERROR)
    pipeline.set_state(Gst.State.NULL)
    if message.type == Gst.MessageType.ERROR:
        raise RuntimeError(f"encoding {jpg_path} failed: {message.parse_error()[0].message}")


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    with tempfile.TemporaryDirectory() as tmp:
        for i in range(len(PALETTES)):
            png_path = os.path.join(tmp, f"{i}.png")
            with open(png_path, "wb") as f:
                f.write(png(paint(i)))
            encode(png_path, os.path.join(out, f"img-skin{i + 1:02d}.jpg"))


if __name__ == "__main__":
    main()
