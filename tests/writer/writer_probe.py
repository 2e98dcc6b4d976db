#!/usr/bin/env python3
"""Pixel probes on a screenshot of the studio's tool generation page.

Usage: writer_probe.py <shot.ppm> <window x> <window y> stop|nostop|text
The window is 1200 x 800; sizes follow the design scale min(1200/750, 800/1624). "stop" checks
that the blue stop button stands centred above the page's bottom edge; "nostop" that it is gone;
"text" that an answer is written below the submitted form, in the page's left half.
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from ppm_shot import Shot  # noqa: E402

S = min(1200 / 750, 800 / 1624)
TITLE_BAR = 32
PAGE_LEFT = round(126 * S)
BLUE = (0x19, 0x73, 0xF9)


def near(a, b, tolerance=40):
    return max(abs(p - q) for p, q in zip(a, b)) <= tolerance


def blue_pixels(shot):
    # The button's band: 50 units above the bottom edge, 72 high, at the page's centre, where
    # the bar of the ended answer has only the white gap between its two buttons.
    bottom = 800 - round(50 * S)
    top = bottom - round(72 * S)
    centre = (PAGE_LEFT + 1200) // 2
    n = 0
    for y in range(top + 2, bottom - 2):
        for x in range(centre - 6, centre + 6):
            if near(shot.at(x, y), BLUE):
                n += 1
    return n


def text_pixels(shot):
    # Dark text pixels under a one-line form box, left of the page's middle.
    n = 0
    for y in range(TITLE_BAR + 100, TITLE_BAR + 400):
        for x in range(PAGE_LEFT + 10, (PAGE_LEFT + 1200) // 2):
            if max(shot.at(x, y)) < 140:
                n += 1
    return n


def main():
    shot = Shot(sys.argv[1], int(sys.argv[2]), int(sys.argv[3]))
    if sys.argv[4] == "text":
        n = text_pixels(shot)
        print("dark text pixels where the answer goes:", n)
        return 0 if n > 300 else 1
    n = blue_pixels(shot)
    print("blue pixels in the stop button's place:", n)
    if sys.argv[4] == "stop":
        return 0 if n > 150 else 1
    return 0 if n < 60 else 1


if __name__ == "__main__":
    sys.exit(main())
