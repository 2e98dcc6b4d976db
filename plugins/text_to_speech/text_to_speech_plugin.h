#pragma once
// The system text-to-speech: Qt TextToSpeech, on speech-dispatcher where it is installed.
//
// Channel "text_to_speech":
//   setSpeechRate {rate 0..1}  -> 1; 0.5 is the normal speed
//   setPitch {pitch 0.5..2}    -> 1; 1 is the normal pitch
//   setLanguage {language}     -> 1 when the engine has a voice for it ("zh-CN"), else 0
//   speak {text}               -> 1 once the utterance has ended (or was stopped), or the
//                                 error "TtsError": at once when the engine is broken, and
//                                 when the utterance does not start or does not end in time
//                                 (speech-dispatcher without an audio output starts and never
//                                 ends): reading never waits on a dead engine
//   stop                       -> 1; a pending speak answers 1
// An empty text answers 1 at once.

#include <QtCore/QObject>
#include <QtCore/QString>
#include <functional>

class QTextToSpeech;

namespace tavrin::plugins {

struct TextToSpeechOptions {
  // The Qt engine's name; empty picks speech-dispatcher when present, else Qt's default.
  QString engine;
  // How long an utterance may take to start, and to end (plus a share per character),
  // before speak gives up.
  int startLimitMs = 5000;
  int endLimitMsPerChar = 600;
};

class TextToSpeechPlugin : public QObject {
 public:
  static const QString kChannel;  // "text_to_speech"

  explicit TextToSpeechPlugin(TextToSpeechOptions options = {}, QObject* parent = nullptr);
  ~TextToSpeechPlugin() override;

  // The engine in use and whether it can speak at all (tests skip on a machine without voices).
  QString engineName();
  bool hasVoices();
  bool isSpeaking() const;

 private:
  using Answer = std::function<void(bool ok, QString message)>;
  void handle(const QString& method, const QVariantMap& args, std::function<void(QVariant)> ok,
              std::function<void(QString, QString)> fail);
  void speak(const QString& text, Answer answer);
  void finishPending(bool ok, const QString& message);
  void onState(int state);
  QTextToSpeech* engine();

  TextToSpeechOptions options_;
  QString engineName_;
  QTextToSpeech* tts_ = nullptr;
  Answer pending_;
  bool started_ = false;  // the pending utterance has reached the speaking state
  quint64 utterance_ = 0;
};

}  // namespace tavrin::plugins
