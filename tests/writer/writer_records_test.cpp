/*
 * Checks how the writer's records and closing payloads are read from input that is empty, loosely
 * typed or malformed. The tests build small values in place, hand them to static or free parsing
 * functions and compare what comes out, so no back end, clock or fixture is needed. Input that
 * can't be used is expected to give a default or an empty result.
 */
#include <gtest/gtest.h>

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>

#include "app/backend/writer_stream.h"
#include "app/state/chat_records.h"
#include "app/state/tool_records.h"

TEST(WriterRecords, EmptyHistoryItemHasItsDefaultsAndAllKeys) {
  const ToolHistoryItem r = ToolHistoryItem::fromJson(QJsonObject());
  EXPECT_EQ(r.is_again, "1");
  EXPECT_TRUE(r.log_id.isEmpty() && r.tool_id.isEmpty() && r.answer.isEmpty());
  EXPECT_TRUE(r.form_info.isEmpty());
  const QJsonObject o = r.toJson();
  // toJson writes its keys even for an empty record, so adding or dropping a key has to change
  // this count.
  EXPECT_EQ(o.size(), 10);
  EXPECT_TRUE(o.value("form_info").isArray());
  EXPECT_EQ(ToolHistoryItem::fromJson(o), r);
}

TEST(WriterRecords, SearchLinkTruncatesItsIndex) {
  const SearchLink l = SearchLink::fromJson(QJsonObject{{"index", 2.0}});
  EXPECT_EQ(l.index, 2);
  EXPECT_TRUE(l.url.isEmpty() && l.title.isEmpty());
}

TEST(WriterRecords, FormItemOptionsAndLimits) {
  struct Case {
    const char* name;
    QJsonValue options;
    QJsonValue maxLength;
    int wantOptions;
    int wantLimit;
  };
  // Of these shapes a map alone yields options, one pair for each key. The limit is read from
  // text: "20" gives 20, while "0", "abc" and an absent value fall back to 510.
  const Case cases[] = {
      {"map", QJsonObject{{"A", "B"}, {"C", "D"}}, "20", 2, 20},
      {"text", "A,B", "0", 0, 510},
      {"list", QJsonArray{"A"}, QJsonValue(), 0, 510},
      {"number", 3, "abc", 0, 510},
  };
  for (const Case& c : cases) {
    QJsonObject o{{"item_id", "x"}, {"type", "radio"}, {"options", c.options}};
    // A null maxLength stands for a record without the key, not for one that holds null.
    if (!c.maxLength.isNull()) o.insert("max_length", c.maxLength);
    const ToolFormItem item = ToolFormItem::fromJson(o);
    EXPECT_EQ(item.options.size(), c.wantOptions) << c.name;
    EXPECT_EQ(item.maxLength(), c.wantLimit) << c.name;
  }
  const ToolFormItem ab = ToolFormItem::fromJson(QJsonObject{{"options", QJsonObject{{"A", "B"}}}});
  ASSERT_EQ(ab.options.size(), 1);
  EXPECT_EQ(ab.options[0].first, "A");
  EXPECT_EQ(ab.options[0].second, "B");
}

TEST(WriterRecords, ToolIdAsAppId) {
  // The whole text has to be a number: "12a" gives 0 rather than 12, the same as an empty id.
  EXPECT_EQ(ToolMessage::appIdOf("12"), 12);
  EXPECT_EQ(ToolMessage::appIdOf("12a"), 0);
  EXPECT_EQ(ToolMessage::appIdOf(""), 0);
}

TEST(WriterRecords, BadClosingPayloadsKeepTheType) {
  struct Case {
    const char* name;
    QJsonValue data;
  };
  const Case cases[] = {
      {"numeric answer_type", QJsonObject{{"answer_type", 1}}},
      {"non-text button", QJsonObject{{"answer_type", "image"}, {"button", QJsonArray{1}}}},
      {"non-map search", QJsonObject{{"answer_type", "image"}, {"search", QJsonArray{"x"}}}},
      {"text index", QJsonObject{{"answer_type", "image"}, {"search", QJsonArray{QJsonObject{{"index", "2"}}}}}},
      {"not a map", QJsonValue("x")},
  };
  // One wrongly typed part spoils the whole payload, even beside a well-formed answer_type of
  // "image".
  for (const Case& c : cases) EXPECT_FALSE(writerAnswerType(c.data).has_value()) << c.name;
  EXPECT_EQ(writerAnswerType(QJsonObject{{"answer_type", "text"}}).value_or("?"), "text");
}
