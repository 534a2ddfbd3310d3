#!/usr/bin/python3
"""How soon typed keys show: for each of COUNT presses (xdotool key KEY), the time from the press
until a rectangle of the window holds other pixels, read straight from the X server. Prints the
median in milliseconds; fails when a press shows nothing within 10 s.
usage: key_latency.py WINDOW X0 Y0 X1 Y1 KEY COUNT"""
import ctypes
import ctypes.util
import hashlib
import statistics
import subprocess
import sys
import time


class XImage(ctypes.Structure):
    _fields_ = [(name, ctypes.c_int) for name in ("width", "height", "xoffset", "format")] + [
        ("data", ctypes.c_void_p)] + [(name, ctypes.c_int) for name in (
            "byte_order", "bitmap_unit", "bitmap_bit_order", "bitmap_pad", "depth", "bytes_per_line",
            "bits_per_pixel")]


def main():
    window, x0, y0, x1, y1 = (int(a) for a in sys.argv[1:6])
    key, count = sys.argv[6], int(sys.argv[7])
    x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XGetImage.restype = ctypes.POINTER(XImage)
    x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                              ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
    x11.XFree.argtypes = [ctypes.c_void_p]
    display = x11.XOpenDisplay(None)
    if not display:
        sys.exit("no X display")

    def digest():
        image = x11.XGetImage(display, window, x0, y0, x1 - x0, y1 - y0, 0xFFFFFFFF, 2)  # ZPixmap
        if not image:
            sys.exit("the window's pixels could not be read")
        size = image.contents.bytes_per_line * image.contents.height
        out = hashlib.sha256(ctypes.string_at(image.contents.data, size)).digest()
        x11.XFree(image.contents.data)
        x11.XFree(image)
        return out

    times = []
    for _ in range(count):
        time.sleep(0.15)  # the last key's frames are over
        before = digest()
        start = time.monotonic()
        subprocess.run(["xdotool", "key", key], check=True)
        while digest() == before:
            if time.monotonic() - start > 10:
                sys.exit("a key showed nothing within 10 s")
            time.sleep(0.001)
        times.append((time.monotonic() - start) * 1000)
    print(round(statistics.median(times)))


main()
