/*
 * Drives one recording at a time through the speech channel. startRec clears the last recording,
 * starts the tick and the recogniser, and channel events then fill speech and soundLevels, which
 * the observers redraw from. Release, the time limit and a failed initialisation meet in endRec,
 * which stops the recogniser, reports and clears. Each start and end raises recording_, so a
 * coroutine resuming from a wait can tell that its recording is over. The status is set to
 * recording here, but its return to idle is left to the owner.
 */
#include "app/features/chat/speech_recognition_controller.h"

#include <QtCore/QMetaType>
#include <QtCore/QVariantMap>
#include <cmath>

#include "app/core/channel.h"
#include "app/core/clock.h"
#include "app/core/log.h"

namespace {

const QString kSpeechChannel = QStringLiteral("speech_to_text");
constexpr qsizetype kKeptLevels = 64;  // the wave draws far fewer

QVariantMap speechInitializeArgs() {
  return {{QStringLiteral("debugLogging"), false},
          {QStringLiteral("intentLookup"), true},
          {QStringLiteral("finalTimeout"), 2000}};
}

QVariantMap speechListenArgs() {
  return {{QStringLiteral("localeId"), QStringLiteral("zh-CN")},
          {QStringLiteral("partialResults"), true},
          {QStringLiteral("onDevice"), true},
          {QStringLiteral("listenMode"), 3},  // confirmation
          {QStringLiteral("sampleRate"), 0},
          {QStringLiteral("enableHaptics"), false},
          {QStringLiteral("autoPunctuation"), false}};
}

bool speechIsNumber(const QVariant& v) {
  switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
      return true;
    default:
      return false;
  }
}

bool speechIsText(const QVariant& v) { return v.typeId() == QMetaType::QString; }

}  // namespace

// Words "A" and "B" with text "C" give "A，BC": no comma precedes the phrase still being heard.
QString SpeechText::joined() const { return words.join(QStringLiteral("，")) + text; }

SRC::SRC() = default;
SRC::~SRC() = default;

void SRC::observeVoice(Context owner, std::function<void()> fn) {
  status.observe(owner, fn);
  speech.observe(owner, fn);
  soundLevels.observe(owner, std::move(fn));
}

Task<> SRC::startRec(Completion done) {
  auto self = shared_from_this();
  const quint64 mine = ++recording_;
  co_await reset();
  if (mine != recording_) co_return;
  done_ = std::move(done);
  status = SoundsButtonStatus::recording;
  appClock().every(kTickMs, tick_, [this] { onTick(); });
  // Comes after done_ is stored, since a failed initialisation ends the recording from inside this
  // call and reports through it.
  co_await startListening();
}

Task<> SRC::endRec(QString reason) {
  auto self = shared_from_this();
  log("SRC endRec 0 ", reason);
  ++recording_;
  // Stopping comes before the report, so words that arrive while the stop is pending still count.
  // The wait also counts towards the elapsed time.
  if (listening_) co_await stopListening();
  // Each recording is reported once, whichever end comes first.
  Completion done = std::exchange(done_, nullptr);
  // Must precede reset, which clears the speech and restarts startTime.
  if (done) done(speech.get(), appClock().wallMs() - startTime, reason);
  co_await reset();
}

Task<> SRC::reset() {
  auto self = shared_from_this();
  if (listening_) co_await stopListening();
  speech = SpeechText();
  startTime = appClock().wallMs();
  tick_.release();
  soundLevels = QList<double>();
}

Task<> SRC::stopListening() {
  auto self = shared_from_this();
  // Cleared before the wait, so an endRec or reset that overlaps this one does not send a second
  // stop.
  listening_ = false;
  const ChannelResult r = co_await channel(kSpeechChannel).invoke(QStringLiteral("stop"));
  if (!r.ok) log("SRC stop error ", r.error.code);
}

Task<> SRC::startListening() {
  auto self = shared_from_this();
  // Reads the counter without raising it: this step belongs to the recording startRec has just
  // opened.
  const quint64 mine = recording_;
  co_await initSpeech();
  if (mine != recording_) co_return;  // ended meanwhile (a failed start ends it)
  log("SRC startListening 3 ", listening_);
  if (!available) {
    log("SRC listen error 1 ", QStringLiteral("not initialised"));
    co_return;
  }
  const ChannelResult r = co_await channel(kSpeechChannel).invoke(QStringLiteral("listen"), speechListenArgs());
  if (r.ok) {
    listening_ = mine == recording_;
  } else if (r.error.code == QLatin1String("not_initialized")) {
    log("SRC listen error 1 ", r.error.code);
  } else if (!r.error.code.isEmpty()) {
    log("SRC listen error 2 ", r.error.message);
  } else {
    log("SRC listen error 3 ", r.error.message);
  }
}

Task<> SRC::initSpeech() {
  auto self = shared_from_this();
  log("SRC _initSpeech 1 ", available);
  if (!available) {
    // Subscribes once, even when initialisation fails and is tried again by the next recording,
    // and before the call, so that events sent during it are heard.
    if (!eventsOn_) {
      eventsOn_ = true;
      listenChannel(kSpeechChannel, events_, [this](const ChannelEvent& e) {
        if (e.kind == ChannelEvent::Data) onEvent(e.value);
        else if (e.kind == ChannelEvent::Error && !e.error.isNotImplemented()) onInitError(e.error.message);
      });
    }
    const ChannelResult r = co_await channel(kSpeechChannel).invoke(QStringLiteral("initialize"), speechInitializeArgs());
    if (!r.ok) {
      log("SRC _initSpeech error Except ", r.error.code, " ", r.error.message);
      // Raises recording_, which makes the waiting startListening return instead of asking a
      // failed recogniser to listen.
      co_await endRec(kInitFailedReason);
      co_return;
    }
    available = r.value.toBool();
  }
  log("SRC _initSpeech 3 ", available);
}

void SRC::onEvent(const QVariant& event) {
  if (event.typeId() != QMetaType::QVariantMap) {
    log("SRC event skipped ", event);
    return;
  }
  const QVariantMap m = event.toMap();
  const QString kind = m.value(QStringLiteral("event")).toString();
  if (kind == QLatin1String("result")) {
    onResult(m);
  } else if (kind == QLatin1String("soundLevel")) {
    onSoundLevel(m.value(QStringLiteral("level")));
  } else if (kind == QLatin1String("status")) {
    const QString s = m.value(QStringLiteral("status")).toString();
    log("SRC status ", s);
    // Any other status means the recogniser has stopped by itself, and endRec and reset then skip
    // the stop call.
    listening_ = s == QLatin1String("listening");
  } else if (kind == QLatin1String("error")) {
    onInitError(m.value(QStringLiteral("errorMsg")).toString());
  } else {
    log("SRC event skipped ", event);
  }
}

// Handles partial and confirmed results alike. The top-level words replace the current phrase; a
// first alternate with confidence above 0 then confirms it. A partial "A" sets text to "A"; a
// later "AB" whose alternate "AB" has confidence 0.9 appends "AB" to words and empties text.
void SRC::onResult(const QVariantMap& result) {
  const QVariant words = result.value(QStringLiteral("recognizedWords"));
  const QVariantList alternates = result.value(QStringLiteral("alternates")).toList();
  const QVariantMap best = alternates.isEmpty() ? QVariantMap() : alternates.first().toMap();
  const QVariant bestWords = best.value(QStringLiteral("recognizedWords"));
  const QVariant confidence = best.value(QStringLiteral("confidence"));
  // Missing fields are accepted, but one of the wrong type drops the whole event before anything
  // is changed.
  if ((words.isValid() && !speechIsText(words)) || (bestWords.isValid() && !speechIsText(bestWords)) ||
      (confidence.isValid() && !speechIsNumber(confidence))) {
    log("SRC result skipped ", QVariant(result));
    return;
  }
  // An empty result keeps the phrase heard so far.
  if (!words.toString().isEmpty()) speech.mutate([&](SpeechText& s) { s.text = words.toString(); });
  if (confidence.toDouble() > 0 && !bestWords.toString().isEmpty())
    speech.mutate([&](SpeechText& s) {
      // The line above may have just put this phrase in text; left there, joined() would show it
      // twice.
      s.text.clear();
      s.words << bestWords.toString();
    });
  log("SRC recognizedWords 1 ", speech.get().joined());
}

double SRC::levelShare(double x) {
  if (x < -50) return 0;
  if (x > 1) return 1;
  // -50 gives 0, -25 gives (50 - 25) / 50 = 0.5 and 0 gives 1; the two tests above keep the share
  // within 0 to 1.
  return (50 - std::abs(x)) / 50;
}

void SRC::onSoundLevel(const QVariant& level) {
  // NaN would pass both range tests in levelShare and end up among the levels.
  if (!speechIsNumber(level) || !std::isfinite(level.toDouble())) {
    log("SRC soundLevel skipped ", level);
    return;
  }
  const double v = levelShare(level.toDouble());
  soundLevels.mutate([v](QList<double>& levels) {
    levels.prepend(v);
    // The newest level is at the front, so cutting the tail drops the oldest.
    if (levels.size() > kKeptLevels) levels.resize(kKeptLevels);
  });
}

void SRC::onTick() {
  // Checked once per tick: 59999 ms goes on, 60000 ms ends the recording.
  if (appClock().wallMs() - startTime > kLimitMs) endRec(kTimeoutReason);
}

void SRC::onInitError(const QString& message) {
  log("SRC _initSpeech error1 ", message);
  // Whether the recogniser is disabled changes nothing here: the start reports the failure.
  if (message == QLatin1String("error_speech_recognizer_disabled")) log("SRC recognizer disabled");
}
