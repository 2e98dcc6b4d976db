// Reading answers aloud: a streamed answer piece by piece, one message on its button, the
// stops, and the two speech outputs (the system text-to-speech, the speech service channel).

#include <gtest/gtest.h>

#include <ostream>

#include "app/core/event_bus.h"
#include "app/core/translations.h"
#include "app/features/chat/azure_speech_channel.h"
#include "app/state/events.h"
#include "tests/chat_controller/chat_fixture.h"
#include "tests/chat_controller/read_out_support.h"

namespace {

using localbackend::ChatStudio;

// Kept long and distinctive because one test looks for this exact text in each captured log line,
// and another compares it with the arguments sent to the channel.
const QString kKey = QStringLiteral("SpeechKey0123456789abcdef");
const QString kRegion = QStringLiteral("eastasia");

// The speech settings and the AzureSpeechChannel parameters live outside the chat under test, so
// the fixture resets them around each test. Tests that use FakeTts never choose a platform; they
// count on the default SpeechConfig leading to the system text-to-speech.
class ReadOutTest : public chatctl::ChatFixture {
 public:
  void SetUp() override {
    ChatFixture::SetUp();
    AzureSpeechChannel::resetParameters();
  }
  void TearDown() override {
    app()->state.speechConfig = SpeechConfig();
    AzureSpeechChannel::resetParameters();
    ChatFixture::TearDown();
  }
  static std::shared_ptr<AppLogic> app() { return AppLogic::ensureRegistered(); }
  // Call it before anything is spoken. The timeout is text, as in the config, so a test can pass
  // one that is not a number. The two voices differ so that a test can tell which one voiceGender
  // picked.
  static void useAzure(const QString& key, const QString& region, const QString& timeout = QStringLiteral("2000")) {
    SpeechConfig c;
    c.text_to_speech_platform = QStringLiteral("azure");
    c.key = key;
    c.region = region;
    c.timeout = timeout;
    c.female_voice_name = QStringLiteral("zh-CN-XiaoxiaoNeural");
    c.male_voice_name = QStringLiteral("zh-CN-YunxiNeural");
    app()->state.speechConfig = c;
  }
  // A chat holding one answered question whose answers are `texts`.
  std::shared_ptr<ChatLogic> chatWithAnswers(const QStringList& texts) {
    auto chat = open(QStringLiteral("b1"));
    QList<ChatModel> models;
    // One model for each text: the loop below indexes msg_List by the same i, so the session must
    // hold as many messages as there are texts.
    for (int i = 0; i < texts.size(); ++i) models << chatctl::model(QStringLiteral("m%1").arg(i));
    auto bot = chat->buildBotSession(models);
    for (int i = 0; i < texts.size(); ++i) {
      bot->msg_List[i].msg = texts[i];
      bot->msg_List[i].status = 0;
    }
    chat->state.sessions << bot;
    return chat;
  }
  // Points into the last session at the time of the call. Once a further session is appended, the
  // same call names another answer, so a test that adds one takes its reference first.
  static ChatMessageRef ref(const std::shared_ptr<ChatLogic>& chat, int index = 0) {
    return ChatMessageRef{chat->state.sessions.last(), index};
  }
  // A streamed read-out under way: the message marked, its buffer full, speaking held.
  std::shared_ptr<ChatLogic> readingStream(const QString& buffer, std::shared_ptr<ChatLogic> chat = nullptr) {
    // Puts the chat straight into the state of a running read-out, with no question sent and no
    // start delay. The mark, the buffer and the active flag are set before readOutStream() runs,
    // as it works from them. Passing an existing chat keeps what that controller remembers from
    // earlier readings. Progress is then watched through the state and the fakes.
    if (!chat) chat = chatWithAnswers({QStringLiteral("答")});
    chat->state.readingMessage = ref(chat);
    ref(chat).get()->speek = 1;
    chat->state.readOutBuffer = buffer;
    chat->state.readingActive = true;
    chat->readOutStream();
    return chat;
  }
};

// ---- The cut of a streamed piece

struct CutCase {
  const char* name;
  // The buffer is always spoken and kept joined together: a cut loses no text.
  QString buffer;
  QString spoken;
  QString kept;
};
// GoogleTest finds this overload through the type's namespace and prints the case's name in place
// of the raw bytes of the struct.
void PrintTo(const CutCase& c, std::ostream* os) { *os << c.name; }

class ReadOutCutTest : public ReadOutTest, public ::testing::WithParamInterface<CutCase> {};

TEST_P(ReadOutCutTest, SpeaksUpToTheLastMark) {
  const CutCase& c = GetParam();
  chatctl::FakeTts tts;
  auto chat = readingStream(c.buffer);
  // The fake holds the speak unanswered, so the buffer is looked at while the first piece is still
  // being spoken. If the speak were answered at once, the kept rest would be taken as the next
  // piece.
  ASSERT_TRUE(pumpUntil([&] { return tts.count(QStringLiteral("speak")) == 1; }));
  EXPECT_EQ(tts.spoken(), QStringList{c.spoken});
  EXPECT_EQ(chat->state.readOutBuffer, c.kept);
}

// In the first case the marks stand at indexes 2 and 9; the cut falls after index 9, so the two
// characters behind it stay. In the second the only mark is at index 0, and cutting there would
// speak a lone comma, so the whole buffer goes out.
INSTANTIATE_TEST_SUITE_P(Cases, ReadOutCutTest,
                         ::testing::Values(CutCase{"up to the last mark", "你好，今天天气不错。明天", "你好，今天天气不错。", "明天"},
                                           CutCase{"a leading mark only: whole", "，abc", "，abc", ""},
                                           CutCase{"no mark: whole", "没有标点", "没有标点", ""}));

// ---- A streamed answer

TEST_F(ReadOutTest, AStreamIsReadFrom800msAfterItsFirstTextUntilItCatchesUp) {
  chatctl::FakeTts tts;
  ChatDb::saveModels({chatctl::model(QStringLiteral("m1"))});
  ChatStudio::SendScript s;
  s.pieces = {"你好，", "世界。还有"};
  scriptSend({s});
  auto chat = open(QStringLiteral("b1"));
  chat->state.voiceEnabled = true;
  Task<> turn = chat->submit(QStringLiteral("问"));
  ASSERT_TRUE(pumpUntil([&] { return turn.isDone(); }));
  const ChatMessage& answer = chat->state.sessions.last()->msg_List[0];
  // The answer is marked as being read before any sound starts: no speak has been sent yet.
  EXPECT_EQ(answer.speek, 1);
  // The clock moves only when the test advances it, so 799 and then 1 pin the delay to exactly 800
  // ms.
  clock->advance(799);
  EXPECT_EQ(tts.count(QStringLiteral("speak")), 0);
  clock->advance(1);
  ASSERT_TRUE(pumpUntil([&] { return tts.count(QStringLiteral("speak")) == 1; }));
  // The two streamed pieces join in the buffer before the cut, so the comma that ended the first
  // piece does not split the speech. The rest has no mark and is spoken whole once this speak is
  // answered.
  EXPECT_EQ(tts.spoken(), QStringList{QStringLiteral("你好，世界。")});
  tts.answerSpeak();
  ASSERT_TRUE(pumpUntil([&] { return tts.count(QStringLiteral("speak")) == 2; }));
  EXPECT_EQ(tts.spoken().last(), QStringLiteral("还有"));
  tts.answerSpeak();
  // Caught up: the mark goes after the output has stopped and a short pause.
  ASSERT_TRUE(pumpUntil([&] { return tts.count(QStringLiteral("stop")) >= 1; }));
  clock->advance(100);
  ASSERT_TRUE(pumpUntil([&] { return !chat->state.readingMessage; }));
  EXPECT_EQ(answer.speek, 0);
}

TEST_F(ReadOutTest, AnswersOfTwoModelsAreNeverRead) {
  chatctl::FakeTts tts;
  ChatDb::saveModels({chatctl::model(QStringLiteral("m1")), chatctl::model(QStringLiteral("m2"))});
  ChatStudio::SendScript s;
  s.pieces = {"甲。"};
  scriptSend({s, s});
  auto chat = open(QStringLiteral("b1"));
  chat->state.voiceEnabled = true;
  Task<> turn = chat->submit(QStringLiteral("问"));
  ASSERT_TRUE(pumpUntil([&] { return turn.isDone(); }));
  // Well past the 800 ms start delay, followed by real event loop time, so that a speak wrongly
  // scheduled would have been counted by now.
  clock->advance(1000);
  pumpFor(20);
  EXPECT_EQ(tts.count(QStringLiteral("speak")), 0);
  EXPECT_FALSE(chat->state.readingMessage);
  for (const ChatMessage& m : chat->state.sessions.last()->msg_List) EXPECT_EQ(m.speek, 0);
}

enum class Stop { newQuestion, appPaused, leftChatTab };
struct StopCase {
  const char* name;
  Stop how;
};
void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }

class ReadOutStopTest : public ReadOutTest, public ::testing::WithParamInterface<StopCase> {};

TEST_P(ReadOutStopTest, StopsAndEmptiesTheBuffer) {
  chatctl::FakeTts tts;
  auto chat = readingStream(QStringLiteral("一。二"));
  ASSERT_TRUE(pumpUntil([&] { return tts.count(QStringLiteral("speak")) == 1; }));
  // Taken before the switch, because the new question appends a session and ref(chat) would then
  // name the new answer.
  const ChatMessageRef reading = ref(chat);
  std::optional<Task<>> turn;
  switch (GetParam().how) {
    case Stop::newQuestion: {
      ChatDb::saveModels({chatctl::model(QStringLiteral("m1"))});
      ChatStudio::SendScript held;
      // The reply is held back, so the new turn stays open with no answer text that could be
      // spoken and upset the speak count. It is ended by stopAnswers() below.
      held.held = true;
      scriptSend({held});
      chat->state.voiceEnabled = true;
      turn = chat->submit(QStringLiteral("新问题"));
      ASSERT_TRUE(pumpUntil([&] { return backend.requestCount("/chatV2/send") == 1; }));
      break;
    }
    case Stop::appPaused:
      appEventBus().fire(AppLifecycleEvent{QStringLiteral("paused")});
      break;
    case Stop::leftChatTab: {
      TabChangeEvent e;
      e.index = 3;
      appEventBus().fire(e);
      break;
    }
  }
  // The buffer, the active flag and the mark are cleared without waiting for the output;
  // readingMessage goes only after the stop call and the pause, hence the clock step further down.
  EXPECT_TRUE(chat->state.readOutBuffer.isEmpty());
  EXPECT_FALSE(chat->state.readingActive);
  EXPECT_EQ(reading.get()->speek, 0);
  ASSERT_TRUE(pumpUntil([&] { return tts.count(QStringLiteral("stop")) >= 1; }));
  clock->advance(100);
  ASSERT_TRUE(pumpUntil([&] { return !chat->state.readingMessage; }));
  pumpFor(20);
  // The fake's stop answers the waiting speak, so the read-out resumes as if its piece had ended
  // normally. That is the moment when the remaining "二" could slip out; a count still at 1 shows
  // it did not.
  EXPECT_EQ(tts.count(QStringLiteral("speak")), 1) << "the rest of the buffer was spoken after the stop";
  if (turn) {
    chat->stopAnswers();
    ASSERT_TRUE(settleUntil([&] { return turn->isDone(); }));
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ReadOutStopTest,
                         ::testing::Values(StopCase{"a new question", Stop::newQuestion},
                                           StopCase{"the app pausing", Stop::appPaused},
                                           StopCase{"leaving the chat tab", Stop::leftChatTab}));

// ---- One message on its button

TEST_F(ReadOutTest, TheButtonReadsStopsAndMovesReading) {
  chatctl::FakeTts tts;
  auto chat = chatWithAnswers({QStringLiteral("**第一**个回答"), QStringLiteral("第二个回答")});
  const ChatMessageRef first = ref(chat, 0), second = ref(chat, 1);

  chat->toggleReading(first);
  ASSERT_TRUE(pumpUntil([&] { return tts.count(QStringLiteral("speak")) == 1; }));
  EXPECT_EQ(tts.spoken(), QStringList{QStringLiteral("第一个回答")});
  EXPECT_EQ(first.get()->speek, 1);

  // Here readingMessage is already empty when the call returns, without the clock step that a
  // stopped stream needs.
  chat->toggleReading(first);  // again: stops it
  EXPECT_EQ(first.get()->speek, 0);
  EXPECT_FALSE(chat->state.readingMessage);
  ASSERT_TRUE(pumpUntil([&] { return tts.count(QStringLiteral("stop")) >= 1; }));

  chat->toggleReading(first);
  ASSERT_TRUE(pumpUntil([&] { return tts.count(QStringLiteral("speak")) == 2; }));
  // The first message is still being spoken, so this call has to stop it and then start the
  // second. The mark moves off the first at once, while the second speak is awaited only after the
  // clock has passed the pause.
  Task<> moved = chat->toggleReading(second);
  EXPECT_EQ(first.get()->speek, 0) << "the first message keeps its mark while the second starts";
  clock->advance(100);
  ASSERT_TRUE(pumpUntil([&] { return tts.count(QStringLiteral("speak")) == 3; }));
  EXPECT_EQ(tts.spoken().last(), QStringLiteral("第二个回答"));
  EXPECT_EQ(first.get()->speek, 0);
  EXPECT_EQ(second.get()->speek, 1);
  // Ends the second message's speak, which lets its task finish and clears the mark without
  // another press.
  tts.answerSpeak();
  ASSERT_TRUE(pumpUntil([&] { return moved.isDone(); }));
  EXPECT_EQ(second.get()->speek, 0);
  EXPECT_FALSE(chat->state.readingMessage);
}

TEST_F(ReadOutTest, AnAnswerIsReadAsWrittenWithoutMarkupOrReferences) {
  chatctl::FakeTts tts;
  // Bold marks, the tag pair and the backticks go, and &amp; becomes a plain &. The bare &, the
  // spaced < and the a<b inside the code span must survive, so a stripper that cuts from every <
  // would fail here.
  auto chat = chatWithAnswers({QStringLiteral("**他说** \"你好\" & <b>1</b> < 2 &amp; `a<b`")});
  chat->toggleReading(ref(chat));
  ASSERT_TRUE(pumpUntil([&] { return tts.count(QStringLiteral("speak")) == 1; }));
  EXPECT_EQ(tts.spoken(), QStringList{QStringLiteral("他说 \"你好\" & 1 < 2 & a<b")});
}

// ---- The system text-to-speech

TEST_F(ReadOutTest, SystemSpeechIsSetUpOncePerControllerAndEachPieceWaitsForTheLast) {
  chatctl::FakeTts tts;
  auto chat = readingStream(QStringLiteral("一。二"));
  ASSERT_TRUE(pumpUntil([&] { return tts.count(QStringLiteral("speak")) == 1; }));
  pumpFor(20);
  EXPECT_EQ(tts.count(QStringLiteral("speak")), 1) << "the next piece did not wait for the first";
  tts.answerSpeak();
  ASSERT_TRUE(pumpUntil([&] { return tts.count(QStringLiteral("speak")) == 2; }));
  EXPECT_EQ(tts.spoken(), (QStringList{QStringLiteral("一。"), QStringLiteral("二")}));

  // Collects the arguments of the calls whose method starts with "set", in the order received, so
  // the comparison covers order and repeats too.
  auto setUps = [&] {
    QList<QVariantMap> out;
    for (const chatctl::ChannelCall& c : tts.calls)
      if (c.method.startsWith(QLatin1String("set"))) out << c.args;
    return out;
  };
  const QList<QVariantMap> once{QVariantMap{{"rate", 0.5}}, QVariantMap{{"pitch", 1.0}},
                                QVariantMap{{"language", QStringLiteral("zh-CN")}}};
  EXPECT_EQ(setUps(), once);
  EXPECT_EQ(tts.calls.first().method, QStringLiteral("setSpeechRate"));
  // Passing true sets the speech up again although it was done before; the list then holds the
  // same three calls twice, six in all.
  waitFor(chat->initTts(true));
  EXPECT_EQ(setUps(), once + once);
}

// ---- The speech service

TEST_F(ReadOutTest, AzureSpeaksWithTheProfilesParametersUntilSpeakStopped) {
  chatctl::FakeAzure azure;
  useAzure(kKey, kRegion);
  auto chat = chatWithAnswers({QStringLiteral("你好")});
  // With 2 the female voice of the config is expected in the call below.
  chat->state.voiceGender = 2;
  Task<std::optional<QString>> spoken = chat->speak(QStringLiteral("你好"));
  ASSERT_TRUE(pumpUntil([&] { return !azure.calls.isEmpty(); }));
  EXPECT_EQ(azure.calls.last().method, QStringLiteral("speakText"));
  EXPECT_EQ(azure.calls.last().args,
            (QVariantMap{{"text", QStringLiteral("你好")}, {"language", QStringLiteral("zh-CN")},
                         {"voiceName", QStringLiteral("zh-CN-XiaoxiaoNeural")}, {"subscriptionKey", kKey},
                         {"region", kRegion}}));
  pumpFor(20);
  // The fake has already answered speakText with success, so that reply alone must not end the
  // speaking; only the speech.onSpeakStopped event does.
  EXPECT_FALSE(spoken.isDone()) << "speaking ended before the channel said so";
  chatctl::FakeAzure::send(QStringLiteral("speech.onSpeakStopped"));
  ASSERT_TRUE(pumpUntil([&] { return spoken.isDone(); }));
  EXPECT_EQ(spoken.result(), std::nullopt);
}

TEST_F(ReadOutTest, AzureWithoutKeyOrRegionSendsNothing) {
  for (const auto& [key, region] : {std::pair{QString(), kRegion}, std::pair{kKey, QString()}}) {
    chatctl::FakeAzure azure;
    // Clears the parameters for each round, so that a value left from an earlier one cannot stand
    // in for the missing key or region.
    AzureSpeechChannel::resetParameters();
    useAzure(key, region);
    auto chat = chatWithAnswers({QStringLiteral("你好")});
    const std::optional<QString> error = waitFor(chat->speak(QStringLiteral("你好")));
    EXPECT_EQ(error, AzureSpeechChannel::kNotInitialized);
    EXPECT_TRUE(azure.calls.isEmpty());
    // Takes the controller out of the registry so that the next round opens a new one under the
    // same tag.
    registry().remove<ChatLogic>(chatHeroTag(chat->botId()));
    logic.reset();
  }
}

TEST_F(ReadOutTest, TheUnregisteredSpeechChannelStopsReading) {
  // No FakeAzure is created in this test, so the channel has no handler and the call comes back as
  // not implemented.
  useAzure(kKey, kRegion, QStringLiteral("abc"));  // a timeout that is no integer is only logged
  LogCapture logs;
  auto chat = chatWithAnswers({QStringLiteral("一个回答")});
  Task<> read = chat->readMessage(ref(chat));
  ASSERT_TRUE(pumpUntil([&] { return read.isDone(); }));
  EXPECT_TRUE(logs.contains(QStringLiteral("_speakText e not implemented")));
  EXPECT_TRUE(logs.contains(QStringLiteral("ChatLogic _initSpeechAzure error ")));
  EXPECT_EQ(ref(chat).get()->speek, 0);

  auto stream = readingStream(QStringLiteral("一。二。三"), chat);
  ASSERT_TRUE(pumpUntil([&] { return !stream->state.readingActive; }));
  clock->advance(100);
  ASSERT_TRUE(pumpUntil([&] { return !stream->state.readingMessage; }));
  EXPECT_EQ(ref(stream).get()->speek, 0);
  // The cut after the last mark sends "一。二。" and keeps "三". The failure ends the read-out, so "三"
  // is still in the buffer.
  EXPECT_EQ(stream->state.readOutBuffer, QStringLiteral("三")) << "reading went on after a failed piece";
}

TEST_F(ReadOutTest, AReadingThatCannotStartSaysSoOncePerAnswer) {
  chatctl::FakeTts tts;
  tts.speakError = QStringLiteral("Failed to initialize default locale and voice.");
  LogCapture logs;
  auto chat = chatWithAnswers({QStringLiteral("第一个回答")});
  const ChatMessageRef first = ref(chat);
  // The button twice, then the stream of the same answer: one toast for that answer.
  for (int i = 0; i < 2; ++i) {
    Task<> read = chat->toggleReading(first);
    ASSERT_TRUE(settleUntil([&] { return read.isDone(); }));
    EXPECT_EQ(first.get()->speek, 0) << "the icon goes off again";
  }
  // Same chat and same answer as the two presses, now through the stream path, so the toast must
  // be held back across both ways of reading.
  auto stream = readingStream(QStringLiteral("一。二"), chat);
  ASSERT_TRUE(settleUntil([&] { return !stream->state.readingActive; }));
  EXPECT_EQ(hooks.toasts, QStringList{tr_("global_service_unable")});
  EXPECT_EQ(tr_("global_service_unable"), QStringLiteral("该服务暂不可用，请稍后再试"));
  // Two presses and one streamed piece make three failures: each is logged, though only one toast
  // is shown.
  EXPECT_GE(logs.lines().filter(QStringLiteral("_speakText e Failed to initialize default locale and voice.")).size(), 3)
      << "every failure logs its reason";

  // Another answer tells again, once.
  auto bot = chat->buildBotSession({chatctl::model(QStringLiteral("m9"))});
  bot->msg_List[0].msg = QStringLiteral("第二个回答");
  bot->msg_List[0].status = 0;
  chat->state.sessions << bot;
  // ref(chat) now names the newly appended answer, while first still names the old one. The toast
  // count goes from 1 to 2.
  Task<> second = chat->toggleReading(ref(chat));
  ASSERT_TRUE(settleUntil([&] { return second.isDone(); }));
  EXPECT_EQ(hooks.toasts.size(), 2);
}

TEST_F(ReadOutTest, NoLogLineHoldsTheSpeechKey) {
  chatctl::FakeAzure azure;
  useAzure(kKey, kRegion);
  LogCapture logs;
  auto chat = readingStream(QStringLiteral("你好。"));
  ASSERT_TRUE(pumpUntil([&] { return !azure.calls.isEmpty(); }));
  chatctl::FakeAzure::send(QStringLiteral("speech.onSpeakStopped"));
  clock->advance(100);
  ASSERT_TRUE(pumpUntil([&] { return !chat->state.readingMessage; }));
  // Shows that the set-up was logged and captured; without it the loop below could pass on an
  // empty log.
  EXPECT_TRUE(logs.contains(QStringLiteral("ChatLogic 初始化 tts ")));
  for (const QString& line : logs.lines()) EXPECT_FALSE(line.contains(kKey)) << line.toStdString();
}

}  // namespace
