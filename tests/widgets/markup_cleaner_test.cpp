// The plain text of an answer's markdown, as read aloud and copied.

#include <gtest/gtest.h>

#include <ostream>

#include "app/core/markdown/markup_cleaner.h"

namespace {

enum class Stage { flattenTables, stripHtml, plainText };

struct CleanCase {
  const char* name;
  Stage stage;
  QString input;
  QString expected;
  // Set by the last case alone; the others leave it out and get the real renderer.
  bool failingRenderer = false;
};

// GoogleTest finds this by argument lookup and prints the case's name in place of the struct's raw
// bytes.
void PrintTo(const CleanCase& c, std::ostream* os) { *os << c.name; }

class MarkupCleanerTest : public ::testing::TestWithParam<CleanCase> {};

TEST_P(MarkupCleanerTest, Cleans) {
  const CleanCase& c = GetParam();
  // An empty optional is how a renderer reports failure; the cleaner then has to hand back its
  // input unchanged.
  const MarkdownRenderer failing = [](const QByteArray&) { return std::optional<QByteArray>(); };
  const MarkupCleaner cleaner(c.input, c.failingRenderer ? failing : MarkdownRenderer(markdownToHtml));
  // `plainText` is static and takes the input directly, so the cleaner built above, and with it
  // `failingRenderer`, has no effect on cases of that stage.
  const QString got = c.stage == Stage::flattenTables ? cleaner.flattenTables()
                      : c.stage == Stage::stripHtml   ? cleaner.stripHtml()
                                                      : MarkupCleaner::plainText(c.input);
  // Compared as UTF-8 strings, which GoogleTest can print readably when they differ.
  EXPECT_EQ(got.toStdString(), c.expected.toStdString());
}

// Each row gives input and exact output, blank lines included. Decoding must happen once:
// `&amp;lt;` ends as `&lt;`, while a second pass would make it `<`. Likewise `1 &lt; 2` keeps its
// sign as text, though the real `<b>` tags beside it are dropped.
INSTANTIATE_TEST_SUITE_P(
    Cases, MarkupCleanerTest,
    ::testing::Values(
        CleanCase{"a table row becomes its cells", Stage::flattenTables, "|a|b|", "a b"},
        CleanCase{"cells are trimmed, indented rows too", Stage::flattenTables, "  | 甲 |  乙 |  ", "甲 乙"},
        CleanCase{"bars between characters go in one pass", Stage::flattenTables, "x|y|z", "x y|z"},
        CleanCase{"a row keeps the lines around it", Stage::flattenTables, "前\n|a|b|\n后", "前\na b\n后"},
        CleanCase{"blank-line runs collapse", Stage::flattenTables, "a\n\n  \n\t\nb", "a\n\nb"},
        CleanCase{"markdown and tags go", Stage::stripHtml, "**粗体**和<b>标签</b>", "粗体和标签"},
        CleanCase{"headings and lists keep their words", Stage::stripHtml, "# 标题\n\n- 一\n- 二", "标题\n\n一\n二"},
        CleanCase{"references read as their characters", Stage::stripHtml, "a & b < c \"d\" 'e'", "a & b < c \"d\" 'e'"},
        CleanCase{"code keeps its quotes", Stage::plainText, "```python\nprint(\"你好\")\n```", "print(\"你好\")"},
        CleanCase{"a reference written out is decoded once", Stage::stripHtml, "&amp;lt; and &#x4E2D; and &#20013;", "&lt; and 中 and 中"},
        CleanCase{"a raw tag written as text stays text", Stage::plainText, "1 &lt; 2 &amp;&amp; <b>x</b>", "1 < 2 && x"},
        CleanCase{"a whole table reads as rows", Stage::plainText, "|名称|值|\n|---|---|\n|甲|1|", "名称 值\n\n甲 1"},
        CleanCase{"a failing stage returns its input", Stage::stripHtml, "**x**", "**x**", true}));

}  // namespace
