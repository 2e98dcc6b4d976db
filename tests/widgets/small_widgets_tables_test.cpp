/*
 * Table-driven checks of small functions and of the widgets that show their results: the colour of
 * a module tag, colours read from hex text, and the cutting of long texts. The tables pair an
 * input with its exact expected result, and the loops name the failing input. The last test passes
 * the same texts through shownText and then through a label, a button and a tab bar, so the
 * function and its use in the widgets are held to one result.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "app/core/category_tabs.h"
#include "app/core/hex_color.h"
#include "app/core/text_cut.h"
#include "app/paint/colors.h"
#include "app/widgets/controls/module_tag_chip.h"
#include "app/widgets/effects/themed_parts.h"
#include "app/widgets/lists/tab_page_view.h"

namespace {

TEST(ModuleTagColorTest, PageBeforeTypeImageToolsFirstThenTableThenFallback) {
  struct Row {
    const char* page;
    const char* type;
    QRgb colour;
  };
  // A known page wins: in the first row text2image alone would give 0xFFCEFF52. An empty page
  // leaves the choice to the type, and with neither known the result is 0xFF37C2FF.
  const Row rows[] = {
      {"sora_daihuo", "text2image", 0xFFFDAB5D},  // page wins
      {"", "text2image", 0xFFCEFF52},             // empty page: type
      {"", "play_outpaint", 0xFF00F9BB},
      {"play_common_5", "", 0xFF00F9BB},
      {"", "chat", 0xFF37C2FF},
      {"", "", 0xFF37C2FF},
      {"audio2text_shipin", "", 0xFF00E0F9},
      {"music_inspiration", "", 0xFFFF63A9},
      {"sora_image2frame", "", 0xFF2AFFEA},
      {"sora_dongmanduanju", "", 0xFFFF73F8},
      {"sora_mendian", "", 0xFFD89EFF},
      {"sora_image2effect", "", 0xFFC46CFF},
      {"lips_image", "", 0xFF75FF52},
      {"lips_sync", "", 0xFFFF8400},
      {"video_dance_pro", "", 0xFFFF4F4F},
      {"videomix", "", 0xFFFFD400},
      {"SORA", "", 0xFF37C2FF},  // keys are exact
  };
  for (const Row& r : rows)
    EXPECT_EQ(moduleTagColor(QString::fromLatin1(r.page), QString::fromLatin1(r.type)).rgba(),
              r.colour)
        << "page '" << r.page << "' type '" << r.type << "'";

  // A struct local to the test is enough to build a chip, so the constructor is not tied to one
  // fixed class. The page is empty here, so text2video decides the colour.
  struct FeedItem {
    QString type, page, label;
  };
  ModuleTagChip chip(FeedItem{"text2video", "", "文生视频"});
  EXPECT_EQ(chip.color().rgba(), 0xFFFFD400u);
  EXPECT_EQ(chip.label(), QStringLiteral("文生视频"));
}

TEST(HexToColorTest, DropsTheFirstCharacterAndIsAlwaysOpaque) {
  struct Row {
    const char* text;
    QRgb colour;
  };
  // The first character goes whatever it is, and the rest is read as one hex number with alpha set
  // to 255: "FF5500" loses an F and gives 0x0F5500, and "#FFF" gives 0x000FFF, not white.
  const Row rows[] = {
      {"#1973F9", 0xFF1973F9},  {"#801973F9", 0xFF1973F9}, {"#FF5500", 0xFFFF5500},
      {"#00FF5500", 0xFFFF5500}, {"FF5500", 0xFF0F5500},   {"#FFF", 0xFF000FFF},
      {"#ff5500", 0xFFFF5500},
  };
  for (const Row& r : rows) {
    const QColor c = hexToColor(QString::fromLatin1(r.text));
    EXPECT_EQ(c.rgba(), r.colour) << r.text;
    EXPECT_EQ(c.alpha(), 255) << r.text;
  }
}

TEST(HexToColorTest, EmptyOrNonHexTextFails) {
  EXPECT_THROW(hexToColor(QString()), std::out_of_range);
  // What follows the first character must be hex digits throughout: a space or a sign fails, and
  // so do 17 digits, which exceed 64 bits.
  for (const char* bad : {"#", "#GG0000", "# 12345", "#-12345", "#12345678901234567"})
    EXPECT_THROW(hexToColor(QString::fromLatin1(bad)), std::invalid_argument) << bad;
  EXPECT_FALSE(tryHexToColor(QStringLiteral("#GG0000")).has_value());
  EXPECT_EQ(tryHexToColor(QStringLiteral("#1973F9"))->rgba(), 0xFF1973F9u);
}

// The forgiving form takes only texts that begin with "#": a colour name or bare digits are no
// colour (hexToColor would drop their first character and read "red" as dark blue).
TEST(HexToColorTest, TryFormRefusesTextsThatAreNoColour) {
  for (const char* bad : {"red", "blue", "FF5500", "0xFF5500", "", "#", "# 12345", "transparent"})
    EXPECT_FALSE(tryHexToColor(QString::fromLatin1(bad)).has_value()) << bad;
  EXPECT_EQ(tryHexToColor(QStringLiteral("#801973F9"))->rgba(), 0xFF1973F9u);
  EXPECT_EQ(tryHexToColor(QStringLiteral("#FFF"))->rgba(), 0xFF000FFFu) << "short texts read as hexToColor reads them";
}

// Texts from the back end reach labels and dialogs cut, so one of megabytes lays out at once.
TEST(ShownTextTest, BackEndTextsAreCutBeforeTheyAreLaidOut) {
  const QString atLimit(kMaxShownChars, u'字');
  const QString huge(25'000'000, u'x');  // 50 MB
  // The emoji takes two UTF-16 units, at indexes kMaxShownChars - 1 and kMaxShownChars. A cut at
  // the limit would keep half of it, so the expected text ends one unit earlier.
  QString straddling(kMaxShownChars - 1, u'a');
  straddling += QString::fromUtf8("😀") + "tail";  // a surrogate pair across the limit
  struct Row {
    const char* name;
    QString text;
    QString shown;
  };
  const Row rows[] = {
      {"empty", QString(), QString()},
      {"short", QStringLiteral("限时活动"), QStringLiteral("限时活动")},
      {"at the limit", atLimit, atLimit},
      {"one past the limit", atLimit + u'尾', atLimit + u'…'},
      {"50 MB", huge, huge.left(kMaxShownChars) + u'…'},
      {"a pair across the limit", straddling, straddling.left(kMaxShownChars - 1) + u'…'},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(shownText(r.text), r.shown);
    ThemedText text(r.text, colorBodyText, 15, QFont::Normal);
    text.resize(300, text.heightForWidth(300));
    EXPECT_EQ(text.text(), r.shown);
    // Doubling takes the at-limit row past the limit, so setText has to cut as the constructor
    // does.
    text.setText(r.text + r.text);
    EXPECT_EQ(text.text(), shownText(r.text + r.text));
    FlatTextButton button(r.text, colorBodyText, 15, QFont::Normal);
    EXPECT_EQ(button.text(), r.shown);
    (void)button.sizeHint();
    TabBarView tabs;
    tabs.setTabs({r.text, QStringLiteral("全部")}, std::make_shared<TabController>(2));
    EXPECT_EQ(tabs.titles().first(), r.shown);
  }
  EXPECT_EQ(cutText(QStringLiteral("abcdef"), 3, u"(6)"), "abc(6)") << "a cut marked as its user wants";
}

}  // namespace
