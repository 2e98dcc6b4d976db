// The voice call's controller: ringtone to welcome, the user's turns, the spoken answer and
// its pieces, interruption, the clock, and the clean-up, against the scripted fakes.

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>

#include <ostream>

#include "app/core/event_bus.h"
#include "app/state/events.h"
#include "tests/chat_call/call_fixture.h"

namespace {

using callfake::CallFixture;
using callfake::FakeSpeech;

// Drives the call controller through ringtone, turns, spoken answers and closing, and compares the
// journal of channel calls, the controller's state and the requests that reached the back end.
// Tests start from ring() or talk(); talk() carries the call past the welcome, so recognition
// results can follow. Two kinds of time are kept apart: timers run on the fake clock, moved by
// settle() or advance(), while replies arrive in real time under waitUntil(), where that clock
// stands still. The reply script has to be set before the question that uses it, and the journal's
// counts are usually sampled first and compared afterwards.
class CallLogicTest : public CallFixture {};

// Speech is held from the start, so the welcome never reports its end here. The start of listening
// seen later therefore comes from the timer after the welcome, not from the end of its speech.
TEST_F(CallLogicTest, RingtoneThenSetUpThenWelcomeThenListening) {
  speech.holdSpeech = true;
  ring();
  const QStringList first = journal.names();
  ASSERT_TRUE(first.contains(QStringLiteral("keepScreenOn")));
  // indexOf gives -1 for a missing name, which would pass as "earlier"; the assertion above rules
  // that out for keepScreenOn. A missing setSourceUrl also gives -1 and fails the comparison.
  EXPECT_LT(first.indexOf(QStringLiteral("keepScreenOn")), first.indexOf(QStringLiteral("setSourceUrl")));
  EXPECT_EQ(journal.of(QStringLiteral("keepScreenOn"))[0].args.value(QStringLiteral("on")), QVariant(true));
  const auto sources = journal.of(QStringLiteral("setSourceUrl"));
  ASSERT_EQ(sources.size(), 1u);
  EXPECT_TRUE(sources[0].args.value(QStringLiteral("url")).toString().endsWith(QStringLiteral("media/incoming-call.aac")));
  EXPECT_TRUE(journal.names(callfake::kSpeech).isEmpty()) << "speech before the ringtone ended";
  EXPECT_TRUE(logic->state.ringing.get());

  audio.ringOut();
  // Waiting in real time leaves the fake clock where the ringtone ended, so the delay before the
  // welcome can be measured to the millisecond below.
  ASSERT_TRUE(waitUntil([&] { return !journal.of(QStringLiteral("initSpeakTextPlus")).empty(); }));
  const QStringList audioCalls = journal.names(callfake::kAudio);
  EXPECT_TRUE(audioCalls.contains(QStringLiteral("release")) && audioCalls.contains(QStringLiteral("dispose")));
  const QVariantMap init = journal.of(QStringLiteral("initSpeakTextPlus"))[0].args;
  // The fixture's speech profile holds a female and a male voice; the call takes the male one.
  EXPECT_EQ(init.value(QStringLiteral("voiceName")).toString(), QStringLiteral("zh-CN-YunxiNeural"));
  EXPECT_TRUE(journal.spoken().isEmpty());

  // One millisecond short of the step nothing may be spoken, and the single millisecond after it
  // must bring the welcome. Pumping events in between gives an early welcome its chance to show
  // up.
  clock->advance(CallAILogic::kStepMs - 1);
  QCoreApplication::processEvents();
  EXPECT_TRUE(journal.spoken().isEmpty()) << "the welcome came before 300 ms";
  clock->advance(1);
  ASSERT_TRUE(waitUntil([&] { return !journal.spoken().isEmpty(); }));
  EXPECT_FALSE(logic->state.ringing.get());
  EXPECT_TRUE(journal.spoken().first().contains(QStringLiteral("Tavrin")));
  EXPECT_FALSE(journal.spoken().first().contains(QStringLiteral("#APPNAME#")));
  EXPECT_EQ(topText(), journal.spoken().first());

  // Sampled before the clock moves, so the wait below needs a new start and can't be satisfied by
  // an earlier one.
  const size_t startsAfterWelcome = journal.of(QStringLiteral("recognizerStart")).size();
  clock->advance(CallAILogic::kStepMs);
  ASSERT_TRUE(waitUntil([&] { return journal.of(QStringLiteral("recognizerStart")).size() > startsAfterWelcome; }));
  const QVariantMap start = journal.of(QStringLiteral("recognizerStart")).back().args;
  // The whole map is compared, so an added, dropped or retyped argument fails as well as a changed
  // value.
  EXPECT_EQ(start, (QVariantMap{{QStringLiteral("partialResults"), true},
                                {QStringLiteral("onDevice"), true},
                                {QStringLiteral("listenMode"), 1},
                                {QStringLiteral("localeId"), QStringLiteral("zh-CN")}}));
  // The call clock has run since the welcome: the 300 ms step plus these 2000 ms make about 2300
  // ms, shown as two full seconds.
  settle(2000);
  EXPECT_EQ(logic->state.callDuration.get(), QStringLiteral("00:02"));
}

// An empty key is enough to make the service unusable, even with a region set. The extra two
// seconds after the first toast would expose a repeated toast or a late start of listening, and
// closing still has to clear the chat and unregister the controller.
TEST_F(CallLogicTest, WithoutASpeechServiceTheCallToastsOnceAndKeepsRinging) {
  useSpeech(QString(), QStringLiteral("eastasia"));
  ring();
  audio.ringOut();
  ASSERT_TRUE(settleUntil([&] { return !hooks.toasts.isEmpty(); }));
  settle(2000);
  EXPECT_EQ(hooks.toasts, QStringList{tr_("global_service_unable")});
  EXPECT_TRUE(logic->state.ringing.get());
  EXPECT_TRUE(journal.of(QStringLiteral("recognizerStart")).empty());
  EXPECT_TRUE(journal.spoken().isEmpty());
  closeCall();
  EXPECT_FALSE(registry().isRegistered<CallAILogic>());
}

// Each partial result replaces the text of the same user turn and restarts the silence timer. The
// pauses end 200 ms short of kSilenceMs, so the recognizer must still run after three of them.
TEST_F(CallLogicTest, PartialsMakeOneTurnAndSilenceStopsTheRecognizer) {
  talk();
  // The dialogue already holds the welcome, so the test counts growth from here. New entries go to
  // the front, which is why first() is the latest turn.
  const size_t entries = logic->state.dialogue.get().size();
  for (const char* text : {"今天", "今天天气", "今天天气怎么样"}) {
    FakeSpeech::recognized(QString::fromUtf8(text), false);
    settle(CallAILogic::kSilenceMs - 200);
  }
  EXPECT_EQ(logic->state.dialogue.get().size(), entries + 1);
  EXPECT_EQ(logic->state.dialogue.get().first()->type, QStringLiteral("user"));
  EXPECT_EQ(topText(), QStringLiteral("今天天气怎么样"));
  EXPECT_TRUE(journal.of(QStringLiteral("recognizerStop")).empty());
  EXPECT_TRUE(logic->state.recognizing.get());
  // Completes the 200 ms missing since the last partial, so the silence limit is reached now and
  // the recognizer stops once.
  settle(200);
  EXPECT_EQ(journal.of(QStringLiteral("recognizerStop")).size(), 1u);
  EXPECT_TRUE(backend.requestsTo("/chatV2/send").empty()) << "a partial result asked";
}

// Follows a final result through the request, the restart of listening and the streamed reply.
TEST_F(CallLogicTest, AFinalResultAsksTheFirstModelAndListensAgain) {
  talk();
  const size_t starts = journal.of(QStringLiteral("recognizerStart")).size();
  FakeSpeech::recognized(QStringLiteral("讲个笑话"), true);
  ASSERT_TRUE(testsupport::waitAnswered(backend, "/chatV2/send", 1));
  const std::vector<QJsonObject> sent = bodies("/chatV2/send");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].value(QStringLiteral("bot_id")).toString(), QStringLiteral("4"));
  EXPECT_EQ(sent[0].value(QStringLiteral("model_id")).toString(), QStringLiteral("m1"));
  // The fixture stores m1 with sort 0, yet the request carries 1. The reply style checked below is
  // the 2 that the fixture puts into the preferences.
  EXPECT_EQ(sent[0].value(QStringLiteral("model_sort")).toInteger(), 1);
  EXPECT_EQ(sent[0].value(QStringLiteral("question")).toString(), QStringLiteral("讲个笑话"));
  EXPECT_EQ(sent[0].value(QStringLiteral("reply_style")).toInteger(), 2);
  EXPECT_FALSE(sent[0].contains(QStringLiteral("image")));
  const auto& answer = logic->state.dialogue.get().first();
  EXPECT_EQ(answer->type, QStringLiteral("bot"));
  EXPECT_EQ(answer->msg_List.size(), 2) << "one bubble per stored model";

  // Listening must not restart a millisecond early; the next single millisecond completes
  // kListenAgainMs.
  clock->advance(CallAILogic::kListenAgainMs - 1);
  QCoreApplication::processEvents();
  EXPECT_EQ(journal.of(QStringLiteral("recognizerStart")).size(), starts);
  clock->advance(1);
  EXPECT_TRUE(waitUntil([&] { return journal.of(QStringLiteral("recognizerStart")).size() == starts + 1; }));

  ASSERT_TRUE(waitUntil([&] { return !logic->state.generating.get(); }));
  // The script sends two pieces, which must be joined in order in the first model's bubble.
  EXPECT_EQ(answer->msg_List.first().msg, QStringLiteral("你好，我在。"));
  EXPECT_EQ(answer->status, 0);
  EXPECT_TRUE(hooks.toasts.isEmpty());
}

// The held reply keeps the first answer open. The second question goes straight to submit(),
// because speech arriving through the recognizer would interrupt the answer instead of being
// refused.
TEST_F(CallLogicTest, ASecondQuestionWhileAnsweringIsRefused) {
  script.held = true;
  talk();
  FakeSpeech::recognized(QStringLiteral("第一个"), true);
  ASSERT_TRUE(waitUntil([&] { return !backend.requestsTo("/chatV2/send").empty(); }));
  logic->submit(logic->buildUserSession(QStringLiteral("第二个")));
  EXPECT_EQ(hooks.toasts, QStringList{tr_("chat_toast_chating")});
  EXPECT_EQ(backend.requestsTo("/chatV2/send").size(), 1u);
}

// One text and the length its first spoken piece must have, counted in QChars and including the
// closing mark.
struct CutCase {
  const char* name;
  QString text;
  qsizetype length;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// CutCase. A failure then prints the case's name instead of its raw contents.
void PrintTo(const CutCase& c, std::ostream* os) { *os << c.name; }

class SpokenPieceCut : public ::testing::TestWithParam<CutCase> {};

// The cut falls just after the last mark in range; with no usable mark the whole text is one
// piece, however long it is.
TEST_P(SpokenPieceCut, EndsAtTheLastMarkWithinSixtyCharacters) {
  EXPECT_EQ(CallAILogic::spokenPieceLength(GetParam().text), GetParam().length);
}

// A comma at index 30 gives 31, as the mark belongs to the piece. At index 70 it lies beyond the
// limit, so all 100 characters remain. With marks at 1 and 3 the later one wins and gives 4. A
// mark at index 0 counts as none, so the text stays whole. The names become part of the test
// names, so they may hold letters, digits and underscores but no spaces.
INSTANTIATE_TEST_SUITE_P(
    Cases, SpokenPieceCut,
    ::testing::Values(CutCase{"no_mark_is_whole", QString(100, u'字'), 100},
                      CutCase{"comma_at_30", QString(30, u'字') + u',' + QString(69, u'字'), 31},
                      CutCase{"comma_at_70_does_not_count", QString(70, u'字') + u',' + QString(29, u'字'), 100},
                      CutCase{"line_feed_within_60", QString(20, u'字') + u'\n' + QString(79, u'字'), 21},
                      CutCase{"last_of_two_marks", QStringLiteral("一，二。三") + QString(90, u'字'), 4},
                      CutCase{"mark_first_is_whole", QStringLiteral("。") + QString(99, u'字'), 100}),
    [](const auto& info) { return std::string(info.param.name); });

// The pieces are 51 and 31 characters, 82 together. The last mark within sixty is the 51st
// character, so the first cut returns exactly the first piece and leaves the second for the next
// round.
TEST_F(CallLogicTest, TheAnswerIsSpokenPieceByPieceThenListeningResumes) {
  const QString one = QString(50, u'一') + u'，';
  const QString two = QString(30, u'二') + u'。';
  script = {{one.toStdString(), two.toStdString()}};
  talk();
  // Held only after talk(), so the welcome has already ended and leaves no pending stop for
  // finishSpeaking() to use up.
  speech.holdSpeech = true;
  FakeSpeech::recognized(QStringLiteral("说两句"), true);
  ASSERT_TRUE(waitUntil([&] { return !logic->state.generating.get(); }));
  // The welcome is already among the spoken texts. The answer is complete but the fake clock
  // hasn't moved, so reading out begins with the settle below.
  const int spokenBefore = int(journal.spoken().size());
  settle(CallAILogic::kReadOutStartMs);
  ASSERT_TRUE(waitUntil([&] { return journal.spoken().size() == spokenBefore + 1; }));
  EXPECT_EQ(journal.spoken().last(), one);
  EXPECT_EQ(logic->state.spokenText, one);
  EXPECT_TRUE(logic->state.talking.get());
  const size_t starts = journal.of(QStringLiteral("recognizerStart")).size();
  // The end of one piece triggers the next; listening may restart only when the buffer is empty,
  // which the second finishSpeaking() brings about.
  speech.finishSpeaking();
  ASSERT_TRUE(waitUntil([&] { return journal.spoken().size() == spokenBefore + 2; }));
  EXPECT_EQ(journal.spoken().last(), two);
  EXPECT_EQ(logic->state.spokenText, one + two);
  EXPECT_EQ(journal.of(QStringLiteral("recognizerStart")).size(), starts) << "listening before the buffer ran dry";
  speech.finishSpeaking();
  ASSERT_TRUE(waitUntil([&] { return journal.of(QStringLiteral("recognizerStart")).size() == starts + 1; }));
  EXPECT_FALSE(logic->state.talking.get());
  EXPECT_TRUE(logic->state.spokenText.isEmpty());
}

// A partial result is enough to interrupt. The test first waits for some answer text, so that the
// stop request has something to report.
TEST_F(CallLogicTest, SpeechDuringAnAnswerCancelsItPausesAndStartsANewTurn) {
  script = {{"很长的回答，"}, 0, nullptr, true};
  talk();
  FakeSpeech::recognized(QStringLiteral("第一个问题"), true);
  ASSERT_TRUE(waitUntil([&] { return logic->state.dialogue.get().first()->msg_List.first().msg == QStringLiteral("很长的回答，"); }));
  bool cancelledAtPause = false;
  // Looks at the token while the pause call is being made. Checked afterwards, both would have
  // happened and their order would be lost.
  journal.onCall = [&](const callfake::Call& c) {
    if (c.method == QLatin1String("speakTextPlusPause"))
      cancelledAtPause = logic->state.cancelToken && logic->state.cancelToken->isCancelled();
  };
  const size_t pauses = journal.of(QStringLiteral("speakTextPlusPause")).size();
  FakeSpeech::recognized(QStringLiteral("等一下"), false);
  // Read without pumping events: the pause has to happen inside the handling of the recognition
  // result.
  EXPECT_EQ(journal.of(QStringLiteral("speakTextPlusPause")).size(), pauses + 1);
  EXPECT_TRUE(cancelledAtPause) << "the output paused before the stream was cancelled";
  EXPECT_EQ(logic->state.dialogue.get().first()->type, QStringLiteral("user"));
  EXPECT_EQ(topText(), QStringLiteral("等一下"));
  ASSERT_TRUE(testsupport::waitAnswered(backend, "/chatV2/stop", 1));
  const QJsonObject stop = bodies("/chatV2/stop")[0];
  // The stop request carries the text received so far and the question it answered, not the words
  // that interrupted it.
  EXPECT_EQ(stop.value(QStringLiteral("answer")).toString(), QStringLiteral("很长的回答，"));
  EXPECT_EQ(stop.value(QStringLiteral("question")).toString(), QStringLiteral("第一个问题"));
  EXPECT_EQ(stop.value(QStringLiteral("bot_id")).toString(), QStringLiteral("4"));
  EXPECT_TRUE(waitUntil([&] { return !logic->state.generating.get(); }));
}

// Sends a result without alternatives, one with empty words and one that isn't JSON, then checks
// that a normal question still gets through although its reply ends in a malformed trailer.
TEST_F(CallLogicTest, BadRecognitionsAndTrailersAreHarmless) {
  script.rawTrailer = "not json";
  talk();
  const size_t entries = logic->state.dialogue.get().size();
  FakeSpeech::send(QStringLiteral("speech.OnRecognition"), QStringLiteral("{\"finalResult\":false}"));
  FakeSpeech::send(QStringLiteral("speech.OnRecognition"),
                   QStringLiteral("{\"alternates\":[{\"recognizedWords\":\"\",\"confidence\":0}],\"finalResult\":true}"));
  FakeSpeech::send(QStringLiteral("speech.OnRecognition"), QStringLiteral("{not json"));
  EXPECT_EQ(logic->state.dialogue.get().size(), entries + 1) << "one turn for the empty results";
  EXPECT_TRUE(topText().isEmpty());
  EXPECT_TRUE(backend.requestsTo("/chatV2/send").empty()) << "an empty question asked";

  FakeSpeech::recognized(QStringLiteral("问题"), true);
  ASSERT_TRUE(testsupport::waitAnswered(backend, "/chatV2/send", 1));
  EXPECT_TRUE(waitUntil([&] { return !logic->state.generating.get(); }));

  // Once the call is closed, late results through both kinds of event must change nothing. The
  // fixture's shared pointer keeps the state readable after the controller has left the registry.
  closeCall();
  FakeSpeech::send(QStringLiteral("speech.OnRecognition"),
                   QStringLiteral("{\"alternates\":[{\"recognizedWords\":\"晚到\",\"confidence\":1}],\"finalResult\":true}"));
  FakeSpeech::recognized(QStringLiteral("晚到"), true);
  settle(1000);
  EXPECT_NE(topText(), QStringLiteral("晚到"));
  // Covers the whole test: neither the empty final result nor the late ones added a request.
  EXPECT_EQ(backend.requestsTo("/chatV2/send").size(), 1u);
}

// Fractions of a second are dropped, so 999 ms is still "00:00". 309,000 ms is 5 minutes 9
// seconds, and 3,723,000 ms is 3600 + 120 + 3 seconds, hence "01:02:03".
TEST(CallClock, ShowsHoursOnlyFromOneHour) {
  const struct {
    qint64 ms;
    const char* text;
  } cases[] = {{59'000, "00:59"}, {309'000, "05:09"}, {3'600'000, "01:00:00"}, {3'723'000, "01:02:03"}, {999, "00:00"}};
  for (const auto& c : cases) EXPECT_EQ(CallAILogic::callClockText(c.ms), QString::fromLatin1(c.text)) << c.ms;
}

TEST_F(CallLogicTest, TheClockCountsFromTheWelcome) {
  talk();
  const struct {
    qint64 at;
    const char* text;
  } marks[] = {{59'000, "00:59"}, {3'600'000, "01:00:00"}, {3'723'000, "01:02:03"}};
  for (const auto& m : marks) {
    // Jumps to an absolute mark after the welcome, so the time talk() has already used doesn't add
    // up. From the first mark to the second this is 3,541,000 ms.
    clock->advance(welcomedAt + m.at - clock->nowMs());
    EXPECT_EQ(logic->state.callDuration.get(), QString::fromLatin1(m.text)) << m.at;
  }
}

// Fills the read-out buffer and the spoken text by hand, so the reset has something to clear.
TEST_F(CallLogicTest, TheAppPausingResetsTheCall) {
  talk();
  logic->state.readOutBuffer = QStringLiteral("还没说完");
  logic->state.spokenText = QStringLiteral("说了");
  const size_t stops = journal.of(QStringLiteral("speakTextPlusStop")).size();
  appEventBus().fire(AppLifecycleEvent{QStringLiteral("paused")});
  EXPECT_TRUE(waitUntil([&] { return journal.of(QStringLiteral("speakTextPlusStop")).size() == stops + 1; }));
  EXPECT_TRUE(logic->state.readOutBuffer.isEmpty());
  EXPECT_TRUE(logic->state.spokenText.isEmpty());
  EXPECT_FALSE(logic->state.readingActive);
}

TEST_F(CallLogicTest, ClosingARingingCallCleansUpInOrder) {
  ring();
  // Drops the calls made while ringing; the exact list below then holds the closing alone.
  journal.calls.clear();
  bool registeredAtDispose = false;
  journal.onCall = [&](const callfake::Call& c) {
    if (c.method == QLatin1String("dispose")) registeredAtDispose = registry().isRegistered<CallAILogic>();
  };
  closeCall();
  // The screen lock is released first, then speech output and recognition stop, and the ringtone's
  // player goes last. The player is still there because the call never got past ringing.
  EXPECT_EQ(journal.names(), (QStringList{"keepScreenOn", "speakTextPlusPause", "recognizerStop", "speakTextPlusStop",
                                          "stop", "release", "dispose"}));
  EXPECT_EQ(journal.calls.front().args.value(QStringLiteral("on")), QVariant(false));
  EXPECT_TRUE(registeredAtDispose) << "the controller left before its clean-up ended";
  EXPECT_FALSE(registry().isRegistered<CallAILogic>());
  ASSERT_TRUE(testsupport::waitAnswered(backend, "/chat/clear", 1));
  EXPECT_EQ(bodies("/chat/clear")[0].value(QStringLiteral("bot_id")).toString(), QStringLiteral("4"));
  // A ringtone that ends after the close must not carry the call on to the welcome; one second is
  // well past the 300 ms step.
  audio.ringOut();
  settle(1000);
  EXPECT_TRUE(journal.of(QStringLiteral("initSpeakTextPlus")).empty()) << "a closed call set up speech";
}

// The held reply leaves a live stream to cancel at closing.
TEST_F(CallLogicTest, ClosingWhileAnsweringCancelsBeforePausingAndStopsTheClock) {
  script.held = true;
  talk();
  FakeSpeech::recognized(QStringLiteral("问题"), true);
  ASSERT_TRUE(waitUntil([&] { return !backend.requestsTo("/chatV2/send").empty(); }));
  settle(1000);
  journal.calls.clear();
  bool cancelledAtPause = false;
  journal.onCall = [&](const callfake::Call& c) {
    if (c.method == QLatin1String("speakTextPlusPause"))
      cancelledAtPause = logic->state.cancelToken && logic->state.cancelToken->isCancelled();
  };
  closeCall();
  EXPECT_TRUE(cancelledAtPause);
  // No player calls here, unlike when closing a ringing call: the ringtone's player was released
  // when the ringtone ended.
  EXPECT_EQ(journal.names(), (QStringList{"keepScreenOn", "speakTextPlusPause", "recognizerStop", "speakTextPlusStop"}));
  EXPECT_EQ(journal.of(QStringLiteral("recognizerStop")).size(), 1u);
  const QString shown = logic->state.callDuration.get();
  // A clock still ticking would show five more seconds.
  clock->advance(5000);
  EXPECT_EQ(logic->state.callDuration.get(), shown) << "the clock ran on after the call";
  EXPECT_FALSE(registry().isRegistered<CallAILogic>());
}

}  // namespace
