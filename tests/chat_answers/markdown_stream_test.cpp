// A streamed answer keeps the blocks it already built and builds only what changed; what it
// shows after each piece must be what a new view shows for the same text, pixel for pixel.

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtGui/QImage>
#include <algorithm>
#include <memory>
#include <vector>

#include "app/core/units.h"
#include "app/paint/colors.h"
#include "app/widgets/text/code_block_frame.h"
#include "app/widgets/text/markdown_view.h"
#include "tests/chat_answers/markdown_corpus.h"

namespace {

// Feeds growing prefixes of a markdown text to one long-lived chat view and compares it with a
// view built from the same prefix alone. streamLook() lays a view out and turns it into a picture
// plus text labels; freshLook() does this for a new view, and its result is the expected value for
// the streamed one. Both views share ink and width, so a difference comes from what the streamed
// one kept of earlier pieces. The fixture sets scale and theme first, as both are global and shape
// the pixels.
const QColor kStreamInk = argb(0xFF222222);
constexpr int kStreamWidth = 500;

// The view laid out at the test width: its picture, its text as read, its height and where
// its code blocks and tables are.
struct StreamLook {
  QImage shot;
  QStringList labels;
};

// The order matters: the width is set and the layout finished before the height is asked for, and
// only then can the view take its full height for the picture. It starts from a small size each
// time, so it can run again on a view still being streamed into.
StreamLook streamLook(MarkdownView& view) {
  view.setAttribute(Qt::WA_DontShowOnScreen);
  view.resize(kStreamWidth, 10);
  view.show();
  QCoreApplication::processEvents();
  view.finishLayout();
  const int height = view.heightForWidth(kStreamWidth);
  // The 40 spare rows bring stray drawing below the last block into the picture as well.
  view.resize(kStreamWidth, height + 40);
  QCoreApplication::processEvents();
  StreamLook look;
  // One format on both sides lets the pictures be compared by colour; QImage ignores the unused
  // alpha byte of RGB32.
  look.shot = view.grab().toImage().convertToFormat(QImage::Format_RGB32);
  look.labels << view.plainText() << QString::number(height);
  for (CodeBlockWrapper* code : view.codeBlocks()) {
    // Positions are in the view's coordinates, so a block of the right size in the wrong place
    // still changes the label.
    const QRect r(code->mapTo(&view, QPoint(0, 0)), code->size());
    look.labels << QStringLiteral("code %1,%2 %3x%4 %5").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).arg(code->language());
  }
  for (const MarkdownTableProbe& t : view.tables()) {
    look.labels << QStringLiteral("table %1,%2 %3x%4").arg(t.area.x()).arg(t.area.y()).arg(t.area.width()).arg(t.area.height());
  }
  return look;
}

StreamLook freshLook(const QString& text) {
  std::unique_ptr<MarkdownView> view(chatMarkdownConfig(text, kStreamInk));
  return streamLook(*view);
}

// Numbers run from 0 to count - 1, so 340 paragraphs end with 第 339 段; the blank line after each
// keeps them separate blocks.
QString manyParagraphs(int count) {
  QString t;
  for (int i = 0; i < count; ++i) t += QStringLiteral("第 %1 段：小猫穿过湿漉漉的街道。\n\n").arg(i);
  return t;
}

struct StreamCase {
  const char* name;
  QString text;
  QStringList cutsAfter;  // the stream stops right after the first match of each, in order
};

class MarkdownStreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Units::setScale(0.5);
    setDarkTheme(false);
  }
};

TEST_F(MarkdownStreamTest, AStreamedAnswerLooksLikeTheSameTextRenderedAnew) {
  // Both emoji lie outside the basic plane and take two QChars each. The row that uses them cuts
  // between the halves, so the view gets a text ending in a lone high surrogate that the next
  // piece completes.
  const QString emoji = QString::fromUtf8("笑脸 \xF0\x9F\x98\x80 和 \xF0\x9F\x90\xB1 猫");
  const StreamCase cases[] = {
      {"a fenced code block",
       QStringLiteral("Intro **text**.\n\n```python\ndef f(x):\n    return x * 2  # note\n```\n\nAfter.\n"),
       {"```py", "def f(", "    ret", "# no", "```\n", "```\n\nAf"}},
      {"a later fence changes every block's language",
       QStringLiteral("```python\nprint(1)\n```\n\ntext\n\n```rust\nfn main() {}\n```\n"),
       {"print(", "text", "```ru", "fn main"}},
      {"a list growing items and nested levels",
       QStringLiteral("- one\n- two\n  1. deep a\n  2. deep b\n- [x] done\n- [ ] open\n\n  loose again\n\nend\n"),
       {"- on", "- two\n", "  1. de", "  2.", "- [x", "- [ ] op", "  loose"}},
      {"a table whose rule comes later",
       QStringLiteral("| name | count |\n| --- | ---: |\n| a | 1 |\n| b `c` | 2 |\n\nbelow\n"),
       {"| na", "count |\n", "| -", "| a |", "| b `c", "2 |\n"}},
      {"headings, also underlined ones",
       QStringLiteral("# Title\n\nSub\n===\n\n### Third *level*\n\ntext\n"),
       {"# Ti", "Sub\n", "Sub\n=", "### Thi", "*lev"}},
      {"emphasis, strikes and links",
       QStringLiteral("Some **bold *and* italic** and ~~gone~~ and [a link](https://example.com/x) and https://example.org.\n"),
       {"**bo", "*and", "~~go", "[a li", "](htt", "https://exa"}},
      {"references and notes defined further down",
       QStringLiteral("See [the site][r] and a note[^1].\n\nMore.\n\n[r]: https://example.com/r\n\n[^1]: The note.\n"),
       {"[the si", "note[^1", "More.", "[r]: https://ex", "[^1]: The"}},
      {"CJK paragraphs",
       QStringLiteral("中文段落，没有空格的长句子会在任何地方换行，直到段落结束。\n第二行紧跟着。\n\n下一段。\n"),
       {"中文段", "换行，", "第二行", "下一"}},
      {"emoji, cut inside a surrogate pair", emoji + QStringLiteral("\n\n> quoted ") + emoji + QLatin1Char('\n'),
       {QString::fromUtf8("笑脸 \xF0\x9F\x98\x80").chopped(1), QString::fromUtf8("> quoted 笑脸 \xF0\x9F\x98\x80 和 ").append(QChar(0xD83D))}},
      {"a table growing row by row, then text and another table",
       QStringLiteral("| a | b |\n| - | - |\n| 1 | 2 |\n| 3 | 4 |\n| 5 | 6 |\n\nafter\n\n| c |\n| - |\n| 7 |\n| 8 |\n"),
       {"| 1 |", "2 |\n", "| 3", "4 |\n| ", "4 |\n| 5", "6 |\n\n", "aft", "| c |\n| - |\n| 7", "| 8"}},
      {"a table whose rows lose their bars", QStringLiteral("| a | b |\n| - | - |\n| 1 | 2 |\nplain line\n\n# end\n"),
       {"| 1 | 2 |\n", "plain", "line\n", "# e"}},
      {"many paragraphs", manyParagraphs(340),
       {"第 299 段", "第 300 段", "第 301 段：小猫", "第 330 段", "第 339 段：小猫穿过"}},
  };
  for (const StreamCase& c : cases) {
    std::unique_ptr<MarkdownView> streamed(chatMarkdownConfig(QString(), kStreamInk));
    QList<int> cuts;
    // Each marker is searched from the start of the text, so its first match must be the wanted
    // place, and the list must follow text order for the pieces to grow. "print(" after
    // "```python" and a line break is found at 10 and has 6 characters, so the cut is 16.
    for (const QString& marker : c.cutsAfter) {
      const qsizetype at = c.text.indexOf(marker);
      ASSERT_GE(at, 0) << c.name << ": " << marker.toStdString();
      cuts << int(at + marker.size());
    }
    cuts << int(c.text.size());
    for (const int cut : cuts) {
      const QString shownText = c.text.left(cut);
      streamed->setMarkdown(shownText);
      const StreamLook got = streamLook(*streamed);
      const StreamLook want = freshLook(shownText);
      const std::string at = std::string(c.name) + ", cut after " + shownText.right(12).toStdString();
      EXPECT_EQ(got.labels.join(QLatin1Char('\n')).toStdString(), want.labels.join(QLatin1Char('\n')).toStdString()) << at;
      EXPECT_TRUE(got.shot == want.shot) << at << ": the pictures differ";
    }
  }
}

// The whole corpus a few characters at a time: at every tenth piece it looks as when new,
// link references and notes included (they change blocks above them).
TEST_F(MarkdownStreamTest, TheCorpusStreamedLooksAsWhenNew) {
  const QString text = markdownCorpus();
  std::unique_ptr<MarkdownView> streamed(chatMarkdownConfig(QString(), kStreamInk));
  int piece = 0;
  for (qsizetype at = 0; at <= text.size(); at += 13, ++piece) {
    streamed->setMarkdown(text.left(at));
    // Pieces 9, 19, 29 and so on are compared, the first at 9 * 13 = 117 characters.
    if (piece % 10 != 9) continue;
    const StreamLook got = streamLook(*streamed);
    const StreamLook want = freshLook(text.left(at));
    EXPECT_EQ(got.labels.join(QLatin1Char('\n')).toStdString(), want.labels.join(QLatin1Char('\n')).toStdString()) << at;
    EXPECT_TRUE(got.shot == want.shot) << at;
  }
  streamed->setMarkdown(text);
  EXPECT_EQ(streamLook(*streamed).labels, freshLook(text).labels);
  std::unique_ptr<MarkdownView> fresh(chatMarkdownConfig(text, kStreamInk));
  EXPECT_EQ(streamed->links(), fresh->links());
  // Two equal lists could both lack the reference, so it is asked for by name.
  EXPECT_TRUE(streamed->links().contains(QStringLiteral("https://example.com/r"))) << "a reference defined below";
}

// Every piece of a long answer, a few characters at a time.
TEST_F(MarkdownStreamTest, SmallPiecesEndAsTheWholeText) {
  QString text = manyParagraphs(290);
  text += QStringLiteral("## 结尾\n\n- 一\n- 二\n\n| a | b |\n| - | - |\n| 1 | 2 |\n\n```js\nlet a = 1\n```\n");
  text += manyParagraphs(30);
  std::unique_ptr<MarkdownView> streamed(chatMarkdownConfig(QString(), kStreamInk));
  for (qsizetype at = 0; at < text.size(); at += 37) {
    streamed->setMarkdown(text.left(at));
    // Destroys what was released with deleteLater() before the next piece; processEvents() called
    // outside a running event loop would leave such objects pending.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  streamed->setMarkdown(text);
  const StreamLook got = streamLook(*streamed);
  const StreamLook want = freshLook(text);
  EXPECT_EQ(got.labels.join(QLatin1Char('\n')).toStdString(), want.labels.join(QLatin1Char('\n')).toStdString());
  EXPECT_TRUE(got.shot == want.shot);
  // The text holds one fence and one table, so a higher count means blocks of earlier pieces were
  // left behind.
  EXPECT_EQ(streamed->codeBlocks().size(), 1);
  EXPECT_EQ(streamed->tables().size(), 1);
}

}  // namespace
