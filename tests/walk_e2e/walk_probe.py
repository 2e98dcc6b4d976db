#!/usr/bin/env python3
"""Pixel probes on the walk's screenshots, in window coordinates.

Usage: walk_probe.py <shot.ppm> <window x> <window y> at <x> <y>
       walk_probe.py <shot.ppm> <window x> <window y> box <rrggbb> <x0> <y0> <x1> <y1> [tolerance]
       walk_probe.py <shot.ppm> <window x> <window y> share <rrggbb> <x0> <y0> <x1> <y1> [tolerance]
"at" prints a pixel's colour; "box" prints the centre of the pixels of the colour (within the
tolerance per channel, 12 unless given) inside the box, and fails when there are none;
"share" prints the per mille of the box's pixels that have the colour.
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from ppm_shot import Shot  # noqa: E402


def matches(shot, want, x0, y0, x1, y1, tol):
    for y in range(y0, y1):
        for x in range(x0, x1):
            c = shot.at(x, y)
            if max(abs(a - b) for a, b in zip(c, want)) <= tol:
                yield x, y


def main():
    shot = Shot(sys.argv[1], int(sys.argv[2]), int(sys.argv[3]))
    cmd, args = sys.argv[4], sys.argv[5:]
    if cmd == "at":
        print("%02x%02x%02x" % shot.at(int(args[0]), int(args[1])))
        return 0
    want = tuple(int(args[0][i:i + 2], 16) for i in (0, 2, 4))
    x0, y0, x1, y1 = (int(v) for v in args[1:5])
    tol = int(args[5]) if len(args) > 5 else 12
    found = list(matches(shot, want, x0, y0, x1, y1, tol))
    if cmd == "share":
        print(len(found) * 1000 // max(1, (x1 - x0) * (y1 - y0)))
        return 0
    if not found:
        return 1
    xs = sorted(p[0] for p in found)
    ys = sorted(p[1] for p in found)
    print(xs[len(xs) // 2], ys[len(ys) // 2])
    return 0


if __name__ == "__main__":
    sys.exit(main())
