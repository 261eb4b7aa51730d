#!/usr/bin/env python3
"""Writes a small RGBA PNG for the logo cases.

    write-png.py OUT WIDTH HEIGHT [RRGGBB]

With a colour every pixel is that colour; without one the picture is a
gradient, red across and green down.
"""
import struct
import sys
import zlib


def main():
    out, w, h = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    if len(sys.argv) > 4:
        colour = bytes(int(sys.argv[4][i:i + 2], 16) for i in (0, 2, 4)) + b"\xff"
        rows = b"".join(b"\0" + colour * w for _ in range(h))
    else:
        rows = b"".join(b"\0" + b"".join(bytes((x * 255 // w, y * 255 // h, 160, 255)) for x in range(w))
                        for y in range(h))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    with open(out, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0)) +
                chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


main()
