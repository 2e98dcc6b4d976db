#pragma once
// Every construct of GitHub-flavoured markdown once: each block and inline kind, tables with
// alignments and a short row, checkbox items, strikethrough, automatic links, notes, link
// references, entities and raw HTML (shown as text).

#include <QtCore/QString>

inline QString markdownCorpus() {
  return QStringLiteral(
      "# H1\n\n## H2\n\n### H3\n\n#### H4\n\n##### H5\n\n###### H6\n\nSetext\n===\n\nSub\n---\n\n"
      "Text with *em*, **strong**, ***both***, `code`, ~~struck~~, [link](https://example.com \"t\"), "
      "![pic](https://example.com/p.png), <https://auto.example.com>, www.example.com, a@example.org, "
      "&amp; &lt; &quot; &#20013;, a hard  \nbreak and a soft\nbreak, \\*escaped\\*, <b>inline html</b>, "
      "a note[^n] and a [ref][r].\n\n"
      "> quote\n> > nested quote\n\n- a\n- b\n  - c\n    1. d\n    2. e\n- [ ] open\n- [x] done\n\n3. three\n4. four\n\n"
      "    indented code\n\n```js\nconst a = 1; // c\n```\n\n~~~\ntilde fence\n~~~\n\n***\n\n"
      "<div>\n<script>alert(1)</script>\n</div>\n\n"
      "| left | centre | right |\n| :--- | :---: | ---: |\n| `a` | **b** | [c](https://c.example.com) |\n| d | e |\n\n"
      "[r]: https://example.com/r\n\n[^n]: The note.\n\n");
}
