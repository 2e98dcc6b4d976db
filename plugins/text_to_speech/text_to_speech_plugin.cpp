#include "text_to_speech/text_to_speech_plugin.h"

#include <QtCore/QLocale>
#include <QtCore/QTimer>
#include <QtTextToSpeech/QTextToSpeech>
#include <QtTextToSpeech/QVoice>
#include <algorithm>

#include "common/method_args.h"
#include "tavrin/channels.h"

namespace tavrin::plugins {

const QString TextToSpeechPlugin::kChannel = QStringLiteral("text_to_speech");

namespace {

const QString kTtsError = QStringLiteral("TtsError");

QString pickEngine(const QString& wanted) {
  if (!wanted.isEmpty()) return wanted;
  const QStringList engines = QTextToSpeech::availableEngines();
  if (engines.contains(QLatin1String("speechd"))) return QStringLiteral("speechd");
  return QString();
}

}  // namespace

TextToSpeechPlugin::TextToSpeechPlugin(TextToSpeechOptions options, QObject* parent)
    : QObject(parent), options_(std::move(options)) {
  ChannelRegistry::instance().setMethodHandler(
      kChannel, [this](const QString& method, const QVariant& args, MethodResult result) {
        handle(
            method, argMap(args), [result](QVariant v) { result(ChannelReply::success(std::move(v))); },
            [result](QString code, QString message) { result(ChannelReply::error(code, message)); });
      });
}

TextToSpeechPlugin::~TextToSpeechPlugin() {
  ChannelRegistry::instance().setMethodHandler(kChannel, {});
  finishPending(true, QString());
}

QTextToSpeech* TextToSpeechPlugin::engine() {
  // Made on first use: speech-dispatcher is spawned and asked for its voices synchronously,
  // which takes seconds that the program's start should not wait for.
  if (tts_) return tts_;
  engineName_ = pickEngine(options_.engine);
  tts_ = engineName_.isEmpty() ? new QTextToSpeech(this) : new QTextToSpeech(engineName_, this);
  connect(tts_, &QTextToSpeech::stateChanged, this, [this](QTextToSpeech::State s) { onState(int(s)); });
  connect(tts_, &QTextToSpeech::errorOccurred, this,
          [this](QTextToSpeech::ErrorReason, const QString& message) { finishPending(false, message); });
  return tts_;
}

QString TextToSpeechPlugin::engineName() {
  engine();
  return engineName_;
}

bool TextToSpeechPlugin::hasVoices() {
  engine();
  return tts_->state() != QTextToSpeech::Error && !tts_->availableVoices().isEmpty();
}

bool TextToSpeechPlugin::isSpeaking() const { return tts_ && tts_->state() == QTextToSpeech::Speaking; }

void TextToSpeechPlugin::handle(const QString& method, const QVariantMap& args, std::function<void(QVariant)> ok,
                                std::function<void(QString, QString)> fail) {
  engine();
  if (method == QLatin1String("setSpeechRate")) {
    // The channel's 0..1 with 0.5 normal onto Qt's -1..1 with 0 normal.
    const double rate = argNumber(args, QStringLiteral("rate")).value_or(0.5);
    tts_->setRate(std::clamp(rate * 2 - 1, -1.0, 1.0));
    ok(1);
  } else if (method == QLatin1String("setPitch")) {
    const double pitch = argNumber(args, QStringLiteral("pitch")).value_or(1.0);
    tts_->setPitch(std::clamp(pitch - 1, -1.0, 1.0));
    ok(1);
  } else if (method == QLatin1String("setLanguage")) {
    const QLocale wanted(argString(args, QStringLiteral("language")).replace(QLatin1Char('-'), QLatin1Char('_')));
    const QList<QLocale> locales = tts_->availableLocales();
    const auto it = std::find_if(locales.begin(), locales.end(), [&](const QLocale& l) {
      return l.language() == wanted.language();
    });
    if (it == locales.end()) {
      ok(0);
      return;
    }
    tts_->setLocale(*it);
    ok(1);
  } else if (method == QLatin1String("speak")) {
    speak(argString(args, QStringLiteral("text")), [ok, fail](bool spoken, QString message) {
      if (spoken)
        ok(1);
      else
        fail(kTtsError, message);
    });
  } else if (method == QLatin1String("stop")) {
    finishPending(true, QString());
    if (tts_->state() != QTextToSpeech::Error) tts_->stop();
    ok(1);
  } else {
    fail(QStringLiteral("not_implemented"), QStringLiteral("not implemented"));
  }
}

void TextToSpeechPlugin::speak(const QString& text, Answer answer) {
  if (tts_->state() == QTextToSpeech::Error) {
    answer(false, tts_->errorString().isEmpty() ? QStringLiteral("no speech engine") : tts_->errorString());
    return;
  }
  if (text.trimmed().isEmpty()) {
    answer(true, QString());
    return;
  }
  // One utterance at a time: a new one ends the old one's wait.
  finishPending(true, QString());
  pending_ = std::move(answer);
  started_ = false;
  const quint64 id = ++utterance_;
  tts_->say(text);
  if (tts_->state() == QTextToSpeech::Speaking) started_ = true;
  QTimer::singleShot(options_.startLimitMs, this, [this, id] {
    if (id == utterance_ && pending_ && !started_) finishPending(false, QStringLiteral("speech did not start"));
  });
  const int endLimit = options_.startLimitMs + int(std::min<qsizetype>(text.size(), 100000)) * options_.endLimitMsPerChar;
  QTimer::singleShot(endLimit, this, [this, id] {
    if (id != utterance_ || !pending_) return;
    // Answer first: stopping lets the engine report the end, which would read as spoken.
    finishPending(false, QStringLiteral("speech did not end"));
    tts_->stop();
  });
}

void TextToSpeechPlugin::onState(int state) {
  switch (QTextToSpeech::State(state)) {
    case QTextToSpeech::Speaking:
      started_ = true;
      break;
    case QTextToSpeech::Ready:
      if (started_) finishPending(true, QString());
      break;
    case QTextToSpeech::Error:
      finishPending(false, tts_->errorString());
      break;
    default:
      break;
  }
}

void TextToSpeechPlugin::finishPending(bool ok, const QString& message) {
  if (!pending_) return;
  Answer answer = std::move(pending_);
  pending_ = nullptr;
  started_ = false;
  answer(ok, message);
}

}  // namespace tavrin::plugins
