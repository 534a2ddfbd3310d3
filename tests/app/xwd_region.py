#!/usr/bin/env python3
"""Prints a digest of one rectangle of an X window dump (xwd's format, 24/32-bit ZPixmap), so a
real-window check can tell whether two moments showed the same pixels there.
usage: xwd_region.py FILE X0 Y0 X1 Y1"""
import hashlib
import struct
import sys


def main():
    path, x0, y0, x1, y1 = sys.argv[1], *map(int, sys.argv[2:6])
    data = open(path, "rb").read()
    fields = struct.unpack(">25I", data[:100])
    header_size, fmt, width, height = fields[0], fields[2], fields[4], fields[5]
    bits_per_pixel, bytes_per_line, ncolors = fields[11], fields[12], fields[19]
    if fmt != 2 or bits_per_pixel != 32:
        sys.exit("unsupported dump: format %d, %d bits a pixel" % (fmt, bits_per_pixel))
    x0, x1 = max(0, x0), min(width, x1)
    y0, y1 = max(0, y0), min(height, y1)
    start = header_size + 12 * ncolors
    digest = hashlib.sha256()
    for y in range(y0, y1):
        row = start + y * bytes_per_line
        digest.update(data[row + 4 * x0 : row + 4 * x1])
    print(digest.hexdigest())


main()
