"""Probes of the call page's screenshots: the hang-up label and the ringing text per state
(as the harness printed them), the dark page, and a ripple ring drawn lighter than the page
around the logo."""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from ppm_shot import Shot  # noqa: E402

work, probes = sys.argv[1], sys.argv[2]
failures = 0


def check(ok, what):
    global failures
    print(("ok: " if ok else "FAIL: ") + what)
    failures += 0 if ok else 1


seen = {}
for line in open(probes, encoding="utf-8"):
    parts = line.split()
    seen[parts[1]] = dict(p.split("=", 1) for p in parts[2:])

expected = {"call-ringing": ("取消", "1"), "call-talking": ("挂断", "0")}
for name, (label, calling) in expected.items():
    p = seen.get(name)
    check(p is not None, name + " probed")
    if not p:
        continue
    check(p["label"] == label, "%s label %s (wanted %s)" % (name, p["label"], label))
    check(p["calling"] == calling, "%s ringing text shown %s" % (name, p["calling"]))
    shot = Shot(os.path.join(work, name + ".ppm"), 0, 0)
    corner = shot.at(20, 400)
    check(max(corner) < 40, "%s page dark at its side %s" % (name, corner))
    if p["rings"] != "1":
        check(False, name + " ripple shown")
        continue
    cx, cy, r = int(p["cx"]), int(p["cy"]), int(p["r"])
    # The ring band lies between the logo's edge and the ripple's outer edge.
    logo_r = r / 1.5
    band = [shot.at(cx + d, cy) for d in range(int(logo_r) + 2, r - 1)]
    brightest = max(sum(c) for c in band) if band else 0
    check(brightest > sum(corner) + 15, "%s ripple ring lighter than the page (%d vs %d, opacity %s)"
          % (name, brightest, sum(corner), p["opacity"]))

sys.exit(1 if failures else 0)
