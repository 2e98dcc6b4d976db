// The storyboard records read and written as the pages compare them, and the colours of the
// subtitle background.

#include <gtest/gtest.h>

#include <QtCore/QJsonDocument>
#include <QtCore/QRegularExpression>
#include <stdexcept>

#include "app/core/hex_color.h"
#include "app/core/json.h"
#include "app/features/storyboard/avtc_logic.h"
#include "app/state/storyboard_records.h"

namespace {

// Checks the storyboard's stored records and its colour texts. JSON literals are parsed into
// objects and handed to the records' fromJson, and the results are compared field by field or as
// the exact text that toText gives back. Several tests close the loop by reading that written text
// again and expecting an equal record. The colour tests use a fixed number source, so a random
// colour has one known result.
QJsonObject mapOf(const char* text) { return QJsonDocument::fromJson(QByteArray(text)).object(); }

}  // namespace

TEST(StoryboardRecords, ReadDefaultsAndTypeErrors) {
  // A missing key and an explicit null both give the default "1", while a value of the wrong type
  // throws instead of being converted, as the last two checks show.
  EXPECT_EQ(BgmOption::fromJson(mapOf(R"({"bgm_id":"b1"})")).bgm_volumex, "1");
  EXPECT_EQ(BgmOption::fromJson(mapOf(R"({"bgm_id":"b1","bgm_volumex":null})")).bgm_volumex, "1");
  EXPECT_EQ(BgmOption::fromJson(mapOf(R"({"bgm_id":"b1"})")).bgm_name, "");
  // A fraction is cut, not rounded: 12.7 reads as 12.
  EXPECT_EQ(TextConfig::fromJson(mapOf(R"({"max_length":12.7})")).max_length, 12);
  EXPECT_EQ(TextConfig::fromJson(mapOf(R"({})")).max_length, 0);
  EXPECT_THROW(BgmOption::fromJson(mapOf(R"({"bgm_id":5})")), JsonTypeError);
  EXPECT_THROW(CaptionStyle::fromJson(mapOf(R"({"font_size":"36"})")), JsonTypeError);
}

// The stored keys come in a different order from the written ones, so the text shows that toText
// has its own fixed order. It also writes unset texts as "" and the whole number 36 as 36.0.
TEST(StoryboardRecords, CaptionStyleTextIsByteExact) {
  CaptionStyle s = CaptionStyle::fromJson(
      mapOf(R"({"y":0.85,"font_size":36,"font_id":"2","font_name":"字体2","color":"#ffffff","x":0.5})"));
  EXPECT_EQ(s.toText(),
            QStringLiteral(R"({"font_id":"2","font_name":"字体2","font_size":36.0,"font_style_id":"",)"
                           R"("color":"#ffffff","stcolor":"","shcolor":"","x":0.5,"y":0.85})"));
  EXPECT_EQ(CaptionStyle::fromJson(mapOf(s.toText().toUtf8())), s) << "the text reads back the same";
}

// A place stored off the frame (as an earlier preview could save it) comes back inside when
// read; a place inside, edges included, is kept to the last digit, and so is its text.
TEST(StoryboardRecords, CaptionPlacesOffTheFrameComeBackInside) {
  struct Case {
    const char* stored;
    double x, y;
  };
  // Only places outside 0..1 are moved. A y of 1.5487 comes back as kLowestTop, yet a stored y of
  // exactly 1 stays 1, so kLowestTop is where strays land and not a limit on valid places.
  const Case cases[] = {
      {R"({"x":0.5,"y":-0.6985})", 0.5, 0.0},
      {R"({"x":0.5,"y":1.5487})", 0.5, caption_place::kLowestTop},
      {R"({"x":-0.2,"y":0.1})", 0.0, 0.1},
      {R"({"x":3,"y":0.85})", 1.0, 0.85},
      {R"({"x":0.123456789,"y":0.987654321})", 0.123456789, 0.987654321},
      {R"({"x":0,"y":1})", 0.0, 1.0},
      {R"({"x":1,"y":0})", 1.0, 0.0},
  };
  for (const Case& c : cases) {
    const CaptionStyle s = CaptionStyle::fromJson(mapOf(c.stored));
    EXPECT_EQ(s.x, c.x) << c.stored;
    EXPECT_EQ(s.y, c.y) << c.stored;
    EXPECT_TRUE(caption_place::inFrame(s.x) && caption_place::inFrame(s.y)) << c.stored;
  }
  CaptionStyle kept;
  kept.x = 0.37;
  kept.y = 0.85;
  EXPECT_EQ(CaptionStyle::fromJson(mapOf(kept.toText().toUtf8())).toText(), kept.toText());
  // A preview of any size turns a place into its offset and back without a change.
  for (const QSizeF frame : {QSizeF(354, 630), QSizeF(450, 800), QSizeF(1000, 563)}) {
    const QPointF place(0.3, 0.1);
    const QPointF back = caption_place::placeOf(caption_place::offsetIn(place, frame), frame);
    EXPECT_NEAR(back.x(), place.x(), 1e-12);
    EXPECT_NEAR(back.y(), place.y(), 1e-12);
  }
  // An empty frame gives the middle of the frame as the place, whatever the offset.
  EXPECT_EQ(caption_place::placeOf({10, 10}, QSizeF(0, 0)), QPointF(0.5, 0.5)) << "no frame, no division";
}

TEST(StoryboardRecords, PostDataTextHoldsItsFifteenKeysInOrder) {
  AVTCPostData p;
  // The quotes inside the title must be escaped in the text, or reading it back at the end would
  // fail.
  p.title = QStringLiteral("标题\"引号\"");
  p.bgt_params = SubtitleBackground{QStringLiteral("g1"), QStringLiteral("blur"), QStringLiteral("模糊")}.toText();
  const QString text = p.toText();
  QStringList keys;
  // Matches a key only when a quoted value follows it, so a key written with a number or null
  // would be absent from the list. The raw string needs its own delimiter because the pattern
  // itself contains a bracket followed by a quote.
  static const QRegularExpression key(QStringLiteral(R"re("(\w+)":")re"));
  for (auto it = key.globalMatch(text); it.hasNext();) {
    const QString k = it.next().captured(1);
    if (k != "bgt_id" && k != "color" && k != "name") keys << k;  // inside bgt_params' text
  }
  EXPECT_EQ(keys, QStringList({"title", "text", "bgm_id", "bgm_volumex", "commentator_id", "voice_speed",
                               "style_id", "size_id", "material_id", "bgt_params", "title_params",
                               "subtitle_params", "type", "from", "xiaoshuo_id"}));
  EXPECT_EQ(AVTCPostData::fromJson(mapOf(text.toUtf8())), p);
}

// Six or eight hex digits after the hash count, in either case. Five digits, a missing hash or
// trailing letters do not.
TEST(StoryboardColours, HexColourTextsAreWholeHashForms) {
  struct Case {
    const char* text;
    bool hex;
  };
  for (const Case& c : {Case{"#1a2B3c", true}, Case{"#1a2b3c4d", true}, Case{"1a2B3c", false},
                        Case{"FF1A2B3C", false}, Case{"#1a2b3cZZ", false}, Case{"blur", false}, Case{"", false},
                        Case{"#1a2b3", false}})
    EXPECT_EQ(isHexColor(QString::fromLatin1(c.text)), c.hex) << c.text;
}

TEST(StoryboardColours, RandomColourStaysInItsRange) {
  struct Case {
    const char* hsb;
    const char* hex;
  };
  // Each pair of numbers is the lower and upper bound of hue, saturation and brightness. Equal
  // bounds leave nothing to chance, so every r gives the same colour: hue 0.5 at full saturation
  // and brightness is #00ffff. A hue that is no number does not throw, and a seventh field is
  // ignored.
  for (double r : {0.0, 0.37, 0.999})
    for (const Case& c : {Case{"0,0,0,0,1,1", "#ffffff"}, Case{"0.5,0.5,1,1,1,1", "#00ffff"},
                          Case{"深,浅,0,0,1,1", "#ffffff"}, Case{"0,0,0,0,1,1,9", "#ffffff"}})
      EXPECT_EQ(colorToHex(randomHsbColor(QString::fromUtf8(c.hsb), [r] { return r; })), c.hex) << c.hsb << " " << r;
  // Fewer than six fields is an error, unlike a field too many.
  EXPECT_THROW(randomHsbColor(QStringLiteral("0,0,0,1,1")), std::invalid_argument);
  EXPECT_EQ(json::decimalText(40), "40.0");
  EXPECT_EQ(json::decimalText(0.1), "0.1");
}
