#!/usr/bin/env python3
"""Probes of the lip-sync screenshots (PPM of the whole screen).

Usage: lipsync_probe.py <shot.ppm> <window x> <window y> find <rrggbb> <x0> <y0> <x1> <y1>
       lipsync_probe.py <shot.ppm> <window x> <window y> colours <x0> <y0> <x1> <y1>
"find" prints the window coordinates of the first pixel of the colour (within 12 per channel)
inside the box, top to bottom, that starts a 64 x 40 block of it (a flat card, not a pixel of
a gradient), or fails; "colours" prints how many distinct colours the box
holds, sampled every 4 pixels (a drawn picture rather than a flat fill).
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from ppm_shot import read_ppm  # noqa: E402


def main():
    width, height, pixels = read_ppm(sys.argv[1])
    wx, wy = int(sys.argv[2]), int(sys.argv[3])
    cmd = sys.argv[4]

    def at(x, y):
        i = ((wy + y) * width + wx + x) * 3
        return tuple(pixels[i:i + 3])

    if cmd == "find":
        want = tuple(int(sys.argv[5][i:i + 2], 16) for i in (0, 2, 4))
        x0, y0, x1, y1 = (int(v) for v in sys.argv[6:10])
        def near(xx, yy):
            return max(abs(a - b) for a, b in zip(at(xx, yy), want)) <= 6

        for yy in range(y0, y1 - 40):
            for xx in range(x0, x1 - 64, 2):
                if near(xx, yy) and all(near(xx + dx, yy + dy) for dx in range(0, 64, 8) for dy in range(0, 40, 8)):
                    print(xx, yy)
                    return 0
        print("not found", file=sys.stderr)
        return 1
    if cmd == "colours":
        x0, y0, x1, y1 = (int(v) for v in sys.argv[5:9])
        print(len({at(xx, yy) for yy in range(y0, y1, 4) for xx in range(x0, x1, 4)}))
        return 0
    print("unknown probe " + cmd, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main())
