// The chat history on real SQLite files: a new file's schema, the upgrades from older files,
// a failing upgrade, the history read, storing and clearing, and damaged files put aside.

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <functional>
#include <iostream>
#include <unistd.h>

#include "app/backend/backend_hooks.h"
#include "app/core/log.h"
#include "app/core/prefs.h"
#include "app/core/sqlite_db.h"
#include "app/core/translations.h"
#include "app/state/chat_db.h"
#include "app/state/chat_records.h"
#include "tests/backend_client/test_support.h"
#include "tests/chat_records/chat_db_support.h"

namespace {

using chat_test::ChatDbTest;

// The statement texts each traced statement began with.
QStringList& tracedStatements() {
  // One list shared by the whole process, since the trace callback is a plain function with no
  // test object to write to. A test must clear it before it counts statements.
  static QStringList list;
  return list;
}

// With the statement event the last argument points to the SQL text, which is copied into a
// QString here because the pointer belongs to SQLite. The signature has to match the callback type
// that traceConnection casts to.
int recordStatement(unsigned, void*, void*, void* text) {
  tracedStatements() << QString::fromUtf8(static_cast<const char*>(text));
  return 0;
}

// Given to ChatDb as its connection hook. It looks the trace function up through the connection's
// own library, so the callback is registered with the same SQLite that owns the handle. A failed
// ASSERT leaves only this function, not the test that installed the hook.
void traceConnection(SqliteDb& db) {
  using TraceFn = int (*)(sqlite3*, unsigned, int (*)(unsigned, void*, void*, void*), void*);
  auto trace = reinterpret_cast<TraceFn>(db.resolve("sqlite3_trace_v2"));
  ASSERT_TRUE(trace);
  trace(db.handle(), 0x01 /* SQLITE_TRACE_STMT */, recordStatement, nullptr);
}

// Fields not set here stay at their defaults, so the JSON written for such a model has empty icon,
// desc and category_label. The sort passed in is often deliberately wrong, to show that the
// position in the saved list replaces it.
ChatModel model(const QString& id, const QString& name, qint64 sort = 0) {
  ChatModel m;
  m.model_id = id;
  m.name = name;
  m.category_id = QStringLiteral("1");
  m.sort = sort;
  return m;
}

// The request id and time are fixed so that stored rows can be compared as exact text. The time
// ends in 123 where session() uses 100, which tells a message's create_time from its entry's.
ChatMessage message(const QString& text, std::optional<ChatModel> m = std::nullopt, const QString& type = {}) {
  ChatMessage msg;
  msg.msg = text;
  msg.msg_type = type;
  msg.model_info = std::move(m);
  msg.request_id = QStringLiteral("5c7b0a52-8c1e-4a57-9a34-0b1f7f7c2f10");
  msg.create_time = 1'700'000'000'123;
  return msg;
}

// The negative ids are placeholders: -2 for a question, -1 for anything else. addEntry overwrites
// them with the row id when it succeeds, so a test that finds -1 or -2 afterwards knows that
// nothing was stored.
ChatSession session(const QString& bot, const QString& type, QList<ChatMessage> messages) {
  ChatSession s;
  s.id = type == QLatin1String("user") ? -2 : -1;
  s.bot = bot;
  s.type = type;
  s.msg_List = std::move(messages);
  s.create_time = 1'700'000'000'100;
  return s;
}

QStringList texts(const ChatSession& s) {
  QStringList out;
  for (const ChatMessage& m : s.msg_List) out << m.msg;
  return out;
}

// What an upgraded message carries when no model is saved. It is compared as text, so the order of
// the keys counts as well as their values.
const QString kEmptyModelText = QStringLiteral(
    "{\"model_id\":\"\",\"icon\":\"\",\"name\":\"\",\"desc\":\"\",\"category_id\":\"\",\"category_label\":\"\",\"sort\":0}");

TEST_F(ChatDbTest, ANewFileGetsTheSevenStatementsAndVersionFive) {
  tracedStatements().clear();
  // The hook has to be in place before database() opens the file, because the schema is created
  // during that opening and a later trace would miss it.
  ChatDb::instance().setConnectionHook(traceConnection);
  LogCapture logs;
  ASSERT_TRUE(waitFor(ChatDb::instance().database()));

  QStringList creates;
  // The trace also records whatever else runs on the connection. Only the CREATE statements are
  // kept, and these must match in text, spacing and order.
  for (const QString& s : tracedStatements())
    if (s.startsWith(QLatin1String("CREATE"))) creates << s;
  const QStringList expected = {
      R"(CREATE TABLE IF NOT EXISTS "chat_message" ( id INTEGER PRIMARY KEY, remote_id INTEGER, bot TEXT, msg TEXT, extra TEXT, type TEXT, create_time INTEGER, status INTEGER))",
      R"(CREATE INDEX "idx_bot" ON "chat_message" ("bot" ASC);)",
      R"(CREATE TABLE IF NOT EXISTS "chat_message_detail" ( id INTEGER PRIMARY KEY, cid INTEGER, request_id TEXT, msg TEXT, model_info TEXT, msg_type TEXT, button TEXT, search TEXT, extra TEXT, create_time INTEGER, status INTEGER);)",
      R"(CREATE INDEX "idx_cid" ON "chat_message_detail" ("cid" ASC);)",
      R"(CREATE INDEX "idx_reqid" ON "chat_message_detail" ("request_id" );)",
      R"(CREATE TABLE IF NOT EXISTS "tools_message" ( id INTEGER PRIMARY KEY, remote_id INTEGER, app_id INTEGER, msg TEXT, extra TEXT, type TEXT, create_time INTEGER, status INTEGER))",
      R"(CREATE INDEX "idx_appid" ON  "tools_message" ("app_id" ASC);)",
  };
  EXPECT_EQ(creates, expected);
  EXPECT_EQ(userVersion(), 5);
  // SQLite's own objects are filtered out by name. Four indexes and three tables remain, one for
  // each of the seven statements.
  EXPECT_EQ(rows("SELECT type, name FROM sqlite_master WHERE name NOT LIKE 'sqlite_%' ORDER BY type, name"),
            QStringList({"index|idx_appid", "index|idx_bot", "index|idx_cid", "index|idx_reqid", "table|chat_message",
                         "table|chat_message_detail", "table|tools_message"}));
  EXPECT_TRUE(logs.contains("##DB## onCreate, 5"));
  EXPECT_TRUE(logs.contains("##DB## onOpen version: 5"));

  // One connection for the run: a second call opens nothing.
  tracedStatements().clear();
  // The hook is still set and the first connection is still traced, so either a new opening or a
  // repeated schema check would leave entries in the cleared list.
  EXPECT_TRUE(waitFor(ChatDb::instance().database()));
  EXPECT_TRUE(tracedStatements().isEmpty());
}

// The tables of an older version, as the fixtures build them.
const QString kV1Session = QStringLiteral(
    "CREATE TABLE chat_message ( id INTEGER PRIMARY KEY, remote_id INTEGER, bot TEXT, msg TEXT, type TEXT, "
    "create_time INTEGER, status INTEGER)");
// Differs from version 1 by the extra column. The version 4 fixture uses it too, as chat_message
// has the same columns there.
const QString kV3Session = QStringLiteral(
    "CREATE TABLE chat_message ( id INTEGER PRIMARY KEY, remote_id INTEGER, bot TEXT, msg TEXT, extra TEXT, "
    "type TEXT, create_time INTEGER, status INTEGER)");
// Has no type column, unlike kV4Tools. The upgrade from version 3 must add it, which the last
// check of the upgrade test looks for.
const QString kV3Tools = QStringLiteral(
    "CREATE TABLE tools_message ( id INTEGER PRIMARY KEY, remote_id INTEGER, app_id INTEGER, msg TEXT, extra TEXT, "
    "create_time INTEGER, status INTEGER)");
const QString kV4Tools = QStringLiteral(
    "CREATE TABLE tools_message ( id INTEGER PRIMARY KEY, remote_id INTEGER, app_id INTEGER, msg TEXT, extra TEXT, "
    "type TEXT, create_time INTEGER, status INTEGER)");
const QString kToolsIndex = QStringLiteral("CREATE INDEX idx_appid ON tools_message (app_id ASC)");

// Each case builds an old file by hand, lets ChatDb open it, then compares the step log and the
// rows. Whatever version a file starts from, the steps run one version at a time up to 5.
TEST_F(ChatDbTest, OlderFilesUpgradeStepByStepKeepingTheirConversations) {
  // Holds both kinds of quote: the single one would end an SQL literal if the name were pasted
  // into a statement, and the double ones need escaping in JSON. The name has to come through the
  // upgrade unchanged.
  const QString apostrophe = QStringLiteral("Tavrin's \"best\" model");
  struct Case {
    const char* name;
    QStringList fixture;
    bool storedModel;
    QStringList steps;                   // the step log lines, in order
    QStringList sessionsAfter;           // id|bot|type|extra
    QStringList messagesAfter;           // cid|msg|msg_type
  };
  // In version 1, row 4 has type 'pro' and ends as type bot with extra 'pro', while the image in
  // row 2 also gets msg_type image. In version 3, row 3 with extra 'card' keeps its entry but gets
  // no message row. In version 4, the row of bot 1 is deleted and the rows of bot 8 take its
  // number, which is why the other fixtures use bots 2 and 3: rows under bot 1 would not survive
  // the last step.
  const Case cases[] = {
      {"version 1: the extra column, tools, the type fix, the message table",
       {kV1Session,
        "INSERT INTO chat_message (id, bot, msg, type, create_time, status) VALUES (1, '2', '你好', 'user', 1000, 0)",
        "INSERT INTO chat_message (id, bot, msg, type, create_time, status) VALUES (2, '2', 'https://x.test/p.png', 'image', 1001, 0)",
        "INSERT INTO chat_message (id, bot, msg, type, create_time, status) VALUES (3, '2', '答案', 'bot', 1002, 0)",
        "INSERT INTO chat_message (id, bot, msg, type, create_time, status) VALUES (4, '2', '专业答案', 'pro', 1003, 0)",
        "PRAGMA user_version = 1"},
       false,
       {"##DB## onUpgrade oldVersion: 1, newVersion: 5", "result no row",
        "##DB## onUpgrade oldVersion: 2, newVersion: 5", "##DB## onUpgrade oldVersion: 3, newVersion: 5",
        "result 1 row", "##DB## onUpgrade oldVersion: 4, newVersion: 5"},
       {"1|2|user|∅", "2|2|bot|image", "3|2|bot|∅", "4|2|bot|pro"},
       {"1|你好|", "2|https://x.test/p.png|image", "3|答案|", "4|专业答案|"}},
      {"version 3: images move to extra, then to picture messages",
       {kV3Session, kV3Tools, kToolsIndex,
        "INSERT INTO chat_message (id, bot, msg, extra, type, create_time, status) VALUES (1, '3', '问题', NULL, 'user', 1000, 0)",
        "INSERT INTO chat_message (id, bot, msg, extra, type, create_time, status) VALUES (2, '3', 'https://x.test/a.png', NULL, 'image', 1001, 0)",
        "INSERT INTO chat_message (id, bot, msg, extra, type, create_time, status) VALUES (3, '3', '别的', 'card', 'bot', 1002, 0)",
        "PRAGMA user_version = 3"},
       true,
       {"##DB## onUpgrade oldVersion: 3, newVersion: 5", "result no row",
        "##DB## onUpgrade oldVersion: 4, newVersion: 5"},
       {"1|3|user|∅", "2|3|bot|image", "3|3|bot|card"},
       {"1|问题|", "2|https://x.test/a.png|image"}},
      {"version 4: the old main bot goes, bot 8 becomes bot 1",
       {kV3Session, kV4Tools, kToolsIndex,
        "INSERT INTO chat_message (id, bot, msg, extra, type, create_time, status) VALUES (1, '1', '旧的', '', 'user', 1000, 0)",
        "INSERT INTO chat_message (id, bot, msg, extra, type, create_time, status) VALUES (2, '8', '主问题', '', 'user', 1001, 0)",
        "INSERT INTO chat_message (id, bot, msg, extra, type, create_time, status) VALUES (3, '8', '主答案', 'pro', 'bot', 1002, 0)",
        "INSERT INTO chat_message (id, bot, msg, extra, type, create_time, status) VALUES (4, '5', '没有类别', NULL, 'bot', 1003, 0)",
        "PRAGMA user_version = 4"},
       true,
       {"##DB## onUpgrade oldVersion: 4, newVersion: 5"},
       {"2|1|user|", "3|1|bot|pro", "4|5|bot|∅"},
       {"2|主问题|", "3|主答案|", "4|没有类别|"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // ChatDb is one instance for the whole process and keeps its connection, so it must be closed
    // before the file is removed. Otherwise the next database() call would answer from the
    // previous case's file. Clearing the preferences keeps that case's models out of this one.
    ChatDb::instance().close();
    QFile::remove(path());
    prefs().clear();
    // Saved with sort 3 but expected back with sort 0, its position in the list. Being first also
    // makes it the model given to the upgraded messages; m2 must not appear.
    ChatModel stored = model(QStringLiteral("m1"), apostrophe, 3);
    if (c.storedModel) ChatDb::saveModels({stored, model(QStringLiteral("m2"), QStringLiteral("其二"))});
    ASSERT_TRUE(run(c.fixture));

    // Starts after the fixture is written, so the captured lines belong to the opening alone.
    LogCapture logs;
    ASSERT_TRUE(waitFor(ChatDb::instance().database()));
    QStringList steps;
    for (const QString& line : logs.lines())
      if (line.startsWith(QLatin1String("##DB## onUpgrade")) || line.startsWith(QLatin1String("result ")))
        steps << line;
    EXPECT_EQ(steps, c.steps);
    EXPECT_EQ(userVersion(), 5);
    EXPECT_EQ(rows("SELECT id, bot, type, extra FROM chat_message ORDER BY id"), c.sessionsAfter);
    EXPECT_EQ(rows("SELECT cid, msg, msg_type FROM chat_message_detail ORDER BY cid"), c.messagesAfter);
    // Made by the upgrade: no request id, no buttons, no links.
    for (const QString& r : rows("SELECT request_id, button, search FROM chat_message_detail")) EXPECT_EQ(r, "|[]|[]");
    // Inside the raw string the backslashes are literal, so this is the JSON with its quotes
    // escaped, just as the column holds it.
    const QString modelText =
        c.storedModel ? QStringLiteral(R"({"model_id":"m1","icon":"","name":"Tavrin's \"best\" model","desc":"","category_id":"1","category_label":"","sort":0})")
                      : kEmptyModelText;
    // Checked on each message row, questions included: the upgrade gives them the model as well.
    for (const QString& m : rows("SELECT model_info FROM chat_message_detail")) EXPECT_EQ(m, modelText);
    // Counts the table only if its CREATE text mentions type. SQLite rewrites that text when a
    // column is added, so this holds both for a table made by the upgrade and for one altered by
    // it.
    EXPECT_EQ(rows("SELECT count(*) FROM sqlite_master WHERE type='table' AND name='tools_message' AND sql LIKE '%type%'"),
              QStringList({"1"}));
  }
}

TEST_F(ChatDbTest, AFailingStepLeavesTheFileAsItWasAndTheNextOpeningUpgradesFully) {
  // The index name step 2 makes is already taken: its CREATE INDEX fails.
  ASSERT_TRUE(run({kV1Session,
                   "INSERT INTO chat_message (id, bot, msg, type, create_time, status) VALUES (1, '2', '留着', 'user', 1000, 0)",
                   "CREATE INDEX idx_appid ON chat_message (create_time)", "PRAGMA user_version = 1"}));
  // The sql column holds each object's definition, so a column added by step 1 and not rolled back
  // would show up as a changed text for chat_message.
  const QStringList schemaBefore = rows("SELECT name, sql FROM sqlite_master ORDER BY name");
  LogCapture logs;
  EXPECT_FALSE(waitFor(ChatDb::instance().database()));
  EXPECT_FALSE(ChatDb::instance().isOpen());
  EXPECT_TRUE(logs.contains("##DB## open error"));
  // Step 1 had succeeded before step 2 failed, yet the version is still 1. The steps stand or fall
  // together; a file left at version 2 would skip step 1 on the next opening.
  EXPECT_EQ(userVersion(), 1);
  EXPECT_EQ(rows("SELECT name, sql FROM sqlite_master ORDER BY name"), schemaBefore) << "step 1's column was kept";
  // With the upgrade still blocked, a read gives an empty list even though the file holds a row
  // for bot 2.
  EXPECT_TRUE(waitFor(ChatDb::instance().queryHistory(QStringLiteral("2"))).isEmpty());

  // Removing the clashing index is enough: the next call opens and upgrades the file without a new
  // setLocation.
  ASSERT_TRUE(run({"DROP INDEX idx_appid"}));
  EXPECT_TRUE(waitFor(ChatDb::instance().database()));
  EXPECT_EQ(userVersion(), 5);
  const QList<ChatSession> history = waitFor(ChatDb::instance().queryHistory(QStringLiteral("2")));
  ASSERT_EQ(history.size(), 1);
  EXPECT_EQ(texts(history[0]), QStringList({"留着"}));
}

TEST_F(ChatDbTest, HistoryReadsWholeEntriesNewestFirstInModelOrder) {
  // Saving in this order gives the models the positions 0, 1 and 2, which the read uses as their
  // sorts.
  ChatDb::saveModels({model("m1", "一号"), model("m2", "二号"), model("m3", "三号")});
  ASSERT_TRUE(waitFor(ChatDb::instance().database()));
  ChatDb& db = ChatDb::instance();
  // A question with a picture, then its answers stored out of model order.
  ChatSession question = session("7", "user", {message("https://x.test/q.png", std::nullopt, "image"), message("看图")});
  // Stored as 三, 无, 二. On reading, m3 gets sort 2, the message without a model 0 and m2 1, which
  // gives 无, 二, 三. The sorts kept in the rows (9, 0, 0) would happen to give the same order, so it
  // is the checks of name and sort below that prove the saved list was used.
  ChatSession answers = session("7", "bot", {message("三", model("m3", "旧名", 9)), message("无"), message("二", model("m2", "旧名", 0))});
  // addEntry writes the new ids into the session it is given, and the checks below compare against
  // them. The session must therefore outlive the task, which waiting for the result ensures.
  ASSERT_GT(waitFor(db.addEntry(question)), 0);
  ASSERT_GT(waitFor(db.addEntry(answers)), 0);
  // An entry without messages, and another bot's entry.
  ASSERT_TRUE(run({"INSERT INTO chat_message (bot, type, create_time, status) VALUES ('7', 'bot', 1, 0)"}));
  ChatSession other = session("8", "user", {message("别的机器人")});
  ASSERT_GT(waitFor(db.addEntry(other)), 0);

  const QList<ChatSession> history = waitFor(db.queryHistory(QStringLiteral("7")));
  ASSERT_EQ(history.size(), 2) << "the entry without messages and bot 8's are left out";
  // The answers were stored after the question and have the larger id, so they come first.
  EXPECT_EQ(history[0].id, answers.id);
  EXPECT_EQ(history[0].type, "bot");
  EXPECT_EQ(texts(history[0]), QStringList({"无", "二", "三"}));
  ASSERT_TRUE(history[0].msg_List[0].model_info) << "stored as {}, read as the empty model";
  EXPECT_EQ(*history[0].msg_List[0].model_info, ChatModel());
  // The stored model stands in for what the row kept: its name and its position now.
  ASSERT_TRUE(history[0].msg_List[2].model_info);
  EXPECT_EQ(history[0].msg_List[2].model_info->name, "三号");
  EXPECT_EQ(history[0].msg_List[2].model_info->sort, 2);
  EXPECT_EQ(history[0].msg_List[1].model_info->sort, 1);
  EXPECT_EQ(texts(history[1]), QStringList({"https://x.test/q.png", "看图"})) << "the picture before its text";
  EXPECT_EQ(history[1].msg_List[0].msg_type, "image");
  for (const ChatMessage& m : history[0].msg_List) {
    EXPECT_EQ(m.cid, answers.id);
    EXPECT_EQ(m.create_time, 1'700'000'000'123);
    EXPECT_EQ(m.request_id, "5c7b0a52-8c1e-4a57-9a34-0b1f7f7c2f10");
  }
  // 二 is second after sorting but was stored third, hence index 1 here and index 2 there. The
  // stored session keeps its own order; only the list read back is sorted.
  EXPECT_EQ(history[0].msg_List[1].id, answers.msg_List[2].id);
}

// 1,000 rows at three per entry make 333 whole entries and one row over. Entries 400 down to 68
// are returned (400 - 333 + 1 = 68), and 67, of which only one row fits, is left out rather than
// shown with messages missing.
TEST_F(ChatDbTest, OnlyEntriesWhoseMessagesAllFitInTheThousandRowsAreRead) {
  ASSERT_TRUE(waitFor(ChatDb::instance().database()));
  // 400 entries of three messages: the newest 1,000 rows hold 333 entries and a third of one.
  QStringList fill = {"BEGIN"};
  // The 1,600 inserts share one transaction, which spares a commit for each. That works because
  // run() sends the whole list over a single connection.
  for (int i = 1; i <= 400; ++i) {
    // The id is set explicitly so that the message rows can name it as their cid. One arg(i) fills
    // each %1 in the text, and the later arg(k) fills %2, so entry 5 holds m5-0, m5-1 and m5-2.
    fill << QStringLiteral("INSERT INTO chat_message (id, bot, type, create_time, status) VALUES (%1, '9', 'bot', %1, 0)").arg(i);
    for (int k = 0; k < 3; ++k)
      fill << QStringLiteral("INSERT INTO chat_message_detail (cid, msg, model_info, msg_type, button, search, create_time, status) "
                             "VALUES (%1, 'm%1-%2', '{}', '', '[]', '[]', %1, 0)").arg(i).arg(k);
  }
  fill << "COMMIT";
  ASSERT_TRUE(run(fill));
  const QList<ChatSession> history = waitFor(ChatDb::instance().queryHistory(QStringLiteral("9")));
  ASSERT_EQ(history.size(), 333);
  EXPECT_EQ(history.first().id, 400);
  EXPECT_EQ(history.last().id, 68);
  for (const ChatSession& s : history) ASSERT_EQ(s.msg_List.size(), 3) << "entry " << s.id;
}

TEST_F(ChatDbTest, BrokenJsonColumnsGiveEmptyFieldsAndLogLines) {
  ASSERT_TRUE(waitFor(ChatDb::instance().database()));
  // The first message has malformed JSON in all three columns, the second has valid JSON with some
  // unexpected values, and the third has proper lists but a NULL model. One bad column must not
  // cost the message or its neighbours.
  ASSERT_TRUE(run({"INSERT INTO chat_message (id, bot, type, create_time, status) VALUES (1, '3', 'bot', 5, 0)",
                   "INSERT INTO chat_message_detail (cid, msg, model_info, msg_type, button, search, create_time, status) "
                   "VALUES (1, '坏了', '{broken', '', 'not json', '[1,', 5, 0)",
                   "INSERT INTO chat_message_detail (cid, msg, model_info, msg_type, button, search, create_time, status) "
                   "VALUES (1, '好的', '{}', '', '[\"upgrade_model\", 3]', '[{\"index\": 2.0, \"url\": \"https://s.test\"}]', 6, 0)",
                   "INSERT INTO chat_message_detail (cid, msg, model_info, msg_type, button, search, create_time, status) "
                   "VALUES (1, '完整', NULL, '', '[\"upgrade_model\"]', '[{\"index\": 1, \"title\": \"t\"}]', 7, 0)"}));
  LogCapture logs;
  const QList<ChatSession> history = waitFor(ChatDb::instance().queryHistory(QStringLiteral("3")));
  ASSERT_EQ(history.size(), 1);
  const QList<ChatMessage>& m = history[0].msg_List;
  ASSERT_EQ(m.size(), 3);
  // Sorted by model sort, all 0: stored order.
  EXPECT_EQ(m[0].msg, "坏了");
  EXPECT_TRUE(m[0].button.isEmpty());
  EXPECT_TRUE(m[0].search.isEmpty());
  ASSERT_TRUE(m[0].model_info);
  // Unreadable model JSON and '{}' both give an empty model, while NULL, as in the third message,
  // gives no model at all.
  EXPECT_EQ(*m[0].model_info, ChatModel());
  // One wrong element empties the whole list, so the valid "upgrade_model" beside the 3 is dropped
  // too.
  EXPECT_TRUE(m[1].button.isEmpty()) << "a number among the buttons";
  ASSERT_EQ(m[1].search.size(), 1);
  // Links are more lenient: an index of 2.0 is read as 2, and the missing title becomes an empty
  // text.
  EXPECT_EQ(m[1].search[0], (SearchLink{2, "https://s.test", ""}));
  EXPECT_EQ(*m[1].model_info, ChatModel());
  EXPECT_EQ(m[2].button, QStringList({"upgrade_model"}));
  EXPECT_FALSE(m[2].model_info);
  EXPECT_TRUE(logs.contains("##DB## quertAll button 数据解析失败 "));
  EXPECT_TRUE(logs.contains("##DB## quertAll search 数据解析失败 "));
  EXPECT_TRUE(logs.contains("##DB## quertAll modelInfo 数据解析失败 "));
}

TEST_F(ChatDbTest, AddEntryWritesAllOrNothing) {
  ASSERT_TRUE(waitFor(ChatDb::instance().database()));
  // The trigger lets the entry row and the first message go in and then refuses the second
  // message, so the failure comes when there is already something to roll back.
  ASSERT_TRUE(run({"CREATE TRIGGER refuse_boom BEFORE INSERT ON chat_message_detail WHEN NEW.msg = 'boom' "
                   "BEGIN SELECT RAISE(ABORT, 'refused'); END"}));
  ChatSession broken = session("4", "bot", {message("ok", model("m1", "一号")), message("boom")});
  LogCapture logs;
  EXPECT_EQ(waitFor(ChatDb::instance().addEntry(broken)), -1);
  EXPECT_TRUE(logs.contains("##DB## chatAdd error "));
  EXPECT_EQ(rows("SELECT count(*) FROM chat_message"), QStringList({"0"}));
  EXPECT_EQ(rows("SELECT count(*) FROM chat_message_detail"), QStringList({"0"}));
  // The first message was inserted before the failure, but the caller's session shows no trace of
  // it. Ids are handed out only once the whole entry is stored.
  EXPECT_EQ(broken.id, -1);
  EXPECT_EQ(broken.msg_List[0].id, 0);
  EXPECT_EQ(broken.msg_List[0].cid, 0);

  // What a stored entry's rows hold.
  ChatSession good = session("4", "bot", {message("ok", model("m1", "一号", 0))});
  good.msg_List[0].button = {"upgrade_model"};
  good.msg_List[0].search = {SearchLink{1, "https://s.test", "标题"}};
  good.msg_List[0].status = 0;
  const qint64 id = waitFor(ChatDb::instance().addEntry(good));
  ASSERT_GT(id, 0);
  EXPECT_EQ(good.id, id);
  EXPECT_EQ(good.msg_List[0].cid, id);
  EXPECT_GT(good.msg_List[0].id, 0);
  // The entry row leaves msg and extra NULL, shown as ∅; the text is held by the message rows
  // alone. The time ending in 100 is the session's own, not the message's.
  EXPECT_EQ(rows("SELECT bot, type, create_time, status, msg, extra FROM chat_message"),
            QStringList({"4|bot|1700000000100|0|∅|∅"}));
  const QString detail = rows("SELECT request_id, msg, msg_type, button, search, model_info, create_time, status FROM chat_message_detail").value(0);
  // Compared as text, so key order matters: the link's keys are in alphabetical order, as
  // QJsonObject keeps them, while the model's follow a fixed order of their own that starts with
  // model_id.
  EXPECT_EQ(detail, QStringLiteral("5c7b0a52-8c1e-4a57-9a34-0b1f7f7c2f10|ok||[\"upgrade_model\"]|"
                                   "[{\"index\":1,\"title\":\"标题\",\"url\":\"https://s.test\"}]|"
                                   R"({"model_id":"m1","icon":"","name":"一号","desc":"","category_id":"1","category_label":"","sort":0})"
                                   "|1700000000123|0"));
  ChatSession plain = session("4", "user", {message("没有模型")});
  ASSERT_GT(waitFor(ChatDb::instance().addEntry(plain)), 0);
  // A message without a model is stored as '{}' and not as NULL, so it reads back with an empty
  // model rather than none.
  EXPECT_EQ(rows("SELECT model_info FROM chat_message_detail WHERE msg = '没有模型'"), QStringList({"{}"}));
}

TEST_F(ChatDbTest, ClearBotTouchesOnlyItsBotAndClearAllEmptiesEveryTable) {
  ASSERT_TRUE(waitFor(ChatDb::instance().database()));
  ChatSession a = session("1", "user", {message("一")});
  ChatSession b = session("2", "user", {message("二"), message("二b")});
  ASSERT_GT(waitFor(ChatDb::instance().addEntry(a)), 0);
  ASSERT_GT(waitFor(ChatDb::instance().addEntry(b)), 0);
  // Nothing else in this test writes to tools_message. Without this row the final count of 0 would
  // prove nothing for that table.
  ASSERT_TRUE(run({"INSERT INTO tools_message (app_id, msg) VALUES (3, 'x')"}));

  EXPECT_TRUE(waitFor(ChatDb::instance().clearBot(QStringLiteral("1"))));
  EXPECT_EQ(rows("SELECT bot FROM chat_message"), QStringList({"2"}));
  // The messages of bot 1 go along with its entry, although their rows carry no bot and are tied
  // to it only through cid.
  EXPECT_EQ(rows("SELECT msg FROM chat_message_detail ORDER BY id"), QStringList({"二", "二b"}));
  // An id that matches no bot still counts as success. Its quotes stay part of the compared value,
  // so the entry of bot 2 remains.
  EXPECT_TRUE(waitFor(ChatDb::instance().clearBot(QStringLiteral("1' OR '1'='1"))));
  EXPECT_EQ(rows("SELECT count(*) FROM chat_message"), QStringList({"1"})) << "the bot id is a value, never SQL";

  EXPECT_TRUE(waitFor(ChatDb::instance().clearAll()));
  for (const char* table : {"chat_message", "chat_message_detail", "tools_message"})
    EXPECT_EQ(rows(QStringLiteral("SELECT count(*) FROM ") + table), QStringList({"0"})) << table;
}

TEST_F(ChatDbTest, ADamagedFileIsKeptAsideAndANewOneStartedWithOneNotice) {
  // A version-5 file with enough rows to span pages; each case spoils a copy of it.
  ASSERT_TRUE(waitFor(ChatDb::instance().database()));
  QStringList fill = {"BEGIN"};
  for (int i = 0; i < 400; ++i)
    fill << QStringLiteral("INSERT INTO chat_message (bot, msg, type) VALUES ('1', '%1', 'user')").arg(QString(200, QChar('x')));
  fill << "COMMIT";
  ASSERT_TRUE(run(fill));
  // Closed before the file is read as bytes, so the copy is taken while ChatDb has no connection
  // to it.
  ChatDb::instance().close();
  QFile healthy(path());
  ASSERT_TRUE(healthy.open(QIODevice::ReadOnly));
  const QByteArray good = healthy.readAll();
  healthy.close();
  // Makes sure that cutting the file in half removes whole pages of data. The 100 bytes added to
  // the half put the cut in the middle of a page.
  ASSERT_GT(good.size(), 8 * 4096);

  // Truncating matters, as a shorter copy would otherwise keep the tail of the previous case's
  // file. The file is closed when f goes out of scope, before anything opens the database.
  auto write = [&](const QByteArray& bytes) {
    QFile f(path());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
  };
  struct Case {
    const char* name;
    std::function<void()> spoil;
  };
  const Case cases[] = {
      {"random bytes", [&] {
         // A small shift-and-xor generator with a fixed start gives the same noise on every run,
         // so a failure can be repeated. The start must not be zero, or each byte would be zero.
         QByteArray noise(64 * 1024, Qt::Uninitialized);
         quint32 x = 2463534242u;
         for (char& c : noise) {
           x ^= x << 13, x ^= x >> 17, x ^= x << 5;
           c = char(x);
         }
         write(noise);
       }},
      {"cut short", [&] { write(good.left(good.size() / 2 + 100)); }},
      {"a newer schema version", [&] {
         // The content is intact, but version 9 is above the 5 this code knows. The file is put
         // aside like a damaged one instead of being read on a guess.
         write(good);
         ASSERT_TRUE(run({"PRAGMA user_version = 9"}));
       }},
      {"version 5 without its tables", [&] {
         // The version still says 5, so a check of the number alone would accept this file. The
         // missing table has to be noticed as well.
         write(good);
         ASSERT_TRUE(run({"DROP TABLE chat_message_detail"}));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ChatDb::instance().setLocation(chat_test::systemSqlite(), dir.path());
    // Files put aside by earlier cases are removed, so that the count of exactly one below speaks
    // for this case.
    for (const QString& old : QDir(dir.path()).entryList({QStringLiteral("*.damaged-*")}, QDir::Files))
      QFile::remove(dir.filePath(old));
    c.spoil();
    QFile spoiled(path());
    ASSERT_TRUE(spoiled.open(QIODevice::ReadOnly));
    // Read after the spoiling, because two of the cases change the file through SQLite and the
    // kept copy must equal that result, not the healthy bytes.
    const QByteArray spoiledBytes = spoiled.readAll();
    spoiled.close();
    // Installed before the opening, since the notice is raised while the file is being replaced.
    HookRecorder hooks;
    hooks.install();
    LogCapture logs;

    EXPECT_TRUE(waitFor(ChatDb::instance().database()));
    // The damaged file is kept beside the new one, named with the time, byte for byte.
    const QStringList aside = QDir(dir.path()).entryList({QStringLiteral("db_gchat_v1.db.damaged-*")}, QDir::Files);
    ASSERT_EQ(aside.size(), 1);
    const QRegularExpression named(QStringLiteral("^db_gchat_v1\\.db\\.damaged-\\d{8}-\\d{6}$"));
    EXPECT_TRUE(named.match(aside[0]).hasMatch())
        << aside[0].toStdString();
    QFile kept(dir.filePath(aside[0]));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), spoiledBytes);
    EXPECT_TRUE(logs.contains("##DB## damaged file kept as "));
    EXPECT_EQ(hooks.toasts, QStringList{tr_("chat_history_damaged")});
    // The new file works, and tells nothing more at the next start.
    EXPECT_EQ(userVersion(), ChatDb::kVersion);
    ChatSession s = session("1", "user", {message("一")});
    EXPECT_GT(waitFor(ChatDb::instance().addEntry(s)), 0);
    EXPECT_EQ(waitFor(ChatDb::instance().queryHistory(QStringLiteral("1"))).size(), 1);
    // Closing and opening again stands for the next start of the program. The entry must still be
    // there, with no second notice and no second file put aside.
    ChatDb::instance().close();
    EXPECT_TRUE(waitFor(ChatDb::instance().database()));
    EXPECT_EQ(waitFor(ChatDb::instance().queryHistory(QStringLiteral("1"))).size(), 1);
    EXPECT_EQ(hooks.toasts.size(), 1);
    EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("db_gchat_v1.db.damaged-*")}, QDir::Files).size(), 1);
    ChatDb::instance().close();
    resetBackendHooks();
  }
}

// A folder in the file's place, or a file this user may not read: not damage, so nothing is
// moved or replaced. The user hears of it once, with the first exchange it cannot keep; the
// log tells once, not per answer; every call still tries again, and so does the next start.
TEST_F(ChatDbTest, AFileThatCannotBeOpenedIsLeftAloneToldOnceAndTriedAgain) {
  struct Case {
    const char* name;
    bool unreadable;  // a history file of its own that the user may not read for a while
    // block puts the obstacle in place once the location is set; unblock removes it and, for the
    // folder, first checks that it was not touched.
    std::function<void()> block;
    std::function<void()> unblock;
  };
  const Case cases[] = {
      {"a folder in its place", false,
       [&] { ASSERT_TRUE(QDir(dir.path()).mkdir(ChatDb::kFileName)); },
       [&] {
         EXPECT_TRUE(QFileInfo(path()).isDir()) << "the folder is left as it was";
         ASSERT_TRUE(QDir(dir.path()).rmdir(ChatDb::kFileName));
       }},
      {"a file it may not read", true,
       [&] { ASSERT_TRUE(QFile::setPermissions(path(), QFileDevice::Permissions())); },
       [&] { ASSERT_TRUE(QFile::setPermissions(path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner)); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const bool unreadable = c.unreadable;
    // Permissions do not hold root back, so the file would open and the case would fail for no
    // reason. It is passed over with continue because GTEST_SKIP would leave the whole test and
    // mark it as skipped.
    if (unreadable && ::geteuid() == 0) {
      std::cout << "[ SKIPPED  ] " << c.name << ": root reads any file\n";
      continue;
    }
    for (const QString& name : QDir(dir.path()).entryList(QDir::Files)) QFile::remove(dir.filePath(name));
    qint64 kept = -1;
    if (unreadable) {
      // A history of its own, which must still be there once the file can be read again.
      ChatDb::instance().setLocation(chat_test::systemSqlite(), dir.path());
      ChatSession old = session("1", "user", {message("旧的")});
      kept = waitFor(ChatDb::instance().addEntry(old));
      ASSERT_GT(kept, 0);
    }
    // A connection that is already open keeps working whatever the permissions become. Setting the
    // location again before the block makes the next call open the file afresh.
    ChatDb::instance().setLocation(chat_test::systemSqlite(), dir.path());
    c.block();
    HookRecorder hooks;
    hooks.install();
    LogCapture logs;

    EXPECT_FALSE(waitFor(ChatDb::instance().database()));
    EXPECT_TRUE(waitFor(ChatDb::instance().queryHistory(QStringLiteral("1"))).isEmpty());
    // Three exchanges make six refused writes. Together with the two calls above, that is eight
    // attempts to use the file, against which the single toast and single log lines below are
    // counted.
    for (int answer = 0; answer < 3; ++answer) {
      ChatSession user = session("1", "user", {message("问")});
      ChatSession bot = session("1", "bot", {message("答")});
      EXPECT_EQ(waitFor(ChatDb::instance().addEntry(user)), -1);
      EXPECT_EQ(waitFor(ChatDb::instance().addEntry(bot)), -1);
      EXPECT_EQ(user.id, -2) << "nothing stored, ids unchanged";
    }
    EXPECT_EQ(hooks.toasts, QStringList{tr_("global_save_fail")});
    EXPECT_EQ(logs.lines().filter("##DB## DB Path: ").size(), 1) << logs.lines().join("\n").toStdString();
    EXPECT_EQ(logs.lines().filter("##DB## open error ").size(), 1) << logs.lines().join("\n").toStdString();
    EXPECT_EQ(logs.lines().filter("##DB## chatAdd error ").size(), 1) << logs.lines().join("\n").toStdString();
    // Looks at entries of every kind, as a folder moved aside would not show up in a list of
    // files.
    EXPECT_TRUE(QDir(dir.path()).entryList({QStringLiteral("*.damaged-*")}, QDir::AllEntries).isEmpty());

    // The same run: the obstacle gone, the next call opens the file.
    c.unblock();
    ChatSession later = session("1", "user", {message("后来")});
    // No close or setLocation comes between, so the same instance must recover by itself on its
    // next call.
    EXPECT_GT(waitFor(ChatDb::instance().addEntry(later)), 0);
    EXPECT_TRUE(logs.contains("opened on a later try"));

    // The next start opens it as any other day and tells nothing.
    ChatDb::instance().close();
    // Drops the lines of the blocked run, which hold the one open error, so the checks below see
    // only the second start.
    logs.clear();
    QStringList shown;
    for (const ChatSession& s : waitFor(ChatDb::instance().queryHistory(QStringLiteral("1")))) shown << texts(s);
    // Newest first: the entry stored after the obstacle went, then, in the unreadable case, the
    // one written before it. The old history was kept and not replaced by an empty file.
    EXPECT_EQ(shown, unreadable ? QStringList({"后来", "旧的"}) : QStringList{"后来"});
    EXPECT_TRUE(logs.contains("##DB## onOpen version: 5"));
    EXPECT_FALSE(logs.contains("##DB## open error "));
    EXPECT_EQ(hooks.toasts.size(), 1);
    ChatDb::instance().close();
    resetBackendHooks();
  }
}

// The list is accepted whole or not at all: one item that is no map, or one id that is a number,
// gives an empty list. Stored sorts do not reorder it: 5, 9, 2 for a, b, c come back as 0, 1, 2 in
// the same order.
TEST_F(ChatDbTest, StoredModelsReadBackNumberedByPosition) {
  struct Case {
    const char* name;
    QString stored;
    QStringList ids;
  };
  const Case cases[] = {
      {"absent", QString(), {}},
      {"broken JSON", "[{\"model_id\":", {}},
      {"not a list", "{\"model_id\":\"a\"}", {}},
      {"an item that is no map", "[{\"model_id\":\"a\"}, 3]", {}},
      {"a number where a text is due", "[{\"model_id\":7}]", {}},
      {"sorts 5, 9, 2", "[{\"model_id\":\"a\",\"sort\":5},{\"model_id\":\"b\",\"sort\":9},{\"model_id\":\"c\",\"sort\":2}]",
       {"a", "b", "c"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    prefs().clear();
    // A null QString means that the key is not set at all, which differs from setting it to an
    // empty text.
    if (!c.stored.isNull()) prefs().setText(chat_keys::CHAT_SETTING_MODEL, c.stored);
    const QList<ChatModel> models = ChatDb::getModels();
    QStringList ids;
    for (int i = 0; i < models.size(); ++i) {
      ids << models[i].model_id;
      EXPECT_EQ(models[i].sort, i);
    }
    EXPECT_EQ(ids, c.ids);
  }
}

}  // namespace
