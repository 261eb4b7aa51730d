#!/usr/bin/env python3
"""Counts the pixels of an xwd screenshot that are (nearly) one colour.

    colour-pixels.py SHOT.xwd RRGGBB

The web engine may blend a colour a little with what is under it, so each
channel may differ by up to 6.
"""
import struct
import sys


def channel(value, mask):
    shift = (mask & -mask).bit_length() - 1
    return (value & mask) >> shift


def main():
    want = tuple(int(sys.argv[2][i:i + 2], 16) for i in (0, 2, 4))
    data = open(sys.argv[1], "rb").read()
    (header_size, _, _, _, width, height, _, byte_order, _, _, _, bpp, bpl, _, red_mask, green_mask,
     blue_mask, _, _, ncolors) = struct.unpack(">20I", data[:80])
    if bpp != 32:
        sys.exit("unexpected xwd bits per pixel %d" % bpp)
    pixels = data[header_size + 12 * ncolors:]
    fmt = "<" if byte_order == 0 else ">"
    count = 0
    for y in range(height):
        row = pixels[y * bpl:y * bpl + width * 4]
        for (v,) in struct.iter_unpack(fmt + "I", row):
            got = (channel(v, red_mask), channel(v, green_mask), channel(v, blue_mask))
            if all(abs(a - b) <= 6 for a, b in zip(got, want)):
                count += 1
    print(count)


main()
