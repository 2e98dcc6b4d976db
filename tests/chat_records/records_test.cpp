// The chat's records read from and written to maps, the settings keys' defaults, and the
// handling of the bot configuration reply.

#include <gtest/gtest.h>

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <algorithm>
#include <functional>
#include <optional>

#include "app/backend/api_result.h"
#include "app/core/json.h"
#include "app/core/log.h"
#include "app/core/prefs.h"
#include "app/features/chat/chat_config.h"
#include "app/state/chat_bot.h"
#include "app/state/chat_db.h"
#include "app/state/chat_records.h"

namespace {

// Text that does not parse, or whose top is not a map, gives an empty object and no error, so the
// table test checks for emptiness before relying on it.
QJsonObject mapOf(const char* json) { return QJsonDocument::fromJson(QByteArray(json)).object(); }

TEST(ChatRecordsTest, MapsReadAndWriteAsTheRecordsSay) {
  using Reader = std::function<QJsonObject(const QJsonObject&)>;
  // A round trip through fromJson and toJson gives the record types one common signature, so a
  // single table can cover them. What comes out shows both the values read and the keys written.
  const Reader message = [](const QJsonObject& o) { return ChatMessage::fromJson(o).toJson(); };
  const Reader session = [](const QJsonObject& o) { return ChatSession::fromJson(o).toJson(); };
  const Reader model = [](const QJsonObject& o) { return ChatModel::fromJson(o).toJson(); };
  const Reader config = [](const QJsonObject& o) { return ChatConfig::fromJson(o).toJson(); };
  const Reader bot = [](const QJsonObject& o) { return ChatBot::fromJson(o).toJson(); };
  const Reader answer = [](const QJsonObject& o) { return StreamAnswer::fromJson(o).toJson(); };
  struct Case {
    const char* name;
    Reader read;
    const char* in;
    const char* out;  // nullptr: the read fails
  };
  // The rows fix these rules: absent and null values become defaults, fractions are cut off for
  // whole numbers (7.9 gives 7, 12.5 gives 12), unknown keys are dropped, and a value of another
  // type makes the read fail instead of being converted.
  const Case cases[] = {
      {"a message without model_info writes it as null", message, R"({"msg":"hi"})",
       R"({"id":0,"cid":0,"request_id":"","msg":"hi","msg_type":"","model_info":null,"button":[],"search":[],
           "create_time":0,"status":0,"speek":0,"msg_height":0})"},
      {"msg_height 120 reads as a real, whole numbers drop a fraction", message,
       R"({"msg_height":120,"id":7.9,"status":-1,"model_info":{"model_id":"m","sort":3},"button":["upgrade_model"],
           "search":[{"index":2.0,"url":"https://s.test"}]})",
       R"({"id":7,"cid":0,"request_id":"","msg":"","msg_type":"","model_info":{"model_id":"m","icon":"","name":"",
           "desc":"","category_id":"","category_label":"","sort":3},"button":["upgrade_model"],
           "search":[{"index":2,"url":"https://s.test","title":""}],"create_time":0,"status":-1,"speek":0,"msg_height":120.0})"},
      {"a text where a number is due fails", message, R"({"create_time":"1700000000000"})", nullptr},
      {"a button that is no text fails", message, R"({"button":[1]})", nullptr},
      {"a model id that is a number fails", model, R"({"model_id":5})", nullptr},
      {"a session reads its messages in order", session,
       R"({"id":-2,"type":"user","bot":"1","msg_List":[{"msg":"a"},{"msg":"b","msg_type":"image"}],"create_time":12.5})",
       R"({"id":-2,"bot":"1","request_id":"","type":"user","msg_List":[
           {"id":0,"cid":0,"request_id":"","msg":"a","msg_type":"","model_info":null,"button":[],"search":[],
            "create_time":0,"status":0,"speek":0,"msg_height":0},
           {"id":0,"cid":0,"request_id":"","msg":"b","msg_type":"image","model_info":null,"button":[],"search":[],
            "create_time":0,"status":0,"speek":0,"msg_height":0}],"create_time":12,"status":0})"},
      {"a session whose messages are no list fails", session, R"({"msg_List":{"msg":"a"}})", nullptr},
      {"a config keeps its four keys", config, R"({"issues":1,"speech":1,"extra":9,"reply_style":null})",
       R"({"issues":1,"reply_character":0,"reply_style":0,"speech":1})"},
      {"a bot with null texts", bot, R"({"bot_id":"4","icon":null,"title":"通话"})",
       R"({"bot_id":"4","icon":"","title":"通话","max_length":"","placeholder":"","desc":"","show_prompt":"",
           "background_color":""})"},
      {"a bot with a numeric max_length fails", bot, R"({"bot_id":"4","max_length":500})", nullptr},
      {"an end payload", answer, R"({"answer":"https://x.test/a.png","answer_type":"image","button":["b"]})",
       R"({"answer":"https://x.test/a.png","answer_type":"image","question":"","button":["b"],"search":[]})"},
      {"an end payload whose search link index is a text fails", answer, R"({"search":[{"index":"1"}]})", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QJsonObject in = mapOf(c.in);
    // A typing error in a raw string would turn into an empty map and read as a record full of
    // defaults. Emptiness is therefore accepted only where the row literally says {}.
    ASSERT_FALSE(in.isEmpty() && QByteArray(c.in) != "{}") << "bad case JSON";
    if (!c.out) {
      // The type of the exception counts: a wrong value must raise JsonTypeError, which callers
      // can tell from other failures.
      EXPECT_THROW(c.read(in), JsonTypeError);
      continue;
    }
    const QJsonObject out = c.read(in);
    // Comparing objects instead of text makes key order and line breaks in the table irrelevant;
    // the compact text is there for the failure message.
    const QJsonObject expected = mapOf(c.out);
    ASSERT_FALSE(expected.isEmpty()) << "bad expected JSON";
    EXPECT_EQ(out, expected) << json::compactText(out).toStdString();
  }
  // A message map with msg_height 120 gives the real 120.0, which its map form keeps.
  EXPECT_EQ(ChatMessage::fromJson(mapOf(R"({"msg_height":120})")).msg_height, 120.0);
  EXPECT_TRUE(ChatMessage::fromJson(mapOf(R"({"msg_height":120})")).toJson().value("msg_height").isDouble());
}

TEST(ChatRecordsTest, TheSettingsKeysReadTheirDefaultsWhenAbsent) {
  // Without stored keys the read shows the defaults: both switches off, disposition 1, style 2 and
  // voice gender 0.
  prefs().clear();
  const ChatSettings absent = ChatSettings::read();
  EXPECT_FALSE(absent.voice);
  EXPECT_FALSE(absent.qa);
  EXPECT_EQ(absent.disposition, 1);
  EXPECT_EQ(absent.style, 2);
  EXPECT_EQ(absent.voiceGender, 0);
  prefs().setBool(chat_keys::CHAT_SETTING_VOICE, true);
  // The stored numbers are chosen to differ from the defaults, 3 against 2 here and 2 against 1
  // below, so a read that ignored the store would fail.
  prefs().setInt(chat_keys::CHAT_SETTING_STYLE, 3);
  prefs().setInt(chat_keys::CHAT_SETTING_DISPOSITION, 2);
  const ChatSettings stored = ChatSettings::read();
  EXPECT_TRUE(stored.voice);
  EXPECT_EQ(stored.style, 3);
  EXPECT_EQ(stored.disposition, 2);
  // The preferences are shared by the tests in this process, so nothing is left behind for the
  // next one.
  prefs().clear();
}

TEST(ChatRecordsTest, TheConfigReplyStoresTheConfigAndTheModelsNumberedByPosition) {
  // This list is stored before each reply. Finding "kept" afterwards proves that the reply left
  // the stored models alone, which an empty store could not show.
  const QString keptModels = QStringLiteral(R"([{"model_id":"kept"}])");
  struct Case {
    const char* name;
    bool success;
    const char* data;
    const char* storedConfig;  // nullptr: nothing stored
    QStringList models;        // the result's model ids, numbered 0, 1, 2 ...
    bool modelsStored;
  };
  // The configuration is handled before the models, and the rows show the consequences. A
  // configuration that is a text fails early and the models are not stored; a sort that is a text
  // fails later, when the configuration is already stored and stays so. A configuration that is a
  // list is skipped, and the models are still taken. Sorts 5, 9, 2 become 0, 1, 2 for a, b, c: the
  // reply's order counts, not its numbers.
  const Case cases[] = {
      {"list data stores nothing", true, R"([])", nullptr, {}, false},
      {"extra config keys stay out, sorts 5, 9, 2 read back by position", true,
       R"({"config":{"issues":1,"reply_character":2,"reply_style":3,"speech":1,"voice":"x"},
           "model":[{"model_id":"a","sort":5},{"model_id":"b","sort":9},{"model_id":"c","sort":2}]})",
       R"({"issues":1,"reply_character":2,"reply_style":3,"speech":1})", {"a", "b", "c"}, true},
      {"no model list keeps the stored models", true, R"({"config":{"issues":4}})",
       R"({"issues":4,"reply_character":0,"reply_style":0,"speech":0})", {}, false},
      {"a model list that is no list", true, R"({"model":{"model_id":"a"}})", nullptr, {}, false},
      {"a config that is a list is left alone", true, R"({"config":[],"model":[{"model_id":"a"}]})", nullptr, {"a"}, true},
      {"a config that is a text fails", true, R"({"config":"x","model":[{"model_id":"a"}]})", nullptr, {}, false},
      {"a sort written as text fails after the config was stored", true,
       R"({"config":{"speech":1},"model":[{"model_id":"a","sort":"1"}]})",
       R"({"issues":0,"reply_character":0,"reply_style":0,"speech":1})", {}, false},
      {"a refused reply", false, R"({"model":[{"model_id":"a"}]})", nullptr, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    prefs().clear();
    prefs().setText(chat_keys::CHAT_SETTING_MODEL, keptModels);
    ApiResult reply;
    reply.success = c.success;
    reply.code = c.success ? 10000 : 12000;
    reply.message = c.success ? QStringLiteral("success") : QStringLiteral("稍后再试");
    // Text that does not parse would become a null value here instead of stopping the test.
    reply.data = json::parse(QByteArray(c.data)).value_or(QJsonValue());
    // The capture has to exist before the call it observes. A new one for each row keeps an error
    // logged by an earlier row from counting.
    LogCapture logs;
    const QList<ChatModel> models = applyChatConfigReply(reply);
    QStringList ids;
    for (int i = 0; i < models.size(); ++i) {
      ids << models[i].model_id;
      // The returned list must already be numbered by position, whatever sorts the reply carried.
      EXPECT_EQ(models[i].sort, i);
    }
    EXPECT_EQ(ids, c.models);
    if (c.storedConfig) {
      EXPECT_EQ(QJsonDocument::fromJson(prefs().getText(chat_keys::CHAT_SETTING_CONFIG).toUtf8()).object(),
                mapOf(c.storedConfig));
    } else {
      // An absent key is demanded, not an empty value: a reply without a usable configuration must
      // not write one.
      EXPECT_FALSE(prefs().contains(chat_keys::CHAT_SETTING_CONFIG));
    }
    QStringList stored;
    // The store is read separately from the returned list, because a failed or incomplete reply
    // returns no models yet leaves the earlier ones stored.
    for (const ChatModel& m : ChatDb::getModels()) stored << m.model_id;
    EXPECT_EQ(stored, c.modelsStored ? c.models : QStringList({"kept"}));
    // The row's name decides whether an error is expected: a refused reply or a name containing
    // "fails" must log one, and the other rows must log none. Rewording a name can therefore
    // change what is checked.
    const bool failed = !c.success || QByteArray(c.name).contains("fails");
    EXPECT_EQ(logs.contains("ChatLogic fetchConfig error "), failed);
  }
  prefs().clear();
}

TEST(ChatRecordsTest, MessagesOfOneSessionSortByTheirModelsKeepingTies) {
  // Without a sort the message gets no model_info at all, which is different from a model whose
  // sort is 0.
  auto withSort = [](const char* text, std::optional<qint64> sort) {
    ChatMessage m;
    m.msg = text;
    if (sort) {
      m.model_info = ChatModel();
      m.model_info->sort = *sort;
    }
    return m;
  };
  QList<ChatMessage> list = {withSort("s2", 2), withSort("picture", std::nullopt), withSort("s1", 1),
                             withSort("text", std::nullopt), withSort("s0", 0)};
  // Two messages without a model compare as equal, and std::sort could swap them. The stable sort
  // keeps their order of arrival.
  std::stable_sort(list.begin(), list.end(), compareMessagesBySort);
  QStringList order;
  for (const ChatMessage& m : list) order << m.msg;
  // Messages without a model come first, "picture" before "text" as in the input, followed by
  // sorts 0, 1 and 2.
  EXPECT_EQ(order, QStringList({"picture", "text", "s0", "s1", "s2"}));
}

}  // namespace
