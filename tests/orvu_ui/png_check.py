#!/usr/bin/python3
"""Independent PNG reader for tests: decodes an 8-bit RGBA PNG with zlib alone and compares its
pixels with a raw RGBA dump. Usage: png_check.py FILE.png FILE.rgba WIDTH HEIGHT | png_check.py --size-only FILE.png WIDTH HEIGHT"""
import struct
import sys
import zlib


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def decode(data):
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "bad signature"
    pos, idat, ihdr = 8, b"", None
    while pos < len(data):
        (length,) = struct.unpack(">I", data[pos:pos + 4])
        ctype = data[pos + 4:pos + 8]
        body = data[pos + 8:pos + 8 + length]
        (crc,) = struct.unpack(">I", data[pos + 8 + length:pos + 12 + length])
        assert zlib.crc32(ctype + body) & 0xFFFFFFFF == crc, "bad crc in %r" % ctype
        if ctype == b"IHDR":
            ihdr = struct.unpack(">IIBBBBB", body)
        elif ctype == b"IDAT":
            idat += body
        elif ctype == b"IEND":
            break
        pos += 12 + length
    w, h, depth, colour, comp, filt, interlace = ihdr
    assert (depth, colour, comp, filt, interlace) == (8, 6, 0, 0, 0), "unexpected header"
    raw = zlib.decompress(idat)
    stride = w * 4
    assert len(raw) == h * (stride + 1), "bad data length"
    out, prev = bytearray(), bytearray(stride)
    for y in range(h):
        f = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - 4] if i >= 4 else 0
            b = prev[i]
            c = prev[i - 4] if i >= 4 else 0
            if f == 1:
                line[i] = (line[i] + a) & 0xFF
            elif f == 2:
                line[i] = (line[i] + b) & 0xFF
            elif f == 3:
                line[i] = (line[i] + (a + b) // 2) & 0xFF
            elif f == 4:
                line[i] = (line[i] + paeth(a, b, c)) & 0xFF
            else:
                assert f == 0, "bad filter"
        out += line
        prev = line
    return w, h, bytes(out)


def main():
    if sys.argv[1] == "--size-only":
        png, w, h = sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
        dw, dh, _ = decode(open(png, "rb").read())
        if (dw, dh) != (w, h):
            print("size %dx%d, expected %dx%d" % (dw, dh, w, h))
            return 1
        return 0
    png, rgba, w, h = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
    dw, dh, pixels = decode(open(png, "rb").read())
    if (dw, dh) != (w, h):
        print("size %dx%d, expected %dx%d" % (dw, dh, w, h))
        return 1
    if pixels != open(rgba, "rb").read():
        print("pixels differ")
        return 1
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
