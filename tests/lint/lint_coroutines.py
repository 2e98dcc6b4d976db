#!/usr/bin/env python3
"""Coroutine forms that GCC 12 miscompiles, found in the sources.

- an aggregate temporary awaited or built in a co_await expression (`co_await Awaiter{x}`, a
  braced argument `co_await f(x, {...})` or `f(Options{...})`, a lambda passed inline):
  destroyed twice, freeing what it holds under its owner;
- co_await inside an if/while condition or after `!`: crashes at -O0/-O1.
Name the temporary (or the awaited result) in a statement of its own instead.
"""
import pathlib
import re
import sys

root = pathlib.Path(sys.argv[1])
lambda_re = re.compile(r"\[[^\[\];]*\]\s*(\([^;]*?\))?\s*(mutable)?\s*(->\s*[\w:<>,\s]+?)?\s*\{")
braced_re = re.compile(r"co_await\s+[A-Za-z_][\w:<>]*\s*\{")
cond_re = re.compile(r"\b(if|while)\s*\(")
not_re = re.compile(r"!\s*co_await\b")
# A braced temporary among the arguments: `({`, `, {` or `Type{`.
braced_arg_re = re.compile(r"[(,]\s*\{|[\w>]\s*\{")
comment_re = re.compile(r"//[^\n]*|/\*.*?\*/", re.S)
string_re = re.compile(r'"(?:\\.|[^"\\\n])*"' + r"|'(?:\\.|[^'\\\n])'")

hits = []
for path in sorted(root.glob("**/*")):
    if path.suffix not in (".cpp", ".h") or not path.is_file():
        continue
    rel = path.relative_to(root)
    if rel.parts[0] not in ("app", "engine", "plugins", "tests") or "build" in rel.parts[0]:
        continue
    text = path.read_text(encoding="utf-8", errors="replace")
    text = comment_re.sub("", string_re.sub('""', text))

    def line_of(pos):
        return text.count("\n", 0, pos) + 1

    for m in braced_re.finditer(text):
        hits.append(f"{rel}:{line_of(m.start())}: co_await of a braced temporary")
    for m in cond_re.finditer(text):
        depth, i = 1, m.end()
        while i < len(text) and depth:
            depth += {"(": 1, ")": -1}.get(text[i], 0)
            i += 1
        if re.search(r"\bco_await\b", text[m.end():i]):
            hits.append(f"{rel}:{line_of(m.start())}: co_await inside a condition")
    for m in not_re.finditer(text):
        hits.append(f"{rel}:{line_of(m.start())}: co_await after '!'")
    for m in re.finditer(r"\bco_await\b", text):
        if re.search(r"\boperator\s*$", text[max(0, m.start() - 20):m.start()]):
            continue
        end = text.find(";", m.end())
        expr = text[m.end(): end if end >= 0 else len(text)]
        if lambda_re.search(expr):
            hits.append(f"{rel}:{line_of(m.start())}: lambda built inside a co_await expression")
        elif braced_arg_re.search(expr):
            hits.append(f"{rel}:{line_of(m.start())}: braced temporary inside a co_await expression")

if hits:
    print("GCC 12 miscompiles these coroutine forms; split them into statements of their own:")
    print("\n".join(sorted(set(hits))))
    print("0 passed, 1 failed")
    sys.exit(1)
print("1 passed, 0 failed")
