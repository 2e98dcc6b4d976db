#!/usr/bin/env python3
"""The app's folders keep their floors.

- app/widgets holds views only, in folders by kind: directly it has nothing but its
  CMakeLists.txt and README.md, and each of its concepts (a header and its source) reaches Qt
  Widgets, through its own includes or those of the app headers it includes. One that does not
  is no view: it belongs a floor down, in app/paint, app/media or app/core.
- Includes point one way: features -> shell/widgets -> paint/media/backend/state -> core. The
  floors below the widgets include nothing of the widgets, the shell or the features; app/paint
  only app/core; app/core nothing but itself.
"""
import pathlib
import re
import sys

root = pathlib.Path(sys.argv[1])
app = root / "app"
include_re = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.M)
widgets_re = re.compile(r"^(QtWidgets/|Q(Widget|AbstractButton|Label|ScrollArea|Layout|BoxLayout|Dialog|Application)\b)")

includes = {}
for path in sorted(app.rglob("*")):
    if path.suffix in (".h", ".cpp") and path.is_file():
        rel = path.relative_to(root).as_posix()
        includes[rel] = include_re.findall(path.read_text(encoding="utf-8", errors="replace"))

reaches = {}
def reaches_widgets(rel, seen=()):
    if rel in reaches:
        return reaches[rel]
    result = False
    for kind, name in includes.get(rel, []):
        if kind == "<" and widgets_re.match(name):
            result = True
        elif kind == '"' and name.startswith("app/") and name not in seen and name in includes:
            result = reaches_widgets(name, seen + (rel,))
        if result:
            break
    reaches[rel] = result
    return result

problems = []
for path in sorted((app / "widgets").iterdir()):
    if path.is_file() and path.name not in ("CMakeLists.txt", "README.md"):
        problems.append(f"app/widgets/{path.name}: a file directly in app/widgets; put it in the folder of its kind")
for rel in includes:
    stem = rel.rsplit(".", 1)[0]
    if rel.startswith("app/widgets/") and not any(reaches_widgets(stem + s) for s in (".h", ".cpp")):
        problems.append(f"{rel}: includes nothing of Qt Widgets, so it is no view; move it a floor down")

allowed = {
    "core": ("core",),
    "paint": ("core", "paint"),
    "state": ("core", "state", "backend", "media"),
    "backend": ("core", "state", "backend"),
    "media": ("core", "state", "backend", "media"),
}
for rel, incs in includes.items():
    floor = rel.split("/")[1]
    if floor not in allowed:
        continue
    for kind, name in incs:
        if kind == '"' and name.startswith("app/") and name.split("/")[1] not in allowed[floor]:
            problems.append(f"{rel}: includes {name}, which is not below app/{floor}")

for p in problems:
    print(p)
if problems:
    sys.exit(1)
print(f"lint_layout: {len(includes)} files keep their floors")
