// The speech service channel's wrapper: the timeout check of its parameters, the dispatch of
// incoming calls (bad input included) and the recogniser's start.

#include <gtest/gtest.h>

#include <ostream>

#include "app/core/log.h"
#include "app/features/chat/azure_speech_channel.h"
#include "tests/chat_controller/read_out_support.h"
#include "tests/support/pump.h"

namespace {

// Checks the speech channel wrapper in both directions: outgoing calls are recorded by FakeAzure,
// incoming ones are delivered through FakeAzure::send. Parameters given to initialize show up in
// later calls, and a recognition result goes to the handler given to recognizerStart. The wrapper
// is one shared instance, so the fixture resets its parameters before and after each test and
// drops the callbacks at the end.
class SpeechChannelTest : public ::testing::Test {
 public:
  void SetUp() override { AzureSpeechChannel::resetParameters(); }
  void TearDown() override {
    // The callbacks capture locals of the test by reference, so leaving them on the shared
    // instance would let a later call use variables that are gone.
    AzureSpeechChannel& c = AzureSpeechChannel::instance();
    c.onRecognitionStarted = nullptr;
    c.onSpeech = c.onFinalResponse = nullptr;
    c.onSpeakStarted = c.onSpeakStopped = nullptr;
    AzureSpeechChannel::resetParameters();
  }
};

struct TimeoutCase {
  // Kept as text, the form initialize takes, so that a value that is no number can be tried too.
  const char* timeout;
  bool accepted;
};
// GoogleTest finds this by its name and argument type and uses it to show the parameter; a plain
// struct would be printed as raw bytes.
void PrintTo(const TimeoutCase& c, std::ostream* os) { *os << '"' << c.timeout << '"'; }

class SpeechTimeoutTest : public SpeechChannelTest, public ::testing::WithParamInterface<TimeoutCase> {};

TEST_P(SpeechTimeoutTest, ChecksTheTimeoutAndKeepsTheParameters) {
  chatctl::FakeAzure azure;
  // The answer is an error text, or nothing when the timeout is accepted.
  const std::optional<QString> error = AzureSpeechChannel::instance().initialize(
      QStringLiteral("k"), QStringLiteral("r"), QStringLiteral("zh-CN"), QString::fromUtf8(GetParam().timeout),
      QStringLiteral("voice"));
  EXPECT_EQ(error, GetParam().accepted ? std::nullopt : std::optional(AzureSpeechChannel::kTimeoutRange));
  // Speaking must work after a refused timeout as well: the other parameters are kept, so the key
  // is sent in the refused cases too.
  const ChannelResult sent = waitFor(AzureSpeechChannel::instance().speakText(QStringLiteral("你好")));
  EXPECT_TRUE(sent.ok);
  // Just the one call from speakText, so initialize sends nothing itself.
  ASSERT_EQ(azure.calls.size(), 1);
  EXPECT_EQ(azure.calls[0].args.value(QStringLiteral("subscriptionKey")), QStringLiteral("k"));
  // The timeout is checked but not passed on.
  EXPECT_FALSE(azure.calls[0].args.contains(QStringLiteral("timeout")));
}

// Both limits belong to the range: 100 and 5000 pass, 99 and 5001 do not. Text that is no number
// gets the same error as a number out of range.
INSTANTIATE_TEST_SUITE_P(Cases, SpeechTimeoutTest,
                         ::testing::Values(TimeoutCase{"99", false}, TimeoutCase{"100", true}, TimeoutCase{"5000", true},
                                           TimeoutCase{"5001", false}, TimeoutCase{"abc", false}));

// ---- Incoming calls

struct CallCase {
  const char* name;
  QString method;
  QVariant args;
  QString heard;  // "<callback>:<argument>", or empty when none ran
  // False by default, as only the unknown method is expected to be logged.
  bool notFoundLogged = false;
};
void PrintTo(const CallCase& c, std::ostream* os) { *os << c.name; }

class SpeechDispatchTest : public SpeechChannelTest, public ::testing::WithParamInterface<CallCase> {};

TEST_P(SpeechDispatchTest, RunsTheCallbackOfItsEvent) {
  const CallCase& c = GetParam();
  AzureSpeechChannel& speech = AzureSpeechChannel::instance();
  // The callbacks and the result handler write to this one list, each with its own prefix, so a
  // call that reaches the wrong one or runs two of them fails the comparison.
  QStringList heard;
  speech.onRecognitionStarted = [&] { heard << QStringLiteral("started:"); };
  speech.onSpeech = [&](const QString& t) { heard << QStringLiteral("speech:") + t; };
  speech.onFinalResponse = [&](const QString& t) { heard << QStringLiteral("final:") + t; };
  speech.onSpeakStarted = [&] { heard << QStringLiteral("speakStarted:"); };
  speech.onSpeakStopped = [&] { heard << QStringLiteral("speakStopped:"); };
  // The task is not waited for, since the handler has to be in place as soon as the call returns.
  speech.recognizerStart(QStringLiteral("zh-CN"), [&](const AzureSpeechRecognitionResult& r) {
    heard << QStringLiteral("result:") + r.text() + (r.finalResult ? QStringLiteral("/final") : QString());
  });
  // Started after recognizerStart, so that only what the incoming call logs is looked at.
  LogCapture logs;
  chatctl::FakeAzure::send(c.method, c.args);
  EXPECT_EQ(heard, c.heard.isEmpty() ? QStringList() : QStringList{c.heard});
  // Events that are known but ignored must stay out of the log; this keeps them apart from unknown
  // methods.
  EXPECT_EQ(logs.contains(QStringLiteral("Error: method called not found")), c.notFoundLogged);
}

// Two alternates, so that a handler reading the wrong one would hear different words. With
// finalResult true the expected entry is the first text followed by /final.
const QString kRecognised =
    QStringLiteral(R"({"alternates":[{"recognizedWords":"你好","confidence":0.9},{"recognizedWords":"泥嚎","confidence":0.1}],"finalResult":true})");

INSTANTIATE_TEST_SUITE_P(
    Events, SpeechDispatchTest,
    ::testing::Values(
        CallCase{"recognition started", "speech.onRecognitionStarted", {}, "started:"},
        CallCase{"partial speech", "speech.onSpeech", QStringLiteral("你"), "speech:你"},
        CallCase{"final response", "speech.onFinalResponse", QStringLiteral("你好"), "final:你好"},
        CallCase{"speak started", "speech.onSpeakStarted", {}, "speakStarted:"},
        CallCase{"speak stopped", "speech.onSpeakStopped", {}, "speakStopped:"},
        CallCase{"a result is its first alternate", "speech.OnRecognition", kRecognised, "result:你好/final"},
        CallCase{"final assessment is ignored", "speech.onFinalAssessment", {}, ""},
        CallCase{"start available is ignored", "speech.onStartAvailable", {}, ""},
        CallCase{"recognition stopped is ignored", "speech.onRecognitionStopped", {}, ""},
        CallCase{"an exception is ignored", "speech.onException", QStringLiteral("x"), ""},
        CallCase{"an unknown method is logged", "speech.onSomething", {}, "", true}));

// Input of the wrong type is dropped without running a callback. Missing alternates are different:
// the result still arrives, with empty text and not final, which is heard as "result:" and nothing
// after it.
INSTANTIATE_TEST_SUITE_P(
    BadInput, SpeechDispatchTest,
    ::testing::Values(
        CallCase{"a result that is no JSON", "speech.OnRecognition", QStringLiteral("{not json"), ""},
        CallCase{"a result that is no map", "speech.OnRecognition", QStringLiteral("[1]"), ""},
        CallCase{"alternates that are no list", "speech.OnRecognition", QStringLiteral(R"({"alternates":"你好"})"), ""},
        CallCase{"an alternate that is no map", "speech.OnRecognition", QStringLiteral(R"({"alternates":[1]})"), ""},
        CallCase{"words that are no text", "speech.OnRecognition",
                 QStringLiteral(R"({"alternates":[{"recognizedWords":5}]})"), ""},
        CallCase{"a result argument that is no text", "speech.OnRecognition", QVariant(QVariantMap{{"a", 1}}), ""},
        CallCase{"a result without alternates", "speech.OnRecognition", QStringLiteral(R"({"finalResult":false})"),
                 "result:"},
        CallCase{"partial speech that is no text", "speech.onSpeech", QVariant(42), ""}));

// This test gives no result handler, so even a well-formed result has nowhere to go and must pass
// without an error in the log.
TEST_F(SpeechChannelTest, ARecognitionBeforeAnyStartIsIgnored) {
  LogCapture logs;
  chatctl::FakeAzure::send(QStringLiteral("speech.OnRecognition"), kRecognised);
  EXPECT_FALSE(logs.contains(QStringLiteral("Error")));
}

TEST_F(SpeechChannelTest, RecognizerStartSendsItsArgumentsAndWaitsForTheAnswer) {
  chatctl::FakeAzure azure;
  // Keeps the answer back in azure.held, so that the test decides when it comes.
  azure.holdRecognizer = true;
  Task<ChannelResult> started = AzureSpeechChannel::instance().recognizerStart(QStringLiteral("zh-CN"), {});
  // Checked without pumping first: the call goes out at once and only its answer is waited for.
  ASSERT_EQ(azure.calls.size(), 1);
  EXPECT_EQ(azure.calls[0].method, QStringLiteral("recognizerStart"));
  // Only localeId comes from the caller; the other three are fixed by the wrapper.
  EXPECT_EQ(azure.calls[0].args, (QVariantMap{{"partialResults", true}, {"onDevice", true}, {"listenMode", 1},
                                              {"localeId", QStringLiteral("zh-CN")}}));
  // Gives the task a chance to finish too early before checking that it has not.
  pumpFor(20);
  EXPECT_FALSE(started.isDone());
  azure.held.front()(tavrin::ChannelReply::success(true));
  ASSERT_TRUE(pumpUntil([&] { return started.isDone(); }));
  EXPECT_TRUE(started.result().ok);
  EXPECT_TRUE(waitFor(AzureSpeechChannel::instance().recognizerStop()).ok);
  EXPECT_EQ(azure.calls.last().method, QStringLiteral("recognizerStop"));
}

}  // namespace
