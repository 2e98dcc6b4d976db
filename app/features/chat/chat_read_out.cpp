// Reading chat answers aloud: a streamed answer piece by piece, one whole message on demand,
// and the stops. The speech goes to the system text-to-speech or, for the profile's "azure"
// platform, to the speech channel.

#include <QtCore/QJsonObject>
#include <QtCore/QRegularExpression>
#include <utility>

#include "app/backend/backend_hooks.h"
#include "app/core/clock.h"
#include "app/core/log.h"
#include "app/core/markdown/markup_cleaner.h"
#include "app/core/translations.h"
#include "app/features/chat/azure_speech_channel.h"
#include "app/features/chat/chat_logic.h"
#include "app/media/text_to_speech_client.h"
#include "app/shell/app_logic.h"

namespace {

// The pause between stopping the output and forgetting the message read.
constexpr int kReadStopPauseMs = 100;
constexpr double kNormalSpeechRate = 0.5;
constexpr double kNormalPitch = 1.0;
const QString kSpeechLanguage = QStringLiteral("zh-CN");

// The position of the last mark a spoken piece may end at; -1 when there is none.
qsizetype lastSpeechMark(const QString& text) {
  static const QRegularExpression mark(QStringLiteral("[,，.。!！;；?？:：]"));
  return text.lastIndexOf(mark);
}

QString failureText(const ChannelResult& r) {
  return r.error.message.isEmpty() ? r.error.code : r.error.message;
}

// Completes `done` with the channel's error when the speech call fails; success leaves the
// wait to the speak-stopped event.
Task<> failSpeechOnError(Task<ChannelResult> sent, Completer<std::optional<QString>> done) {
  const ChannelResult r = co_await sent;
  if (!r.ok) done.complete(failureText(r));
}

}  // namespace

bool ChatLogic::usesAzure() const { return app_->state.speechConfig.text_to_speech_platform == QLatin1String("azure"); }

Task<> ChatLogic::initTts(bool force) {
  auto self = guard();
  if (state.ttsReady && !force) co_return;
  // Set before the set-up's first wait, so speaking twice at once sets it up once.
  state.ttsReady = true;
  const SpeechConfig& config = app_->state.speechConfig;
  QJsonObject shown = config.toJson();
  shown.insert(QStringLiteral("key"), maskSecret(config.key));
  log("ChatLogic 初始化 tts ", shown);
  if (usesAzure()) {
    initSpeechAzure();
    state.azureInUse = true;
    co_return;
  }
  state.systemTts->setSpeechRate(kNormalSpeechRate);
  state.systemTts->setPitch(kNormalPitch);
  const ChannelResult language = co_await state.systemTts->setLanguage(kSpeechLanguage);
  if (!language.ok) log("ChatLogic tts setting error ", failureText(language));
}

void ChatLogic::initSpeechAzure() {
  const SpeechConfig& config = app_->state.speechConfig;
  if (config.key.isEmpty() || config.region.isEmpty()) return;
  const QString voice = state.voiceGender != 0 ? config.female_voice_name : config.male_voice_name;
  const std::optional<QString> error =
      AzureSpeechChannel::instance().initialize(config.key, config.region, kSpeechLanguage, config.timeout, voice);
  // The timeout is only checked, never sent: speech goes on with the parameters just set.
  if (error) log("ChatLogic _initSpeechAzure error ", *error);
  log("ChatLogic _initSpeechAzure 3 ", voice);
}

Task<std::optional<QString>> ChatLogic::speak(QString text) {
  auto self = guard();
  initTts();
  const QString plain = MarkupCleaner::plainText(text);
  log("_speakText ", plain);
  if (usesAzure()) {
    std::optional<QString> error = co_await speakAzure(plain);
    co_return error;
  }
  std::optional<QString> error = co_await speakSystem(plain);
  co_return error;
}

Task<std::optional<QString>> ChatLogic::speakAzure(QString text) {
  auto self = guard();
  initSpeechAzure();
  AzureSpeechChannel& speech = AzureSpeechChannel::instance();
  Completer<std::optional<QString>> done;
  speech.onSpeakStarted = [] {};
  speech.onSpeakStopped = [done]() mutable { done.complete(std::nullopt); };
  failSpeechOnError(speech.speakText(text), done);
  std::optional<QString> error = co_await done.task();
  co_return error;
}

Task<std::optional<QString>> ChatLogic::speakSystem(QString text) {
  auto self = guard();
  const ChannelResult spoken = co_await state.systemTts->speak(text);
  if (!spoken.ok) co_return failureText(spoken);
  co_return std::nullopt;
}

Task<> ChatLogic::stopSpeaking() {
  auto self = guard();
  if (usesAzure())
    co_await AzureSpeechChannel::instance().speakStop();
  else
    co_await state.systemTts->stop();
}

Task<> ChatLogic::readOutStream() {
  auto self = guard();
  const std::optional<ChatMessageRef> mine = state.readingMessage;
  while (true) {
    log("state.ttsText ", state.readOutBuffer);
    if (state.readOutBuffer.isEmpty() || !state.readingActive) {
      // Caught up with the stream, or stopped: this answer's reading ends here.
      if (mine && state.readingMessage == mine) {
        if (ChatMessage* m = mine->get()) m->speek = 0;
        co_await stopSpeaking();
        co_await delay(kReadStopPauseMs);
        if (state.readingMessage == mine) state.readingMessage.reset();
      }
      update();
      co_return;
    }
    const QString taken = std::exchange(state.readOutBuffer, QString());
    QString piece = taken;
    const qsizetype mark = lastSpeechMark(taken);
    if (mark > 0) {
      piece = taken.left(mark + 1);
      state.readOutBuffer = taken.mid(mark + 1) + state.readOutBuffer;
    }
    log("_speekStreamText speech ", piece);
    const std::optional<QString> error = co_await speak(piece);
    if (error) {
      if (mine) onSpeechFailed(*mine, *error);
      state.readingActive = false;
    }
    log("_speekStreamText continue ", state.readingActive);
    if (state.readingMessage != mine) co_return;  // another reading took over
    // A stop has already cleared the mark; a failure ends through the step above.
    if (!state.readingActive && !error) co_return;
  }
}

Task<> ChatLogic::readMessage(ChatMessageRef message) {
  auto self = guard();
  if (state.readingMessage == message || !message.get()) co_return;
  if (state.readingMessage) {
    if (ChatMessage* previous = state.readingMessage->get()) previous->speek = 0;
    state.readingMessage.reset();
    co_await stopSpeaking();
    co_await delay(kReadStopPauseMs);
    update();
  }
  ChatMessage* m = message.get();
  if (!m) co_return;
  state.readingActive = true;
  state.readingMessage = message;
  m->speek = 1;
  update();
  const QString text = m->msg;
  const std::optional<QString> error = co_await speak(text);
  if (error)
    onSpeechFailed(message, *error);
  else
    log(text, " end");
  // Only when no other reading took over meanwhile.
  if (state.readingMessage != message) co_return;
  state.readingMessage.reset();
  if (ChatMessage* done = message.get()) done->speek = 0;
  co_await stopSpeaking();
  update();
}

void ChatLogic::onSpeechFailed(const ChatMessageRef& message, const QString& error) {
  log("_speakText e ", error);
  // Once per answer: a reading that cannot start says so, but not at every try.
  if (state.speechFailureTold.contains(message)) return;
  state.speechFailureTold << message;
  hooks::showToast(tr_("global_service_unable"));
}

Task<> ChatLogic::toggleReading(ChatMessageRef message) {
  auto self = guard();
  const ChatMessage* m = message.get();
  if (!m) co_return;
  if (m->speek == 1) {
    stopMessageReading();
    co_return;
  }
  co_await readMessage(std::move(message));
}

void ChatLogic::stopMessageReading() {
  if (state.readingMessage)
    if (ChatMessage* m = state.readingMessage->get()) m->speek = 0;
  state.readingMessage.reset();
  state.readingActive = false;
  update();
  stopSpeaking();
}

Task<> ChatLogic::stopReading() {
  auto self = guard();
  state.readingActive = false;
  state.readOutBuffer.clear();
  const std::optional<ChatMessageRef> was = state.readingMessage;
  Task<> stopped = stopSpeaking();
  if (was) {
    if (ChatMessage* m = was->get()) m->speek = 0;
    co_await delay(kReadStopPauseMs);
    // A reading that started meanwhile (the next question's answer) keeps its message.
    if (state.readingMessage == was) state.readingMessage.reset();
    update();
  }
  co_await stopped;
}
