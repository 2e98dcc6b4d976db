"""Probes of the extraction screenshots: where a colour first shows in a box, and whether a
point has a colour.
    extract_probe.py <ppm> <ox> <oy> find <rrggbb> <x0> <y0> <x1> <y1> [tolerance] -> "x y"
    extract_probe.py <ppm> <ox> <oy> is <rrggbb> <x> <y> [tolerance]      -> exit 0 when close
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from ppm_shot import Shot  # noqa: E402


def rgb(text):
    return tuple(int(text[i:i + 2], 16) for i in (0, 2, 4))


def close(a, b, tol):
    return all(abs(p - q) <= tol for p, q in zip(a, b))


def main():
    shot = Shot(sys.argv[1], int(sys.argv[2]), int(sys.argv[3]))
    what = sys.argv[4]
    want = rgb(sys.argv[5])
    if what == "find":
        x0, y0, x1, y1 = map(int, sys.argv[6:10])
        tol = int(sys.argv[10]) if len(sys.argv) > 10 else 12
        for y in range(y0, y1, 2):
            for x in range(x0, x1, 2):
                if close(shot.at(x, y), want, tol):
                    print(x, y)
                    return 0
        return 1
    if what == "is":
        tol = int(sys.argv[8]) if len(sys.argv) > 8 else 16
        got = shot.at(int(sys.argv[6]), int(sys.argv[7]))
        if close(got, want, tol):
            return 0
        print("%02x%02x%02x" % got)
        return 1
    return 2


sys.exit(main())
