#!/usr/bin/env python3
"""Pixel probes on a screenshot of the studio opened on the inspiration tab.

Usage: inspire_probe.py <shot.ppm> <window x> <window y> cards
       inspire_probe.py <shot.ppm> <window x> <window y> ink <tab index>
The window is 1200 x 800; sizes follow the design scale min(1200/750, 800/1624). "cards"
prints one line per check of the first row of cards; "ink" prints how many pixels of a tab's
label differ from the bar's background.
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from ppm_shot import Shot  # noqa: E402

S = min(1200 / 750, 800 / 1624)
TITLE_BAR = 32
PAGE_LEFT = round(126 * S)  # the side bar and its edge line


def far(a, b):
    return max(abs(p - q) for p, q in zip(a, b))


def grid():
    top = TITLE_BAR + (88 + 30 + 78 + 12) * S
    width = 1200 - PAGE_LEFT
    card = (width - 60 * S - 3 * 22 * S) / 4
    lefts = [PAGE_LEFT + 30 * S + i * (card + 22 * S) for i in range(4)]
    return top, card, lefts


def cards(shot):
    top, card, lefts = grid()
    ok = True
    colours = []
    badges = xingtu = 0
    for i, left in enumerate(lefts):
        # The card's bottom: scanning down its left edge (clear of the title and the pill) until
        # the page shows as between the columns; the rounded corner ends the scan a little early.
        gap_x = left - 11 * S
        y = top + 40
        while y < 795 and far(shot.at(left + 3, y), shot.at(gap_x, y)) > 12:
            y += 1
        bottom = y + 4
        # The panel's own colour, from edge to edge above the title row.
        yp = bottom - 137 * S
        a, b = shot.at(left + 3, yp), shot.at(left + card - 4, yp)
        page = shot.at(gap_x, yp)
        same = far(a, b) <= 10 and far(a, page) > 12
        print(f"card {i}: bottom {bottom:.0f}, panel #{a[0]:02X}{a[1]:02X}{a[2]:02X} / #{b[0]:02X}{b[1]:02X}{b[2]:02X}"
              f" against page #{page[0]:02X}{page[1]:02X}{page[2]:02X}: {'ok' if same else 'FAIL'}")
        ok = ok and same
        colours.append(a)
        # The play badge: its white triangle right of the badge's centre.
        cx, cy = left + card - (17 + 22) * S, top + (20 + 22) * S
        tri = shot.at(cx + 2, cy)
        if min(tri) >= 225:
            badges += 1
        # The Xingtu badge: its icon's pink corner beside the white star.
        icon = shot.at(left + (10 + 5) * S, top + (45 / 2 - 9) * S)
        if icon[0] >= 190 and icon[1] <= 150 and icon[2] >= 120:
            xingtu += 1
    distinct = len({c for c in colours})
    print(f"columns with their own colour: {distinct} of {len(colours)}")
    print(f"play badges in the first row: {badges}")
    print(f"Xingtu badges in the first row: {xingtu}")
    ok = ok and len(colours) == 4 and distinct >= 3 and badges >= 1 and xingtu >= 1
    print("cards: ok" if ok else "cards: FAIL")
    return 0 if ok else 1


def ink(shot, index):
    bar_top = TITLE_BAR + (88 + 30) * S
    bar_h = 78 * S
    bg = shot.at(PAGE_LEFT + 2, bar_top + 2)
    # Tabs are at least 80 units wide and padded 24 units either side of their label.
    x0 = PAGE_LEFT + index * 110 * S
    n = 0
    for y in range(int(bar_top + 4), int(bar_top + bar_h - 10 * S)):
        for x in range(int(x0), int(x0 + 110 * S)):
            if far(shot.at(x, y), bg) > 60:
                n += 1
    print(n)
    return 0


if __name__ == "__main__":
    shot = Shot(sys.argv[1], int(sys.argv[2]), int(sys.argv[3]))
    if sys.argv[4] == "cards":
        sys.exit(cards(shot))
    sys.exit(ink(shot, int(sys.argv[5])))
