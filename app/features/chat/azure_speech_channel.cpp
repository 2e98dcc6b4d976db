/*
 * Speech commands go out over one method channel, and the events that come back are turned into
 * callbacks. The speech parameters sit in one process-wide record: `initialize` fills it, the
 * speaking calls that need a key and region test it before sending, and `recognizerStart` leaves
 * its result callback there for a later event to pick up. Incoming calls arrive through the
 * handler that `instance()` installs and are sorted by method name in `handlePlatformCall`, whose
 * bool decides the reply to the native side.
 */
#include "app/features/chat/azure_speech_channel.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtCore/QVariantMap>
#include <exception>

#include "app/core/json.h"
#include "app/core/log.h"
#include "tavrin/channels.h"

const QString AzureSpeechChannel::kChannel = QStringLiteral("azure_speech_recognition");
const QString AzureSpeechChannel::kNotInitialized =
    QStringLiteral("Error: SpeechRecognitionParameters not initialized correctly");
const QString AzureSpeechChannel::kTimeoutRange =
    QStringLiteral("Segmentation silence timeout must be an integer in the range 100 to 5000.");

namespace {

// Both bounds are inclusive: "100" and "5000" pass, "99" and "5001" do not.
constexpr int kMinSilenceMs = 100;
constexpr int kMaxSilenceMs = 5000;

// Process-wide: the voice call and every chat share them.
struct SpeechParameters {
  std::optional<QString> key;
  std::optional<QString> region;
  std::optional<QString> language;
  std::optional<QString> voiceName;
  // Kept beside the credentials, so `resetParameters` drops it too, while `initialize` assigns
  // only the other four and leaves a running recognition its callback.
  std::function<void(const AzureSpeechRecognitionResult&)> onResult;
};

SpeechParameters& speechParameters() {
  // Built on the first call, so it does not depend on the order in which other files' statics are
  // set up.
  static SpeechParameters p;
  return p;
}

bool keyAndRegionSet() {
  const SpeechParameters& p = speechParameters();
  // An empty string counts as unset, so initialising with "" still ends in the not-initialized
  // answer.
  return p.key && !p.key->isEmpty() && p.region && !p.region->isEmpty();
}

// A coroutine, so a caller can return it in place of a real send; the failure travels in the
// result's `error` and nothing is thrown.
Task<ChannelResult> notInitialized() {
  ChannelResult r;
  r.error = ChannelError{QStringLiteral("parameters"), AzureSpeechChannel::kNotInitialized};
  co_return r;
}

QVariantMap speechTextArgs(const QString& text) {
  const SpeechParameters& p = speechParameters();
  // The map holds all five entries even when a parameter was not set; such a one goes out as "".
  return QVariantMap{{QStringLiteral("text"), text},
                     {QStringLiteral("language"), p.language.value_or(QString())},
                     {QStringLiteral("voiceName"), p.voiceName.value_or(QString())},
                     {QStringLiteral("subscriptionKey"), p.key.value_or(QString())},
                     {QStringLiteral("region"), p.region.value_or(QString())}};
}

void callIfSet(const std::function<void()>& fn) {
  // Runs a copy, because the callback may replace or clear the very member it was stored in, which
  // would destroy the function while it is still running.
  if (auto copy = fn) copy();
}

}  // namespace

// ---- Recognition records

AzureSpeechRecognitionWords AzureSpeechRecognitionWords::fromJson(const QJsonObject& o) {
  AzureSpeechRecognitionWords w;
  w.recognizedWords = json::text(o, QStringLiteral("recognizedWords"));
  w.confidence = json::number(o, QStringLiteral("confidence"));
  return w;
}

QString AzureSpeechRecognitionWords::toString() const {
  return QStringLiteral("AzureSpeechRecognitionWords words: ") + recognizedWords + QStringLiteral(",  confidence: ") +
         QString::number(confidence);
}

AzureSpeechRecognitionResult AzureSpeechRecognitionResult::fromJson(const QJsonObject& o) {
  AzureSpeechRecognitionResult r;
  for (const QJsonValue& v : json::array(o, QStringLiteral("alternates"))) {
    // One alternate that is no object rejects the whole result: the throw ends in the catch of
    // `handlePlatformCall`, and the result callback is not run for that event.
    if (!v.isObject()) throw JsonTypeError(QStringLiteral("alternates"), "map", v);
    r.alternates << AzureSpeechRecognitionWords::fromJson(v.toObject());
  }
  r.finalResult = json::boolean(o, QStringLiteral("finalResult"));
  return r;
}

QString AzureSpeechRecognitionResult::text() const {
  return alternates.isEmpty() ? QString() : alternates.first().recognizedWords;
}

QString AzureSpeechRecognitionResult::toString() const {
  QStringList words;
  for (const AzureSpeechRecognitionWords& w : alternates) words << w.toString();
  return QStringLiteral("AzureSpeechRecognitionResult words: [") + words.join(QStringLiteral(", ")) +
         QStringLiteral("], final: ") + (finalResult ? QStringLiteral("true") : QStringLiteral("false"));
}

// ---- The channel

AzureSpeechChannel& AzureSpeechChannel::instance() {
  static AzureSpeechChannel channel;
  channel.installHandler();
  return channel;
}

void AzureSpeechChannel::installHandler() {
  // The lambda captures nothing and looks the instance up when a call arrives. "Not implemented"
  // is answered only for an unknown method name; a known one with an unusable payload still gets
  // success.
  tavrin::ChannelRegistry::instance().setAppHandler(
      kChannel, [](const QString& method, const QVariant& args, tavrin::MethodResult result) {
        if (AzureSpeechChannel::instance().handlePlatformCall(method, args))
          result(tavrin::ChannelReply::success());
        else
          result(tavrin::ChannelReply::notImplemented());
      });
}

void AzureSpeechChannel::resetParameters() { speechParameters() = SpeechParameters(); }

std::optional<QString> AzureSpeechChannel::initialize(const QString& key, const QString& region,
                                                      const QString& language, const QString& timeout,
                                                      const QString& voiceName) {
  SpeechParameters& p = speechParameters();
  p.key = key;
  p.region = region;
  p.language = language;
  p.voiceName = voiceName;
  bool ok = false;
  // Surrounding blanks are dropped first, so " 300 " gives 300; "", "abc" and "1.5" leave `ok`
  // false and are refused like a number out of range.
  const int ms = timeout.trimmed().toInt(&ok);
  if (!ok || ms < kMinSilenceMs || ms > kMaxSilenceMs) return kTimeoutRange;
  return std::nullopt;
}

Task<ChannelResult> AzureSpeechChannel::send(const QString& method, const QVariant& args) const {
  return channel(kChannel).invoke(method, args);
}

Task<ChannelResult> AzureSpeechChannel::initSpeakTextPlus() const {
  if (!keyAndRegionSet()) return notInitialized();
  // Reuses the shared argument map and takes the text out again, leaving language, voice, key and
  // region.
  QVariantMap args = speechTextArgs(QString());
  args.remove(QStringLiteral("text"));
  return send(QStringLiteral("initSpeakTextPlus"), args);
}

Task<ChannelResult> AzureSpeechChannel::speakTextPlus(const QString& text) const {
  if (!keyAndRegionSet()) return notInitialized();
  // Only the text is sent here; key, region, language and voice go with `initSpeakTextPlus`,
  // whereas `speakText` carries them each time.
  return send(QStringLiteral("speakTextPlus"), channelArgs("text", text));
}

Task<ChannelResult> AzureSpeechChannel::speakTextPlusPause() const { return send(QStringLiteral("speakTextPlusPause")); }

Task<ChannelResult> AzureSpeechChannel::speakTextPlusStop() const { return send(QStringLiteral("speakTextPlusStop")); }

Task<ChannelResult> AzureSpeechChannel::speakText(const QString& text) const {
  if (!keyAndRegionSet()) return notInitialized();
  return send(QStringLiteral("speakText"), speechTextArgs(text));
}

Task<ChannelResult> AzureSpeechChannel::speakStop() const { return send(QStringLiteral("speakStop")); }

Task<ChannelResult> AzureSpeechChannel::recognizerStart(
    const QString& localeId, std::function<void(const AzureSpeechRecognitionResult&)> onResult) {
  // Stored before the send, so a result that arrives while the start call is still pending already
  // finds its callback. A second start replaces the first one's.
  speechParameters().onResult = std::move(onResult);
  const QVariantMap args{{QStringLiteral("partialResults"), true},
                         {QStringLiteral("onDevice"), true},
                         {QStringLiteral("listenMode"), 1},
                         {QStringLiteral("localeId"), localeId}};
  return send(QStringLiteral("recognizerStart"), args);
}

// The stored result callback stays in place, so a result that comes after the stop is still
// delivered.
Task<ChannelResult> AzureSpeechChannel::recognizerStop() const { return send(QStringLiteral("recognizerStop")); }

bool AzureSpeechChannel::handlePlatformCall(const QString& method, const QVariant& args) {
  const bool isText = args.typeId() == QMetaType::QString;
  if (method == QLatin1String("speech.onRecognitionStarted")) {
    callIfSet(onRecognitionStarted);
  } else if (method == QLatin1String("speech.onSpeech") || method == QLatin1String("speech.onFinalResponse")) {
    // `fn` is a copy for the same reason as in `callIfSet`: the callback may reassign its own
    // slot.
    auto fn = method == QLatin1String("speech.onSpeech") ? onSpeech : onFinalResponse;
    if (!isText) {
      log("AzureSpeechChannel ", method, " not a text");
      // True although nothing was delivered: the method is known, only its payload is not.
      return true;
    }
    if (fn) fn(args.toString());
  } else if (method == QLatin1String("speech.onSpeakStarted")) {
    callIfSet(onSpeakStarted);
  } else if (method == QLatin1String("speech.onSpeakStopped")) {
    callIfSet(onSpeakStopped);
  } else if (method == QLatin1String("speech.OnRecognition")) {
    auto fn = speechParameters().onResult;
    // Without a callback the payload is not even parsed.
    if (!isText || !fn) return true;
    // The try spans the callback as well, so a standard exception thrown by it is logged here like
    // a parse failure and does not reach the channel handler.
    try {
      const std::optional<QJsonValue> parsed = json::parse(args.toString().toUtf8());
      if (!parsed || !parsed->isObject()) throw JsonTypeError(QStringLiteral("speech.OnRecognition is not a JSON map"));
      fn(AzureSpeechRecognitionResult::fromJson(parsed->toObject()));
    } catch (const std::exception& e) {
      log("AzureSpeechChannel speech.OnRecognition error ", e.what());
    }
  } else if (method == QLatin1String("speech.onFinalAssessment") || method == QLatin1String("speech.onStartAvailable") ||
             method == QLatin1String("speech.onRecognitionStopped") || method == QLatin1String("speech.onException")) {
    // Nobody listens to these.
  } else {
    log("Error: method called not found");
    // The installed handler turns this into the "not implemented" reply.
    return false;
  }
  return true;
}
