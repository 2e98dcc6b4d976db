// The document model on texts too long to parse again at every step: parsed a slice at a
// time or streamed in pieces, a long paragraph, code fence, list or quote ends as the same
// blocks as one whole parse, while the parser is handed each character only a few times; and
// what cannot be shown usefully is cut with "…".

#include <gtest/gtest.h>

#include <QtCore/QRandomGenerator>
#include <QtCore/QStringList>

#include "app/core/log.h"
#include "app/core/markdown/markdown_document.h"

namespace {

// Passed as the budget to setText and parseMore. Each text in longCases is longer than this, so
// none can finish in its first slice.
constexpr qsizetype kSlice = 32 * 1024;

// Every block as a line: kind, depths, marker, text and its styled runs and links.
QStringList describe(const MarkdownDocument& doc) {
  // Blocks are listed in document order, one line each, so comparing two lists catches a block
  // that is split, merged or moved as well as one whose text differs.
  QStringList out;
  for (const auto& b : doc.blocks()) {
    QString line = QStringLiteral("%1 d%2 q%3 h%4 g%5 [%6] ")
                       .arg(int(b->kind))
                       .arg(b->depth)
                       .arg(b->quotes)
                       .arg(b->heading)
                       .arg(b->listGap)
                       .arg(b->marker);
    // Appended instead of going through arg(), so a % in the text cannot be taken for a
    // placeholder.
    line += b->plainText();
    for (const MdSpan& s : b->content.spans) line += QStringLiteral(" <%1,%2,%3,%4>").arg(s.start).arg(s.length).arg(s.style).arg(s.link);
    line += b->content.links.join(QLatin1Char(' '));
    out << line;
  }
  return out;
}

// The reference result: setText without a budget, described at once with no parseMore.
QStringList wholeParse(const QString& text) {
  MarkdownDocument doc;
  doc.setText(text);
  return describe(doc);
}

// Words are parted by spaces, with a single newline after every 97th, so no blank line ever ends
// the paragraph. As 97 is not a multiple of 13, the breaks fall after different words: first after
// `wet` (96 % 13 = 5), next after the link (193 % 13 = 11).
QString words(int count) {
  static const char* const kWords[] = {"the", "cat", "**walks**", "across", "a", "`wet`", "street,", "*slowly*", "and",
                                       "www.example.com/x", "sees", "[a link](https://example.com/a)", "light."};
  QString t;
  for (int i = 0; i < count; ++i) t += QString::fromLatin1(kWords[i % 13]) + QLatin1Char(i % 97 == 96 ? '\n' : ' ');
  return t.trimmed();
}

QString hanzi(int count) {
  QString t;
  // Characters stay within U+4E00 to U+9C1F: i = 3 gives 23757 % 20000 = 3757, so U+5CAD. A
  // full-width comma takes every 53rd place, and there is no space or newline at which to split.
  for (int i = 0; i < count; ++i) t += i % 53 == 52 ? QChar(0xFF0C) : QChar(0x4E00 + (i * 7919) % 20000);
  return t;
}

struct LongCase {
  // Also compared by the tests, which exempt "WideTable" from the limit on characters fed;
  // renaming that case would apply the limit to it.
  const char* name;
  QString text;
};

std::vector<LongCase> longCases() {
  QString fence = QStringLiteral("intro\n\n```python\n");
  for (int i = 0; i < 12000; ++i) fence += QStringLiteral("    value_%1 = compute(%1)  # 注释\n").arg(i);
  fence += QStringLiteral("```\n\nafter the code\n");
  QString list, ordered, quote;
  for (int i = 0; i < 8000; ++i) list += QStringLiteral("- item %1 with **bold**\n").arg(i);
  // From step 10 on, three spaces fall short of the column where the item's text starts, so the
  // second line belongs to the item only as a lazy continuation of its paragraph.
  for (int i = 1; i <= 6000; ++i) ordered += QStringLiteral("%1. step %1\n   more of step %1\n").arg(i);
  // The bare ">" parts the paragraphs without ending the quote, so all 5000 lie in one block
  // quote.
  for (int i = 0; i < 5000; ++i) quote += QStringLiteral("> quoted line %1\n>\n").arg(i);
  // Lines longer than a slice, the first one starting the text.
  QString wide = QStringLiteral("|"), rule = QStringLiteral("|"), row = QStringLiteral("|");
  for (int c = 0; c < 8000; ++c) {
    wide += QStringLiteral(" h%1 |").arg(c);
    rule += QStringLiteral(" --- |");
    row += QStringLiteral(" %1 |").arg(c);
  }
  // OpenCodeFence loses 30 characters: the 20 from the closing fence to the end, and 10 more from
  // the last code line, which then stops at "compute(119" with the fence still open.
  return {
      {"LatinParagraph", words(40000) + QStringLiteral("\n\nthe end")},
      {"CjkParagraph", hanzi(200000)},
      {"OneLongLine", words(30000).replace(QLatin1Char('\n'), QLatin1Char(' '))},
      {"CodeFence", fence},
      {"OpenCodeFence", fence.left(fence.size() - 30)},
      {"BulletList", list},
      {"OrderedList", ordered + QStringLiteral("\nafter")},
      {"Quote", quote},
      {"WideTable", wide + QLatin1Char('\n') + rule + QLatin1Char('\n') + row + QLatin1Char('\n') + row + QLatin1Char('\n')},
  };
}

TEST(MarkdownDocumentTest, LongBlocksParsedInSlicesEndAsOneWholeParse) {
  for (const LongCase& c : longCases()) {
    SCOPED_TRACE(c.name);
    MarkdownDocument doc;
    doc.setText(c.text, kSlice);
    int steps = 0;
    // The cap turns a parse that makes no progress into a failed assertion below instead of an
    // endless loop.
    while (!doc.complete() && steps < 10000) {
      doc.parseMore(kSlice);
      ++steps;
    }
    ASSERT_TRUE(doc.complete());
    EXPECT_EQ(describe(doc), wholeParse(c.text));
    // (A table's header and rule are parsed again with each slice's rows.)
    if (QLatin1String(c.name) != QLatin1String("WideTable"))
      EXPECT_LT(doc.fedChars(), 3 * c.text.size()) << "each character parsed a few times, not once per slice";
  }
}

TEST(MarkdownDocumentTest, LongBlocksStreamedInPiecesEndAsOneWholeParse) {
  // The fixed seed gives the same pieces on every run, so a failure can be repeated.
  QRandomGenerator random(7);
  for (const LongCase& c : longCases()) {
    SCOPED_TRACE(c.name);
    MarkdownDocument doc;
    qsizetype at = 0;
    int steps = 0;
    while (at < c.text.size()) {
      // Adds 1 to 3000 characters, so the loop always advances, and the minimum makes the last
      // piece end exactly at the text's end.
      at = std::min(c.text.size(), at + 1 + qsizetype(random.bounded(3000)));
      // Takes the whole prefix so far, not just the new piece; the document has to find for itself
      // what it can keep.
      doc.setText(c.text.left(at), kSlice);
      while (!doc.complete()) doc.parseMore(kSlice);
      ++steps;
    }
    EXPECT_EQ(describe(doc), wholeParse(c.text));
    // (A table's header and rule are parsed again with each step's rows.)
    if (QLatin1String(c.name) != QLatin1String("WideTable"))
      EXPECT_LT(doc.fedChars(), 3 * c.text.size() + steps * 40 * 1024) << "a piece parses again only the last part";
  }
}

// A paragraph typed a character at a time: each step parses a bounded part, whatever the
// length typed so far.
TEST(MarkdownDocumentTest, ATypedParagraphParsesABoundedPartPerCharacter) {
  for (const QString& text : {words(20000).replace(QLatin1Char('\n'), QLatin1Char(' ')), hanzi(100000)}) {
    MarkdownDocument doc;
    qsizetype worst = 0;
    // Strides of 97 keep the run short; over roughly the last 2000 characters the step is 1, so
    // every length there is tried, up to the full text.
    for (qsizetype n = 1; n <= text.size(); n += n < text.size() - 2000 ? 97 : 1) {
      // fedChars() adds up over the document's life, so the difference is the cost of this one
      // setText.
      const qsizetype before = doc.fedChars();
      doc.setText(text.left(n));
      worst = std::max(worst, doc.fedChars() - before);
    }
    doc.setText(text);
    EXPECT_EQ(describe(doc), wholeParse(text));
    EXPECT_LT(worst, 24 * 1024) << "at most the live piece and one frozen one";
  }
}

TEST(MarkdownDocumentTest, WhatCannotBeShownUsefullyIsCutWithAMark) {
  // Declared before the documents so that it is listening when they are parsed; the log checks at
  // the end rely on it.
  LogCapture logs;
  QString header = QStringLiteral("|"), rule = QStringLiteral("|"), row = QStringLiteral("|");
  for (int c = 0; c < 5000; ++c) {
    header += QStringLiteral(" h%1 |").arg(c);
    rule += QStringLiteral(" --- |");
    row += QStringLiteral(" %1 |").arg(c);
  }
  MarkdownDocument table;
  table.setText(header + QLatin1Char('\n') + rule + QLatin1Char('\n') + row + QLatin1Char('\n'));
  ASSERT_EQ(table.blocks().size(), 1u);
  ASSERT_EQ(table.blocks()[0]->kind, MdKind::table);
  const MdTable& t = *table.blocks()[0]->table;
  EXPECT_EQ(t.columns, kMaxTableColumns);
  // Cells are joined by tabs. h0 to h62 fill 63 columns and the mark takes the 64th, so the mark
  // counts towards kMaxTableColumns.
  EXPECT_TRUE(t.rows[0].text.endsWith(QStringLiteral("h62\t…")));
  EXPECT_TRUE(t.rows[1].text.endsWith(QStringLiteral("62\t…")));

  const QString longLine = QString(3 * kMaxCodeLineChars, QLatin1Char('x'));
  MarkdownDocument code;
  code.setText(QStringLiteral("```\nshort\n") + longLine + QStringLiteral("\nlast\n```\n"));
  ASSERT_EQ(code.blocks().size(), 1u);
  // Only the long line is cut, and "last" after it survives. Here the mark comes on top of
  // kMaxCodeLineChars.
  EXPECT_EQ(code.blocks()[0]->content.text,
            QStringLiteral("short\n") + QString(kMaxCodeLineChars, QLatin1Char('x')) + QStringLiteral("…\nlast"));

  MarkdownDocument cell;
  cell.setText(QStringLiteral("| a | b |\n| - | - |\n| 1 | **") + QString(2 * kMaxCellChars, QChar(0x957F)) + QStringLiteral("** |\n"));
  const MdText& wide = cell.blocks()[0]->table->rows[1];
  // The 2 is the first cell "1" and its tab, the final 1 the mark; the asterisks are gone from the
  // text and do not count towards the limit.
  EXPECT_EQ(wide.text.size(), 2 + kMaxCellChars + 1);
  EXPECT_TRUE(wide.text.endsWith(QStringLiteral("…")));
  ASSERT_EQ(wide.spans.size(), 1);
  EXPECT_EQ(wide.spans[0].start + wide.spans[0].length, 2 + kMaxCellChars) << "the bold run ends with the cut";
  EXPECT_TRUE(logs.contains(QStringLiteral("MarkdownDocument columns cut to 64")));
  EXPECT_TRUE(logs.contains(QStringLiteral("MarkdownDocument code lines cut to")));
}

}  // namespace
