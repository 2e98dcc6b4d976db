#pragma once
// The app's side of the system text-to-speech plugin ("text_to_speech" channel). Every call
// answers the channel's result; speak answers once the utterance has ended, or at once with
// an error when there is no working engine.
//
//   TextToSpeechClient tts;
//   tts.setSpeechRate(0.5);   // the normal speed
//   ChannelResult spoken = co_await tts.speak(text);

#include <QtCore/QString>

#include "app/core/channel.h"
#include "app/core/task.h"

class TextToSpeechClient {
 public:
  static const QString kChannel;  // "text_to_speech"

  Task<ChannelResult> setSpeechRate(double rate) const;  // 0..1, 0.5 normal
  Task<ChannelResult> setPitch(double pitch) const;      // 0.5..2, 1 normal
  Task<ChannelResult> setLanguage(const QString& language) const;
  Task<ChannelResult> speak(const QString& text) const;
  Task<ChannelResult> stop() const;
};
