// The cut record's reading rules and its written form, the typed length limit of the title
// and text fields, and the creation page's shape, card width, grid scale and caption texts.

#include <gtest/gtest.h>

#include <QtCore/QFile>
#include <QtCore/QJsonDocument>

#include "app/core/json.h"
#include "app/features/storyboard/avtc_page.h"
#include "app/state/storyboard_records.h"
#include "app/widgets/text/typed_limit.h"

namespace {

// Text that is not a JSON object gives an empty object here, not an error, so a slip in a literal
// would read as a record of defaults.
QJsonObject cutMap(const char* text) { return QJsonDocument::fromJson(QByteArray(text)).object(); }

}  // namespace

TEST(CutSegmentsRead, DefaultsAndWrongKinds) {
  // `words`, `text` and `title` are compared just for rows that read; a row with `fails` set
  // leaves them empty.
  struct Row {
    const char* json;
    bool fails;
    QStringList words;
    QList<CutSegment> text;
    QString title;
  };
  // A missing key and a null both give the default. Fractions are cut towards zero, 12.9 to 12 and
  // -3.7 to -3, and a negative limit is kept as it is. A value of another kind throws, even "3"
  // where a number belongs, and one bad entry fails the whole record.
  const Row rows[] = {
      {"{}", false, {}, {}, ""},
      {R"({"words":null,"text":null,"title":null,"sign":null})", false, {}, {}, ""},
      {R"({"text":[{"text":"a"}]})", false, {}, {{"a", 0, 150}}, ""},
      {R"({"text":[{"text":"a","cur_length":null,"max_length":80}]})", false, {}, {{"a", 0, 80}}, ""},
      {R"({"text":[{"cur_length":12.9,"max_length":-3.7}]})", false, {}, {{"", 12, -3}}, ""},
      {R"({"words":["a","b"],"title":"t"})", false, {"a", "b"}, {}, "t"},
      {R"({"words":["a",3]})", true, {}, {}, ""},
      {R"({"words":"a"})", true, {}, {}, ""},
      {R"({"title":5})", true, {}, {}, ""},
      {R"({"text":["a"]})", true, {}, {}, ""},
      {R"({"text":{"text":"a"}})", true, {}, {}, ""},
      {R"({"text":[{"cur_length":"3"}]})", true, {}, {}, ""},
      {R"({"text":[{"text":7}]})", true, {}, {}, ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.json);
    if (r.fails) {
      EXPECT_THROW(CutSegments::fromJson(cutMap(r.json)), JsonTypeError);
      continue;
    }
    const CutSegments c = CutSegments::fromJson(cutMap(r.json));
    EXPECT_EQ(c.words, r.words);
    EXPECT_EQ(c.text, r.text);
    EXPECT_EQ(c.title, r.title);
    EXPECT_EQ(c.sign, "");
  }
  EXPECT_EQ(CutSegments::empty(), CutSegments());
  // The 150 that rows without `max_length` expect is the struct's own default.
  EXPECT_EQ(CutSegment().max_length, 150);
}

TEST(CutSegmentsWrite, ByteEqualToTheFixtureAndReadBackEqual) {
  CutSegments c;
  c.words = {"最好", "第一"};
  // The lengths match the texts in UTF-16 units: four for the first, and 14 for the second with
  // its space and two quotes. The quotes also bring escaping into the written form.
  c.text = {{"第一段。", 4, 150}, {"second \"piece\"", 14, 80}};
  c.title = "标题";
  c.sign = "c0ffee";
  QFile f(QStringLiteral(TAVRIN_SOURCE_DIR "/tests/storyboard/data/cut_written.json"));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  // Bytes are compared, so key order, spacing, escaping and a line end at the close of the fixture
  // all count.
  EXPECT_EQ(c.toText().toUtf8(), f.readAll());
  EXPECT_EQ(CutSegments::fromJson(cutMap(c.toText().toUtf8().constData())), c);
  EXPECT_EQ(CutSegments::fromJson(c.toJson()), c);
}

TEST(TypedLimit, KeepsWhatFitsAndNeverHalfAPair) {
  // The two emoji share their first UTF-16 unit and differ in the second, so comparing old and new
  // text unit by unit finds the change in the middle of a pair. The last pair rows depend on this.
  const QString smile = QString::fromUtf8("😀");  // two UTF-16 units
  const QString grin = QString::fromUtf8("😁");
  // `before` is the field's text ahead of the edit and `after` the text with it; `max` and
  // `cursor` count UTF-16 units, so an emoji takes two.
  struct Row {
    const char* name;
    QString before, after;
    qsizetype max;
    QString kept;
    qsizetype cursor;
  };
  // Room is what the limit leaves beside the old text: with "ab" and a limit of 4, two units of
  // the pasted "XYZ" stay and the cursor lands behind "aXY", at 3. A pair with one free unit is
  // dropped whole. Text already over the limit may shrink but not grow, so "abcdf" stays although
  // it is longer than 3.
  const Row rows[] = {
      {"fits", "ab", "abc", 3, "abc", 3},
      {"typed past the limit", "abc", "abXc", 3, "abc", 2},
      {"paste cut to the room", "ab", "aXYZb", 4, "aXYb", 3},
      {"pair at the last free unit", "abcd", "abcd" + smile, 5, "abcd", 4},
      {"pair inside the text", "abcd", "ab" + smile + "cd", 5, "abcd", 2},
      {"pair fits exactly", "abc", "abc" + smile, 5, "abc" + smile, 5},
      {"pair replaced by a pair at the limit", "ab" + smile, "ab" + grin, 4, "ab" + grin, 4},
      {"pair put beside a pair without room", "a" + smile, "a" + grin + smile, 3, "a" + grin, 3},
      {"over the limit already: typing adds nothing", "abcdef", "abcdefg", 3, "abcdef", 6},
      {"over the limit already: deleting works", "abcdef", "abcdf", 3, "abcdf", 4},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const TypedLimit t = limitTyped(r.before, r.after, r.max);
    EXPECT_EQ(t.text, r.kept);
    EXPECT_EQ(t.cursor, r.cursor);
    // The bound is tested before the index, so a high surrogate at the very end fails the check
    // and does not read past the text.
    for (qsizetype i = 0; i < t.text.size(); ++i)
      if (t.text[i].isHighSurrogate()) EXPECT_TRUE(i + 1 < t.text.size() && t.text[i + 1].isLowSurrogate());
  }
}

TEST(AvtcShapes, SizeShapesMaterialWidthsAndGridScale) {
  struct Shape {
    const char* size;
    double w, h;
  };
  // Wide and tall shapes keep a fixed short side: 32 x 16 / 9 = 56.9 and 40 x 4 / 3 = 53.3. A size
  // without a usable ratio, with a zero in it or empty, gives the 50 x 50 square.
  const Shape shapes[] = {{"16:9", 56.9, 32}, {"9:16", 32, 56.9}, {"3:4", 40, 53.3}, {"4:3", 53.3, 40},
                          {"1:1", 50, 50},    {"1080P", 50, 50},  {"0:5", 50, 50},   {"a:b", 50, 50}, {"", 50, 50}};
  for (const Shape& s : shapes) {
    SCOPED_TRACE(s.size);
    const QSizeF got = avtcSizeShape(QString::fromLatin1(s.size));
    EXPECT_NEAR(got.width(), s.w, 0.05);
    EXPECT_NEAR(got.height(), s.h, 0.05);
  }
  struct Card {
    const char *w, *h;
    double width;
  };
  // The widths are 152 times the ratio, held between 3:4 and 4:3. 1920 x 1080 would give 270.2 and
  // stops at 202.7; 1080 x 1920 would give 85.5 and stops at 114. A zero height or empty texts
  // count as square.
  const Card cards[] = {{"1920", "1080", 202.7}, {"1080", "1920", 114}, {"1080", "0", 152},
                        {"", "", 152},           {"4000", "1000", 202.7}, {"1", "1", 152}};
  for (const Card& c : cards) {
    SCOPED_TRACE(std::string(c.w) + "x" + c.h);
    EXPECT_NEAR(avtcMaterialWidth(QString::fromLatin1(c.w), QString::fromLatin1(c.h)), c.width, 0.05);
  }
  // (1708 - 108) / 10 = 160 units a cell: scale 1; a cell of 151.9 units rounds down to 0.94.
  EXPECT_DOUBLE_EQ(avtcStyleScale(1708), 1.0);
  // 151.9 / 160 is 0.949, which the nearest hundredth would make 0.95, so this value tells
  // rounding down from plain rounding.
  EXPECT_DOUBLE_EQ(avtcStyleScale(1627), 0.94);
}

TEST(AvtcShapes, CaptionRowTexts) {
  // A default style counts as switched off; setting a colour is enough to switch it on.
  CaptionStyle on, off;
  on.color = "#ffffff";
  struct Row {
    // The rows hold references to `on` and `off`, so those two have to outlive the table.
    const CaptionStyle &title, &subtitle;
    const char* text;
  };
  const Row rows[] = {{off, off, "已关闭标题和字幕"}, {on, off, "已关闭字幕"}, {off, on, "已关闭标题"}, {on, on, ""}};
  for (const Row& r : rows) EXPECT_EQ(avtcCaptionOffText(r.title, r.subtitle), QString::fromUtf8(r.text));
}
