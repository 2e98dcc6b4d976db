// The chat's markdown set-up offscreen: the code language, what the rendered widgets show
// (pixel probes of code, inline code, quotes, struck text and a wide table), automatic links,
// HTML shown as text without loading anything, and hostile input in bounded time.

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QRegularExpression>
#include <QtGui/QImage>
#include <QtGui/QTextDocument>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <functional>
#include <memory>

#include "app/core/units.h"
#include "app/widgets/code_block_frame.h"
#include "app/widgets/colors.h"
#include "app/widgets/markdown/code_highlighter.h"
#include "app/widgets/markdown/code_language.h"
#include "app/widgets/markdown/markdown_view.h"

namespace {

const QColor kInk = argb(0xFF222222);

struct Shown {
  std::unique_ptr<MarkdownView> view;
  QImage shot;
};

Shown show(const QString& text, int width = 500) {
  Shown s;
  s.view.reset(chatMarkdownConfig(text, kInk));
  s.view->setAttribute(Qt::WA_DontShowOnScreen);
  s.view->resize(width, 10);
  s.view->show();
  s.view->resize(width, s.view->sizeHint().height() + 40);
  QCoreApplication::processEvents();
  s.shot = s.view->grab().toImage().convertToFormat(QImage::Format_RGB32);
  return s;
}

QRect areaIn(const MarkdownView& view, const QWidget* w) { return QRect(w->mapTo(&view, QPoint(0, 0)), w->size()); }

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
      run = qGray(img.pixel(x, y)) < 160 ? run + 1 : 0;
      best = std::max(best, run);
    }
  }
  return best;
}

QStringList hrefs(const MarkdownView& view) {
  QStringList out;
  static const QRegularExpression href(QStringLiteral("href=\"([^\"]*)\""));
  for (const QString& html : view.textBlocksHtml())
    for (auto it = href.globalMatch(html); it.hasNext();) out << it.next().captured(1).replace(QLatin1String("&amp;"), QLatin1String("&"));
  return out;
}

QString codeLabelHtml(CodeBlockWrapper* wrapper) {
  const QList<QLabel*> labels = wrapper->child()->findChildren<QLabel*>();
  return labels.isEmpty() ? QString() : labels.first()->text();
}

class MarkdownViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Units::setScale(0.5);
    setDarkTheme(false);
  }
  void TearDown() override { setDarkTheme(false); }
};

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
  const QString jsKeyword = QStringLiteral("color:") + solarized::kKeyword.name() + QStringLiteral("\">const");
  for (const auto& row : rows) {
    Shown s = show(row.text);
    const QList<CodeBlockWrapper*> codes = s.view->codeBlocks();
    ASSERT_FALSE(codes.isEmpty()) << row.name;
    for (CodeBlockWrapper* c : codes) {
      EXPECT_EQ(c->language(), row.frameLanguage) << row.name;
      EXPECT_EQ(codeLabelHtml(c).contains(jsKeyword), row.highlightedAsJavascript) << row.name;
    }
  }
}

TEST_F(MarkdownViewTest, PixelProbesOfCodeQuotesStrikesAndTables) {
  Shown code = show(QStringLiteral("```\nllll IIII llll\n```\n"));
  ASSERT_EQ(code.view->codeBlocks().size(), 1);
  const QRect block = areaIn(*code.view, code.view->codeBlocks()[0]->child());
  EXPECT_EQ(code.shot.pixelColor(block.left() + 2, block.top() + 2), QColor(0x28, 0x2C, 0x34)) << "code block fill";
  EXPECT_GT(countNear(code.shot, block, solarized::kPlain, 6), 3) << "plain code text (131, 148, 150)";

  for (const bool dark : {false, true}) {
    setDarkTheme(dark);
    Shown inlineCode = show(QStringLiteral("say `some inline code here` now"));
    const QColor fill = dark ? QColor(0x1E, 0x1E, 0x1E) : QColor(0xF5, 0xF5, 0xF7);
    EXPECT_GT(countNear(inlineCode.shot, inlineCode.shot.rect(), fill), 40) << "inline code fill, dark " << dark;
  }
  setDarkTheme(false);

  Shown quote = show(QStringLiteral("> quoted words\n"));
  int barPixels = 0;
  for (int y = 0; y < quote.shot.height(); ++y)
    if (quote.shot.pixelColor(0, y) == QColor(0xD0, 0xD7, 0xDE)) ++barPixels;
  EXPECT_GT(barPixels, 10) << "the quote bar on the left";

  Shown struck = show(QStringLiteral("~~struck words here~~"));
  Shown plain = show(QStringLiteral("struck words here"));
  const int struckRun = longestInkRun(struck.shot, struck.shot.rect());
  const int plainRun = longestInkRun(plain.shot, plain.shot.rect());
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
  EXPECT_GT(table.view->tables()[0]->horizontalScrollBar()->maximum(), 0) << "a wide table scrolls sideways";
  EXPECT_LE(table.view->tables()[0]->width(), 300);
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

TEST_F(MarkdownViewTest, TappedLinksReachTheHandlerOnlyForWebAndMail) {
  Shown s = show(QStringLiteral("a [page](https://example.com/p) and [file](file:///etc/hostname)"));
  QStringList opened;
  s.view->setLinkHandler([&](const QString& url) { opened << url; });
  QLabel* label = s.view->findChild<QLabel*>();
  ASSERT_TRUE(label);
  for (const char* url : {"https://example.com/p", "file:///etc/hostname", "ftp://c.example.com/f",
                          "javascript:alert(1)", "mailto:a@example.org"})
    emit label->linkActivated(QString::fromLatin1(url));
  EXPECT_EQ(opened, QStringList({"https://example.com/p", "mailto:a@example.org"}));
  EXPECT_EQ(hrefs(*s.view), QStringList({"https://example.com/p"})) << "a file address is no link";
}

// Counts every resource a rich-text document asks for.
class CountingDocument : public QTextDocument {
 public:
  int asked = 0;

 protected:
  QVariant loadResource(int type, const QUrl& name) override {
    ++asked;
    return QTextDocument::loadResource(type, name);
  }
};

int resourcesAskedBy(const QString& html) {
  CountingDocument doc;
  doc.setHtml(html);
  doc.setTextWidth(400);
  (void)doc.size();
  return doc.asked;
}

TEST_F(MarkdownViewTest, HtmlShowsAsTextAndLoadsNothing) {
  const QString hostile = QStringLiteral(
      "<script>alert(1)</script>\n\n<img src=\"file:///etc/hostname\">\n\ninline <img src=\"file:///etc/hostname\"> "
      "and <b>bold</b>\n\n![pic](file:///etc/hostname)");
  ASSERT_GT(resourcesAskedBy(QStringLiteral("<img src=\"file:///etc/hostname\">")), 0) << "the hook counts";
  Shown s = show(hostile);
  QString shown;
  int asked = 0;
  for (const QString& html : s.view->textBlocksHtml()) {
    asked += resourcesAskedBy(html);
    QTextDocument doc;
    doc.setHtml(html);
    shown += doc.toPlainText() + QLatin1Char('\n');
  }
  EXPECT_EQ(asked, 0);
  EXPECT_TRUE(shown.contains(QStringLiteral("<script>alert(1)</script>"))) << shown.toStdString();
  EXPECT_TRUE(shown.contains(QStringLiteral("<img src=\"file:///etc/hostname\">"))) << shown.toStdString();
  EXPECT_TRUE(shown.contains(QStringLiteral("<b>bold</b>"))) << shown.toStdString();
  EXPECT_TRUE(shown.contains(QStringLiteral("pic")));
}

TEST_F(MarkdownViewTest, HostileInputRendersInBoundedTime) {
  QString surrogates = QStringLiteral("lone ");
  surrogates += QChar(0xD800);
  surrogates += QStringLiteral(" and ");
  surrogates += QChar(0xDC00);
  QString wideTable = QStringLiteral("|");
  QString wideRule = QStringLiteral("|");
  for (int c = 0; c < 500; ++c) {
    wideTable += QStringLiteral(" c%1 |").arg(c);
    wideRule += QStringLiteral(" - |");
  }
  QString megabyte;
  while (megabyte.size() < 1024 * 1024) megabyte += QStringLiteral("一段很长的回答 with **bold** words.\n\n");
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
    QElapsedTimer timer;
    timer.start();
    Shown s = show(row.text);
    EXPECT_LT(timer.elapsed(), 20000) << row.name;
    EXPECT_LT(s.view->findChildren<QWidget*>().size(), 5000) << row.name << ": the widget tree stays bounded";
    EXPECT_FALSE(s.view->textBlocksHtml().isEmpty() && s.view->codeBlocks().isEmpty()) << row.name << ": something shows";
  }
}

// The view's labels measure themselves; every size they report must be the one Qt's own label
// reports for the same text and set-up, or text is cut off or gaps open.
void expectQtLabelSizes(QLabel* label, const std::string& at) {
  QLabel qt;
  qt.setTextFormat(label->textFormat());
  qt.setWordWrap(label->wordWrap());
  qt.setAlignment(label->alignment());
  qt.setFont(label->font());
  qt.setMargin(label->margin());
  qt.setContentsMargins(label->contentsMargins());
  qt.setMinimumSize(label->minimumSize());
  qt.setMaximumSize(label->maximumSize());
  qt.setTextInteractionFlags(label->textInteractionFlags());
  qt.setText(label->text());
  const std::string what = at + ": " + label->text().left(60).toStdString();
  EXPECT_EQ(label->sizeHint(), qt.sizeHint()) << what;
  EXPECT_EQ(label->minimumSizeHint(), qt.minimumSizeHint()) << what;
  if (!label->wordWrap()) return;
  for (const int width : {1, 37, 120, 333, 600, 2000}) EXPECT_EQ(label->heightForWidth(width), qt.heightForWidth(width)) << what << " at " << width;
}

TEST_F(MarkdownViewTest, TextLabelsReportTheSizesOfQtsOwnLabel) {
  QString many;
  for (int i = 0; i < 305; ++i) many += QStringLiteral("第 %1 段：小猫穿过湿漉漉的街道。\n\n").arg(i);
  const struct {
    const char* name;
    QString text;
  } rows[] = {
      {"blocks of every kind",
       QStringLiteral("# Title *here*\n\nSome **bold** and a [link](https://example.com/x) and `code`, ~~gone~~.\n\n"
                      "> quoted\n\n- one\n- [x] done\n  1. deep\n  2. deeper\n\n| name | count |\n| --- | ---: |\n| a | 1 |\n\n"
                      "```rust\nfn main() { let x = 1; }\n```\n\nA note[^1].\n\n[^1]: The note.\n\n"
                      "中文段落，没有空格的长句子会在任何地方换行，直到段落结束。中文段落，没有空格的长句子会在任何地方换行。\n")},
      {"the plain rest past the block limit", many},
  };
  for (const auto& row : rows) {
    Shown s = show(row.text);
    const QList<QLabel*> labels = s.view->findChildren<QLabel*>();
    ASSERT_GT(labels.size(), 5) << row.name;
    for (QLabel* label : labels) expectQtLabelSizes(label, row.name);
  }

  // What a label measured is forgotten when what it measures changes.
  Shown s = show(QStringLiteral("short words"));
  QLabel* label = s.view->findChild<QLabel*>();
  ASSERT_TRUE(label);
  (void)label->sizeHint();
  (void)label->heightForWidth(120);
  label->setText(label->text() + QStringLiteral(" and a good many more words that wrap onto further lines"));
  expectQtLabelSizes(label, "new text");
  QFont bigger = label->font();
  bigger.setPixelSize(bigger.pixelSize() * 2);
  label->setFont(bigger);
  expectQtLabelSizes(label, "a bigger font");
  label->setWordWrap(false);
  expectQtLabelSizes(label, "no wrapping");
}

TEST_F(MarkdownViewTest, AStreamedBodyRendersOncePerFrame) {
  std::unique_ptr<MarkdownView> view(chatMarkdownConfig(QString(), kInk));
  const int before = view->renderCount();
  for (int i = 0; i < 20; ++i) view->setMarkdownSoon(QStringLiteral("piece ").repeated(i + 1));
  EXPECT_EQ(view->renderCount(), before) << "nothing renders before the frame";
  QElapsedTimer t;
  t.start();
  while (view->renderCount() == before && t.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  EXPECT_EQ(view->renderCount(), before + 1);
  EXPECT_EQ(view->markdown(), QStringLiteral("piece ").repeated(20)) << "the latest text renders";
}

}  // namespace
