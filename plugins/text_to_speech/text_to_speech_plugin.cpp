/*
 * Runs a Qt speech engine on its own thread and turns its state changes into one answer per speak
 * call. Requests go to the engine through post(), and reports come back through TtsLink as queued
 * calls on the plugin's thread. There onState() matches them by utterance number and
 * finishPending() gives the answer. The pending answer, the flags and the timers are touched only
 * on the plugin's thread, so they need no lock. The timers end a wait when the engine stays
 * silent.
 */
#include "text_to_speech/text_to_speech_plugin.h"

#include <QtCore/QLocale>
#include <QtCore/QThread>
#include <QtCore/QTimer>
#include <QtTextToSpeech/QTextToSpeech>
#include <QtTextToSpeech/QVoice>
#include <algorithm>
#include <mutex>

#include "common/method_args.h"
#include "tavrin/channels.h"

namespace tavrin::plugins {

const QString TextToSpeechPlugin::kChannel = QStringLiteral("text_to_speech");

namespace {

const QString kTtsError = QStringLiteral("TtsError");

// A wanted name is passed on unchecked. An empty result tells tts() to let Qt choose its default
// engine.
QString pickEngine(const QString& wanted) {
  if (!wanted.isEmpty()) return wanted;
  const QStringList engines = QTextToSpeech::availableEngines();
  if (engines.contains(QLatin1String("speechd"))) return QStringLiteral("speechd");
  return QString();
}

// The way back from the engine's thread: calls reach the plugin on its own thread while it
// lives, and are dropped once it is gone (a stuck engine thread may outlive it).
struct TtsLink {
  std::mutex mutex;
  QObject* owner = nullptr;
  void send(std::function<void()> fn) {
    // The lock covers both the check and the posting, so the destructor cannot clear the owner
    // between the two.
    const std::lock_guard lock(mutex);
    if (owner) QMetaObject::invokeMethod(owner, std::move(fn), Qt::QueuedConnection);
  }
};

}  // namespace

// Lives on the engine's thread and owns the Qt engine, made on first use: speech-dispatcher
// is spawned and asked for its voices synchronously, which takes seconds.
class TextToSpeechPlugin::Engine : public QObject {
 public:
  Engine(QString wanted, std::shared_ptr<TtsLink> link, TextToSpeechPlugin* plugin)
      : wanted_(std::move(wanted)), link_(std::move(link)), plugin_(plugin) {}

  // Must run on the engine's thread, because the Qt object is made here as a child of this one and
  // a child has to live on its parent's thread.
  QTextToSpeech* tts() {
    if (tts_) return tts_;
    name_ = pickEngine(wanted_);
    tts_ = name_.isEmpty() ? new QTextToSpeech(this) : new QTextToSpeech(name_, this);
    connect(tts_, &QTextToSpeech::stateChanged, this, [this](QTextToSpeech::State s) {
      report(int(s), s == QTextToSpeech::Error ? tts_->errorString() : QString());
    });
    connect(tts_, &QTextToSpeech::errorOccurred, this,
            [this](QTextToSpeech::ErrorReason, const QString& message) { report(int(QTextToSpeech::Error), message); });
    return tts_;
  }
  const QString& name() {
    tts();
    return name_;
  }
  // The utterance the engine's next state reports belong to.
  quint64 current = 0;

  void report(int state, const QString& error) {
    TextToSpeechPlugin* plugin = plugin_;
    // The number is read here, on the engine's thread, and travels with the state, so onState()
    // can tell a report that belongs to an utterance already replaced.
    const quint64 id = current;
    link_->send([plugin, id, state, error] { plugin->onState(id, state, error); });
  }
  TtsLink& link() { return *link_; }

 private:
  QString wanted_;
  QString name_;
  QTextToSpeech* tts_ = nullptr;
  std::shared_ptr<TtsLink> link_;
  TextToSpeechPlugin* plugin_;
};

struct TextToSpeechPlugin::Thread {
  QThread thread;
  std::shared_ptr<TtsLink> link = std::make_shared<TtsLink>();
  Engine* engine = nullptr;
};

TextToSpeechPlugin::TextToSpeechPlugin(TextToSpeechOptions options, QObject* parent)
    : QObject(parent), options_(std::move(options)), thread_(std::make_unique<Thread>()) {
  // The owner is set and the engine moved before the thread starts. The engine has no parent,
  // since moveToThread() refuses an object that has one.
  thread_->link->owner = this;
  thread_->engine = new Engine(options_.engine, thread_->link, this);
  thread_->engine->moveToThread(&thread_->thread);
  thread_->thread.setObjectName(QStringLiteral("text_to_speech"));
  thread_->thread.start();
  ChannelRegistry::instance().setMethodHandler(
      kChannel, [this](const QString& method, const QVariant& args, MethodResult result) {
        handle(
            method, argMap(args), [result](QVariant v) { result(ChannelReply::success(std::move(v))); },
            [result](QString code, QString message) { result(ChannelReply::error(code, message)); });
      });
}

TextToSpeechPlugin::~TextToSpeechPlugin() {
  ChannelRegistry::instance().setMethodHandler(kChannel, {});
  // A speak call still waiting is answered as done while the plugin is whole. The handler is
  // removed first, so no new call can arrive after this.
  finishPending(true, QString());
  {
    const std::lock_guard lock(thread_->link->mutex);
    thread_->link->owner = nullptr;
  }
  Engine* engine = thread_->engine;
  // The engine is deleted on its own thread, where its Qt child lives. The deletion is queued, so
  // it runs after the calls posted earlier, and then ends the thread's event loop.
  QMetaObject::invokeMethod(
      engine,
      [engine] {
        if (engine->tts()->state() == QTextToSpeech::Speaking) engine->tts()->stop();
        delete engine;
        QThread::currentThread()->quit();
      },
      Qt::QueuedConnection);
  // Waits at least 100 ms even when callLimitMs is smaller. If that is not enough, the Thread
  // object is released undeleted, which also keeps the link valid for the thread still using it.
  if (!thread_->thread.wait(std::max(100, options_.callLimitMs))) {
    // A running QThread cannot be destroyed: the stuck engine thread is left to the process.
    qWarning("text_to_speech: the speech engine did not stop; its thread is left running");
    (void)thread_.release();
  }
}

void TextToSpeechPlugin::post(std::function<void(Engine&)> fn) {
  Engine* engine = thread_->engine;
  // The hook is copied into the call, because a stuck engine thread may run it after the plugin
  // and its options are gone.
  std::function<void()> before = options_.beforeEngineCall;
  QMetaObject::invokeMethod(
      engine,
      [engine, fn = std::move(fn), before = std::move(before)] {
        if (before) before();
        fn(*engine);
      },
      Qt::QueuedConnection);
}

QString TextToSpeechPlugin::engineName() {
  QString name;
  Engine* engine = thread_->engine;
  // The caller sleeps until the engine's thread has run this, so the reference to a local is
  // valid. Calling it from the engine's own thread would deadlock.
  QMetaObject::invokeMethod(engine, [engine, &name] { name = engine->name(); }, Qt::BlockingQueuedConnection);
  return name;
}

bool TextToSpeechPlugin::hasVoices() {
  bool voices = false;
  Engine* engine = thread_->engine;
  QMetaObject::invokeMethod(
      engine,
      [engine, &voices] {
        voices = engine->tts()->state() != QTextToSpeech::Error && !engine->tts()->availableVoices().isEmpty();
      },
      Qt::BlockingQueuedConnection);
  return voices;
}

void TextToSpeechPlugin::handle(const QString& method, const QVariantMap& args, std::function<void(QVariant)> ok,
                                std::function<void(QString, QString)> fail) {
  if (method == QLatin1String("setSpeechRate")) {
    // The channel's 0..1 with 0.5 normal onto Qt's -1..1 with 0 normal.
    const double rate = std::clamp(argNumber(args, QStringLiteral("rate")).value_or(0.5) * 2 - 1, -1.0, 1.0);
    // A rate of 0.75 becomes 0.75 * 2 - 1 = 0.5, a missing one becomes 0, and 3 gives 5, which is
    // clamped to 1.
    post([rate](Engine& e) { e.tts()->setRate(rate); });
    ok(1);
  } else if (method == QLatin1String("setPitch")) {
    // A pitch of 0.5 becomes -0.5 and 2 becomes 1; a missing pitch becomes 0, the normal one.
    const double pitch = std::clamp(argNumber(args, QStringLiteral("pitch")).value_or(1.0) - 1, -1.0, 1.0);
    post([pitch](Engine& e) { e.tts()->setPitch(pitch); });
    ok(1);
  } else if (method == QLatin1String("setLanguage")) {
    const QLocale wanted(argString(args, QStringLiteral("language")).replace(QLatin1Char('-'), QLatin1Char('_')));
    // Answered once: by the engine, or by the limit when the engine is stuck.
    auto answered = std::make_shared<bool>(false);
    // The timer and the engine's reply both run on the plugin's thread, so the shared flag needs
    // no lock; whichever comes second finds it set and does nothing.
    QTimer::singleShot(options_.callLimitMs, this, [answered, fail] {
      if (*answered) return;
      *answered = true;
      fail(kTtsError, QStringLiteral("the speech engine did not answer"));
    });
    post([wanted, answered, ok](Engine& e) {
      const QList<QLocale> locales = e.tts()->availableLocales();
      // Only the language is compared: "zh-CN" takes the first Chinese locale in the engine's
      // list, whatever its territory.
      const auto it = std::find_if(locales.begin(), locales.end(),
                                   [&](const QLocale& l) { return l.language() == wanted.language(); });
      if (it != locales.end()) e.tts()->setLocale(*it);
      const int found = it != locales.end() ? 1 : 0;
      e.link().send([answered, ok, found] {
        if (*answered) return;
        *answered = true;
        ok(found);
      });
    });
  } else if (method == QLatin1String("speak")) {
    speak(argString(args, QStringLiteral("text")), [ok, fail](bool spoken, QString message) {
      if (spoken)
        ok(1);
      else
        fail(kTtsError, message);
    });
  } else if (method == QLatin1String("stop")) {
    // The waiting speak is answered before the engine is told to stop, so the Ready state that
    // stopping brings finds nothing left to answer.
    finishPending(true, QString());
    post([](Engine& e) {
      if (e.tts()->state() != QTextToSpeech::Error) e.tts()->stop();
    });
    ok(1);
  } else {
    fail(QStringLiteral("not_implemented"), QStringLiteral("not implemented"));
  }
}

void TextToSpeechPlugin::speak(const QString& text, Answer answer) {
  if (text.trimmed().isEmpty()) {
    answer(true, QString());
    return;
  }
  // One utterance at a time: a new one ends the old one's wait.
  finishPending(true, QString());
  pending_ = std::move(answer);
  started_ = false;
  const quint64 id = ++utterance_;
  post([id, text](Engine& e) {
    // Set before say(), so that the states this text causes carry its number.
    e.current = id;
    QTextToSpeech* tts = e.tts();
    // An engine already in the error state may signal no change, so the error is reported by hand
    // and the call fails at once instead of at the start limit.
    if (tts->state() == QTextToSpeech::Error) {
      e.report(int(QTextToSpeech::Error), tts->errorString());
      return;
    }
    tts->say(text);
    // If the engine was still speaking the previous text, its state does not change and no signal
    // comes. Without this report started_ would stay false and the start limit would fail a
    // running utterance. A second Speaking report does no harm.
    if (tts->state() == QTextToSpeech::Speaking) e.report(int(QTextToSpeech::Speaking), QString());
  });
  // Timers are never cancelled; the number check makes one left from an earlier utterance do
  // nothing.
  QTimer::singleShot(options_.startLimitMs, this, [this, id] {
    if (id == utterance_ && pending_ && !started_) finishPending(false, QStringLiteral("speech did not start"));
  });
  // With the defaults, 100 characters get 5000 + 100 * 600 = 65000 ms. The cap of 100000
  // characters keeps the product, 60 million, within an int.
  const int endLimit = options_.startLimitMs + int(std::min<qsizetype>(text.size(), 100000)) * options_.endLimitMsPerChar;
  QTimer::singleShot(endLimit, this, [this, id] {
    if (id != utterance_ || !pending_) return;
    // Answer first: stopping lets the engine report the end, which would read as spoken.
    finishPending(false, QStringLiteral("speech did not end"));
    post([](Engine& e) { e.tts()->stop(); });
  });
}

void TextToSpeechPlugin::onState(quint64 utterance, int state, const QString& error) {
  // Updated before the number check, since it describes the engine and not the pending utterance.
  speaking_ = QTextToSpeech::State(state) == QTextToSpeech::Speaking;
  if (utterance != utterance_) return;
  switch (QTextToSpeech::State(state)) {
    case QTextToSpeech::Speaking:
      started_ = true;
      break;
    case QTextToSpeech::Ready:
      // Ready counts as the end only after Speaking was seen; one that arrives before the text
      // starts must not answer the call.
      if (started_) finishPending(true, QString());
      break;
    case QTextToSpeech::Error:
      finishPending(false, error.isEmpty() ? QStringLiteral("no speech engine") : error);
      break;
    default:
      break;
  }
}

void TextToSpeechPlugin::finishPending(bool ok, const QString& message) {
  if (!pending_) return;
  // The answer is taken out of the member before it is called, so a callback that starts a new
  // speak does not have its own pending answer wiped. A second end finds nothing pending and is
  // ignored.
  Answer answer = std::move(pending_);
  pending_ = nullptr;
  started_ = false;
  answer(ok, message);
}

}  // namespace tavrin::plugins
