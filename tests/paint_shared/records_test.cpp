// The generator post-data records the example sheet reads: defaults, the lenient and the
// strict readings, and what toJson leaves out.

#include <gtest/gtest.h>

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>

#include "app/core/json.h"
#include "app/state/sora_post_data.h"
#include "tests/paint_shared/qt_print.h"

namespace {

// Malformed text gives an empty object, which the records would read as defaults, so a broken
// literal does not fail here.
QJsonObject parse(const char* text) { return QJsonDocument::fromJson(QByteArray(text)).object(); }

}  // namespace

// An absent key and an explicit null both leave a field at its default. The four optional
// arguments stay unset, which is different from being set to an empty text.
TEST(SoraPostData, MissingKeysGiveTheDefaultsAndUnsetArguments) {
  const SoraFramesPostData f = SoraFramesPostData::fromJson({});
  EXPECT_EQ(f, SoraFramesPostData::initDefaults());
  EXPECT_FALSE(f.sound || f.duration || f.resolution || f.aspect_ratio);
  const SoraImagePostData i = SoraImagePostData::fromJson(parse(R"({"sound":null,"prompt":null})"));
  EXPECT_EQ(i, SoraImagePostData::initDefaults()) << "null reads as missing";
}

// Sizes may arrive with fractions and are cut, not rounded: 1280.9 becomes 1280 and -3.7 becomes
// -3, where rounding down would give -4.
TEST(SoraPostData, ReadsEveryFieldAndTruncatesSizes) {
  const SoraImagePostData i = SoraImagePostData::fromJson(parse(
      R"({"image_num":"2","image_url":"https://a/1.png","image_url2":"https://a/2.png",
          "image_size":[720,1280.9],"image_size2":[-3.7,4],"prompt":"p","gen_method":"prompt",
          "model_id":"m1","sound":"1","duration":"5","resolution":"720p","aspect_ratio":"16:9"})"));
  EXPECT_EQ(i.image_num, "2");
  EXPECT_EQ(i.image_url2, "https://a/2.png");
  EXPECT_EQ(i.image_size, (QList<int>{720, 1280}));
  EXPECT_EQ(i.image_size2, (QList<int>{-3, 4})) << "toward zero";
  EXPECT_EQ(i.gen_method, "prompt");
  EXPECT_EQ(i.duration, QString("5"));
  EXPECT_EQ(i.aspect_ratio, QString("16:9"));
  // Catches a field that is written under one key and read under another, or left out on one side.
  EXPECT_EQ(SoraImagePostData::fromJson(i.toJson()), i) << "round trip";
}

// Unlike null, a present value of another type is refused for the whole record. No number is
// turned into text, and one text item is enough to spoil a size list. Both records must agree on
// this.
TEST(SoraPostData, WrongTypesFailTheReading) {
  struct Case {
    const char* name;
    const char* json;
  } cases[] = {
      {"number duration", R"({"duration":5})"},
      {"number sound", R"({"sound":1})"},
      {"text in a size", R"({"image_size":["720",1280]})"},
      {"size not a list", R"({"image_size2":"720,1280"})"},
      {"number prompt", R"({"prompt":3})"},
  };
  for (const Case& c : cases) {
    EXPECT_THROW(SoraFramesPostData::fromJson(parse(c.json)), JsonTypeError) << c.name;
    EXPECT_THROW(SoraImagePostData::fromJson(parse(c.json)), JsonTypeError) << c.name;
  }
}

TEST(SoraPostData, ToJsonWritesSetArgumentsOnlyAndGenMethodOnlyForImages) {
  SoraFramesPostData f;
  f.duration = QStringLiteral("5");
  // The optional holds a value even though the text is empty, and holding a value is what decides
  // whether the key is written.
  f.resolution = QString();  // set to empty: still written
  const QJsonObject o = f.toJson();
  // Seven fields that are written regardless, plus `duration` and `resolution`, the two arguments
  // set above.
  EXPECT_EQ(o.keys().size(), 9);
  EXPECT_EQ(o.value("duration").toString(), "5");
  EXPECT_TRUE(o.contains("resolution"));
  EXPECT_FALSE(o.contains("sound"));
  EXPECT_FALSE(o.contains("gen_method"));
  EXPECT_TRUE(o.value("image_size").isArray());

  SoraImagePostData i;
  EXPECT_TRUE(i.toJson().contains("gen_method"));
  // The order is checked on keys(), because a QJsonObject returns its own keys sorted and cannot
  // show it.
  EXPECT_EQ(SoraImagePostData::keys().indexOf("gen_method"), SoraImagePostData::keys().indexOf("prompt") + 1);
  for (const QString& key : i.toJson().keys()) EXPECT_TRUE(SoraImagePostData::keys().contains(key)) << key.toStdString();
}
