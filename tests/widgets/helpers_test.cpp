/*
 * Checks small value helpers: theme colours, dialog widths, date and duration text, URL cache
 * keys, base64 decoding and typed kinds. Larger cases are tables whose rows go through one
 * function, with the row's name or input printed on failure. The theme flag and the unit scale are
 * process-wide, so two fixtures put them back after each test; the other tests only pass values in
 * and compare what comes out.
 */
#include <gtest/gtest.h>

#include <QtCore/QDateTime>
#include <cmath>
#include <optional>
#include <stdexcept>

#include "app/core/base64_text.h"
#include "app/core/date_format.h"
#include "app/core/dialog_widths.h"
#include "app/core/units.h"
#include "app/core/url_cache_key.h"
#include "app/core/value_kind.h"
#include "app/paint/colors.h"

namespace {

// Restores the light theme after each test, whatever the test left behind.
class ThemeTest : public ::testing::Test {
 protected:
  void TearDown() override { setDarkTheme(false); }
};

TEST_F(ThemeTest, PickFollowsTheDarkFlagOnEveryCall) {
  // Both values are built once, before the flag changes, so the differing results below show that
  // the choice is made at the call and not when the pair or list is made.
  const ColorPair pair{argb(0xFF222222), argb(0xFFEEEEEE)};
  const QList<QColor> list{argb(0xFF111111), argb(0xFF777777), argb(0xFF999999)};
  EXPECT_EQ(pickThemeColor(pair), argb(0xFF222222));
  // Light takes the first of the three entries and dark the last; the middle one is not used.
  EXPECT_EQ(pickThemeColor(list), argb(0xFF111111));
  setDarkTheme(true);
  EXPECT_EQ(pickThemeColor(pair), argb(0xFFEEEEEE));
  EXPECT_EQ(pickThemeColor(list), argb(0xFF999999)) << "the list form takes the last entry";
  EXPECT_EQ(pickThemeColor(colorPageBackground), QColor(0x12, 0x12, 0x12));
  setDarkTheme(false);
  EXPECT_EQ(pickThemeColor(pair), argb(0xFF222222));
  EXPECT_EQ(pickThemeColor(colorPageBackground), QColor(Qt::white));
}

TEST_F(ThemeTest, EmptyColourListThrows) {
  // An empty list has neither a first nor a last entry to return, so the call throws instead of
  // giving an invalid colour.
  EXPECT_THROW(pickThemeColor(QList<QColor>{}), std::invalid_argument);
}

TEST(ColorTest, ArgbKeepsAlphaAndChannels) {
  EXPECT_EQ(kPrimaryColor, QColor(0x19, 0x73, 0xF9, 0xFF));
  // The same red, green and blue as the primary colour, with alpha 0x0F: 15 of 255, about 6 %.
  EXPECT_EQ(kButtonOverlayColor, QColor(0x19, 0x73, 0xF9, 0x0F));
  EXPECT_EQ(kPrimaryColor.rgba(), 0xFF1973F9u);
}

class DialogWidthTest : public ::testing::Test {
 protected:
  // The scale halves the margins but not the cap of 500, which the rows below expect in full.
  void SetUp() override { Units::setScale(0.5); }
  void TearDown() override { Units::setScale(1.0); }
};

TEST_F(DialogWidthTest, WidthsStartFromAtMost500) {
  struct Row {
    const char* name;
    double window;
    double wide;
    double narrow;
    double page;
  };
  // Margins at scale 0.5: 2 * 27, 2 * 52.5 and 2 * 11.
  const Row rows[] = {
      {"wide window caps at 500", 1200, 500 - 54, 500 - 105, 500 - 22},
      {"exactly 500", 500, 500 - 54, 500 - 105, 500 - 22},
      {"narrow window uses its width", 400, 400 - 54, 400 - 105, 400 - 22},
  };
  // The cap applies before the margin is taken off: a 1200 window gives 500 - 54 = 446, a 400
  // window 400 - 54 = 346.
  for (const Row& row : rows) {
    EXPECT_DOUBLE_EQ(dialogContentWidth(row.window), row.wide) << row.name;
    EXPECT_DOUBLE_EQ(narrowDialogContentWidth(row.window), row.narrow) << row.name;
    EXPECT_DOUBLE_EQ(pageWidthCapped(row.window), row.page) << row.name;
  }
}

// Comparisons with NaN are false, so a cap made with std::min can return 500 or NaN depending on
// the order of its arguments. These checks hold it to NaN.
TEST_F(DialogWidthTest, NotANumberStaysNotANumber) {
  EXPECT_TRUE(std::isnan(dialogContentWidth(std::nan(""))));
  EXPECT_TRUE(std::isnan(narrowDialogContentWidth(std::nan(""))));
  EXPECT_TRUE(std::isnan(pageWidthCapped(std::nan(""))));
}

TEST(DateFormatTest, PatternTable) {
  // One-digit fields show where padding is added; the second date has two-digit fields and
  // three-digit milliseconds to show that nothing is cut.
  const QDateTime date(QDate(2024, 3, 5), QTime(9, 7, 3, 4));
  const QDateTime late(QDate(2005, 12, 25), QTime(23, 45, 59, 123));
  struct Row {
    const char* name;
    QDateTime date;
    const char* pattern;
    const char* expected;
  };
  // The long form of the milliseconds pads to two digits, not three: 4 gives "04" and 123 stays
  // "123". When a long and a short form of one field share a pattern, only the long one is
  // replaced, so "MM M" in March gives "03 M".
  const Row rows[] = {
      {"list date", date, "yyyy-MM-dd", "2024-03-05"},
      {"duration", date, "mm:ss", "07:03"},
      {"milliseconds pad to two digits", date, "HH:mm:ss.SSS", "09:07:03.04"},
      {"three-digit milliseconds", late, "HH:mm:ss.SSS", "23:45:59.123"},
      {"short forms stay unpadded", date, "M/d H:m:s.S", "3/5 9:7:3.4"},
      {"two-digit year keeps its zero", late, "yy-MM-dd", "05-12-25"},
      {"a lone short form beside its long form stays", date, "MM M", "03 M"},
  };
  for (const Row& row : rows)
    EXPECT_EQ(formatDatePattern(row.date, QString::fromLatin1(row.pattern)),
              QString::fromLatin1(row.expected))
        << row.name;
}

TEST(DateFormatTest, NoDateGivesEmptyText) {
  // A missing date and an invalid QDateTime are treated alike. QString's == takes null and empty
  // text as equal, so either would pass.
  EXPECT_EQ(formatDatePattern(std::nullopt, QStringLiteral("yyyy-MM-dd")), QString());
  EXPECT_EQ(formatDatePattern(QDateTime(), QStringLiteral("yyyy-MM-dd")), QString());
}

TEST(DateFormatTest, MinSecCountsMinutesPastAnHour) {
  struct Row {
    qint64 seconds;
    const char* expected;
  };
  // Minutes do not roll over into hours: 3900 / 60 = 65 gives "65:00". Two digits are the least
  // width, not the most, and a negative length shows as zero.
  const Row rows[] = {{0, "00:00"},     {7, "00:07"},     {65, "01:05"},   {3599, "59:59"},
                      {3600, "60:00"},  {3900, "65:00"},  {-5, "00:00"},   {6000, "100:00"}};
  for (const Row& row : rows)
    EXPECT_EQ(formatMinSec(row.seconds), QString::fromLatin1(row.expected)) << row.seconds;
}

TEST(UrlCacheKeyTest, DropsQueryAndFragmentKeepsDoubleSlash) {
  struct Row {
    const char* url;
    const char* expected;
  };
  // The first two rows differ only in their query and must share one key, so a picture signed anew
  // is still found. A slash follows the host and the path brings its own, hence the double slash;
  // an address without a path gets just the one.
  const Row rows[] = {
      {"https://cdn.example.com/works/a.png?x-sign=abc&t=1", "https://cdn.example.com//works/a.png"},
      {"https://cdn.example.com/works/a.png?x-sign=other", "https://cdn.example.com//works/a.png"},
      {"http://h.example/p.jpg#frag", "http://h.example//p.jpg"},
      {"https://h.example", "https://h.example/"},
  };
  for (const Row& row : rows)
    EXPECT_EQ(urlWithoutQuery(QString::fromLatin1(row.url)), QString::fromLatin1(row.expected))
        << row.url;
}

TEST(Base64Test, DecodesStandardTextAndRejectsMalformedInput) {
  // The length is given because the data starts with a zero byte, where a plain C string would
  // end.
  EXPECT_EQ(base64ToBytes(QStringLiteral("AAEC/w==")), QByteArray("\x00\x01\x02\xff", 4));
  EXPECT_EQ(base64ToText(QStringLiteral("5L2g5aW9")), QStringLiteral("你好"));
  EXPECT_EQ(base64ToText(QString()), QString());

  struct Row {
    const char* name;
    QString text;
  };
  // The first two rows fail as base64. The others decode to bytes that are not valid UTF-8: 0xC0
  // 0xAF spells "/" in two bytes instead of one, and 0xED 0xA0 0x80 is U+D800, half of a surrogate
  // pair.
  const Row rows[] = {
      {"not base64", QStringLiteral("**not base64**")},
      {"non-Latin-1 characters", QStringLiteral("你好")},
      {"lone continuation byte", QString::fromLatin1(QByteArray("\x80").toBase64())},
      {"cut-off sequence", QString::fromLatin1(QByteArray("ok\xe4\xbd").toBase64())},
      {"overlong slash", QString::fromLatin1(QByteArray("\xc0\xaf").toBase64())},
      {"encoded surrogate", QString::fromLatin1(QByteArray("\xed\xa0\x80").toBase64())},
  };
  // A failure is nullopt, which callers can tell from the empty text that empty input gives.
  for (const Row& row : rows) EXPECT_EQ(base64ToText(row.text), std::nullopt) << row.name;
  EXPECT_EQ(base64ToBytes(QStringLiteral("**not base64**")), std::nullopt);
}

// True when a == b compiles for the two types. Otherwise it is false and not a build error, which
// lets static_assert check that a comparison is impossible.
template <class A, class B>
constexpr bool comparable = requires(const A& a, const B& b) { a == b; };

TEST(ValueKindTest, ComparedByFieldWithinOneClassOnly) {
  EXPECT_EQ(TabType(8), TabType::inspire);
  EXPECT_NE(TabType(8), TabType::create);
  EXPECT_EQ(MineWorksTab(3), MineWorksTab::imageTools);
  static_assert(!comparable<TabType, MineWorksTab>, "kinds of two classes never compare");
  static_assert(!comparable<TabType, int>, "a kind is not its bare number");
  // chat has the value 0, yet an optional holding it must differ from an empty one: no tab is not
  // the same as tab 0.
  EXPECT_NE(std::optional<TabType>(), std::optional<TabType>(TabType::chat));
  EXPECT_EQ(RadioFieldKind(), RadioFieldKind());
  // Pins the numbers at compile time, so renumbering a tab stops the build.
  static_assert(TabType::chat.value == 0 && TabType::create.value == 7 &&
                TabType::inspire.value == 8 && TabType::tools.value == 4 &&
                TabType::mine.value == 9);
}

}  // namespace
