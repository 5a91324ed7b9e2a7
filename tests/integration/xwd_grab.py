#!/usr/bin/env python3
"""Grabs the X screen with xwd and reads its pixels, or saves it as a PNG,
with Python's standard library only: the Windows window tests and demo use
it on their private virtual display.

    xwd_grab.py png OUT.png [X Y W H]   # the screen (or a part) as a PNG
"""
import struct
import subprocess
import sys
import zlib


class Screen:
    """One grab of the whole screen: pixel(x, y) gives (r, g, b)."""

    def __init__(self, data):
        header_size, _version, _fmt, depth, width, height = struct.unpack(">6I", data[:24])
        fields = struct.unpack(">25I", data[:100])
        self.width, self.height = width, height
        bits_per_pixel = fields[11]
        bytes_per_line = fields[12]
        byte_order = fields[7]  # 0 LSBFirst, 1 MSBFirst
        ncolors = fields[19]
        # The root of a 24-bit screen comes packed, 3 bytes a pixel; a
        # window, 4.
        if bits_per_pixel not in (24, 32) or depth not in (24, 32):
            raise ValueError("xwd: %d bits per pixel, depth %d" % (bits_per_pixel, depth))
        self._bytes = bits_per_pixel // 8
        start = header_size + ncolors * 12
        self._line = bytes_per_line
        self._data = data[start:]
        self._lsb = byte_order == 0

    def pixel(self, x, y):
        at = y * self._line + x * self._bytes
        px = self._data[at:at + self._bytes]
        if self._lsb:
            return (px[2], px[1], px[0])
        return tuple(px[-3:])

    def png(self, path, x=0, y=0, w=None, h=None):
        w = self.width - x if w is None else w
        h = self.height - y if h is None else h
        rows = bytearray()
        for row in range(y, y + h):
            rows.append(0)
            for col in range(x, x + w):
                rows.extend(self.pixel(col, row))

        def chunk(kind, body):
            crc = zlib.crc32(kind + body) & 0xFFFFFFFF
            return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", crc)

        with open(path, "wb") as out:
            out.write(b"\x89PNG\r\n\x1a\n")
            out.write(chunk(b"IHDR", struct.pack(">2I5B", w, h, 8, 2, 0, 0, 0)))
            out.write(chunk(b"IDAT", zlib.compress(bytes(rows), 6)))
            out.write(chunk(b"IEND", b""))


def grab():
    return Screen(subprocess.run(["xwd", "-root", "-silent"], check=True,
                                 stdout=subprocess.PIPE).stdout)


if __name__ == "__main__":
    if len(sys.argv) >= 3 and sys.argv[1] == "png":
        box = [int(v) for v in sys.argv[3:7]] if len(sys.argv) >= 7 else []
        grab().png(sys.argv[2], *box)
    else:
        sys.exit(__doc__)
