#pragma once
// The one wrapper of the speech service channel "azure_speech_recognition": speech output
// for read-aloud and the voice call, the recogniser, and the events the native side sends
// back. One instance for the run; the speech parameters are process-wide, whoever set them.
// The channel has no native side on this platform: every call then answers "not implemented".
//
//   AzureSpeechChannel& speech = AzureSpeechChannel::instance();
//   speech.initialize(key, region, "zh-CN", timeout, voice);
//   speech.onSpeakStopped = [done]() mutable { done.complete(); };
//   ChannelResult sent = co_await speech.speakText(text);

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QVariant>
#include <functional>
#include <optional>

#include "app/core/channel.h"
#include "app/core/task.h"

class QJsonObject;

struct AzureSpeechRecognitionWords {
  QString recognizedWords;
  double confidence = 0;
  // Raises JsonTypeError for a present value of the wrong kind.
  static AzureSpeechRecognitionWords fromJson(const QJsonObject& o);
  QString toString() const;
};

struct AzureSpeechRecognitionResult {
  QList<AzureSpeechRecognitionWords> alternates;
  bool finalResult = false;
  // Raises JsonTypeError for a present value of the wrong kind.
  static AzureSpeechRecognitionResult fromJson(const QJsonObject& o);
  // The first alternate's words; "" without alternates.
  QString text() const;
  QString toString() const;
};

class AzureSpeechChannel {
 public:
  static const QString kChannel;          // "azure_speech_recognition"
  static const QString kNotInitialized;   // the error of a call before key and region are set
  static const QString kTimeoutRange;     // the error of initialize's timeout check

  // Made on first use; each use makes sure its handler of incoming calls is installed.
  static AzureSpeechChannel& instance();

  // Each replaced by whoever sets it last; an unset one makes its event a no-op.
  std::function<void()> onRecognitionStarted;
  std::function<void(const QString& text)> onSpeech;  // partial speech
  std::function<void(const QString& text)> onFinalResponse;
  std::function<void()> onSpeakStarted;
  std::function<void()> onSpeakStopped;

  // Stores the parameters first (so they stay set when the check fails), then checks the
  // silence timeout, which is never sent; the error text when it is no integer in 100..5000.
  std::optional<QString> initialize(const QString& key, const QString& region, const QString& language,
                                    const QString& timeout, const QString& voiceName);

  // Those that need key and region answer kNotInitialized without sending anything.
  Task<ChannelResult> initSpeakTextPlus() const;
  Task<ChannelResult> speakTextPlus(const QString& text) const;
  Task<ChannelResult> speakTextPlusPause() const;
  Task<ChannelResult> speakTextPlusStop() const;
  Task<ChannelResult> speakText(const QString& text) const;
  Task<ChannelResult> speakStop() const;
  // Keeps `onResult` for "speech.OnRecognition", then starts the recogniser.
  Task<ChannelResult> recognizerStart(const QString& localeId,
                                      std::function<void(const AzureSpeechRecognitionResult&)> onResult);
  Task<ChannelResult> recognizerStop() const;

  // One incoming call from the native side; false for a method nobody handles.
  bool handlePlatformCall(const QString& method, const QVariant& args);

  // Forgets the parameters and the stored result callback (tests).
  static void resetParameters();

 private:
  AzureSpeechChannel() = default;
  void installHandler();
  Task<ChannelResult> send(const QString& method, const QVariant& args = {}) const;
};
