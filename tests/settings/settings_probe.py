#!/usr/bin/env python3
"""Pixel probes on screenshots of the settings pages.

Usage: settings_probe.py <shot.ppm> <window x> <window y> find <rrggbb> <x0> <y0> <x1> <y1>
       settings_probe.py <shot.ppm> <window x> <window y> runs <x> <rrggbb> <y0> <y1>
       settings_probe.py <shot.ppm> <window x> <window y> at <x> <y>
"find" prints the window coordinates of the first pixel of the colour (within 12 per channel)
inside the box, top to bottom, or fails; "runs" prints "top:length" of each run of the colour
down the column x; "at" prints a pixel's colour.
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from ppm_shot import read_ppm  # noqa: E402


def main():
    path, ox, oy, cmd = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
    w, h, px = read_ppm(path)

    def at(x, y):
        i = ((y + oy) * w + (x + ox)) * 3
        return px[i], px[i + 1], px[i + 2]

    def near(c, hexcolour):
        want = tuple(int(hexcolour[k:k + 2], 16) for k in (0, 2, 4))
        return all(abs(a - b) <= 12 for a, b in zip(c, want))

    args = sys.argv[5:]
    if cmd == "find":
        colour, x0, y0, x1, y1 = args[0], *map(int, args[1:5])
        for y in range(y0, y1):
            for x in range(x0, x1):
                if near(at(x, y), colour):
                    print(x, y)
                    return 0
        return 1
    if cmd == "runs":
        x, colour, y0, y1 = int(args[0]), args[1], int(args[2]), int(args[3])
        runs, top = [], None
        for y in range(y0, y1):
            inside = near(at(x, y), colour)
            if inside and top is None:
                top = y
            if not inside and top is not None:
                runs.append(f"{top}:{y - top}")
                top = None
        if top is not None:
            runs.append(f"{top}:{y1 - top}")
        print(" ".join(runs))
        return 0 if runs else 1
    if cmd == "at":
        print("%02x%02x%02x" % at(int(args[0]), int(args[1])))
        return 0
    return 2


if __name__ == "__main__":
    sys.exit(main())
