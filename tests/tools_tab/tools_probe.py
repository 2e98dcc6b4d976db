#!/usr/bin/env python3
"""Pixel probes on a screenshot of the studio on the tools tab.

Usage: tools_probe.py <shot.ppm> <window x> <window y> underline
       tools_probe.py <shot.ppm> <window x> <window y> corner
The window is 1200 x 800; sizes follow the design scale min(1200/750, 800/1624). "underline"
checks that the blue rounded underline stands under the first tab only; "corner" that the
first card's top edge carries its border while its corner is cut round.
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from ppm_shot import Shot  # noqa: E402

S = min(1200 / 750, 800 / 1624)
TITLE_BAR = 32
PAGE_LEFT = round(126 * S)
BAR_TOP = TITLE_BAR + round(88 * S) + round(110 * S)  # app bar, then the search header
BAR_HEIGHT = 96 * S
BLUE = (0x19, 0x73, 0xF9)


def near(a, b, tolerance=40):
    return max(abs(p - q) for p, q in zip(a, b)) <= tolerance


def blue_columns(shot, x0, x1):
    cols = set()
    for y in range(int(BAR_TOP + BAR_HEIGHT / 2), int(BAR_TOP + BAR_HEIGHT) + 2):
        for x in range(int(x0), int(x1)):
            if near(shot.at(x, y), BLUE):
                cols.add(x)
    return cols


def underline(shot):
    first = blue_columns(shot, PAGE_LEFT, PAGE_LEFT + 70)
    rest = blue_columns(shot, PAGE_LEFT + 70, 1200)
    width = (max(first) - min(first) + 1) if first else 0
    print(f"underline under the first tab: {width} px wide (about {40 * S:.0f}); blue elsewhere: {len(rest)} columns")
    return abs(width - 40 * S) <= 3 and not rest


def corner(shot):
    left = PAGE_LEFT + 40 * S
    top = BAR_TOP + BAR_HEIGHT + 42 * S + 30 * S
    page = shot.at(left + 1, top + 1)
    # The top edge, away from the corner and from the picture: the border's grey, darker than
    # the page just above it.
    edge = min((shot.at(left + 150 * S, y) for y in range(int(top) - 2, int(top) + 3)), key=sum)
    above = shot.at(left + 150 * S, top - 6)
    print(f"corner {page}, top edge {edge}, above the card {above}")
    return near(page, above, 6) and sum(edge) < sum(above) - 6


if __name__ == "__main__":
    s = Shot(sys.argv[1], int(sys.argv[2]), int(sys.argv[3]))
    ok = {"underline": underline, "corner": corner}[sys.argv[4]](s)
    sys.exit(0 if ok else 1)
