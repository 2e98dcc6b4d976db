/*
 * Checks how JSON from the back end becomes work records, and how a page of them moves a list's
 * cursor. Records are strict: a missing field gets its reading default, but a value of the wrong
 * kind throws. Page parsing limits that failure to a single entry, works out when a waiting work
 * should be done from the time passed in, and updates tips and page number in the cursor. The
 * cursor is kept between calls, so several checks depend on what an earlier call in the same test
 * left in it.
 */
#include <gtest/gtest.h>

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>

#include "app/backend/api_result.h"
#include "app/core/json.h"
#include "app/core/log.h"
#include "app/state/works_records.h"

namespace {

// Text that does not parse gives an empty object without an error, so a slip in a literal would
// test the defaults.
QJsonObject obj(const char* text) { return QJsonDocument::fromJson(text).object(); }

ApiResult success(const char* data) {
  ApiResult r;
  r.success = true;
  r.code = 10000;
  r.data = QJsonDocument::fromJson(data).object();
  return r;
}

TEST(WorksRecords, ReadingDefaultsDifferFromBuiltIn) {
  // A record made in code starts with "0", while one read from an answer without the field has an
  // empty text. The first tool_id row shows a field where "0" also holds for reading, and the next
  // that an explicit null counts as missing.
  EXPECT_EQ(ToolWorksInfo().img_width, "0");
  EXPECT_EQ(ToolWorksInfo::fromJson({}).img_width, "");
  EXPECT_EQ(PaintWorksInfo().width, "0");
  EXPECT_EQ(PaintWorksInfo::fromJson({}).height, "");
  EXPECT_EQ(ModuleInfo::fromJson({}).tool_id, "0");
  EXPECT_EQ(ModuleInfo::fromJson(obj(R"({"tool_id":null})")).tool_id, "0");
  EXPECT_EQ(ExploreItem::fromJson({}).unable, "0");
  EXPECT_EQ(ExploreItem::fromJson({}).activity, "0");
  EXPECT_DOUBLE_EQ(PaintWorksInfo::fromJson(obj(R"({"waiting_end_time":12})")).waiting_end_time, 12.0);
}

TEST(WorksRecords, WrongKindFailsTheRecord) {
  // Nothing is converted: the number 5 is not accepted as the id "5", nor the text "5" as a time.
  EXPECT_THROW(ToolWorksInfo::fromJson(obj(R"({"works_id":5})")), JsonTypeError);
  EXPECT_THROW(MusicWorksInfo::fromJson(obj(R"({"lyrics":[]})")), JsonTypeError);
  EXPECT_THROW(VideoWorksInfo::fromJson(obj(R"({"waiting_end_time":"5"})")), JsonTypeError);
  EXPECT_THROW(ModuleInfo::fromJson(obj(R"({"type":true})")), JsonTypeError);
}

TEST(WorksRecords, ToJsonHasEveryKey) {
  // Equal sizes plus every listed key being present mean the written object has the listed keys
  // and no others. A new field therefore needs its key in the list, its place in toJson and a new
  // count here.
  struct Row { QStringList keys; QJsonObject written; int count; };
  const QList<Row> rows{
      {ToolWorksInfo::keys(), ToolWorksInfo::fromJson({}).toJson(), 22},
      {MusicWorksInfo::keys(), MusicWorksInfo::fromJson({}).toJson(), 21},
      {PaintWorksInfo::keys(), PaintWorksInfo::fromJson({}).toJson(), 17},
      {VideoWorksInfo::keys(), VideoWorksInfo::fromJson({}).toJson(), 20},
      {ModuleInfo::keys(), ModuleInfo::fromJson({}).toJson(), 11},
      {ExploreItem::keys(), ExploreItem().toJson(), 18},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(row.keys.size(), row.count);
    EXPECT_EQ(row.written.size(), row.count);
    for (const QString& k : row.keys) EXPECT_TRUE(row.written.contains(k)) << k.toStdString();
  }
}

TEST(WorksRecords, ModuleCopyIsIndependent) {
  // A copy that shared its data would let the change of type show up in the source.
  ModuleInfo source;
  source.type = "text2image";
  ModuleInfo copy = source.copy();
  copy.type = "image2image";
  EXPECT_EQ(source.type, "text2image");
  EXPECT_EQ(copy.tool_id, "0");
}

TEST(WorksPage, EndTimesTipsAndPageNumber) {
  WorksPageCursor cursor;
  cursor.tips.content = "old";
  // The time passed in is 1000.25. Status "1" adds its waiting time, so "a" ends at 1030.25 and
  // "e" at 1010.25 in place of the 5 that was sent. "b" has a waiting time but another status and
  // stays at 0, and "d" keeps the 77 it came with.
  const ApiResult answer = success(R"({"tips":[1],"list":[
      {"works_id":"a","status":"1","waiting_time":"30"},
      {"works_id":"b","status":"2","waiting_time":"30"},
      {"works_id":"c","status":"0","waiting_time":""},
      {"works_id":"d","status":"0","waiting_time":"","waiting_end_time":77},
      {"works_id":"e","status":"1","waiting_time":"10","waiting_end_time":5}]})");
  const auto page = parseWorksPage<ToolWorksInfo>(cursor, answer, "我的工具", 1000.25);
  ASSERT_EQ(page.items.size(), 5);
  EXPECT_DOUBLE_EQ(page.items[0].waiting_end_time, 1030.25);
  EXPECT_DOUBLE_EQ(page.items[1].waiting_end_time, 0);
  EXPECT_DOUBLE_EQ(page.items[2].waiting_end_time, 0);
  EXPECT_DOUBLE_EQ(page.items[3].waiting_end_time, 77.0);
  EXPECT_DOUBLE_EQ(page.items[4].waiting_end_time, 1010.25) << "a sent end time is replaced";
  EXPECT_EQ(cursor.tips.content, "old") << "tips as a list leave the old tips";
  EXPECT_FALSE(cursor.firstLoad);
  EXPECT_EQ(cursor.page, 2);

  // The same cursor goes on from page 2, now with another record type. Tips sent as an object
  // replace the old ones.
  const auto tipsPage = parseWorksPage<PaintWorksInfo>(
      cursor, success(R"({"tips":{"content":"c","value":"v","value_color":"#fff"}})"), "p", 1);
  EXPECT_TRUE(tipsPage.items.isEmpty()) << "no list, no items";
  EXPECT_EQ(cursor.tips.value, "v");
  EXPECT_EQ(cursor.page, 3) << "a success without list still advances";
}

// One bad entry is skipped and logged; the rest of the page stays, in order.
TEST(WorksPage, BadEntryIsSkippedNotThePage) {
  // Has to exist before the parse, because it is asked for lines written during that call.
  LogCapture logs;
  WorksPageCursor cursor;
  // Entries 1 and 2 cannot be read and are dropped. "2.5" and "soon" are valid texts, so their
  // entries stay, but they give no end time. "f" was entry 5 in the answer and is item 3 now,
  // ending at 100 + 4 = 104.
  const auto page = parseWorksPage<VideoWorksInfo>(cursor, success(R"({"list":[
      {"works_id":"a","status":"2"},
      {"works_id":12,"status":"1"},
      "not an object",
      {"works_id":"d","status":"1","waiting_time":"2.5"},
      {"works_id":"e","status":"1","waiting_time":"soon"},
      {"works_id":"f","status":"1","waiting_time":"4"}]})"), "AiVideoListLogic", 100);
  QStringList ids;
  for (const auto& r : page.items) ids << r.works_id;
  EXPECT_EQ(ids, (QStringList{"a", "d", "e", "f"}));
  EXPECT_EQ(page.skipped, 2);
  EXPECT_EQ(page.items[1].waiting_time, "2.5") << "kept readable for the card's retry";
  EXPECT_DOUBLE_EQ(page.items[1].waiting_end_time, 0);
  EXPECT_DOUBLE_EQ(page.items[3].waiting_end_time, 104);
  // The logged number is the position in the answer, not in the shortened list, so it points to
  // the entry as it was sent.
  EXPECT_TRUE(logs.contains("AiVideoListLogic entry 1 skipped"));
  EXPECT_TRUE(logs.contains("AiVideoListLogic entry 2 skipped"));
  EXPECT_EQ(cursor.page, 2);
}

// A transport failure or a refused call keeps the page: the next load asks for it again.
TEST(WorksPage, FailedLoadKeepsThePageNumber) {
  LogCapture logs;
  WorksPageCursor cursor;
  // Starting past the first page tells "unchanged" apart from "set back to the start".
  cursor.page = 3;
  ApiResult failed;
  failed.data = QStringLiteral("timeout");
  failed.message = QStringLiteral("timeout");
  auto page = parseWorksPage<MusicWorksInfo>(cursor, failed, "AiMusicListLogic", 1);
  EXPECT_FALSE(page.received);
  EXPECT_EQ(cursor.page, 3);
  // The first load counts as over even when it failed; only the page number waits for a success.
  EXPECT_FALSE(cursor.firstLoad);
  EXPECT_TRUE(logs.contains("AiMusicListLogic _fetchData error timeout"));

  ApiResult refused;
  refused.code = 10001;
  // The data is an object here, as in a good answer, so the page number must depend on the
  // result's success and not on the shape of the data.
  refused.data = QJsonObject{{"x", 1}};
  page = parseWorksPage<MusicWorksInfo>(cursor, refused, "AiMusicListLogic", 1);
  EXPECT_EQ(cursor.page, 3);

  // The earlier failures left nothing behind: this success moves the cursor from 3 to 4.
  page = parseWorksPage<MusicWorksInfo>(cursor, success(R"({"list":[{"works_id":"m"}]})"),
                                        "AiMusicListLogic", 1);
  EXPECT_EQ(page.items.size(), 1);
  EXPECT_EQ(cursor.page, 4);
}

}  // namespace
