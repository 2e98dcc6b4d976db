// The chat's markdown set-up offscreen: the code language, what the view draws (pixel probes
// of code, inline code, quotes, struck text and a wide table), automatic links, tapped links,
// HTML shown as text, hostile input in bounded time, heights at every width, and selection
// with the mouse and the keyboard copied as plain text.

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QRegularExpression>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtTest/QTest>
#include <QtWidgets/QScrollBar>
#include <functional>
#include <memory>

#include "app/core/markdown/code_highlighter.h"
#include "app/core/markdown/code_language.h"
#include "app/core/units.h"
#include "app/paint/colors.h"
#include "app/widgets/text/code_block_frame.h"
#include "app/widgets/text/markdown_view.h"
#include "tests/support/cpu_time.h"

namespace {

// Builds chat markdown views offscreen and checks them from outside: by their text, links and
// selection, by counting pixels in their pictures, and by sending mouse and key events. Most tests
// go through show(), which lays a view out for a width and returns it with a picture; areaIn()
// turns a child widget into a rectangle of that picture, and countNear() or longestInkRun()
// measure it. Scale and theme are global, so the fixture sets them before each test, and a test
// that changes them must do so before it builds its view.
const QColor kInk = argb(0xFF222222);

// The picture is taken once, inside show(). A test that then scrolls, selects or deletes something
// has to grab again, as `shot` keeps the earlier state.
struct Shown {
  std::unique_ptr<MarkdownView> view;
  QImage shot;
};

// The view gets its width first, since the height depends on it, then the finished layout's
// height, and is grabbed last. Without finishLayout() the height could be read from a layout still
// under way.
Shown show(const QString& text, int width = 500) {
  Shown s;
  s.view.reset(chatMarkdownConfig(text, kInk));
  s.view->setAttribute(Qt::WA_DontShowOnScreen);
  s.view->resize(width, 10);
  s.view->show();
  s.view->finishLayout();
  // The 40 extra rows leave empty space below the answer, which HeightsFollowTheWidth probes for
  // stray ink.
  s.view->resize(width, s.view->heightForWidth(width) + 40);
  QCoreApplication::processEvents();
  // A picture of the first screens only: a long answer is taller than any image.
  s.shot = s.view->grab(QRect(0, 0, width, std::min(s.view->height(), 4000))).toImage().convertToFormat(QImage::Format_RGB32);
  return s;
}

// `w` must be a descendant of the view. The result fits `shot` directly, because the picture
// starts at the view's top left corner.
QRect areaIn(const MarkdownView& view, const QWidget* w) { return QRect(w->mapTo(&view, QPoint(0, 0)), w->size()); }

// Each channel may differ by up to `tolerance`, inclusive, so 0 asks for the exact colour and a
// small value also takes in slightly blended edge pixels. The area is clipped to the image; one
// wholly outside gives 0.
int countNear(const QImage& img, const QRect& area, const QColor& c, int tolerance = 0) {
  int n = 0;
  const QRect r = area.intersected(img.rect());
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x) {
      const QColor p = img.pixelColor(x, y);
      if (std::abs(p.red() - c.red()) <= tolerance && std::abs(p.green() - c.green()) <= tolerance &&
          std::abs(p.blue() - c.blue()) <= tolerance)
        ++n;
    }
  return n;
}

// The longest horizontal run of pixels darker than the background inside `area`.
int longestInkRun(const QImage& img, const QRect& area) {
  int best = 0;
  const QRect r = area.intersected(img.rect());
  for (int y = r.top(); y <= r.bottom(); ++y) {
    int run = 0;
    for (int x = r.left(); x <= r.right(); ++x) {
      // A pixel with a grey value of 160 or more ends the run: dark, dark, light, dark gives 2.
      // Gaps between letters therefore keep runs short in ordinary text.
      run = qGray(img.pixel(x, y)) < 160 ? run + 1 : 0;
      best = std::max(best, run);
    }
  }
  return best;
}

QStringList hrefs(const MarkdownView& view) { return view.links(); }

// Pixels of the keyword colour in a code block as drawn.
int keywordPixels(CodeBlockWrapper* wrapper) {
  const QImage shot = wrapper->child()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  return countNear(shot, shot.rect(), solarized::kKeyword, 12);
}

// SetUp() undoes what an earlier test did to scale or theme, so tests can run in any order.
// TearDown() puts the light theme back even when a failed ASSERT left a test early, in the dark.
class MarkdownViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Units::setScale(0.5);
    setDarkTheme(false);
  }
  void TearDown() override { setDarkTheme(false); }
};

// The detector reads the raw answer rather than parsed blocks: "say ```go or not" holds no code
// block and still gives "go". Of several names the last one counts, and "javascriptreact" is
// expected to give "javascript". Without a known name the language is empty.
TEST_F(MarkdownViewTest, TheCodeLanguageIsTheLastKnownNameAfterAFence) {
  const struct {
    const char* name;
    QString text;
    QString language;
  } rows[] = {
      {"python then bash", "```python\nx = 1\n```\n\n```bash\necho hi\n```\n", "bash"},
      {"a longer name", "```javascriptreact\nconst a = 1\n```\n", "javascript"},
      {"case counts", "```Bash\nconst a = 1\n```\n", ""},
      {"html is no known name", "```html\nconst a = 1\n```\n", ""},
      {"sh is no known name", "```sh\nconst a = 1\n```\n", ""},
      {"a bare fence", "```\nconst a = 1\n```\n", ""},
      {"a fence inside a paragraph", "say ```go or not", "go"},
      {"no fence", "plain words", ""},
  };
  for (const auto& row : rows) {
    const CodeLanguage found = detectCodeLanguage(row.text);
    EXPECT_EQ(found.language, row.language) << row.name;
    EXPECT_EQ(found.data, row.text) << row.name << ": the text stays as it was";
  }
}

// Every block holds "const", a JavaScript keyword, so its colour tells which highlighter ran. In
// the first row the python block must report "bash" too and leave the word plain; where the
// language is empty the code is expected to be coloured as JavaScript.
TEST_F(MarkdownViewTest, EveryCodeBlockTakesTheAnswersOneLanguage) {
  const struct {
    const char* name;
    QString text;
    QString frameLanguage;
    bool highlightedAsJavascript;
  } rows[] = {
      {"python then bash", "```python\nconst a = 1\n```\n\n```bash\nconst b = 2\n```\n", "bash", false},
      {"capitalised", "```Bash\nconst a = 1\n```\n\n```\nconst b = 2\n```\n", "", true},
      {"html", "```html\nconst a = 1\n```\n", "", true},
      {"bare", "```\nconst a = 1\n```\n", "", true},
  };
  for (const auto& row : rows) {
    Shown s = show(row.text);
    const QList<CodeBlockWrapper*> codes = s.view->codeBlocks();
    // Without a block the loop below would check nothing and pass.
    ASSERT_FALSE(codes.isEmpty()) << row.name;
    for (CodeBlockWrapper* c : codes) {
      EXPECT_EQ(c->language(), row.frameLanguage) << row.name;
      EXPECT_EQ(keywordPixels(c) > 3, row.highlightedAsJavascript) << row.name << ": \"const\" in the keyword colour";
    }
  }
}

TEST_F(MarkdownViewTest, PixelProbesOfCodeQuotesStrikesAndTables) {
  Shown code = show(QStringLiteral("```\nllll IIII llll\n```\n"));
  ASSERT_EQ(code.view->codeBlocks().size(), 1);
  const QRect block = areaIn(*code.view, code.view->codeBlocks()[0]->child());
  // Two pixels in from the corner, clear of the code's own text.
  EXPECT_EQ(code.shot.pixelColor(block.left() + 2, block.top() + 2), QColor(0x28, 0x2C, 0x34)) << "code block fill";
  EXPECT_GT(countNear(code.shot, block, solarized::kPlain, 6), 3) << "plain code text (131, 148, 150)";

  // The theme is switched before show(), so each view is built and drawn under the theme whose
  // fill is looked for.
  for (const bool dark : {false, true}) {
    setDarkTheme(dark);
    Shown inlineCode = show(QStringLiteral("say `some inline code here` now"));
    const QColor fill = dark ? QColor(0x1E, 0x1E, 0x1E) : QColor(0xF5, 0xF5, 0xF7);
    EXPECT_GT(countNear(inlineCode.shot, inlineCode.shot.rect(), fill), 40) << "inline code fill, dark " << dark;
  }
  // The probes below expect light theme colours again.
  setDarkTheme(false);

  Shown quote = show(QStringLiteral("> quoted words\n"));
  // Only column 0 is read, so the bar has to touch the view's left edge.
  int barPixels = 0;
  for (int y = 0; y < quote.shot.height(); ++y)
    if (quote.shot.pixelColor(0, y) == QColor(0xD0, 0xD7, 0xDE)) ++barPixels;
  EXPECT_GT(barPixels, 10) << "the quote bar on the left";

  Shown struck = show(QStringLiteral("~~struck words here~~"));
  Shown plain = show(QStringLiteral("struck words here"));
  const int struckRun = longestInkRun(struck.shot, struck.shot.rect());
  const int plainRun = longestInkRun(plain.shot, plain.shot.rect());
  // In plain words the longest run ends within a letter or where letters touch, while a strike
  // line goes on through letters and spaces. Comparing the same words drawn both ways avoids a
  // fixed pixel length that would depend on the font.
  EXPECT_GT(struckRun, 3 * plainRun) << "a line runs through struck text (" << struckRun << " vs " << plainRun << ")";

  QString wide = QStringLiteral("|");
  QString rule = QStringLiteral("|");
  QString cells = QStringLiteral("|");
  for (int c = 0; c < 30; ++c) {
    wide += QStringLiteral(" column%1 |").arg(c);
    rule += QStringLiteral(" --- |");
    cells += QStringLiteral(" value%1 |").arg(c);
  }
  Shown table = show(wide + QLatin1Char('\n') + rule + QLatin1Char('\n') + cells + QLatin1Char('\n'), 300);
  ASSERT_EQ(table.view->tables().size(), 1);
  EXPECT_GT(table.view->tables()[0].scrollMax, 0) << "a wide table scrolls sideways";
  EXPECT_LE(table.view->tables()[0].area.width(), 300);
  QScrollBar* bar = table.view->findChild<QScrollBar*>();
  ASSERT_TRUE(bar && bar->isVisible()) << "its bar shows";
  const QRect area = table.view->tables()[0].area;
  // Grabbed anew just before scrolling, so the two pictures differ only by what the bar's move
  // changes.
  const QImage before = table.view->grab(area).toImage();
  bar->setValue(bar->maximum());
  EXPECT_NE(table.view->grab(area).toImage(), before) << "the bar scrolls the cells";
}

TEST_F(MarkdownViewTest, AutomaticLinks) {
  const struct {
    const char* name;
    QString text;
    QStringList links;
  } rows[] = {
      {"http", "go to http://a.example.com/x now", {"http://a.example.com/x"}},
      {"https", "go to https://b.example.com now", {"https://b.example.com"}},
      {"ftp", "get ftp://c.example.com/f now", {"ftp://c.example.com/f"}},
      {"www", "see www.example.com now", {"http://www.example.com"}},
      {"e-mail", "write to a.b+c@example.org now", {"mailto:a.b+c@example.org"}},
      {"a bare domain", "see example.com now", {}},
      {"a trailing full stop", "see https://example.com/a.", {"https://example.com/a"}},
      {"a trailing comma", "see https://example.com/b, then", {"https://example.com/b"}},
  };
  for (const auto& row : rows) {
    Shown s = show(row.text);
    EXPECT_EQ(hrefs(*s.view), row.links) << row.name;
  }
}

// Being a link and being opened are separate: ftp addresses are listed by links(), as
// AutomaticLinks shows, yet must not reach the handler. Each row starts with its link text, so the
// click near the top left corner lands on it.
TEST_F(MarkdownViewTest, TappedLinksReachTheHandlerOnlyForWebAndMail) {
  const struct {
    const char* name;
    QString text;
    QStringList opened;
  } rows[] = {
      {"https", "[page page page](https://example.com/p) after", {"https://example.com/p"}},
      {"mailto", "[mail mail mail](mailto:a@example.org) after", {"mailto:a@example.org"}},
      {"ftp is shown, never opened", "[file file file](ftp://c.example.com/f) after", {}},
      {"file is no link", "[file file file](file:///etc/hostname) after", {}},
      {"javascript is no link", "[code code code](javascript:alert(1)) after", {}},
  };
  for (const auto& row : rows) {
    Shown s = show(row.text);
    QStringList opened;
    s.view->setLinkHandler([&](const QString& url) { opened << url; });
    QTest::mouseClick(s.view.get(), Qt::LeftButton, {}, QPoint(6, 12));
    EXPECT_EQ(opened, row.opened) << row.name;
    // Emptied so that the drag below is judged without the click's result.
    opened.clear();
    QTest::mousePress(s.view.get(), Qt::LeftButton, {}, QPoint(6, 12));
    QTest::mouseMove(s.view.get(), QPoint(60, 12));
    QTest::mouseRelease(s.view.get(), Qt::LeftButton, {}, QPoint(60, 12));
    EXPECT_TRUE(opened.isEmpty()) << row.name << ": a drag selects, it opens nothing";
  }
  Shown s = show(QStringLiteral("a [page](https://example.com/p) and [file](file:///etc/hostname)"));
  EXPECT_EQ(hrefs(*s.view), QStringList({"https://example.com/p"})) << "a file address is no link";
}

TEST_F(MarkdownViewTest, HtmlShowsAsText) {
  // Covers HTML as a block and inside a line, plus a markdown image with a local address. A tag
  // that was interpreted would be gone from plainText(), so the checks look for the tags in full;
  // of the image only its description "pic" is asked for.
  const QString hostile = QStringLiteral(
      "<script>alert(1)</script>\n\n<img src=\"file:///etc/hostname\">\n\ninline <img src=\"file:///etc/hostname\"> "
      "and <b>bold</b>\n\n![pic](file:///etc/hostname)");
  Shown s = show(hostile);
  const QString shown = s.view->plainText();
  EXPECT_TRUE(shown.contains(QStringLiteral("<script>alert(1)</script>"))) << shown.toStdString();
  EXPECT_TRUE(shown.contains(QStringLiteral("<img src=\"file:///etc/hostname\">"))) << shown.toStdString();
  EXPECT_TRUE(shown.contains(QStringLiteral("<b>bold</b>"))) << shown.toStdString();
  EXPECT_TRUE(shown.contains(QStringLiteral("pic")));
  EXPECT_TRUE(s.view->links().isEmpty());
}

TEST_F(MarkdownViewTest, HostileInputRendersInBoundedTime) {
  QString surrogates = QStringLiteral("lone ");
  // A high and a low surrogate kept apart by " and ", so neither forms a character with the other.
  surrogates += QChar(0xD800);
  surrogates += QStringLiteral(" and ");
  surrogates += QChar(0xDC00);
  QString wideTable = QStringLiteral("|");
  QString wideRule = QStringLiteral("|");
  for (int c = 0; c < 500; ++c) {
    wideTable += QStringLiteral(" c%1 |").arg(c);
    wideRule += QStringLiteral(" - |");
  }
  // The size counts UTF-16 units, so the text has at least 1,048,576 of them.
  QString megabyte;
  while (megabyte.size() < 1024 * 1024) megabyte += QStringLiteral("一段很长的回答 with **bold** words.\n\n");
  // The fence row stays open because a closing fence carries no language name: each later
  // "```python" is code inside the first block. The table row reuses its header as the body,
  // giving 500 cells in each.
  const struct {
    const char* name;
    QString text;
  } rows[] = {
      {"10,000 nested quotes", QString(10000, QLatin1Char('>')) + QStringLiteral(" deep")},
      {"10,000 list levels", QStringLiteral("- ").repeated(10000) + QStringLiteral("deep")},
      {"an unterminated fence", QStringLiteral("```python\nprint(1)\n").repeated(50)},
      {"a 500-column table", wideTable + QLatin1Char('\n') + wideRule + QLatin1Char('\n') + wideTable + QLatin1Char('\n')},
      {"a 1 MB answer", megabyte},
      {"lone surrogates", surrogates},
  };
  for (const auto& row : rows) {
    // The span runs through show(), so it takes in building, layout and the picture.
    const double start = testsupport::processCpuMs();
    Shown s = show(row.text);
    EXPECT_LT(testsupport::processCpuMs() - start, 20000) << row.name;
    // 5000 is below the 10,000 levels of the nested rows, so one widget per level would fail here.
    EXPECT_LT(s.view->findChildren<QWidget*>().size(), 5000) << row.name << ": the widget tree stays bounded";
    EXPECT_FALSE(s.view->plainText().isEmpty() && s.view->codeBlocks().isEmpty()) << row.name << ": something shows";
  }
}

// One sample with many kinds of block. The long paragraph without spaces wraps at different places
// for each width, which makes the height depend on it.
const QString& everyKind() {
  static const QString text = QStringLiteral(
      "# Title *here*\n\nSome **bold** and a [link](https://example.com/x) and `code`, ~~gone~~.\n\n"
      "> quoted\n\n- one\n- [x] done\n  1. deep\n  2. deeper\n\n| name | count |\n| --- | ---: |\n| a | 1 |\n\n"
      "```rust\nfn main() { let x = 1; }\n```\n\nA note[^1].\n\n[^1]: The note.\n\n"
      "中文段落，没有空格的长句子会在任何地方换行，直到段落结束。中文段落，没有空格的长句子会在任何地方换行。\n");
  return text;
}

// A view laid out at one width and then another has the height a new view has at the second,
// and draws nothing below it.
TEST_F(MarkdownViewTest, HeightsFollowTheWidth) {
  std::unique_ptr<MarkdownView> moved(chatMarkdownConfig(everyKind(), kInk));
  // Laid out once before the first resize, so that each width in the loop has an older layout to
  // replace. The widths go down and up, as either direction could keep stale heights.
  moved->finishLayout();
  for (const int width : {600, 120, 333, 900}) {
    moved->resize(width, 100);
    moved->finishLayout();
    Shown fresh = show(everyKind(), width);
    const int h = fresh.view->heightForWidth(width);
    EXPECT_EQ(moved->heightForWidth(width), h) << width;
    EXPECT_GT(h, 100) << width;
    // The last text's ink ends inside the height.
    EXPECT_GT(longestInkRun(fresh.shot, QRect(0, h - 60, width, 60)), 0) << width;
    // Rows h + 2 to h + 31 lie inside the 40 spare rows that show() adds, so they are part of the
    // picture as long as the answer fits its 4000 row limit.
    EXPECT_EQ(longestInkRun(fresh.shot, QRect(0, h + 2, width, 30)), 0) << width << ": nothing below";
  }
}

TEST_F(MarkdownViewTest, SelectionRunsAcrossBlocksAndCopiesTheTextAsRead) {
  const QString text = QStringLiteral(
      "First &amp; \"quoted\" <tag> paragraph.\n\n- item one\n- item two\n\n```python\nprint(\"你好\")\n```\n\n"
      "| 名称 | 说明 |\n| --- | --- |\n| 甲 | **第一项** |\n| 乙 | 第二项 |\n");
  // What a reader sees: entities decoded, emphasis marks and fences gone, a bullet before each
  // item, a line break between blocks and table rows, a tab between cells, and no line for the
  // table's rule.
  const QString read = QStringLiteral(
      "First & \"quoted\" <tag> paragraph.\n• item one\n• item two\nprint(\"你好\")\n名称\t说明\n甲\t第一项\n乙\t第二项");
  Shown s = show(text);
  EXPECT_EQ(s.view->plainText(), read);
  // value(0) gives a default probe when there is no table, and the row check below then stops the
  // test. Three rows are the header and two body rows.
  const MarkdownTableProbe table = s.view->tables().value(0);
  ASSERT_EQ(table.rows, 3);
  // From before the first character to past the last cell's text.
  const QPoint from(1, 8);
  const QPoint to(table.area.right() - 2, table.area.top() + table.area.height() - 30);
  // A known old value shows that the later match comes from the copy.
  QGuiApplication::clipboard()->setText(QStringLiteral("old"));
  QTest::mousePress(s.view.get(), Qt::LeftButton, {}, from);
  QTest::mouseMove(s.view.get(), (from + to) / 2);
  QTest::mouseMove(s.view.get(), to);
  QTest::mouseRelease(s.view.get(), Qt::LeftButton, {}, to);
  EXPECT_EQ(s.view->selectedText().toStdString(), read.toStdString());
  QTest::keyClick(s.view.get(), Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), read);

  // Keys: all of the answer, then a shorter and a longer selection from a click.
  QTest::mouseClick(s.view.get(), Qt::LeftButton, {}, from);
  EXPECT_FALSE(s.view->hasSelection()) << "a click clears it";
  QTest::keyClick(s.view.get(), Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(s.view->selectedText(), read);
  QTest::mouseClick(s.view.get(), Qt::LeftButton, {}, from);
  for (int i = 0; i < 5; ++i) QTest::keyClick(s.view.get(), Qt::Key_Right, Qt::ShiftModifier);
  EXPECT_EQ(s.view->selectedText(), QStringLiteral("First"));
  QTest::keyClick(s.view.get(), Qt::Key_Down, Qt::ShiftModifier);
  EXPECT_TRUE(s.view->selectedText().startsWith(QStringLiteral("First & \"quoted\" <tag> paragraph.\n"))) << s.view->selectedText().toStdString();
  // Shift+Down has taken the selection into the next block. The first step left goes back over the
  // block break to "paragraph." and the second takes off the full stop.
  QTest::keyClick(s.view.get(), Qt::Key_Left, Qt::ShiftModifier);
  QTest::keyClick(s.view.get(), Qt::Key_Left, Qt::ShiftModifier);
  EXPECT_TRUE(s.view->selectedText().endsWith(QStringLiteral("paragraph"))) << s.view->selectedText().toStdString();

  // A double click takes the word.
  QTest::mouseDClick(s.view.get(), Qt::LeftButton, {}, QPoint(12, 12));
  EXPECT_EQ(s.view->selectedText(), QStringLiteral("First"));
}

TEST_F(MarkdownViewTest, AStreamedBodyRendersOncePerFrame) {
  std::unique_ptr<MarkdownView> view(chatMarkdownConfig(QString(), kInk));
  // The count is taken as a starting value, since building the view may already have rendered.
  const int before = view->renderCount();
  for (int i = 0; i < 20; ++i) view->setMarkdownSoon(QStringLiteral("piece ").repeated(i + 1));
  EXPECT_EQ(view->renderCount(), before) << "nothing renders before the frame";
  // The loop ends at the first new render or after ten seconds, so a view that stays idle fails
  // instead of hanging. Twenty calls must then have added exactly one render.
  QElapsedTimer t;
  t.start();
  while (view->renderCount() == before && t.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  EXPECT_EQ(view->renderCount(), before + 1);
  EXPECT_EQ(view->markdown(), QStringLiteral("piece ").repeated(20)) << "the latest text renders";
}

// The smaller marks of a table and a code block: a right-aligned column's text at its right
// edge, a centred one in its middle; a selection on code in the dark pair, on text in the
// theme's; a size hint asked at another width leaves the view laid out at its own.
TEST_F(MarkdownViewTest, AlignedCellsSelectionColoursAndOwnWidth) {
  // The long cells in the last row widen the columns, which leaves "1" and "2" room to show their
  // alignment.
  Shown table = show(QStringLiteral("| left column here | r | c |\n| --- | ---: | :---: |\n| x | 1 | 2 |\n| a much longer cell | wide wide wide | wide wide wide |\n"), 600);
  ASSERT_EQ(table.view->tables().size(), 1);
  const QRect area = table.view->tables()[0].area;
  // Row 1 ("x", "1", "2"): the ink of each column, as x positions.
  const int rowHeight = area.height() / 3;
  const int y0 = area.top() + rowHeight + 2, y1 = area.top() + 2 * rowHeight - 2;
  // Gives the first and last x in [from, to) with dark ink in row 1, or -1, -1 when there is none.
  // Grid lines have a grey value of about 213 and do not count as ink.
  auto inkXs = [&](int from, int to) {
    std::pair<int, int> span{-1, -1};
    for (int x = from; x < to; ++x)
      for (int y = y0; y < y1; ++y)
        if (qGray(table.shot.pixel(x, y)) < 120) {
          if (span.first < 0) span.first = x;
          span.second = x;
        }
    return span;
  };
  // The column edges: the grid's vertical lines in the header row.
  std::vector<int> edges;
  // Every matching x becomes one edge, which relies on lines one pixel wide: three columns then
  // give four edges. The scan goes one pixel past the area to take in a closing line there.
  for (int x = area.left(); x <= area.right() + 1; ++x)
    if (table.shot.pixelColor(x, area.top() + rowHeight / 2) == QColor(0xD0, 0xD7, 0xDE)) edges.push_back(x);
  ASSERT_GE(edges.size(), 4u);
  const auto right = inkXs(edges[1] + 2, edges[2] - 1), centre = inkXs(edges[2] + 2, edges[3] - 1);
  // The gap on the left must beat the gap on the right by more than 10 pixels. With edges at 200
  // and 300, ink at 285 to 290 gives 85 against 10 + 10, while left-aligned ink at 205 to 210
  // gives 5 against 90 + 10.
  EXPECT_GT(right.first - edges[1], edges[2] - right.second + 10) << "the right column's text sits at its right";
  EXPECT_NEAR((centre.first + centre.second) / 2.0, (edges[2] + edges[3]) / 2.0, 4) << "the centred one in its middle";

  Shown code = show(QStringLiteral("words before\n\n```\nselected code line\n```\n"));
  code.view->selectAll();
  // A new picture, as code.shot was taken before the selection.
  const QImage selected = code.view->grab().toImage().convertToFormat(QImage::Format_RGB32);
  const QRect pane = areaIn(*code.view, code.view->codeBlocks()[0]->child());
  const QImage paneShot = code.view->codeBlocks()[0]->child()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  EXPECT_GT(countNear(paneShot, paneShot.rect(), kMdSelectionFill.dark, 2), 100) << "code selected in the dark pair";
  EXPECT_GT(countNear(selected, QRect(0, 0, selected.width(), pane.top()), kMdSelectionFill.light, 2), 100) << "text in the light one";

  // A size hint for a wider width does not lay the view out wider than it is.
  QWidget box;
  box.setAttribute(Qt::WA_DontShowOnScreen);
  // The box is the parent and deletes the view, so no unique_ptr holds it here. 200 characters
  // without a break are wider than 400 pixels, which gives the code a scroll bar.
  auto* view = chatMarkdownConfig(QStringLiteral("```\n") + QString(200, QLatin1Char('x')) + QStringLiteral("\n```\n"), kInk, &box);
  box.resize(400, 300);
  view->setGeometry(0, 0, 400, 300);
  box.show();
  QCoreApplication::processEvents();
  // The answers are not used; only the effect of asking matters. If the layout for 1200 stayed in
  // place, the block would be wider than 400 and its bar could vanish.
  view->heightForWidth(1200);
  view->sizeHint();
  QCoreApplication::processEvents();
  ASSERT_EQ(view->codeBlocks().size(), 1);
  EXPECT_EQ(view->codeBlocks()[0]->width(), 400) << "the code block keeps the view's width";
  QScrollBar* bar = view->codeBlocks()[0]->child()->findChild<QScrollBar*>();
  ASSERT_TRUE(bar);
  EXPECT_TRUE(bar->isVisible()) << "and its bar";
  EXPECT_GT(bar->maximum(), 0);
}

// Before its widgets are made, a code block is drawn with the copy button's icon already.
TEST_F(MarkdownViewTest, ACodeBlockDrawnBeforeItsWidgetsHasItsCopyIcon) {
  Shown made = show(QStringLiteral("```\ncode\n```\n"));
  CodeBlockWrapper* wrapper = made.view->codeBlocks().value(0);
  ASSERT_TRUE(wrapper);
  // Measured while the wrapper still exists, since its button goes with it.
  const QRect button(wrapper->copyButton()->mapTo(made.view.get(), QPoint(0, 0)), wrapper->copyButton()->size());
  delete wrapper;  // the view draws the block itself, as it does before the wrapper exists
  QImage alone(made.view->size(), QImage::Format_RGB32);
  alone.fill(Qt::white);
  {
    // The inner scope ends the painter before the image is read.
    QPainter p(&alone);
    // Without DrawChildren in the flags no child widget is painted, so the pixels come from the
    // view's own drawing.
    made.view->render(&p, QPoint(), QRegion(), QWidget::DrawWindowBackground);
  }
  const QImage icon = alone.copy(button);
  int lit = 0;
  for (int y = 0; y < icon.height(); ++y)
    for (int x = 0; x < icon.width(); ++x) lit += qGray(icon.pixel(x, y)) > 120;
  EXPECT_GT(lit, 10) << "the icon's light strokes on the dark header";
}

}  // namespace

// Headings stay larger than the body text at every window scale (a maximised window too).
TEST_F(MarkdownViewTest, HeadingsStayLargerThanTheBody) {
  // Height from the first to the last row with ink, both counted: rows 12 to 30 give 19, and no
  // ink gives 0. The break leaves only the current row. "HHH" has no descenders, so the result
  // follows the font size.
  auto inkHeight = [](const QString& text) {
    const Shown s = show(text);
    int top = -1, bottom = -1;
    for (int y = 0; y < s.shot.height(); ++y)
      for (int x = 0; x < s.shot.width(); ++x)
        if (qGray(s.shot.pixel(x, y)) < 160) {
          if (top < 0) top = y;
          bottom = y;
          break;
        }
    return top < 0 ? 0 : bottom - top + 1;
  };
  for (const double scale : {Units::scaleFor(1200, 800), Units::scaleFor(1920, 1080), 0.8}) {
    // Set before inkHeight() builds its views, so the body and all six heading levels are measured
    // at the same scale.
    Units::setScale(scale);
    const int body = inkHeight(QStringLiteral("HHH"));
    ASSERT_GT(body, 0);
    for (int level = 1; level <= 6; ++level)
      EXPECT_GT(inkHeight(QString(level, QLatin1Char('#')) + QStringLiteral(" HHH")), body)
          << "h" << level << " at scale " << scale;
  }
}
