// The system text-to-speech plugin on the machine's engine: speak answers when the utterance
// has ended, and at once when there is no engine.

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFileInfo>
#include <QtCore/QSemaphore>
#include <memory>

#include "tests/plugins/plugin_test_support.h"
#include "text_to_speech/text_to_speech_plugin.h"

namespace {

using tavrin::plugins::TextToSpeechOptions;
using tavrin::plugins::TextToSpeechPlugin;

const QString kTts = QStringLiteral("text_to_speech");

QVariantMap textArgs(const QString& text) { return QVariantMap{{QStringLiteral("text"), text}}; }

// speech-dispatcher speaks through PulseAudio (or PipeWire's) or ALSA; without either it
// starts an utterance and never ends it.
bool hasAudioOutput() {
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (!runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/pulse/native"))) return true;
  return !QDir(QStringLiteral("/dev/snd")).entryList(QStringList{QStringLiteral("pcmC*p")}, QDir::System).isEmpty();
}

std::optional<tavrin::ChannelReply> callAndWait(const QString& method, const QVariantMap& args, int limitMs) {
  std::optional<tavrin::ChannelReply> reply;
  tavrin::ChannelRegistry::instance().invoke(kTts, method, args, [&](tavrin::ChannelReply r) { reply = std::move(r); });
  QElapsedTimer t;
  t.start();
  while (!reply && t.elapsed() < limitMs) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  return reply;
}

TEST(TextToSpeechPlugin, WithoutAnEngineSpeakFailsAtOnce) {
  TextToSpeechOptions options;
  options.engine = QStringLiteral("no-such-engine");
  // Limits far beyond the wait: only the engine's own error can answer.
  options.startLimitMs = 600000;
  options.callLimitMs = 600000;
  TextToSpeechPlugin plugin(options);
  const auto reply = callAndWait(QStringLiteral("speak"), textArgs(QStringLiteral("你好")), 60000);
  ASSERT_TRUE(reply) << "speak waited on a missing engine";
  EXPECT_FALSE(reply->ok);
  EXPECT_EQ(reply->errorCode, QStringLiteral("TtsError"));
}

// An engine whose every call blocks (speech-dispatcher stuck on a missing audio device):
// the caller's thread keeps answering within the limits.
TEST(TextToSpeechPlugin, AStuckEngineNeverBlocksTheCaller) {
  QSemaphore release;
  TextToSpeechOptions options;
  options.engine = QStringLiteral("no-such-engine");
  options.startLimitMs = 200;
  options.callLimitMs = 200;
  options.beforeEngineCall = [&release] { release.acquire(); };
  {
    TextToSpeechPlugin plugin(options);
    QElapsedTimer t;
    t.start();
    const auto rate = callAndWait(QStringLiteral("setSpeechRate"), QVariantMap{{QStringLiteral("rate"), 0.5}}, 60000);
    ASSERT_TRUE(rate && rate->ok);
    const auto language = callAndWait(QStringLiteral("setLanguage"),
                                      QVariantMap{{QStringLiteral("language"), QStringLiteral("zh-CN")}}, 60000);
    ASSERT_TRUE(language);
    EXPECT_EQ(language->errorCode, QStringLiteral("TtsError"));
    const auto spoken = callAndWait(QStringLiteral("speak"), textArgs(QStringLiteral("你好")), 60000);
    ASSERT_TRUE(spoken);
    EXPECT_EQ(spoken->errorCode, QStringLiteral("TtsError"));
    EXPECT_EQ(spoken->errorMessage, QStringLiteral("speech did not start"));
    const auto stop = callAndWait(QStringLiteral("stop"), {}, 60000);
    ASSERT_TRUE(stop && stop->ok);
    EXPECT_LT(t.elapsed(), 30000);
    release.release(1000);  // lets the engine thread finish its queue as the plugin closes
  }
}

TEST(TextToSpeechPlugin, SpeaksAShortTextAndAnswersAtItsEnd) {
  // Asked first: speech-dispatcher that failed to open its audio keeps its next clients waiting.
  if (!hasAudioOutput()) GTEST_SKIP() << "no audio output on this machine for speech-dispatcher";
  TextToSpeechPlugin plugin;
  if (!plugin.hasVoices())
    GTEST_SKIP() << "no speech-dispatcher voice on this machine (engine \"" << plugin.engineName().toStdString()
                 << "\")";
  const auto rate = plugin_test::call(kTts, QStringLiteral("setSpeechRate"), QVariantMap{{QStringLiteral("rate"), 0.5}});
  ASSERT_TRUE(rate && rate->ok);
  const auto language =
      plugin_test::call(kTts, QStringLiteral("setLanguage"), QVariantMap{{QStringLiteral("language"), QStringLiteral("zh-CN")}});
  ASSERT_TRUE(language && language->ok);

  std::optional<tavrin::ChannelReply> reply;
  bool spokeBeforeAnswer = false;
  tavrin::ChannelRegistry::instance().invoke(kTts, QStringLiteral("speak"), textArgs(QStringLiteral("你好")),
                                             [&](tavrin::ChannelReply r) { reply = std::move(r); });
  QElapsedTimer t;
  t.start();
  while (!reply && t.elapsed() < 20000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    spokeBeforeAnswer = spokeBeforeAnswer || plugin.isSpeaking();
  }
  ASSERT_TRUE(reply) << "speak never answered";
  EXPECT_TRUE(reply->ok) << reply->errorMessage.toStdString();
  EXPECT_TRUE(spokeBeforeAnswer) << "speak answered before the utterance had started";
  EXPECT_FALSE(plugin.isSpeaking()) << "speak answered while still speaking";
}

}  // namespace

