#!/usr/bin/env python3
"""Pixel probes on screenshots of the music create page.

Usage: music_probe.py <shot.ppm> <window x> <window y> find <rrggbb> [x0 y0 x1 y1]
       music_probe.py <shot.ppm> <window x> <window y> runs <x> <rrggbb> [y0 y1]
       music_probe.py <shot.ppm> <window x> <window y> edges <x0> <x1> <rrggbb> <min> [y0 y1]
       music_probe.py <shot.ppm> <window x> <window y> knob <y> <pill rrggbb> <knob rrggbb> <x0> <x1>
       music_probe.py <shot.ppm> <window x> <window y> at <x> <y>
       music_probe.py <shot.ppm> <window x> <window y> rowend <x> <y> <rrggbb>
       music_probe.py <shot.ppm> <window x> <window y> lastx <rrggbb> <x0> <y0> <x1> <y1>
"find" prints the window coordinates of the first pixel of the colour (within 12 per channel)
inside the box, top to bottom, or fails; "runs" prints the top of each run of the colour down
the column x; "edges" prints the top of each vertical line of the colour at least <min> pixels long between
x0 and x1 (the left borders of boxes); "knob" prints on which half of the switch's pill the knob stands ("left",
"right"); "at" prints a pixel's colour; "rowend" prints the x where the run of the colour
that starts at (x, y) ends; "lastx" prints the rightmost x of the colour inside the box.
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
        return tuple(px[i:i + 3])

    if cmd == "at":
        r, g, b = at(int(sys.argv[5]), int(sys.argv[6]))
        print("%02x%02x%02x" % (r, g, b))
        return 0
    def near(c, want, tol=12):
        return max(abs(a - b) for a, b in zip(c, want)) <= tol

    def colour(text):
        return tuple(int(text[i:i + 2], 16) for i in (0, 2, 4))

    if cmd == "rowend":
        x, yy, want = int(sys.argv[5]), int(sys.argv[6]), colour(sys.argv[7])
        while x < w - ox - 1 and near(at(x + 1, yy), want, 6):
            x += 1
        print(x)
        return 0
    if cmd == "lastx":
        want = colour(sys.argv[5])
        x0, y0, x1, y1 = (int(v) for v in sys.argv[6:10])
        best = -1
        for yy in range(y0, y1):
            for xx in range(x0, x1):
                if xx > best and near(at(xx, yy), want, 20):
                    best = xx
        if best < 0:
            print("not found", file=sys.stderr)
            return 1
        print(best)
        return 0
    if cmd == "runs":
        x, want = int(sys.argv[5]), colour(sys.argv[6])
        y0, y1 = (int(v) for v in sys.argv[7:9]) if len(sys.argv) >= 9 else (0, 800)
        inside, tops = False, []
        for yy in range(y0, y1):
            hit = near(at(x, yy), want, 6)
            if hit and not inside:
                tops.append(yy)
            inside = hit
        print(" ".join(str(t) for t in tops))
        return 0 if tops else 1
    if cmd == "edges":
        x0, x1, want, least = int(sys.argv[5]), int(sys.argv[6]), colour(sys.argv[7]), int(sys.argv[8])
        y0, y1 = (int(v) for v in sys.argv[9:11]) if len(sys.argv) >= 11 else (0, 800)
        tops, start = [], None
        for yy in range(y0, y1 + 1):
            hit = yy < y1 and any(near(at(xx, yy), want, 8) for xx in range(x0, x1 + 1))
            if hit and start is None:
                start = yy
            if not hit and start is not None:
                if yy - start >= least:
                    tops.append(start)
                start = None
        print(" ".join(str(t) for t in tops))
        return 0 if tops else 1
    if cmd == "knob":
        yy, pill, knob = int(sys.argv[5]), colour(sys.argv[6]), colour(sys.argv[7])
        x0, x1 = int(sys.argv[8]), int(sys.argv[9])
        xs = [xx for xx in range(x0, x1) if near(at(xx, yy), pill, 3)]
        if not xs:
            print("no switch", file=sys.stderr)
            return 1
        a, b = min(xs), max(xs)
        mid = (a + b) / 2
        left = sum(1 for xx in range(a, int(mid)) if near(at(xx, yy), knob, 3))
        right = sum(1 for xx in range(int(mid), b) if near(at(xx, yy), knob, 3))
        print("right" if right > 3 * max(left, 1) else "left" if left > 3 * max(right, 1) else "none")
        return 0
    if cmd == "find":
        want = tuple(int(sys.argv[5][i:i + 2], 16) for i in (0, 2, 4))
        x0, y0, x1, y1 = (int(v) for v in sys.argv[6:10]) if len(sys.argv) >= 10 else (0, 0, 1200, 800)
        for yy in range(y0, y1):
            for xx in range(x0, x1):
                if max(abs(a - b) for a, b in zip(at(xx, yy), want)) <= 12:
                    print(xx, yy)
                    return 0
        print("not found", file=sys.stderr)
        return 1
    return 2


sys.exit(main())
