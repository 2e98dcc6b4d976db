// Flagged-word splitting and counting, the length cut that keeps surrogate pairs whole, and
// the check dialog's coloured line in both themes.

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtGui/QImage>
#include <QtTest/QTest>
#include <QtWidgets/QWidget>
#include <ostream>

#include "app/core/overlay_host.h"
#include "app/core/text_split.h"
#include "app/core/units.h"
#include "app/paint/colors.h"
#include "app/widgets/dialogs/replace_check_dialog.h"
#include "tests/support/find_widget.h"
#include "tests/support/pump.h"

// Failures name the pieces: [A] <x> [B].
void PrintTo(const TextSplitPart& p, std::ostream* os) {
  *os << (p.flagged ? "<" : "[") << p.text.toStdString() << (p.flagged ? ">" : "]");
}

namespace {

using Parts = QList<TextSplitPart>;

TextSplitPart plain(const char* t) { return {QString::fromUtf8(t), false}; }
TextSplitPart hit(const char* t) { return {QString::fromUtf8(t), true}; }

TEST(TextSplite, PiecesAlternateAndEveryOccurrenceIsItsOwn) {
  struct Row {
    const char* name;
    QStringList words;
    const char* text;
    Parts want;
  };
  const Row rows[] = {
      {"middle", {"x"}, "AxB", {plain("A"), hit("x"), plain("B")}},
      {"at the start", {"x"}, "xB", {plain(""), hit("x"), plain("B")}},
      {"twice in a row", {"x"}, "xx", {plain(""), hit("x"), plain(""), hit("x"), plain("")}},
      {"no hit", {"x"}, "ABC", {plain("ABC")}},
      {"no words", {}, "ABC", {plain("ABC")}},
      {"longer word wins", {"AB", "ABC"}, "ABCD", {plain(""), hit("ABC"), plain("D")}},
      {"longer word wins whatever the order", {"ABC", "AB"}, "ABCD", {plain(""), hit("ABC"), plain("D")}},
      {"case-sensitive", {"ab"}, "AB", {plain("AB")}},
      {"plus taken literally", {"a+b"}, "aab a+b", {plain("aab "), hit("a+b"), plain("")}},
      {"parentheses taken literally", {"(x)"}, "x(x)", {plain("x"), hit("(x)"), plain("")}},
      {"dot and bar literal", {".|"}, "ab.|c", {plain("ab"), hit(".|"), plain("c")}},
      {"empty word ignored", {"", "x"}, "AxB", {plain("A"), hit("x"), plain("B")}},
      {"only an empty word", {""}, "AB", {plain("AB")}},
      {"chinese words", {"最好", "第一"}, "这是最好的第一名", {plain("这是"), hit("最好"), plain("的"), hit("第一"), plain("名")}},
      {"a word beyond the basic plane", {"😀"}, "a😀b", {plain("a"), hit("😀"), plain("b")}},
      {"the old delimiter inside the text", {"x"}, "#@delimiter@#x", {plain("#@delimiter@#"), hit("x"), plain("")}},
  };
  for (const Row& r : rows) EXPECT_EQ(textSplite(QString::fromUtf8(r.text), r.words), r.want) << r.name;
}

TEST(TextSplite, CountsFlaggedPieces) {
  EXPECT_EQ(flaggedCount(textSplite(QStringLiteral("xAxBx"), {QStringLiteral("x")})), 3);
  EXPECT_EQ(flaggedCount(textSplite(QStringLiteral("AB"), {QStringLiteral("x")})), 0);
}

TEST(LeftWhole, CutsByUtf16UnitsButNeverInsideAPair) {
  struct Row {
    const char* name;
    QString text;
    qsizetype max;
    QString want;
  };
  const Row rows[] = {
      {"short enough", QStringLiteral("abc"), 5, QStringLiteral("abc")},
      {"cut", QStringLiteral("abcdef"), 4, QStringLiteral("abcd")},
      {"pair would split", QStringLiteral("ab😀"), 3, QStringLiteral("ab")},
      {"pair fits", QStringLiteral("ab😀c"), 4, QStringLiteral("ab😀")},
      {"zero", QStringLiteral("abc"), 0, QString()},
  };
  for (const Row& r : rows) EXPECT_EQ(leftWhole(r.text, r.max), r.want) << r.name;
}

class CheckDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Units::setScale(0.5);
    window = std::make_unique<QWidget>();
    window->resize(900, 700);
    OverlayHost::install(window.get());
    window->show();
  }
  void TearDown() override {
    setDarkTheme(false);
    OverlayHost* host = overlayHost();
    if (host) host->closeAll();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    window.reset();
  }
  ColouredLine* openLine() {
    showReplaceCheckDialog(3);
    ColouredLine* line = nullptr;
    for (const Overlay& o : overlayHost()->openOverlays())
      if (o.group() == QLatin1String("replace_check") && o.content())
        line = findWidget<ColouredLine>(o.content(), QStringLiteral("replace_check_line"));
    if (line) pumpUntil([&] { return line->isVisible(); });
    return line;
  }
  std::unique_ptr<QWidget> window;
};

int accentPixels(const QImage& img) {
  int n = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      const QColor c = img.pixelColor(x, y);
      if (c.red() > 200 && c.green() > 60 && c.green() < 130 && c.blue() > 30 && c.blue() < 100) ++n;
    }
  return n;
}

TEST_F(CheckDialogTest, LineReadsTheCountWithAccentInBothThemes) {
  for (bool dark : {false, true}) {
    setDarkTheme(dark);
    ColouredLine* line = openLine();
    ASSERT_TRUE(line) << dark;
    EXPECT_EQ(line->text(), QStringLiteral("有 3 处内容包含敏感词需要修改"));
    ASSERT_EQ(line->runs().size(), 4);
    EXPECT_EQ(pickThemeColor(line->runs()[1].color), QColor(0xFF, 0x5E, 0x3E));
    EXPECT_EQ(pickThemeColor(line->runs()[3].color), QColor(0xFF, 0x5E, 0x3E));
    EXPECT_EQ(pickThemeColor(line->runs()[0].color), dark ? QColor(0xEE, 0xEE, 0xEE) : QColor(0x55, 0x55, 0x55));
    const QImage shot = line->grab().toImage();
    EXPECT_GT(accentPixels(shot), 20) << "the count and the call to change are drawn in the accent, dark " << dark;
    EXPECT_EQ(replaceCheckCount(), 3);
    // A second dialog replaces the first.
    showReplaceCheckDialog(5);
    EXPECT_EQ(replaceCheckCount(), 5);
    int open = 0;
    for (const Overlay& o : overlayHost()->openOverlays())
      if (o.group() == QLatin1String("replace_check")) ++open;
    EXPECT_EQ(open, 1);
    closeReplaceCheckDialog();
    EXPECT_TRUE(overlayHost()->openOverlays().isEmpty());
  }
}

TEST_F(CheckDialogTest, EscAndABackdropTapCloseIt) {
  showReplaceCheckDialog(1);
  ASSERT_FALSE(overlayHost()->openOverlays().isEmpty());
  EXPECT_TRUE(overlayHost()->openOverlays().first().isOpen());
  EXPECT_TRUE(overlayHost()->handleBackRequest());
  EXPECT_TRUE(overlayHost()->openOverlays().isEmpty()) << "Esc closes it";
  pumpUntil([&] { return overlayHost()->shownCount() == 0; });
  showReplaceCheckDialog(1);
  ASSERT_TRUE(pumpUntil([&] { return window->childAt(3, 3) != nullptr; }));
  QWidget* mask = window->childAt(3, 3);
  QTest::mouseClick(mask, Qt::LeftButton, {}, mask->mapFrom(window.get(), QPoint(3, 3)));
  EXPECT_TRUE(overlayHost()->openOverlays().isEmpty()) << "a tap on the backdrop closes it";
}

}  // namespace
