// The question turn: every answer model asked at once with one request id, the streams typed
// into their messages, storing, rolling back, stopping, the loss of the network and a
// conversation cleared while it answers.

#include <gtest/gtest.h>

#include <QtCore/QJsonArray>
#include <QtCore/QRegularExpression>
#include <QtCore/QSet>
#include <memory>
#include <ostream>
#include <vector>

#include "app/core/translations.h"
#include "app/shell/rating_prompt.h"
#include "tests/chat_controller/chat_fixture.h"

namespace {

using localbackend::ChatStudio;
using localbackend::Gate;
using Script = ChatStudio::SendScript;

// What is done to the turn while it runs, one branch of Scenario's switch for each. The values
// that act once text has come (stopAfterText, networkLoss, secondQuestion, clearDialogue) also
// stand in the condition that hands out gates; a new one of that kind must be added there too, or
// its stream may end before the test acts.
enum class During { nothing, stopAfterText, stopBeforeText, networkLoss, secondQuestion, clearDialogue };

// The rows fill this by position, inputs first and expectations after, so a field put in the
// middle shifts the values of every row.
struct TurnCase {
  const char* name;
  int storedModels;  // 0: none stored, the bot's configuration is fetched
  QString bot;
  std::vector<Script> scripts;
  During during = During::nothing;
  QString text = QStringLiteral("你好");
  QString picture;  // an uploaded picture's address
  bool voiceMode = false;
  // Expected:
  int sends;
  bool stored;
  // 2 for a kept exchange, the question and the bot's entry with all its answers; 0 after a
  // roll-back or a clearing.
  int sessionsLeft;
  QString inputAfter;
  // One stop request for each stream still running, so the network loss with two models expects 2.
  int stopPosts = 0;
  QStringList toasts;
  QStringList answers;  // the answer messages' texts when stored
};

Script plain(std::vector<std::string> pieces) {
  Script s;
  s.pieces = std::move(pieces);
  return s;
}
// The table passes a null gate and Scenario puts a new one in for each run. A gate made here would
// be shared by every copy of the row, since a copied Script points at the same one.
Script heldAfter(std::vector<std::string> pieces, std::shared_ptr<Gate> gate) {
  Script s;
  s.pieces = std::move(pieces);
  s.holdAfterPieces = std::move(gate);
  return s;
}
// Has no pieces, so the gate loop passes it by, and a test using it cannot wait for text.
Script held() {
  Script s;
  s.held = true;
  return s;
}
// Carries a piece as well as the error code, so the rows with it also check that half an answer is
// not kept.
Script failing() {
  Script s;
  s.pieces = {"半"};
  s.code = 12345;
  return s;
}

std::vector<TurnCase> turnCases() {
  const QString network = tr_("global_chat_network_error");
  const QString chating = tr_("chat_toast_chating");
  std::vector<TurnCase> c;
  // Read the end of a row as sends, stored, sessions left, input, stop requests, toasts, answers.
  // Here two requests go, two sessions stay, the input ends empty, nothing is stopped or toasted,
  // and the first model's pieces "甲" and "一" join into "甲一".
  c.push_back({"two models answer and are stored", 2, "b1", {plain({"甲", "一"}), plain({"乙"})}, During::nothing,
               QStringLiteral("你好"), {}, false, 2, true, 2, QString(), 0, {}, {"甲一", "乙"}});
  // The first model answers well, yet nothing of the exchange is kept: an exchange is stored whole
  // or not at all.
  c.push_back({"one failing model drops the exchange", 2, "b1", {plain({"甲"}), failing()}, During::nothing,
               QStringLiteral("你好"), {}, false, 2, false, 0, QStringLiteral("你好"), 0, {"回答失败"}, {}});
  // The field holds the question before the turn starts, so an empty field at the end shows that
  // it was cleared and that the roll-back did not refill it.
  c.push_back({"a failed exchange in voice mode leaves the input empty", 2, "b1", {plain({"甲"}), failing()},
               During::nothing, QStringLiteral("你好"), {}, true, 2, false, 0, QString(), 0, {"回答失败"}, {}});
  // In a plain paragraph the mark follows the text directly, with no line break between.
  c.push_back({"a stop after some text keeps it with the stop's answer", 1, "b1", {heldAfter({"部分"}, nullptr)},
               During::stopAfterText, QStringLiteral("你好"), {}, false, 1, true, 2, QString(), 1, {},
               {"部分（已停止）"}});
  // The stop's mark stands after the answer's last block, not in its table or its code.
  c.push_back({"a stop inside a table puts the mark after it", 1, "b1",
               {heldAfter({"| 城市 | 人口 |\n", "|---|---|\n| 北京 | 2189 |"}, nullptr)}, During::stopAfterText,
               QStringLiteral("你好"), {}, false, 1, true, 2, QString(), 1, {},
               {"| 城市 | 人口 |\n|---|---|\n| 北京 | 2189 |\n\n（已停止）"}});
  // The pieces leave the fence open. The stored answer gains a closing fence line, then a blank
  // line and the mark; without the closing line the mark would be read as code. The last piece
  // already ends its line, so no extra break comes before the fence.
  c.push_back({"a stop inside a code fence closes it before the mark", 1, "b1",
               {heldAfter({"示例：\n```python\n", "print(1)\n"}, nullptr)}, During::stopAfterText,
               QStringLiteral("你好"), {}, false, 1, true, 2, QString(), 1, {},
               {"示例：\n```python\nprint(1)\n```\n\n（已停止）"}});
  // The blank line has ended the table, so "总之" is a paragraph of its own and the mark joins it as
  // in plain text.
  c.push_back({"a stop in a paragraph after a table keeps the mark in it", 1, "b1",
               {heldAfter({"| 甲 |\n|---|\n| 1 |\n\n", "总之"}, nullptr)}, During::stopAfterText,
               QStringLiteral("你好"), {}, false, 1, true, 2, QString(), 1, {}, {"| 甲 |\n|---|\n| 1 |\n\n总之（已停止）"}});
  // The text already ends in a blank line, so the mark follows with no further break; compare the
  // table row above, where two are added.
  c.push_back({"a stop after a blank line below a table leaves the text", 1, "b1",
               {heldAfter({"| 甲 |\n|---|\n| 1 |\n\n"}, nullptr)}, During::stopAfterText, QStringLiteral("你好"), {},
               false, 1, true, 2, QString(), 1, {}, {"| 甲 |\n|---|\n| 1 |\n\n（已停止）"}});
  // No text came, so there is nothing to keep and the question returns to the input, but the
  // running request is still told to stop.
  c.push_back({"a stop before any text rolls back", 1, "b1", {held()}, During::stopBeforeText,
               QStringLiteral("你好"), {}, false, 1, false, 0, QStringLiteral("你好"), 1, {}, {}});
  // Two streams give two stop requests but a single toast.
  c.push_back({"network loss stops both streams", 2, "b1", {heldAfter({"甲"}, nullptr), heldAfter({"乙"}, nullptr)},
               During::networkLoss, QStringLiteral("你好"), {}, false, 2, true, 2, QString(), 2, {network},
               {"甲（已停止）", "乙（已停止）"}});
  // The second question is refused with a toast and not sent. The first answer has no mark,
  // because its gate is opened and it runs to its own end.
  c.push_back({"a second question waits its turn", 1, "b1", {heldAfter({"甲"}, nullptr)}, During::secondQuestion,
               QStringLiteral("你好"), {}, false, 1, true, 2, QString(), 0, {chating}, {"甲"}});
  c.push_back({"a picture without text asks the default prompt", 1, "b1", {plain({"图"})}, During::nothing,
               QString(), QStringLiteral("https://cos.example.com/chat/a.jpg"), false, 1, true, 2, QString(), 0, {},
               {"图"}});
  // The ideographic space U+3000 counts as a blank like the others. The field keeps exactly what
  // was typed, and the script stays unused because no request goes.
  c.push_back({"only blanks is not sent", 1, "b1", {plain({"不该有"})}, During::nothing,
               QStringLiteral(" \n\t\u3000 \n"), {}, false, 0, false, 0, QStringLiteral(" \n\t\u3000 \n"), 0,
               {tr_("chat_toast_empty")}, {}});
  c.push_back({"a picture with only blanks asks the default prompt", 1, "b1", {plain({"图"})}, During::nothing,
               QStringLiteral("  \n "), QStringLiteral("https://cos.example.com/chat/b.jpg"), false, 1, true, 2,
               QString(), 0, {}, {"图"}});
  // Trimming only decides whether there is a question at all; the blanks and line breaks are sent
  // and stored unchanged.
  c.push_back({"a question with blanks round it goes as typed", 1, "b1", {plain({"好"})}, During::nothing,
               QStringLiteral("  第一行\n\n   第二行  "), {}, false, 1, true, 2, QString(), 0, {}, {"好"}});
  c.push_back({"a 6000-character question is sent and answered", 1, "b1", {plain({"收到"})}, During::nothing,
               QString(6000, QChar(0x95EE)), {}, false, 1, true, 2, QString(), 0, {}, {"收到"}});
  c.push_back({"no models anywhere rolls back", 0, "list-data", {}, During::nothing, QStringLiteral("你好"), {},
               false, 0, false, 0, QStringLiteral("你好"), 0, {}, {}});
  // Unlike a roll-back, a clearing does not put the question back in the input.
  c.push_back({"a conversation cleared meanwhile keeps nothing", 1, "b1", {heldAfter({"甲"}, nullptr)},
               During::clearDialogue, QStringLiteral("你好"), {}, false, 1, false, 0, QString(), 1, {}, {}});
  return c;
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in TurnCase's namespace;
// without it a failing row would be printed as raw bytes.
void PrintTo(const TurnCase& c, std::ostream* os) { *os << c.name; }

class TurnTest : public chatctl::ChatFixture, public ::testing::WithParamInterface<TurnCase> {};

// Runs one row: prepares streams, models and picture, submits, acts on the running turn, waits for
// its end, then checks the requests, the screen's state and the stored history in turn.
TEST_P(TurnTest, Scenario) {
  // A copy, since GetParam gives a const reference and the loop below writes gates into the
  // scripts.
  TurnCase tc = GetParam();
  // Each held stream gets a gate of its own.
  std::vector<std::shared_ptr<Gate>> gates;
  // Only scripts with pieces get a gate, and only in cases that act after text: the pieces arrive,
  // then the stream waits. With two scripts under networkLoss this makes two gates, so neither
  // stream can end first.
  for (Script& s : tc.scripts)
    if (s.pieces.size() && !s.held && (tc.during == During::stopAfterText || tc.during == During::networkLoss ||
                                       tc.during == During::secondQuestion || tc.during == During::clearDialogue)) {
      s.holdAfterPieces = std::make_shared<Gate>();
      gates.push_back(s.holdAfterPieces);
    }
  scriptSend(tc.scripts);
  QList<ChatModel> models;
  for (int i = 0; i < tc.storedModels; ++i) models << chatctl::model(QStringLiteral("m%1").arg(i + 1));
  // A count of 0 saves an empty list, which sends the turn to the bot's configuration.
  ChatDb::saveModels(models);
  chatctl::FakeConnectivity connectivity;
  auto chat = open(tc.bot);
  chat->state.voiceInputMode = tc.voiceMode;
  // Puts the picture in place as already uploaded, so neither the picker nor an upload takes part.
  if (!tc.picture.isEmpty()) {
    PickedImage p;
    p.image = tc.picture;
    chat->state.pickedImage = p;
    chat->state.imageStatus = ChatImageStatus::uploaded;
  }
  // submit gets the text as an argument; the field is filled too because the checks on the input
  // compare what it holds after the turn.
  field->setText(tc.text);

  // Kept in a variable, not awaited, so that the switch can act while the turn runs.
  Task<> turn = chat->submit(tc.text);
  // True once the last of at least two sessions has messages and all of them have status 1. With
  // two models, one started stream is not enough. The loop passes over an empty list, so the
  // return line has to rule that out.
  auto textArrived = [&] {
    if (chat->state.sessions.size() < 2) return false;
    for (const ChatMessage& m : chat->state.sessions.last()->msg_List)
      if (m.status != 1) return false;
    return !chat->state.sessions.last()->msg_List.isEmpty();
  };
  switch (tc.during) {
    case During::nothing:
      break;
    case During::stopAfterText:
      ASSERT_TRUE(settleUntil(textArrived));
      chat->stopAnswers();
      break;
    case During::stopBeforeText:
      // Text cannot come here, so the request's arrival is the sign that there is something to
      // stop.
      ASSERT_TRUE(settleUntil([&] { return backend.requestCount("/chatV2/send") == 1; }));
      chat->stopAnswers();
      break;
    case During::networkLoss:
      ASSERT_TRUE(settleUntil(textArrived));
      // The change alone has to stop the streams; stopAnswers is not called here.
      connectivity.change({QStringLiteral("none")});
      break;
    case During::secondQuestion: {
      ASSERT_TRUE(settleUntil(textArrived));
      Task<> second = chat->submit(QStringLiteral("再问"));
      // The gates are still shut, so this returns only if the second submit ends by itself instead
      // of queuing behind the first.
      waitFor(std::move(second));
      EXPECT_EQ(chat->state.sessions.size(), 2);
      // Lets the first turn finish; with its stream held, the wait after the switch would run out.
      for (auto& g : gates) g->open();
      break;
    }
    case During::clearDialogue:
      ASSERT_TRUE(settleUntil(textArrived));
      chat->clearDialogue();
      break;
  }
  // Storing and rolling back belong to the turn, so state and history are final only once it is
  // done.
  ASSERT_TRUE(settleUntil([&] { return turn.isDone(); })) << tc.name;

  EXPECT_EQ(backend.requestCount("/chatV2/send"), size_t(tc.sends)) << tc.name;
  // An ASSERT, because the stored rows index sessions 0 and 1 further down.
  ASSERT_EQ(chat->state.sessions.size(), tc.sessionsLeft) << tc.name;
  EXPECT_EQ(field->value, tc.inputAfter) << tc.name;
  EXPECT_EQ(hooks.toasts, tc.toasts) << tc.name;
  EXPECT_FALSE(chat->state.generating.get());
  EXPECT_FALSE(chat->state.answering.get());
  EXPECT_EQ(backend.requestCount("/chatV2/stop"), size_t(tc.stopPosts)) << tc.name;

  // One request id, model_sort by position, the body's keys.
  const auto sent = bodies("/chatV2/send");
  // Sets, as the requests may arrive in any order. A repeated model_sort still shows: two sends
  // both numbered 1 give {1}, not the expected {1, 2}.
  QSet<QString> requestIds;
  QSet<qint64> sorts;
  for (const QJsonObject& b : sent) {
    // QJsonObject returns its keys sorted, so the expected list must be alphabetical. A missing or
    // an extra key fails, and image is present even when no picture is sent.
    EXPECT_EQ(QStringList(b.keys()),
              (QStringList{"bot_id", "image", "model_id", "model_sort", "question", "reply_character", "reply_style",
                           "request_id", "stream"}))
        << tc.name;
    requestIds << b.value(QStringLiteral("request_id")).toString();
    sorts << b.value(QStringLiteral("model_sort")).toInteger();
    EXPECT_EQ(b.value(QStringLiteral("bot_id")).toString(), tc.bot);
    EXPECT_EQ(b.value(QStringLiteral("stream")).toInteger(), 1);
    EXPECT_EQ(b.value(QStringLiteral("reply_style")).toInteger(), 2);
    EXPECT_EQ(b.value(QStringLiteral("image")).toString(), tc.picture);
    EXPECT_EQ(b.value(QStringLiteral("question")).toString(),
              tc.text.trimmed().isEmpty() ? tr_("chat_image_default_prompt") : tc.text);
  }
  // Rows that send nothing have no request id, and the check for exactly one would fail.
  if (!sent.empty()) {
    EXPECT_EQ(requestIds.size(), 1) << tc.name;
    QSet<qint64> expected;
    for (int i = 1; i <= tc.sends; ++i) expected << i;
    EXPECT_EQ(sorts, expected) << tc.name;
  }
  // The stop notices carry the text so far and this turn's request.
  for (const QJsonObject& b : bodies("/chatV2/stop")) {
    EXPECT_EQ(QStringList(b.keys()),
              (QStringList{"answer", "bot_id", "model_id", "model_sort", "question", "request_id"}));
    EXPECT_TRUE(requestIds.contains(b.value(QStringLiteral("request_id")).toString()));
  }

  // Read back from the database, not from the chat's state, so it shows what would be there on the
  // next opening.
  const QList<ChatSession> history = waitFor(ChatDb::instance().queryHistory(tc.bot));
  EXPECT_EQ(history.size(), tc.stored ? 2 : 0) << tc.name;
  // What is stored is what was shown.
  for (const ChatSession& entry : history) {
    if (entry.type != QLatin1String("bot")) continue;
    QStringList storedAnswers;
    for (const ChatMessage& m : entry.msg_List) storedAnswers << m.msg;
    EXPECT_EQ(storedAnswers, tc.answers) << tc.name;
  }
  // Counts stored exchanges, not answers: two models answering one question still add 1.
  EXPECT_EQ(prefs().getInt(QLatin1String(kRatingPopChatNums)), tc.stored ? 1 : 0) << tc.name;
  if (tc.stored) {
    const ChatSession& user = *chat->state.sessions[0];
    const ChatSession& bot = *chat->state.sessions[1];
    EXPECT_GT(user.id, 0);
    EXPECT_GT(bot.id, 0);
    // The picture, when there is one, comes first, so last() is the question's text in both cases.
    EXPECT_EQ(user.msg_List.size(), tc.picture.isEmpty() ? 1 : 2);
    EXPECT_EQ(user.msg_List.last().msg, tc.text.trimmed().isEmpty() ? tr_("chat_image_default_prompt") : tc.text);
    // Every message keeps the time its question was asked.
    EXPECT_GT(user.create_time, 0);
    for (const ChatMessage& m : user.msg_List) EXPECT_EQ(m.create_time, user.create_time) << tc.name;
    if (!tc.picture.isEmpty()) {
      EXPECT_EQ(user.msg_List[0].msg_type, QStringLiteral("image"));
      EXPECT_EQ(user.msg_List[0].msg, tc.picture);
      EXPECT_EQ(chat->state.imageStatus, ChatImageStatus::none);  // sent, so no longer attached
    }
    QStringList answers;
    for (const ChatMessage& m : bot.msg_List) {
      answers << m.msg;
      // displayText is held apart from msg; the two must end equal, the stop's mark included.
      EXPECT_EQ(m.displayText->get(), m.msg) << tc.name;
      // The status was 1 while text was arriving and must be back to 0, after a stop as well.
      EXPECT_EQ(m.status, 0);
      EXPECT_EQ(m.cid, bot.id);
    }
    EXPECT_EQ(answers, tc.answers) << tc.name;
  }
}

INSTANTIATE_TEST_SUITE_P(Turns, TurnTest, ::testing::ValuesIn(turnCases()),
                         [](const ::testing::TestParamInfo<TurnCase>& info) {
                           QString name = QString::fromUtf8(info.param.name);
                           // Test names may hold only letters, digits and underscores, so "a
                           // 6000-character question" becomes "a_6000_character_question". Names
                           // must still differ after this, so two rows may not differ in
                           // punctuation alone.
                           name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]")), QStringLiteral("_"));
                           return name.toStdString();
                         });

}  // namespace

namespace {

using DroppedTurnTest = chatctl::ChatFixture;

// A question whose connection closes after it went: asked once, the network failure shown,
// the exchange rolled back with the question back in the input.
TEST_F(DroppedTurnTest, AQuestionWhoseConnectionDropsArrivesOnceAndShowsItsFailure) {
  // Answers every request to this path the same way, so a repeated question would be counted as
  // well.
  backend.on("/chatV2/send", [](const localbackend::Request&) {
    localbackend::Reply r;
    r.drop = localbackend::Reply::Drop::BeforeReply;
    return r;
  });
  ChatDb::saveModels({chatctl::model(QStringLiteral("m1"))});
  chatctl::FakeConnectivity connectivity;
  auto chat = open(QStringLiteral("b1"));
  field->setText(QStringLiteral("你好"));
  Task<> turn = chat->submit(QStringLiteral("你好"));
  ASSERT_TRUE(settleUntil([&] { return turn.isDone(); }));
  // The result is not checked, because running out the time is the good outcome; without this wait
  // a late repeat would escape the count below.
  pumpUntil([&] { return backend.requestCount("/chatV2/send") > 1; }, 300);  // a repeat goes at once
  EXPECT_EQ(backend.requestCount("/chatV2/send"), 1u);
  EXPECT_EQ(hooks.toasts, QStringList({tr_("global_chat_network_error")}));
  EXPECT_EQ(chat->state.sessions.size(), 0);
  EXPECT_EQ(field->value, QStringLiteral("你好"));
  EXPECT_FALSE(chat->state.generating.get());
}

using CannedTurnTest = chatctl::ChatFixture;

// The local back end's own answers: markdown with code and a table, and one that cites search
// results and offers the upgrade; the final payload's button and links reach the message.
TEST_F(CannedTurnTest, TheFinalPayloadsButtonAndLinksReachTheMessages) {
  // No script is set, so the local back end's own answers are used; two models are needed to get
  // both of them.
  ChatDb::saveModels({chatctl::model(QStringLiteral("m1")), chatctl::model(QStringLiteral("m2"))});
  auto chat = open(QStringLiteral("b1"));
  Task<> turn = chat->submit(QStringLiteral("讲讲"));
  ASSERT_TRUE(settleUntil([&] { return turn.isDone(); }));
  ASSERT_EQ(chat->state.sessions.size(), 2);
  const ChatSession& bot = *chat->state.sessions[1];
  ASSERT_EQ(bot.msg_List.size(), 2);
  EXPECT_TRUE(bot.msg_List[0].msg.contains(QStringLiteral("```python")));
  EXPECT_TRUE(bot.msg_List[0].msg.contains(QStringLiteral("| 名称 | 说明 |")));
  EXPECT_EQ(*bot.msg_List[0].displayText, bot.msg_List[0].msg);
  EXPECT_EQ(bot.msg_List[1].button, QStringList{"upgrade_model"});
  ASSERT_EQ(bot.msg_List[1].search.size(), 2);
  EXPECT_EQ(bot.msg_List[1].search[1].url, QStringLiteral("https://example.com/b"));
  const QList<ChatSession> history = waitFor(ChatDb::instance().queryHistory(QStringLiteral("b1")));
  ASSERT_EQ(history.size(), 2);
  // The history lists the bot's entry first, the reverse of state.sessions: the question alone has
  // one message, so the entry with two is the answers.
  EXPECT_EQ(history[0].msg_List.size(), 2);
}

}  // namespace
