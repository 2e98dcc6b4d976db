#!/usr/bin/env python3
"""Probes of the every-page screenshots (PPM of the whole screen).

Usage: every_page_probe.py <shot.ppm> <window x> <window y> card <rrggbb> <x0> <y0> <x1> <y1>
       every_page_probe.py <shot.ppm> <window x> <window y> next <x> <y>
       every_page_probe.py <shot.ppm> <window x> <window y> colours <x0> <y0> <x1> <y1>
"card" prints the window coordinates of the first pixel of the colour (within 8 per channel)
inside the box, top to bottom, that starts a column of it 40 pixels high and 6 wide with
none of it 5 pixels to its left: the left edge of a create card, flat or a gradient from left to right; or fails. "next" prints the x of
the next card's left edge right of the card at (x, y): past the page's colour (the pixel left
of x) that follows the card. "colours" prints how
many distinct colours the box holds, sampled every 4 pixels.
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

    if cmd == "card":
        want = tuple(int(sys.argv[5][i:i + 2], 16) for i in (0, 2, 4))
        x0, y0, x1, y1 = (int(v) for v in sys.argv[6:10])

        def near(xx, yy):
            return max(abs(a - b) for a, b in zip(at(xx, yy), want)) <= 8

        for yy in range(y0, y1 - 40, 2):
            for xx in range(x0, x1 - 6, 2):
                # The card's left edge: the page shows left of it (the right end of a
                # gradient into this colour does not count).
                if near(xx, yy) and all(near(xx + dx, yy + dy) for dx in range(0, 7, 3) for dy in range(0, 41, 5)) \
                        and not any(near(xx - 5, yy + dy) for dy in range(0, 41, 10)):
                    print(xx, yy)
                    return 0
        print("not found", file=sys.stderr)
        return 1
    if cmd == "next":
        x, y = int(sys.argv[5]), int(sys.argv[6])
        page = at(x - 6, y)

        def is_page(xx):
            return max(abs(a - b) for a, b in zip(at(xx, y), page)) <= 4

        xx = x
        while xx < width - wx - 1 and not is_page(xx):
            xx += 1
        while xx < width - wx - 1 and is_page(xx):
            xx += 1
        if xx >= width - wx - 1:
            print("no next card", file=sys.stderr)
            return 1
        print(xx)
        return 0
    if cmd == "colours":
        x0, y0, x1, y1 = (int(v) for v in sys.argv[5:9])
        print(len({at(xx, yy) for yy in range(y0, y1, 4) for xx in range(x0, x1, 4)}))
        return 0
    print("unknown probe " + cmd, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main())
