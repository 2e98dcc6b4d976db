// The chat's opening (history, the back end's new conversation, settings, example questions
// with their cache), its events, the new-chat divider, the far-from-end flag, the input's
// line count, the attached picture, and what broken input from the back end or the settings
// does.

#include <gtest/gtest.h>

#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtGui/QImage>
#include <cstdio>
#include <memory>
#include <vector>

#include "app/core/event_bus.h"
#include "app/core/json.h"
#include "app/core/sqlite_db.h"
#include "app/core/translations.h"
#include "app/media/temp_folder.h"
#include "app/state/events.h"
#include "tests/chat_controller/chat_fixture.h"
#include "tests/support/cpu_budget.h"
#include "tests/support/cpu_time.h"

namespace {

using localbackend::ChatStudio;
using localbackend::Gate;
using localbackend::Reply;
using localbackend::Request;

// Opens chat controllers on the fixture's local back end and compares their state, the stored
// preferences and the requests received. What a controller should find, such as history rows,
// settings, a cached question list or a scripted reply, is put in place before the call that reads
// it. Replies can be held behind a gate, so that the state taken from the cache is seen before the
// network changes it. Work that ends later is awaited with settleUntil(), while checks made
// straight after a call demand that the effect is already there. A test that opens a second
// controller takes the first out of the registry beforehand.
class OpeningTest : public chatctl::ChatFixture {
 protected:
  // Even indexes are questions and odd ones answers, with create_time rising from 1000, so storage
  // order and time order agree. It returns void because ASSERT_GT can leave only a void function;
  // a failure ends this helper, not the test that called it.
  void storeEntries(const QString& bot, int count) {
    for (int i = 0; i < count; ++i) {
      ChatSession s;
      s.bot = bot;
      s.type = i % 2 ? QStringLiteral("bot") : QStringLiteral("user");
      s.create_time = 1000 + i;
      ChatMessage m;
      m.msg = QStringLiteral("第%1条").arg(i);
      s.msg_List << m;
      ASSERT_GT(waitFor(ChatDb::instance().addEntry(s)), 0);
    }
  }
  // The back end's example questions, held until the gate opens.
  std::shared_ptr<Gate> holdExampleReply() {
    auto gate = std::make_shared<Gate>();
    backend.on("/chatV2/exampleQuestion", [gate](const Request& r) {
      // The content is the studio's usual answer and just its delivery waits. The handler shares
      // ownership of the gate and stays in force until backend.off() is called for the path.
      Reply reply = *ChatStudio::answer(r, [](const std::string&) { return std::nullopt; });
      reply.gate = gate;
      return reply;
    });
    return gate;
  }
  // Builds the stored form of the cache: a JSON object from bot id to the base64 of that bot's
  // compact JSON list. An empty list for b1 gives {"b1":"e30="}.
  static QString cacheOf(const QString& bot, const QJsonObject& list) {
    return QString::fromUtf8(QJsonDocument(QJsonObject{{bot, QString::fromLatin1(
        QJsonDocument(list).toJson(QJsonDocument::Compact).toBase64())}}).toJson(QJsonDocument::Compact));
  }
  static QStringList groupNames(const ChatLogic& l) {
    QStringList names;
    for (const QuestionGroup& g : l.state.exampleGroups) names << g.name;
    return names;
  }
};

TEST_F(OpeningTest, ABotChatStartsANewConversationAndPutsItsIntroAfterItsHistory) {
  storeEntries(QStringLiteral("b1"), 5);
  auto chat = open(QStringLiteral("b1"), false);
  auto list = std::make_shared<chatctl::FakeList>();
  // Set before init(), so that the scroll made during the opening is recorded.
  chat->state.listController = list;
  waitFor(chat->init(QStringLiteral("page")));
  ASSERT_TRUE(testsupport::waitAnswered(backend, "/chat/clear", 1));
  EXPECT_EQ(bodies("/chat/clear").front(), (QJsonObject{{"bot_id", "b1"}}));
  // The five stored entries take indexes 0 to 4, so the intro's place is 5, which is also the
  // index the list is scrolled to below.
  EXPECT_EQ(chat->state.demoPosition, 5);
  ASSERT_EQ(chat->state.sessions.size(), 5);
  EXPECT_EQ(chat->state.sessions.first()->msg_List[0].msg, QStringLiteral("第0条"));  // oldest first
  ASSERT_TRUE(settleUntil([&] { return !list->scrolledTo.empty(); }));
  EXPECT_EQ(list->scrolledTo, std::vector<int>{5});

  // The main chat keeps its conversation on the back end.
  registry().remove<ChatLogic>(chatHeroTag(QStringLiteral("b1")));
  // Nothing was stored for this bot, so its intro stands at 0 although b1 has history in the same
  // database.
  auto main = open(QStringLiteral("main"));
  waitFor(main->init(QStringLiteral("page")));
  // The second example request belongs to this opening. Waiting for its answer gives the opening
  // time to do its work before the unchanged count of "/chat/clear" is taken as proof that none
  // was sent.
  ASSERT_TRUE(testsupport::waitAnswered(backend, "/chatV2/exampleQuestion", 2));
  EXPECT_EQ(backend.requestCount("/chat/clear"), 1u);
  EXPECT_EQ(main->state.demoPosition, 0);
}

TEST_F(OpeningTest, CachedExamplesShowBeforeTheReplyWhichReplacesThem) {
  prefs().setText(QStringLiteral("CHAT_CONFIG_QA"),
                  cacheOf(QStringLiteral("b1"), QJsonObject{{"旧问题", QJsonArray{QJsonObject{{"question", "旧的"}}}}}));
  const auto gate = holdExampleReply();
  auto chat = open(QStringLiteral("b1"));
  // The gate is still closed, so this call can end with true on the strength of the cached copy
  // alone.
  EXPECT_TRUE(waitFor(chat->fetchExampleQuestions()));
  EXPECT_EQ(groupNames(*chat), QStringList{"旧问题"});
  gate->open();
  ASSERT_TRUE(testsupport::waitAnswered(backend, "/chatV2/exampleQuestion", 1));
  ASSERT_TRUE(settleUntil([&] { return chat->state.exampleGroups.size() == 2; }));
  // The sum over both groups is compared, so the test does not depend on which group holds two
  // questions and which holds one.
  EXPECT_EQ(chat->state.exampleGroups[0].questions.size() + chat->state.exampleGroups[1].questions.size(), 3);
  // The cache now holds the reply's groups.
  EXPECT_TRUE(ChatLogic::loadCachedQuestions(QStringLiteral("b1")).contains(QStringLiteral("写一首春天的诗")));

  // A reply whose list is a list changes neither the groups nor the cache.
  const QString cache = prefs().getText(QStringLiteral("CHAT_CONFIG_QA"));
  // Takes away the gated handler, so that the studio's own answer for the bot id set next is used.
  backend.off("/chatV2/exampleQuestion");
  chat->state.bot->bot_id = QStringLiteral("list-data");
  // A marker group: this bot id has no cache entry that could replace it, so any change would have
  // to come from the reply.
  chat->state.exampleGroups = {QuestionGroup{QStringLiteral("留下"), {}}};
  EXPECT_TRUE(waitFor(chat->fetchExampleQuestions()));
  EXPECT_EQ(groupNames(*chat), QStringList{"留下"});
  EXPECT_EQ(prefs().getText(QStringLiteral("CHAT_CONFIG_QA")), cache);
}

TEST_F(OpeningTest, SettingsAndTabs) {
  prefs().setBool(QStringLiteral("CHAT_SETTING_VOICE"), true);
  prefs().setInt(QStringLiteral("CHAT_SETTING_STYLE"), 3);
  auto one = open(QStringLiteral("one-model"));
  waitFor(one->initSetting());
  EXPECT_TRUE(one->state.voiceEnabled);
  EXPECT_EQ(one->state.style, 3);
  registry().remove<ChatLogic>(chatHeroTag(QStringLiteral("one-model")));

  // Answers of two models are never read aloud.
  auto chat = open(QStringLiteral("b1"));
  waitFor(chat->initSetting());
  // The stored voice setting is still true from above. The controller turns reading off for this
  // bot in its own state, while the offer to read aloud stays.
  EXPECT_FALSE(chat->state.voiceEnabled);
  EXPECT_TRUE(chat->state.readAloudOffered);
  EXPECT_TRUE(chat->state.voiceInputOffered);

  // Back on the chat tab the settings are read again; another tab drops the input's focus.
  prefs().setInt(QStringLiteral("CHAT_SETTING_STYLE"), 4);
  // Counted just before the event, so that the check below sees exactly one further request,
  // caused by the return to the tab.
  const size_t configs = backend.requestCount("/chatV2/config");
  appEventBus().fire(TabChangeEvent{0, TabType::chat, std::nullopt});
  ASSERT_TRUE(settleUntil([&] { return chat->state.style == 4; }));
  EXPECT_EQ(backend.requestCount("/chatV2/config"), configs + 1);
  // FakeFocus starts focused, so this shows that the event for the chat tab left the focus alone.
  EXPECT_TRUE(focus->focused);
  appEventBus().fire(TabChangeEvent{2, TabType::chat, std::nullopt});
  // Checked with no wait in between: the focus has to be dropped before fire() returns.
  EXPECT_FALSE(focus->focused);
}

// One history and the divider it should give. An expected 0 means no divider, and 7 means the
// starting value was left as it was.
struct DividerCase {
  const char* name;
  std::vector<int> minutesAgo;  // oldest first; ids 1, 2, ...
  qint64 intervalMinutes;
  qint64 expected;  // starting from 7
  int updates;
};

TEST_F(OpeningTest, NewChatDivider) {
  // In the first case, entries 1 and 2 are 10 and 9 minutes old, past the interval of 5, and entry
  // 3 is 1 minute old, so the divider goes to 3. In the second the newest entry is itself past the
  // interval, which gives 0. In the third no entry is old enough to end a run. An interval of 0
  // returns without even an update.
  const std::vector<DividerCase> cases = {
      {"an older run ends the latest one", {10, 9, 1}, 5, 3, 1},
      {"even the newest is old", {10, 9}, 5, 0, 1},
      {"all within keeps the divider", {3, 1}, 5, 7, 1},
      {"no interval, no work", {10, 9, 1}, 0, 7, 0},
  };
  auto chat = open(QStringLiteral("main"));
  int updates = 0;
  chat->onUpdate(chat->lifetime(), [&] { ++updates; });
  for (const DividerCase& c : cases) {
    AppLogic::ensureRegistered()->state.botSessionInterval = c.intervalMinutes;
    chat->state.sessions.clear();
    qint64 id = 1;
    for (int m : c.minutesAgo) {
      auto s = std::make_shared<ChatSession>();
      s->id = id++;
      // Taken from the chat's own clock, so that the ages agree with the time pickNewChatDivider()
      // compares them to.
      s->create_time = chatNowMs() - qint64(m) * 60'000;
      chat->state.sessions << s;
    }
    // No case has an entry with id 7, so a kept divider cannot be mistaken for a newly chosen one.
    chat->state.dividerSession = 7;
    updates = 0;
    chat->pickNewChatDivider();
    EXPECT_EQ(chat->state.dividerSession, c.expected) << c.name;
    EXPECT_EQ(updates, c.updates) << c.name;
  }
}

TEST_F(OpeningTest, AConversationReadBackAfterARestartKeepsEachQuestionWithItsAnswer) {
  AppLogic::ensureRegistered()->state.botSessionInterval = 30;
  const qint64 twoHoursAgo = chatNowMs() - 2 * 3600'000;
  // An older conversation stored the old way: the question's message row holds 0, and one
  // question is 0 in its entry's row too.
  ASSERT_TRUE(waitFor(ChatDb::instance().database()));
  {
    SqliteDb raw(chat_test::systemSqlite());
    ASSERT_TRUE(raw.open(dir.filePath(ChatDb::kFileName)));
    const QString t = QString::number(twoHoursAgo);
    const QString later = QString::number(twoHoursAgo + 60'000);
    // Entries 1 and 2 carry the old time t, though the message row of 1 holds 0. Entry 3 has 0 in
    // both rows, so its time can come just from its answer, entry 4, at t plus one minute.
    for (const QString& sql : QStringList{
             "INSERT INTO chat_message (id, bot, type, create_time, status) VALUES (1, 'main', 'user', " + t + ", 0)",
             "INSERT INTO chat_message_detail (cid, msg, model_info, msg_type, button, search, create_time, status) "
             "VALUES (1, '旧问题', '{}', '', '[]', '[]', 0, 0)",
             "INSERT INTO chat_message (id, bot, type, create_time, status) VALUES (2, 'main', 'bot', " + t + ", 0)",
             "INSERT INTO chat_message_detail (cid, msg, model_info, msg_type, button, search, create_time, status) "
             "VALUES (2, '旧回答', '{}', '', '[]', '[]', " + t + ", 0)",
             "INSERT INTO chat_message (id, bot, type, create_time, status) VALUES (3, 'main', 'user', 0, 0)",
             "INSERT INTO chat_message_detail (cid, msg, model_info, msg_type, button, search, create_time, status) "
             "VALUES (3, '更旧的写法', '{}', '', '[]', '[]', 0, 0)",
             "INSERT INTO chat_message (id, bot, type, create_time, status) VALUES (4, 'main', 'bot', " + later + ", 0)",
             "INSERT INTO chat_message_detail (cid, msg, model_info, msg_type, button, search, create_time, status) "
             "VALUES (4, '它的回答', '{}', '', '[]', '[]', " + later + ", 0)"})
      ASSERT_TRUE(raw.exec(sql)) << sql.toStdString() << raw.lastError().toStdString();
  }
  // A question asked now, over two lines, answered and stored.
  ChatStudio::SendScript answer;
  answer.pieces = {"现在的回答"};
  scriptSend({answer});
  // A single saved model, so the question gets one answer and the history grows by two entries.
  ChatDb::saveModels({chatctl::model(QStringLiteral("m1"))});
  auto chat = open(QStringLiteral("main"));
  waitFor(chat->init(QStringLiteral("page")));
  const QString asked = QStringLiteral("第一行\n第二行");
  Task<> turn = chat->submit(asked);
  ASSERT_TRUE(settleUntil([&] { return turn.isDone(); }));
  // Four old entries, the new question at index 4 and its answer at index 5.
  ASSERT_EQ(chat->state.sessions.size(), 6);
  const qint64 question = chat->state.sessions[4]->id;
  ASSERT_GT(question, 0);
  // The older entries lie two hours back, far past the 30 minute interval, so the latest run
  // starts at the new question.
  EXPECT_EQ(chat->state.dividerSession, question);

  // The restart: a new controller reads the file back.
  registry().remove<ChatLogic>(chatHeroTag(QStringLiteral("main")));
  logic.reset();
  // Closed so that the next controller opens the file again and reads what was really written.
  ChatDb::instance().close();
  // One minute is well inside the 30 minute interval, so the new question and its answer still
  // form the latest run when the divider is picked again.
  clock->advance(60'000);
  auto again = open(QStringLiteral("main"));
  waitFor(again->init(QStringLiteral("page")));
  const QList<std::shared_ptr<ChatSession>>& read = again->state.sessions;
  ASSERT_EQ(read.size(), 6);
  EXPECT_EQ(read[4]->msg_List.last().msg, asked) << "the line break kept";
  // If the question came back with time 0 it would count as old, and the divider would slip down
  // to the answer.
  EXPECT_EQ(again->state.dividerSession, question) << "above the new question, not between it and its answer";
  EXPECT_EQ(read[0]->create_time, twoHoursAgo) << "an old question reads at its entry's time";
  EXPECT_EQ(read[0]->msg_List[0].create_time, twoHoursAgo) << "its message row's 0 takes the entry's time";
  // Entry 4 was stored at t + 60,000 ms, and entry 3 takes over that time.
  EXPECT_EQ(read[2]->create_time, twoHoursAgo + 60'000) << "all 0: the time of its answer";
  EXPECT_EQ(read[4]->create_time, read[4]->msg_List.last().create_time);
  EXPECT_GT(read[4]->create_time, twoHoursAgo);
}

TEST_F(OpeningTest, FarFromEndAndInputLines) {
  auto chat = open(QStringLiteral("main"));
  auto list = std::make_shared<chatctl::FakeList>();
  list->max = 1000;
  chat->state.listController = list;
  // Comes after the list is set and before the first scroll, because the fake list reports an
  // offset only to listeners already added.
  chat->onHistoryLoaded({});
  // With an extent of 1000, offset 800 leaves 200 to the end and does not yet count as far; 799
  // leaves 201 and does.
  list->scrollTo(800);
  EXPECT_FALSE(chat->state.farFromEnd.get());
  list->scrollTo(799);
  EXPECT_TRUE(chat->state.farFromEnd.get());

  chat->state.inputWidth = 600;
  chat->resetInput(QStringLiteral("1\n2\n3"));
  EXPECT_EQ(chat->state.inputLines.get(), 3);
  chat->resetInput(QStringLiteral("1\n2\n3\n4\n5\n6\n7"));
  // The line count stops at 6 for seven lines of text, but the field keeps the whole text.
  EXPECT_EQ(chat->state.inputLines.get(), 6);
  EXPECT_EQ(field->value, QStringLiteral("1\n2\n3\n4\n5\n6\n7"));
  // A long line wraps at the field's width.
  chat->state.inputWidth = 200;
  // Sixty characters without a line break, so a count above 1 can come from wrapping alone.
  chat->calcLines(QString(60, QChar(0x4E2D)));
  EXPECT_GT(chat->state.inputLines.get(), 1);
  chat->calcLines(QString());
  // An empty input still takes up one line.
  EXPECT_EQ(chat->state.inputLines.get(), 1);
}

TEST_F(OpeningTest, QuestionCacheRoundTrip) {
  const QString json = QStringLiteral("{\"学习\":[{\"question\":\"怎样学好中文？\"}]}");
  // A bot name and a question outside Latin-1 show that the key and the base64 content both go
  // through UTF-8 unharmed.
  prefs().setText(QStringLiteral("CHAT_CONFIG_QA"), QStringLiteral("{\"broken\":5}"));
  ChatLogic::saveQuestionCache(QStringLiteral("机器人"), json);
  EXPECT_EQ(ChatLogic::loadCachedQuestions(QStringLiteral("机器人")), json);
  // The broken entry was no text: it is not kept.
  EXPECT_EQ(ChatLogic::readQuestionCache().keys(), QStringList{"机器人"});
  EXPECT_EQ(ChatLogic::loadCachedQuestions(QStringLiteral("别的")), QString());
}

// An older build cached whatever the service sent: 9.2 MB for 53,846 questions, read again at
// every start and rewritten with every later setting. The start reads it at little cost and
// leaves the store bounded: an entry larger than any bounded list is dropped unread, a
// smaller one is cut to what shows; other bots' entries stay.
TEST_F(OpeningTest, AnOversizedQuestionCacheIsCutOrDroppedAtTheStart) {
  // A count of 0 groups stands for an entry dropped as too large; the other cases are cut to the
  // limits given here.
  struct Case {
    const char* name;
    QJsonObject list;
    int groups;    // applied from the cache
    int perGroup;  // questions in each of them
  };
  QJsonObject emptyQuestions;
  {
    // Many items but little text: each empty object takes 3 bytes with its comma, so the list is
    // about 161,500 bytes and 215,400 characters in base64. That stays within the size bound, and
    // the list has to be cut by count.
    QJsonArray many;
    for (int i = 0; i < 53846; ++i) many.append(QJsonObject());
    emptyQuestions.insert(QStringLiteral("组"), many);
  }
  QJsonObject emptyGroups;
  // The numbers are padded with zeros because QJsonObject orders its keys as text; this way the
  // first groups by key are also the first by number.
  for (int g = 0; g < 10000; ++g) emptyGroups.insert(QStringLiteral("组%1").arg(g, 5, 10, QLatin1Char('0')), QJsonArray());
  const std::vector<Case> cases = {
      {"53,846 questions of the service's size", chatctl::exampleFlood(1, 53846), 0, 0},
      {"53,846 groups of the service's size", chatctl::exampleFlood(53846, 1), 0, 0},
      {"53,846 empty questions", emptyQuestions, 1, ChatLogic::kMaxQuestionsPerGroup},
      {"10,000 empty groups", emptyGroups, ChatLogic::kMaxExampleGroups, 0},
  };
  const QJsonObject otherList{{"别的", QJsonArray{QJsonObject{{"question", "留着"}}}}};
  const QString other = QString::fromLatin1(QJsonDocument(otherList).toJson(QJsonDocument::Compact).toBase64());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString entry = QString::fromLatin1(QJsonDocument(c.list).toJson(QJsonDocument::Compact).toBase64());
    // Ties the table to the constant: if the bound moves across one of these sizes, the case fails
    // here and not in a less clear check further down.
    ASSERT_EQ(entry.size() > ChatLogic::kMaxCachedQuestionsChars, c.groups == 0) << "only the larger are dropped";
    const QJsonObject store{{"other", other}, {"b1", entry}};
    prefs().setText(QStringLiteral("CHAT_CONFIG_QA"), QString::fromUtf8(QJsonDocument(store).toJson(QJsonDocument::Compact)));
    const auto gate = holdExampleReply();
    auto chat = open(QStringLiteral("b1"));

    // The cached copy is read and applied before the call returns.
    const double cpuStart = testsupport::threadCpuMs();
    // Not awaited: the call runs as far as its first suspension, and the closed gate keeps the
    // reply from replacing the cached groups before they are checked.
    Task<bool> fetched = chat->fetchExampleQuestions();
    // CPU time of this thread, so that waiting and other threads do not count towards the cost.
    const double cpuMs = testsupport::threadCpuMs() - cpuStart;
    std::printf("[ bound    ] cached %s read in %.0f ms of GUI-thread CPU\n", c.name, cpuMs);
    EXPECT_LT(cpuMs, testsupport::cpuBudgetMs(1000));

    ASSERT_EQ(chat->state.exampleGroups.size(), c.groups);
    // The keys come sorted, and the groups kept must be the first ones in that order.
    const QStringList names = c.list.keys();
    for (int g = 0; g < c.groups; ++g) {
      EXPECT_EQ(chat->state.exampleGroups[g].name, names[g]);
      EXPECT_EQ(chat->state.exampleGroups[g].questions.size(), c.perGroup);
    }
    // What stays stored is what was applied.
    const QMap<QString, QString> kept = ChatLogic::readQuestionCache();
    // Dropping or cutting the entry of b1 rewrites the store, so the other bot's entry is compared
    // character for character.
    EXPECT_EQ(kept.value(QStringLiteral("other")), other);
    if (c.groups == 0) {
      EXPECT_FALSE(kept.contains(QStringLiteral("b1")));
    } else {
      const std::optional<QJsonValue> stored = json::parse(ChatLogic::loadCachedQuestions(QStringLiteral("b1")).toUtf8());
      ASSERT_TRUE(stored && stored->isObject());
      EXPECT_EQ(QuestionGroup::listFromJson(stored->toObject()), chat->state.exampleGroups);
    }
    // Measured on the whole store with both bots, since this is the text written out again with
    // later settings.
    EXPECT_LT(prefs().getText(QStringLiteral("CHAT_CONFIG_QA")).size(), 4096);

    // The reply still replaces them.
    gate->open();
    ASSERT_TRUE(settleUntil([&] { return fetched.isDone(); }));
    // The reply's groups are awaited by name, because in the first two cases there were no groups
    // before it and in the others there were groups of the cache.
    ASSERT_TRUE(settleUntil([&] { return groupNames(*chat).contains(QStringLiteral("学习")); }));
    EXPECT_EQ(chat->state.exampleGroups.size(), 2);
    registry().remove<ChatLogic>(chatHeroTag(QStringLiteral("b1")));
    logic.reset();
    // The handler holds this round's gate; the next round registers one with a gate of its own.
    backend.off("/chatV2/exampleQuestion");
  }
}

// Questions few but long still make no entry past the bound, and a save drops any such entry
// an older build left.
TEST_F(OpeningTest, TheStoreKeepsNoEntryTooLargeToBeABoundedCopy) {
  const QString small = QString::fromLatin1(QByteArray("{\"组\":[]}").toBase64());
  // The letter A is a valid base64 digit, so this entry is ruled out by its length and not by its
  // content.
  const QJsonObject older{{"older", QString(ChatLogic::kMaxCachedQuestionsChars + 4, QLatin1Char('A'))}, {"small", small}};
  prefs().setText(QStringLiteral("CHAT_CONFIG_QA"), QString::fromUtf8(QJsonDocument(older).toJson(QJsonDocument::Compact)));
  QJsonArray longQuestions;
  // Each question takes about 0.4 of the bound: a tenth of it in characters, times 3 bytes in
  // UTF-8, times 4/3 in base64. Three questions are already too many, though the number of
  // questions is within its limit.
  for (int i = 0; i < ChatLogic::kMaxQuestionsPerGroup; ++i)
    longQuestions.append(QJsonObject{{"question", QString(ChatLogic::kMaxCachedQuestionsChars / 10, QChar(0x95EE))}});
  LogCapture logs;
  ChatLogic::saveQuestionCache(QStringLiteral("b1"), QString::fromUtf8(QJsonDocument(QJsonObject{{"组", longQuestions}}).toJson()));
  EXPECT_TRUE(logs.contains(QStringLiteral("ChatLogic update local data error ")));
  // The refused save still cleans the store: b1 is not added, the oversized entry is gone and the
  // small one remains.
  EXPECT_EQ(ChatLogic::readQuestionCache().keys(), QStringList{"small"});
  ChatLogic::saveQuestionCache(QStringLiteral("b1"), QStringLiteral("{\"组\":[]}"));
  EXPECT_EQ(ChatLogic::readQuestionCache().keys(), (QStringList{"b1", "small"}));
  EXPECT_EQ(ChatLogic::loadCachedQuestions(QStringLiteral("b1")), QStringLiteral("{\"组\":[]}"));
}

// ---- The picture

QString writeJpeg(const QString& path, int w, int h) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(Qt::darkCyan);
  // EXPECT and not ASSERT, because the function returns a value and ASSERT can leave only a void
  // function.
  EXPECT_TRUE(image.save(path, "JPG"));
  return path;
}

TEST_F(OpeningTest, PictureUpload) {
  const QString picked = writeJpeg(dir.filePath(QStringLiteral("photo.jpg")), 2048, 1536);
  auto chat = open(QStringLiteral("main"));
  std::vector<double> progress;
  // Observed before the upload starts, so that the very first value, 0.1, is recorded too.
  chat->state.uploadProgress.observe(chat->lifetime(), [&] { progress.push_back(chat->state.uploadProgress.get()); });
  Task<> upload = chat->uploadChatImage(picked);
  ASSERT_TRUE(settleUntil([&] { return upload.isDone(); }));
  EXPECT_EQ(chat->state.imageStatus, ChatImageStatus::uploaded);
  // A copy, so that its path is still known after clearChatImage() has reset the state.
  const PickedImage p = chat->state.pickedImage.get();
  EXPECT_TRUE(p.image.startsWith(QStringLiteral("http"))) << p.image.toStdString();
  EXPECT_EQ(p.image_width, 2048);
  EXPECT_TRUE(p.path.endsWith(QStringLiteral("photo_compress.jpg")));
  EXPECT_TRUE(isInsideAppTempDir(p.path));
  EXPECT_TRUE(QFile::exists(picked));  // the user's own file stays
  // The two fixed steps 0.1 and 0.2, at least one value from the transfer, and the closing 1.0.
  ASSERT_GE(progress.size(), 4u);
  EXPECT_DOUBLE_EQ(progress[0], 0.1);
  EXPECT_DOUBLE_EQ(progress[1], 0.2);
  // Covers the values between the fixed steps and the last one; the transfer may not report more
  // than 0.99 before the upload as a whole is done.
  for (size_t i = 2; i + 1 < progress.size(); ++i) {
    EXPECT_GT(progress[i], 0.19);
    EXPECT_LE(progress[i], 0.99 + 1e-9);
  }
  EXPECT_DOUBLE_EQ(progress.back(), 1.0);
  EXPECT_EQ(backend.lastRequest("/upload/preSign")->bodyObject().value(QStringLiteral("scene")).toString(),
            QStringLiteral("chat"));

  // Removing it deletes the compressed copy.
  chat->clearChatImage();
  // The compressed copy in the temporary folder is the program's own to delete, unlike the picked
  // file checked above.
  EXPECT_FALSE(QFile::exists(p.path));
  EXPECT_EQ(chat->state.imageStatus, ChatImageStatus::none);
}

TEST_F(OpeningTest, PictureFailures) {
  struct Case {
    const char* name;
    std::function<void(localbackend::LocalBackend&)> arrange;
    QStringList toasts;
  };
  const std::vector<Case> cases = {
      {"unsafe",
       [](localbackend::LocalBackend& b) {
         b.on("/upload/checkImageSafety", [](const Request&) { return Reply::ok(QJsonObject{{"result", 0}}); });
       },
       {tr_("chat_image_unsafe")}},
      {"pre-sign refused",
       [](localbackend::LocalBackend& b) {
         b.on("/upload/preSign", [](const Request&) { return Reply::failure(10500, "稍后再试"); });
       },
       {}},
      {"PUT refused", [](localbackend::LocalBackend& b) { b.setUploadMode(localbackend::LocalBackend::UploadMode::Refuse); },
       {}},
  };
  for (const Case& c : cases) {
    // Puts the usual behaviour back first, so that each case fails at its own step and not at one
    // arranged by the case before.
    backend.off("/upload/checkImageSafety");
    backend.off("/upload/preSign");
    backend.setUploadMode(localbackend::LocalBackend::UploadMode::Accept);
    c.arrange(backend);
    hooks.toasts.clear();
    auto chat = open(QStringLiteral("main"));
    Task<> upload = chat->uploadChatImage(writeJpeg(dir.filePath(QStringLiteral("p.jpg")), 64, 64));
    ASSERT_TRUE(settleUntil([&] { return upload.isDone(); })) << c.name;
    EXPECT_EQ(chat->state.imageStatus, ChatImageStatus::failed) << c.name;
    // A failed upload must leave no picture address that could be sent along with a question.
    EXPECT_TRUE(chat->state.pickedImage.get().image.isEmpty()) << c.name;
    // The back end's own refusal may toast too; the unsafe picture says so.
    for (const QString& t : c.toasts) EXPECT_TRUE(hooks.toasts.contains(t)) << c.name;
    registry().remove<ChatLogic>(chatHeroTag(QStringLiteral("main")));
    logic.reset();
  }
}

// ---- Broken input

TEST_F(OpeningTest, BrokenInputTakesTheFailurePath) {
  // What to break, the call that meets it and the log line proving that the intended failure path
  // was taken.
  struct Case {
    const char* name;
    std::function<void(OpeningTest&)> arrange;
    std::function<Task<>(ChatLogic&)> act;
    QString logLine;
  };
  auto sendOne = [](ChatStudio::SendScript script) {
    // Returns the arrangement for later use, so the script is captured by value. One saved model
    // means one request and one broken answer.
    return [script](OpeningTest& t) {
      ChatDb::saveModels({chatctl::model(QStringLiteral("m1"))});
      t.scriptSend({script});
    };
  };
  auto ask = [](ChatLogic& l) { return l.submit(QStringLiteral("问")); };
  // Wraps the call because it yields a bool, while the table wants a task without a result.
  auto examples = [](ChatLogic& l) -> Task<> { co_await l.fetchExampleQuestions(); };
  ChatStudio::SendScript trailer;
  trailer.pieces = {"甲"};
  trailer.rawTrailer = "not json";
  ChatStudio::SendScript buttonText;
  buttonText.pieces = {"甲"};
  // The answer itself is fine; the failure comes from the field beside it, which has the wrong
  // JSON type.
  buttonText.finalData = QJsonObject{{"answer", "甲"}, {"button", "upgrade_model"}};
  ChatStudio::SendScript searchItem;
  searchItem.pieces = {"甲"};
  searchItem.finalData = QJsonObject{{"answer", "甲"}, {"search", QJsonArray{1}}};
  const std::vector<Case> cases = {
      {"a trailer that is no JSON", sendOne(trailer), ask, QStringLiteral("streamEndCallback isStream: true, success: false")},
      {"button as a text", sendOne(buttonText), ask, QStringLiteral("streamComplateCallback error ")},
      {"a search item that is no map", sendOne(searchItem), ask, QStringLiteral("streamComplateCallback error ")},
      {"model items of the wrong type",
       [](OpeningTest& t) {
         t.backend.on("/chatV2/config", [](const Request&) {
           // The id is a number where a text is expected. No models are saved in this case, so the
           // question has to be asked with the configuration as the source of models.
           return Reply::ok(QJsonObject{{"model", QJsonArray{QJsonObject{{"model_id", 5}}}}});
         });
       },
       ask, QStringLiteral("ChatLogic fetchConfig error ")},
      {"an example item that is no map",
       [](OpeningTest& t) {
         t.backend.on("/chatV2/exampleQuestion", [](const Request&) {
           return Reply::ok(QJsonObject{{"list", QJsonObject{{"学习", QJsonArray{1}}}}});
         });
       },
       [](ChatLogic& l) -> Task<> {
         co_await l.fetchExampleQuestions();
       },
       QStringLiteral("ChatLogic _fetchDataQa error ")},
      {"a question cache that is no JSON",
       [](OpeningTest&) { prefs().setText(QStringLiteral("CHAT_CONFIG_QA"), QStringLiteral("{不是")); }, examples,
       QStringLiteral("ChatLogic load local data error ")},
      {"a question cache that is no map",
       [](OpeningTest&) { prefs().setText(QStringLiteral("CHAT_CONFIG_QA"), QStringLiteral("[1,2]")); }, examples,
       QStringLiteral("ChatLogic load local data error ")},
      {"a question cache entry that is no base64",
       [](OpeningTest&) { prefs().setText(QStringLiteral("CHAT_CONFIG_QA"), QStringLiteral("{\"b1\":\"%%%\"}")); },
       examples, QStringLiteral("ChatLogic load bot local data error ")},
  };
  for (const Case& c : cases) {
    // A new capture for each case, because several cases expect the same log line and an earlier
    // one must not satisfy a later check.
    LogCapture logs;
    // Undoes whatever an earlier case may have arranged: the cache, the saved models and the three
    // replies.
    prefs().remove(QStringLiteral("CHAT_CONFIG_QA"));
    ChatDb::saveModels({});
    backend.off("/chatV2/send");
    backend.off("/chatV2/config");
    backend.off("/chatV2/exampleQuestion");
    c.arrange(*this);
    auto chat = open(QStringLiteral("b1"));
    Task<> done = c.act(*chat);
    ASSERT_TRUE(settleUntil([&] { return done.isDone(); })) << c.name;
    // The line may be logged after the task is done, for instance when a reply arrives behind a
    // cached result, so it gets two more seconds. The check below decides the outcome.
    settleUntil([&] { return logs.contains(c.logLine); }, 2000);
    EXPECT_TRUE(logs.contains(c.logLine)) << c.name;
    EXPECT_TRUE(chat->state.sessions.isEmpty()) << c.name;  // a broken answer rolls back
    // A controller left in the generating state would not be ready for another question, so the
    // failure path has to end it.
    EXPECT_FALSE(chat->state.generating.get()) << c.name;
    registry().remove<ChatLogic>(chatHeroTag(QStringLiteral("b1")));
    logic.reset();
  }
}

}  // namespace
