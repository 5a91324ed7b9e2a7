#!/usr/bin/env python3
"""Draws the launcher window's built-in artwork as PNG files in res/skin/.

Standard library only, so the pictures can be remade anywhere:
    python3 res/make_skin.py
The output is committed; the build compiles it in as Qt resources. Sizes
follow the window's layout: background 1042 x 710 (magenta = cut out of the
window's shape), buttons 218 x 82 (with transparent corners) and 29 x 31,
progress track 13 x 8, fill 1 x 7, and the icon.
"""
import math
import os
import struct
import zlib

MAGENTA = (255, 0, 255)
OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "skin")


def write_png(name, width, height, pixel, alpha=False):
    """Writes a PNG whose pixel (x, y) is pixel(x, y): RGB, or RGBA with
    alpha (then pixel returns four values)."""
    rows = bytearray()
    for y in range(height):
        rows.append(0)
        for x in range(width):
            rows.extend(pixel(x, y))
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))
    png = b"\x89PNG\r\n\x1a\n"
    colour_type = 6 if alpha else 2
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, colour_type, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(rows), 9))
    png += chunk(b"IEND", b"")
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(png)


def mix(a, b, t):
    t = max(0.0, min(1.0, t))
    return tuple(int(a[i] + (b[i] - a[i]) * t + 0.5) for i in range(3))


def inside_rounded(x, y, left, top, right, bottom, r):
    """True when (x, y) lies in the rectangle with corners rounded by r."""
    if x < left or x >= right or y < top or y >= bottom:
        return False
    cx = min(max(x, left + r), right - 1 - r)
    cy = min(max(y, top + r), bottom - 1 - r)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


# A notch cut into the left edge of the frame: a half disc round a point on
# that edge, rimmed in gold like the rest of the frame.
NOTCH_X, NOTCH_Y, NOTCH_R = 24, 430, 56


def background(x, y):
    # Outside the rounded body, and the notch in the left wing: cut out.
    if not inside_rounded(x, y, 24, 24, 1018, 686, 48):
        return MAGENTA
    d = math.hypot(x - NOTCH_X, y - NOTCH_Y)
    if d <= NOTCH_R:
        return MAGENTA
    # A gold rim round the body and the notch.
    if not inside_rounded(x, y, 28, 28, 1014, 682, 44):
        return (214, 168, 72)
    if d <= NOTCH_R + 4:
        return (214, 168, 72)
    base = mix((22, 40, 78), (8, 14, 30), (y - 28) / 654)
    # Header band with a soft glow under the title area.
    if y < 110:
        base = mix(base, (40, 70, 130), 0.5 * (1 - abs(x - 521) / 521))
    # The news panel's frame (the page lies on top of it once loaded).
    if 156 <= x < 964 and 114 <= y < 517:
        if x < 160 or x >= 960 or y < 118 or y >= 513:
            return (120, 98, 52)
        return mix((16, 24, 44), (30, 44, 76), (x - 160) / 800)
    # Bottom panel behind the bar, the labels and the start button.
    if 150 <= x < 960 and 524 <= y < 672 and (x < 705 or y < 505):
        if y == 524:
            return (120, 98, 52)
        return mix(base, (4, 8, 18), 0.6)
    # Diagonal fine lines for texture.
    if (x + y) % 23 == 0:
        return mix(base, (60, 90, 150), 0.25)
    return base


def start_button(top, bottom, text, border):
    """The start button: a rounded plate whose corners are transparent, so
    the window's background (the news frame's border) shows round it."""
    def pixel(x, y):
        if not inside_rounded(x, y, 0, 0, 218, 82, 16):
            return (0, 0, 0, 0)
        if not inside_rounded(x, y, 3, 3, 215, 79, 13):
            return border + (255,)
        # A play triangle in the middle.
        tx, ty = x - 92, y - 41
        if 0 <= tx <= 34 and abs(ty) <= 20 - tx * 20 / 34:
            return text + (255,)
        return mix(top, bottom, y / 82) + (255,)
    return pixel


def small_button(fill, mark, shape):
    def pixel(x, y):
        if not inside_rounded(x, y, 0, 0, 29, 31, 6):
            return (22, 40, 78)
        if not inside_rounded(x, y, 2, 2, 27, 29, 4):
            return (214, 168, 72)
        if shape == "bar" and 8 <= x <= 20 and 19 <= y <= 21:
            return mark
        if shape == "cross" and 7 <= x <= 21 and 8 <= y <= 22:
            dx, dy = x - 14, y - 15
            if abs(dx - dy) <= 1 or abs(dx + dy) <= 1:
                return mark
        return mix(fill, (0, 0, 0), y / 60)
    return pixel


def icon(x, y):
    d = abs(x - 31.5) + abs(y - 31.5)
    if d <= 26:
        return mix((255, 224, 120), (200, 140, 40), d / 26)
    return (22, 40, 78)


def main():
    os.makedirs(OUT, exist_ok=True)
    write_png("background.png", 1042, 710, background)
    gold = (214, 168, 72)
    write_png("start.png", 218, 82,
              start_button((236, 176, 64), (150, 96, 24), (255, 246, 220), gold), alpha=True)
    write_png("start_hover.png", 218, 82,
              start_button((255, 214, 110), (206, 140, 40), (255, 255, 255), (255, 236, 170)),
              alpha=True)
    write_png("start_disabled.png", 218, 82,
              start_button((110, 110, 116), (70, 70, 76), (150, 150, 156), (120, 120, 126)),
              alpha=True)
    write_png("minimise.png", 29, 31, small_button((40, 64, 112), (240, 220, 170), "bar"))
    write_png("minimise_hover.png", 29, 31, small_button((80, 130, 210), (255, 255, 255), "bar"))
    write_png("close.png", 29, 31, small_button((40, 64, 112), (240, 220, 170), "cross"))
    write_png("close_hover.png", 29, 31, small_button((200, 60, 50), (255, 255, 255), "cross"))
    write_png("progress_track.png", 13, 8,
              lambda x, y: (120, 98, 52) if y in (0, 7) else (10, 16, 30))
    write_png("progress_fill.png", 1, 7, lambda x, y: mix((255, 226, 120), (214, 120, 20), y / 6))
    write_png("icon.png", 64, 64, icon)


if __name__ == "__main__":
    main()
