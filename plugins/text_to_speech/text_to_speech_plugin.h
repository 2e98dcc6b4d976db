#pragma once
// The system text-to-speech: Qt TextToSpeech, on speech-dispatcher where it is installed.
//
// Channel "text_to_speech":
//   setSpeechRate {rate 0..1}  -> 1; 0.5 is the normal speed
//   setPitch {pitch 0.5..2}    -> 1; 1 is the normal pitch
//   setLanguage {language}     -> 1 when the engine has a voice for it ("zh-CN"), else 0;
//                                 the error "TtsError" when the engine does not answer in time
//   speak {text}               -> 1 once the utterance has ended (or was stopped), or the
//                                 error "TtsError": at once when the engine is broken, and
//                                 when the utterance does not start or does not end in time
//                                 (speech-dispatcher without an audio output starts and never
//                                 ends): reading never waits on a dead engine
//   stop                       -> 1; a pending speak answers 1
// An empty text answers 1 at once.
//
// The engine lives on a thread of its own: Qt's speech-dispatcher backend calls the daemon
// synchronously, and a daemon stuck on a missing audio device would otherwise freeze the UI.
// Every answer and time limit is kept on the caller's thread.

#include <QtCore/QObject>
#include <QtCore/QString>
#include <functional>
#include <memory>

namespace tavrin::plugins {

struct TextToSpeechOptions {
  // The Qt engine's name; empty picks speech-dispatcher when present, else Qt's default.
  QString engine;
  // How long an utterance may take to start, and to end (plus a share per character),
  // before speak gives up; how long any other question to the engine may take.
  int startLimitMs = 5000;
  int endLimitMsPerChar = 600;
  int callLimitMs = 5000;
  // Tests: run on the engine's thread before each call reaches the engine.
  std::function<void()> beforeEngineCall;
};

class TextToSpeechPlugin : public QObject {
 public:
  static const QString kChannel;  // "text_to_speech"

  explicit TextToSpeechPlugin(TextToSpeechOptions options = {}, QObject* parent = nullptr);
  ~TextToSpeechPlugin() override;

  // The engine in use and whether it can speak at all (tests skip on a machine without
  // voices). These two wait for the engine's thread.
  QString engineName();
  bool hasVoices();
  // The last state the engine reported.
  bool isSpeaking() const { return speaking_; }

 private:
  class Engine;
  using Answer = std::function<void(bool ok, QString message)>;
  void handle(const QString& method, const QVariantMap& args, std::function<void(QVariant)> ok,
              std::function<void(QString, QString)> fail);
  void speak(const QString& text, Answer answer);
  void finishPending(bool ok, const QString& message);
  void onState(quint64 utterance, int state, const QString& error);
  // Runs `fn` on the engine's thread.
  void post(std::function<void(Engine&)> fn);

  TextToSpeechOptions options_;
  struct Thread;
  std::unique_ptr<Thread> thread_;
  Answer pending_;
  bool started_ = false;  // the pending utterance has reached the speaking state
  bool speaking_ = false;
  quint64 utterance_ = 0;
  quint64 call_ = 0;
};

}  // namespace tavrin::plugins
