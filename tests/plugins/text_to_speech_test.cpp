// The system text-to-speech plugin on the machine's engine: speak answers when the utterance
// has ended, and at once when there is no engine.

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFileInfo>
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

TEST(TextToSpeechPlugin, WithoutAnEngineSpeakFailsAtOnce) {
  TextToSpeechOptions options;
  options.engine = QStringLiteral("no-such-engine");
  TextToSpeechPlugin plugin(options);
  std::optional<tavrin::ChannelReply> reply;
  tavrin::ChannelRegistry::instance().invoke(kTts, QStringLiteral("speak"), textArgs(QStringLiteral("你好")),
                                             [&](tavrin::ChannelReply r) { reply = std::move(r); });
  ASSERT_TRUE(reply) << "speak waited on a missing engine";
  EXPECT_FALSE(reply->ok);
  EXPECT_EQ(reply->errorCode, QStringLiteral("TtsError"));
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

