// The painting configuration records and the two post-data records.

#include <gtest/gtest.h>

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>

#include "app/core/json.h"
#include "app/state/paint_config.h"

namespace {

// Malformed text gives an empty object rather than an error, so a typo in a test's JSON shows up
// as missing keys.
QJsonObject parse(const char* text) { return QJsonDocument::fromJson(text).object(); }

}  // namespace

TEST(PaintRecords, ImageSizeIsReadAsWholeNumbersAndWrittenAsAList) {
  auto data = PaintImage2ImagePostData::fromJson(parse(R"({"prompt":"p","image_size":[1024.0,768.6]})"));
  // The fraction is cut off, not rounded: 768.6 becomes 768. A missing list reads as empty and is
  // still written, as an empty array.
  EXPECT_EQ(data.image_size, (QList<qint64>{1024, 768}));
  auto bare = PaintImage2ImagePostData::fromJson(parse(R"({"prompt":"p"})"));
  EXPECT_TRUE(bare.image_size.isEmpty());
  EXPECT_EQ(bare.toJson().value("image_size"), QJsonValue(QJsonArray()));
  // One text element is enough to refuse the whole list, even though "2" looks like a number.
  EXPECT_THROW(PaintImage2ImagePostData::fromJson(parse(R"({"image_size":[1,"2"]})")), JsonTypeError);
}

TEST(PaintRecords, WritersEmitEveryKeyAndTextKeysRefuseOtherKinds) {
  struct Case {
    const char* name;
    QStringList keys;
    QJsonObject written;
  };
  // QJsonObject::keys() returns its keys sorted, so each expected list has to be in alphabetical
  // order. Default-made records are used to show that empty fields are written too.
  const Case cases[] = {
      {"model", {"credits_type", "desc", "model", "name", "provider"}, PaintModel().toJson()},
      {"size", {"proportion", "size_id"}, PaintSize().toJson()},
      {"example", {"prompt", "show_prompt"}, PaintPromptExample().toJson()},
      {"style", {"cover_url", "style_id", "title"}, PaintStyle().toJson()},
      {"i2i", {"image_size", "image_url", "model", "prompt", "size_id"}, PaintImage2ImagePostData().toJson()},
      {"t2i", {"model", "prompt", "size_id", "style_id"}, PaintText2ImagePostData().toJson()},
  };
  for (const Case& c : cases) EXPECT_EQ(c.written.keys(), c.keys) << c.name;

  EXPECT_THROW(PaintModel::fromJson(parse(R"({"model":5})")), JsonTypeError);
  EXPECT_THROW(PaintText2ImagePostData::fromJson(parse(R"({"style_id":1})")), JsonTypeError);
  // Null is accepted for a text key and reads as empty, unlike the numbers above, which throw.
  // Writing that record and reading it back gives an equal one.
  const PaintText2ImagePostData t = PaintText2ImagePostData::fromJson(parse(R"({"prompt":null,"model":"m"})"));
  EXPECT_EQ(t.prompt, "");
  EXPECT_EQ(t.model, "m");
  EXPECT_EQ(PaintText2ImagePostData::fromJson(t.toJson()), t);
}
