// The music records: what the readers take and refuse, what the writer always writes.

#include <gtest/gtest.h>

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <functional>

#include "app/core/json.h"
#include "app/state/music_records.h"
#include "app/state/works_records.h"

namespace {

// Checks the JSON side of the music records on in-memory objects, with no page or server. A works
// record built here is written with toJson and read back as MusicCreateParams, which shows what
// carries over from one record to the other. Tables pair an input with a check, or a read with the
// exception it must throw. The last test turns to style entries, which a list tells apart although
// their contents are equal.
MusicWorksInfo someWork() {
  MusicWorksInfo w;
  w.example_id = "e77";
  w.type = "lyrics";
  w.music_type = "song";
  w.title = "晚风";
  w.lyrics = "第一行\n第二行";
  w.singer_gender = "female";
  w.music_style = "流行,欢快";
  w.works_id = "m1";
  w.status = "2";
  return w;
}

}  // namespace

TEST(MusicRecordsTest, ReadersAndWriterTable) {
  struct Row {
    const char* name;
    QJsonObject input;
    // Holds only what is particular to the row; the loop below adds the checks that hold for any
    // input.
    std::function<void(const MusicCreateParams&)> check;
  };
  const Row rows[] = {
      {"an empty map: eight empty texts and example_id 0", QJsonObject(),
       [](const MusicCreateParams& p) {
         for (const QString& key : MusicCreateParams::keys()) {
           // Skipped because its default is "0" and not an empty text, so eight of the nine keys
           // are compared here.
           if (key == "example_id") continue;
           EXPECT_EQ(p.toJson().value(key).toString(), "") << key.toStdString();
         }
         EXPECT_EQ(p.example_id, "0");
       }},
      {"a works record keeps example_id, music_style and singer_gender; from is empty",
       someWork().toJson(),
       [](const MusicCreateParams& p) {
         EXPECT_EQ(p.example_id, "e77");
         EXPECT_EQ(p.music_style, "流行,欢快");
         EXPECT_EQ(p.singer_gender, "female");
         EXPECT_EQ(p.lyrics, "第一行\n第二行");
         EXPECT_EQ(p.from, "");
       }},
      {"nulls read as defaults", QJsonObject{{"example_id", QJsonValue::Null}, {"title", QJsonValue::Null}},
       [](const MusicCreateParams& p) {
         EXPECT_EQ(p.example_id, "0");
         EXPECT_EQ(p.title, "");
       }},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const MusicCreateParams p = MusicCreateParams::fromJson(r.input);
    r.check(p);
    // All nine keys, as texts, in the form's order; the text form parses back the same.
    const QJsonObject out = p.toJson();
    // The exact size catches an extra key, which the loop over keys() would not notice.
    EXPECT_EQ(out.size(), 9);
    for (const QString& key : MusicCreateParams::keys()) EXPECT_TRUE(out.value(key).isString()) << key.toStdString();
    const QJsonObject parsed = QJsonDocument::fromJson(QJsonDocument(out).toJson()).object();
    EXPECT_EQ(MusicCreateParams::fromJson(parsed), p);
  }
  EXPECT_EQ(MusicCreateParams::keys(),
            (QStringList{"type", "from", "music_type", "title", "inspiration", "lyrics", "singer_gender",
                         "music_style", "example_id"}));
}

TEST(MusicRecordsTest, AValueOfAnotherKindFails) {
  struct Row {
    const char* name;
    // Wrapped in a function so that the exception is thrown inside EXPECT_THROW and not while the
    // table is being built.
    std::function<void()> read;
  };
  const Row rows[] = {
      {"numeric example_id", [] { MusicCreateParams::fromJson({{"example_id", 12}}); }},
      {"a list as title", [] { MusicCreateParams::fromJson({{"title", QJsonArray{"a"}}}); }},
      {"numeric style name", [] { MusicStyle::fromJson({{"name", 3}}); }},
      {"a text index", [] { CategoryItem::fromJson({{"index", "2"}}); }},
      {"numeric prompt", [] { MusicPromptExample::fromJson({{"prompt", 1}}); }},
  };
  for (const Row& r : rows) EXPECT_THROW(r.read(), JsonTypeError) << r.name;
}

TEST(MusicRecordsTest, TwoCustomStylesOfOneNameAreTwoEntries) {
  QList<MusicStyleEntry> chosen;
  const MusicStyleEntry a = customMusicStyle("电子");
  const MusicStyleEntry b = customMusicStyle("电子");
  chosen.append(a);
  // The entries act as pointers, and contains() compares them as such: b is not found although *a
  // == *b holds below. Picking the same name twice therefore gives two entries.
  EXPECT_FALSE(chosen.contains(b));
  chosen.append(b);
  EXPECT_EQ(chosen.size(), 2);
  EXPECT_EQ(a->category_id, "");
  EXPECT_EQ(a->style_id, "");
  EXPECT_EQ(*a, *b);
  const CategoryItem empty = CategoryItem::fromJson({});
  // A missing category id reads as "1", not as an empty text.
  EXPECT_EQ(empty.categoryId, "1");
  EXPECT_EQ(empty.index, 0);
}
