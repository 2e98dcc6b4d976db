#!/usr/bin/env python3
"""Widget pitfalls found in the sources.

- findChild<T*>, findChildren<T*> and qobject_cast<T*> go by T's meta-object. A class of ours
  without Q_OBJECT has its nearest base's, so the lookup hands back any widget of that base as
  a T. Look such classes up through findChildren<QWidget*> and dynamic_cast (tests:
  tests/support/find_widget.h), or give the class Q_OBJECT.
- QScrollArea::setWidget turns the widget's autoFillBackground on: switched off just before,
  the scrolled body paints the palette's grey over the page. Switch it off after setWidget.
"""
import pathlib
import re
import sys

root = pathlib.Path(sys.argv[1])
comment_re = re.compile(r"//[^\n]*|/\*.*?\*/", re.S)
string_re = re.compile(r'"(?:\\.|[^"\\\n])*"')
class_re = re.compile(r"\b(?:class|struct)\s+(\w+)\s*(?:final\s*)?:\s*[^{;()]*\{")
lookup_re = re.compile(r"\b(findChildren|findChild|qobject_cast)\s*<\s*(?:const\s+)?(\w+)\s*\*\s*>")

texts = {}
for path in sorted(root.glob("**/*")):
    if path.suffix not in (".cpp", ".h") or not path.is_file():
        continue
    rel = path.relative_to(root)
    if rel.parts[0] not in ("app", "engine", "plugins", "tests"):
        continue
    texts[rel] = comment_re.sub("", string_re.sub('""', path.read_text(encoding="utf-8", errors="replace")))

with_meta, without_meta = set(), set()
for text in texts.values():
    for m in class_re.finditer(text):
        # The class body up to its first nested brace or 400 characters: where Q_OBJECT stands.
        head = text[m.end(): m.end() + 400].split("{", 1)[0]
        (with_meta if re.search(r"\bQ_(OBJECT|GADGET)\b", head) else without_meta).add(m.group(1))

hits = []
for rel, text in texts.items():
    for m in lookup_re.finditer(text):
        name = m.group(2)
        if name in without_meta and name not in with_meta:
            line = text.count("\n", 0, m.start()) + 1
            hits.append(f"{rel}:{line}: {m.group(1)}<{name}*> of a class without Q_OBJECT")

fill_re = re.compile(r"^\s*(\w+)->setAutoFillBackground\(false\);")
for rel, text in texts.items():
    lines = text.split("\n")
    for i, line in enumerate(lines):
        m = fill_re.match(line)
        if not m:
            continue
        name = re.escape(m.group(1))
        # The rest of the function: up to the closing brace at the start of a line.
        end = next((k for k in range(i + 1, len(lines)) if lines[k].startswith("}")), len(lines))
        later = lines[i + 1: end]
        for j, other in enumerate(later):
            if re.search(r"setWidget\(\s*" + name + r"\s*\)", other):
                if not any(re.search(name + r"->setAutoFillBackground\(false\)", x) for x in later[j + 1:]):
                    hits.append(f"{rel}:{i + 1}: {m.group(1)}'s fill switched off before setWidget turns it on")
                break

if hits:
    print(__doc__.strip().splitlines()[0])
    print("\n".join(sorted(hits)))
    print("0 passed, 1 failed")
    sys.exit(1)
print("1 passed, 0 failed")
