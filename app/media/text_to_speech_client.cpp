/*
 * Forwards each speech request to the plugin's channel by method name, with its value under a
 * fixed key. The channel's task is returned as it is, so errors reach the caller in the result.
 */
#include "app/media/text_to_speech_client.h"

const QString TextToSpeechClient::kChannel = QStringLiteral("text_to_speech");

// The rate is passed on without a range check here.
Task<ChannelResult> TextToSpeechClient::setSpeechRate(double rate) const {
  return channel(kChannel).invoke(QStringLiteral("setSpeechRate"), channelArgs("rate", rate));
}

Task<ChannelResult> TextToSpeechClient::setPitch(double pitch) const {
  return channel(kChannel).invoke(QStringLiteral("setPitch"), channelArgs("pitch", pitch));
}

Task<ChannelResult> TextToSpeechClient::setLanguage(const QString& language) const {
  return channel(kChannel).invoke(QStringLiteral("setLanguage"), channelArgs("language", language));
}

Task<ChannelResult> TextToSpeechClient::speak(const QString& text) const {
  return channel(kChannel).invoke(QStringLiteral("speak"), channelArgs("text", text));
}

Task<ChannelResult> TextToSpeechClient::stop() const { return channel(kChannel).invoke(QStringLiteral("stop")); }
