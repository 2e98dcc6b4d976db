// The stopped answer's mark after the answer's last block: out of a table's last row and an
// open code fence, any other text left as it came; read back through the answers' markdown.

#include <gtest/gtest.h>

#include <QtCore/QString>

#include "app/core/markdown/markdown_document.h"
#include "app/features/chat/stop_mark.h"

namespace {

// Runs stopped answers through placeStopMark and checks where the mark ends up, first as exact
// text and then as the markdown reader sees it. Each case pairs an answer with its expected
// result, and each result is placed a second time to show that nothing more changes. Results that
// end with the mark are also parsed, which proves that the added line breaks and fences really put
// the mark outside tables and code.
struct StopMarkCase {
  const char* name;
  QString answer;  // as the stop reply has it
  // Equal to the answer where the mark must stay. Otherwise it has what is needed for a blank
  // line, with a closing fence before that if one is open.
  QString placed;
};

// Puts the mark straight after the text, so an answer and its expected result differ only in what
// stands before the mark.
QString marked(const char* before) { return QString::fromUtf8(before) + kChatStopMark; }

TEST(StopMarkTest, TheMarkFollowsTheLastBlock) {
  // Only missing line breaks are added: a row without one gets two, a row that has one gets one,
  // and a last line of two spaces already counts as the blank line once it is ended. A closing
  // fence repeats the opening one, so four tildes are closed by four, as three tildes or backticks
  // are just content there. It also repeats the surroundings, with "> " in a quote and three
  // spaces under "1. ". A table inside an open fence is code, so the fence decides.
  const StopMarkCase cases[] = {
      // Moved behind a blank line.
      {"a table's last row", marked("| 甲 | 乙 |\n|---|:-:|\n| 1 | 2 |"),
       marked("| 甲 | 乙 |\n|---|:-:|\n| 1 | 2 |\n\n")},
      {"a row without its closing pipe", marked("| 甲 | 乙 |\n|---|---|\n| 1 | 2"),
       marked("| 甲 | 乙 |\n|---|---|\n| 1 | 2\n\n")},
      {"a table's row and its line break", marked("| 甲 |\n|---|\n| 1 |\n"), marked("| 甲 |\n|---|\n| 1 |\n\n")},
      {"a row then blanks on the last line", marked("| 甲 |\n|---|\n| 1 |\n  "), marked("| 甲 |\n|---|\n| 1 |\n  \n")},
      {"the delimiter row", marked("| 甲 | 乙 |\n| --- | --- |"), marked("| 甲 | 乙 |\n| --- | --- |\n\n")},
      {"a table without outer pipes", marked("甲 | 乙\n--- | ---\n1 | 2"), marked("甲 | 乙\n--- | ---\n1 | 2\n\n")},
      {"a table under a paragraph", marked("对比如下：\n| 甲 |\n|---|\n| 1 |"),
       marked("对比如下：\n| 甲 |\n|---|\n| 1 |\n\n")},
      {"a table in a list item", marked("- 对比：\n\n  | 甲 |\n  |---|\n  | 1 |"),
       marked("- 对比：\n\n  | 甲 |\n  |---|\n  | 1 |\n\n")},
      {"a table in a quote", marked("> | 甲 |\n> |---|\n> | 1 |"), marked("> | 甲 |\n> |---|\n> | 1 |\n\n")},
      {"a table with line ends of CR LF", marked("| 甲 |\r\n|---|\r\n| 1 |"), marked("| 甲 |\r\n|---|\r\n| 1 |\n\n")},
      {"a fence's closing line", marked("```\nx = 1\n```"), marked("```\nx = 1\n```\n\n")},
      // The fence closed first, as it was opened.
      {"an open fence", marked("```python\nprint(1)"), marked("```python\nprint(1)\n```\n\n")},
      {"an open fence after its line break", marked("```python\nprint(1)\n"), marked("```python\nprint(1)\n```\n\n")},
      {"an open fence just opened", marked("看：\n```"), marked("看：\n```\n```\n\n")},
      {"an open fence over blank lines", marked("```\na\n\n\n"), marked("```\na\n\n\n```\n\n")},
      {"an open fence of four tildes", marked("~~~~\n~~~\n```"), marked("~~~~\n~~~\n```\n~~~~\n\n")},
      {"an open fence in a list item", marked("1. 运行：\n   ```sh\n   ls"),
       marked("1. 运行：\n   ```sh\n   ls\n   ```\n\n")},
      {"an open fence on a list item's line", marked("- ```sh\n  ls"), marked("- ```sh\n  ls\n  ```\n\n")},
      {"an open fence in a quote", marked("> ```\n> x"), marked("> ```\n> x\n> ```\n\n")},
      {"a table in an open fence", marked("```\n| 甲 |\n|---|\n| 1 |"), marked("```\n| 甲 |\n|---|\n| 1 |\n```\n\n")},
      // Left as it came.
      {"a paragraph", marked("结论如下"), marked("结论如下")},
      {"a paragraph with pipes", marked("甲 | 乙"), marked("甲 | 乙")},
      {"a paragraph after a table", marked("| 甲 |\n|---|\n| 1 |\n\n总之"), marked("| 甲 |\n|---|\n| 1 |\n\n总之")},
      {"a table already behind a blank line", marked("| 甲 |\n|---|\n| 1 |\n\n"), marked("| 甲 |\n|---|\n| 1 |\n\n")},
      {"a heading after a table", marked("| 甲 |\n|---|\n| 1 |\n## 小结"), marked("| 甲 |\n|---|\n| 1 |\n## 小结")},
      {"a header and delimiter of other widths", marked("| 甲 | 乙 |\n|---|\n| 1 |"),
       marked("| 甲 | 乙 |\n|---|\n| 1 |")},
      {"a setext heading under pipes", marked("甲 | 乙\n---\n更多"), marked("甲 | 乙\n---\n更多")},
      {"a line after a closed fence", marked("```\nx\n```\n"), marked("```\nx\n```\n")},
      {"a closed fence with a table in it", marked("```\n| 甲 |\n|---|\n```\n\n好"),
       marked("```\n| 甲 |\n|---|\n```\n\n好")},
      {"inline code of three backticks", marked("用 ```a``` 标出"), marked("用 ```a``` 标出")},
      {"a list item", marked("- 第一\n- 第二"), marked("- 第一\n- 第二")},
      {"only the mark", marked(""), marked("")},
      {"no mark", QStringLiteral("| 甲 |\n|---|\n| 1 |"), QStringLiteral("| 甲 |\n|---|\n| 1 |")},
      {"the mark inside the text", QStringLiteral("| 甲 |\n|---|\n| （已停止）1 |"),
       QStringLiteral("| 甲 |\n|---|\n| （已停止）1 |")},
  };
  for (const StopMarkCase& c : cases) {
    SCOPED_TRACE(c.name);
    const QString placed = placeStopMark(c.answer);
    EXPECT_EQ(placed, c.placed);
    // After the first run the mark stands behind a blank line or in ordinary text, so a second run
    // must find nothing to do.
    EXPECT_EQ(placeStopMark(placed), placed) << "placed once for good";
    // The case without a mark and the one with the mark inside a table cell end here, as the
    // checks below expect it at the end.
    if (!placed.endsWith(kChatStopMark)) continue;

    // As the answer's view reads it: the mark in no table and no code, and a moved mark
    // alone in the last block, outside every list and quote.
    MarkdownDocument doc;
    doc.setText(placed);
    // The blocks are only worth reading once the whole text has been parsed.
    ASSERT_TRUE(doc.complete());
    ASSERT_FALSE(doc.blocks().empty());
    for (const auto& block : doc.blocks()) {
      // The kinds of block in which the mark would be taken for a cell's text or for code.
      const bool inert = block->kind == MdKind::table || block->kind == MdKind::code;
      EXPECT_FALSE(inert && block->plainText().contains(kChatStopMark)) << block->plainText().toStdString();
    }
    const MdBlock& last = *doc.blocks().back();
    // Holds for the unchanged cases too, so the heading and the list item are expected to be read
    // as text blocks.
    EXPECT_EQ(last.kind, MdKind::text);
    EXPECT_TRUE(last.plainText().endsWith(kChatStopMark)) << last.plainText().toStdString();
    // Only a moved mark has to stand alone. An unchanged one shares its block with the words
    // before it, and in a list item that block lies inside the list, so depth is not checked
    // there.
    if (placed != c.answer) {
      EXPECT_EQ(last.plainText(), kChatStopMark);
      EXPECT_EQ(last.depth, 0);
      EXPECT_EQ(last.quotes, 0);
    }
  }
}

}  // namespace
