// The generators' records as parsed JSON: keys with and without arguments, "" against unset,
// strict argument texts, whole-number lists.

#include <gtest/gtest.h>

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

#include "app/core/json.h"
#include "app/state/sora_post_data.h"
#include "tests/paint_shared/qt_print.h"

namespace {

// Checks how the generators' records are read from JSON and written back, with small literal texts
// parsed into maps. Text that is not a JSON object comes out as an empty map, so a typo in a
// literal would test the empty record instead. The cases separate a missing or null value, which
// leaves an optional field unset, from an empty one, which sets it. A value of the wrong type is
// expected to throw and not to be converted.
QJsonObject mapOf(const char* text) { return QJsonDocument::fromJson(QByteArray(text)).object(); }

}  // namespace

TEST(SoraCommonPostDataRecord, KeysWithAndWithoutArguments) {
  struct Row {
    const char* name;
    const char* json;
    QStringList keys;
  };
  // These five keys are written even when the input lacks them. The four optional arguments appear
  // only when set, so {"duration":"5"} gives six keys.
  const QStringList base{"image_size", "image_url", "model_id", "prompt", "type"};
  const Row rows[] = {
      {"no arguments", R"({"prompt":"p"})", base},
      {"sound unset, duration 5", R"({"duration":"5"})", base + QStringList{"duration"}},
      {"an empty text is written", R"({"resolution":""})", base + QStringList{"resolution"}},
      {"null stays unset", R"({"sound":null,"aspect_ratio":null})", base},
      {"all four", R"({"sound":"1","duration":"10","resolution":"720p","aspect_ratio":"9:16"})",
       base + QStringList{"aspect_ratio", "duration", "resolution", "sound"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const SoraCommonPostData p = SoraCommonPostData::fromJson(mapOf(r.json));
    QStringList keys = p.toJson().keys();
    QStringList want = r.keys;
    // Each row appends its extra keys at the end, so both lists are sorted and only the set of
    // keys is compared.
    keys.sort();
    want.sort();
    EXPECT_EQ(keys, want);
    EXPECT_EQ(SoraCommonPostData::fromJson(p.toJson()), p) << "a map reads back as the record";
  }
  const SoraCommonPostData empty = SoraCommonPostData::fromJson(mapOf(R"({"resolution":""})"));
  // Asserted, because reading the value of an empty optional on the next line would be undefined.
  ASSERT_TRUE(empty.resolution.has_value());
  EXPECT_EQ(*empty.resolution, "");
  EXPECT_FALSE(empty.sound.has_value()) << "\"\" is set, a missing key is not";
  EXPECT_TRUE(empty.image_size.isEmpty()) << "no image_size gives an empty list";
  EXPECT_EQ(SoraCommonPostData::keys().first(), "type");
}

TEST(SoraCommonPostDataRecord, ArgumentsMustBeTexts) {
  // Numbers are not turned into texts: 5 throws where "5" is accepted.
  EXPECT_THROW(SoraCommonPostData::fromJson(mapOf(R"({"duration":5})")), JsonTypeError);
  EXPECT_THROW(SoraCommonPostData::fromJson(mapOf(R"({"sound":1})")), JsonTypeError);
  EXPECT_THROW(SoraCommonPostData::fromJson(mapOf(R"({"image_size":["720"]})")), JsonTypeError);
  EXPECT_THROW(SoraCommonPostData::fromJson(mapOf(R"({"prompt":3})")), JsonTypeError);
  EXPECT_EQ(SoraCommonPostData::fromJson(mapOf(R"({"duration":"5"})")).duration, QString("5"));
  // Fractions in a size list are cut off and not rounded, so 720.9 becomes 720 and not 721.
  EXPECT_EQ(SoraCommonPostData::fromJson(mapOf(R"({"image_size":[720.9,1280]})")).image_size, (QList<int>{720, 1280}));
}

TEST(SoraModelRecord, ArgumentsAndWholeNumbers) {
  const SoraModel m = SoraModel::fromJson(mapOf(
      R"({"model_id":"m1","name":"n","credits_type":"c","args":{"duration":[5,10.0],"sound":[],"aspect_ratio":["9:16"]}})"));
  ASSERT_TRUE(m.args.has_value());
  // 10.0 counts as the whole number 10, since JSON has a single number type.
  EXPECT_EQ(m.args->duration, (QList<int>{5, 10}));
  EXPECT_TRUE(m.args->sound.isEmpty());
  EXPECT_TRUE(m.args->resolution.isEmpty()) << "a missing list is empty";
  EXPECT_EQ(m.args->aspect_ratio, QStringList{"9:16"});
  EXPECT_EQ(m.desc, "");
  EXPECT_EQ(SoraModel::fromJson(m.toJson()), m);

  // Null and a missing key both leave args unset, while an empty map sets it to a value whose
  // lists are empty.
  EXPECT_FALSE(SoraModel::fromJson(mapOf(R"({"model_id":"m","args":null})")).args.has_value());
  EXPECT_FALSE(SoraModel::fromJson(mapOf(R"({"model_id":"m"})")).args.has_value());
  EXPECT_EQ(SoraModel::fromJson(mapOf(R"({"args":{}})")).args, SoraModelArgs()) << "an empty map offers nothing";

  struct Bad { const char* name; const char* json; };
  // Each entry breaks one type rule, either for args itself, for a list, for an item in a list or
  // for a plain text.
  const Bad bad[] = {
      {"args a list", R"({"args":[]})"},
      {"args a text", R"({"args":"5"})"},
      {"a duration text", R"({"args":{"duration":["5"]}})"},
      {"a ratio number", R"({"args":{"aspect_ratio":[1]}})"},
      {"duration no list", R"({"args":{"duration":5}})"},
      {"name a number", R"({"name":1})"},
  };
  for (const Bad& b : bad) EXPECT_THROW(SoraModel::fromJson(mapOf(b.json)), JsonTypeError) << b.name;
}

TEST(PromptExampleRecord, ReadsTitleAndPrompt) {
  // The unknown key "x" is ignored and does not make the read fail.
  EXPECT_EQ(PromptExample::fromJson(mapOf(R"({"title":"t","prompt":"p","x":1})")), (PromptExample{"t", "p"}));
  EXPECT_EQ(PromptExample::fromJson(QJsonObject()), PromptExample());
  EXPECT_EQ(PromptExample::fromJson(mapOf(R"({"title":"t","prompt":"p"})")).toJson(), mapOf(R"({"title":"t","prompt":"p"})"));
}

TEST(IsNonEmptyString, OnlyATextWithCharacters) {
  EXPECT_TRUE(isNonEmptyString(QJsonValue("a")));
  EXPECT_FALSE(isNonEmptyString(QJsonValue("")));
  EXPECT_FALSE(isNonEmptyString(QJsonValue(3)));
  // A default-constructed QJsonValue is null, and it counts as no text.
  EXPECT_FALSE(isNonEmptyString(QJsonValue()));
  EXPECT_FALSE(isNonEmptyString(QJsonValue(QJsonArray{"a"})));
}
