#!/usr/bin/env python3
"""The left edge of a create card in an every-page screenshot (PPM of the whole screen).

Usage: every_page_probe.py <shot.ppm> <window x> <window y> <rrggbb> <x0> <y0> <x1> <y1>
Prints the window coordinates of the first pixel of the colour (within 8 per channel) inside
the box, top to bottom, that starts a column of it 40 pixels high and 6 wide with the page 5
pixels to its left (the page's colour as the box's left side, a margin, shows it): the left
edge of a card, flat or a gradient from left to right; or fails.
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from ppm_shot import Shot  # noqa: E402


def close(a, b, tolerance):
    return max(abs(p - q) for p, q in zip(a, b)) <= tolerance


def main():
    shot = Shot(sys.argv[1], int(sys.argv[2]), int(sys.argv[3]))
    want = tuple(int(sys.argv[4][i:i + 2], 16) for i in (0, 2, 4))
    x0, y0, x1, y1 = (int(v) for v in sys.argv[5:9])
    r, g, b = want
    px, row = shot.px, shot.w * 3
    for y in range(y0, y1 - 40, 2):
        # The first test inline, on the bytes: a call per pixel of the box costs seconds.
        start = (y + shot.oy) * row + shot.ox * 3
        for x in range(x0, x1 - 6, 2):
            i = start + x * 3
            if abs(px[i] - r) > 8 or abs(px[i + 1] - g) > 8 or abs(px[i + 2] - b) > 8:
                continue
            # A column of the colour, and the page left of it: the right end of a gradient
            # into this colour, or a colour inside one, does not count.
            if all(close(shot.at(x + dx, y + dy), want, 8) for dx in range(0, 7, 3) for dy in range(0, 41, 5)) and \
                    all(close(shot.at(x - 5, y + dy), shot.at(x0, y + dy), 4) for dy in range(0, 41, 5)):
                print(x, y)
                return 0
    print("not found", file=sys.stderr)
    return 1


if __name__ == "__main__":
    sys.exit(main())
