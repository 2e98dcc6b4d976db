#pragma once
// Fakes of the two speech outputs of the chat's read-aloud: the system text-to-speech
// plugin's channel and the speech service channel, each recording the calls it receives.

#include <QtCore/QList>
#include <QtCore/QPair>
#include <QtCore/QString>
#include <QtCore/QVariantMap>
#include <deque>

#include "tavrin/channels.h"

namespace chatctl {

struct ChannelCall {
  QString method;
  QVariantMap args;
};

// "text_to_speech": every call answers at once, except speak, which waits for answerSpeak()
// (or answers at once while autoSpeak is set). stop answers the waiting speak, as the plugin does.
struct FakeTts {
  QList<ChannelCall> calls;
  std::deque<tavrin::MethodResult> waitingSpeaks;
  bool autoSpeak = false;
  QString speakError;  // when set, every speak fails with it (a machine without a voice)
  FakeTts() {
    tavrin::ChannelRegistry::instance().setMethodHandler(
        QStringLiteral("text_to_speech"), [this](const QString& method, const QVariant& args, tavrin::MethodResult result) {
          calls << ChannelCall{method, args.toMap()};
          if (method == QLatin1String("speak") && !speakError.isEmpty())
            return result(tavrin::ChannelReply::error(QStringLiteral("speak_failed"), speakError));
          if (method == QLatin1String("speak") && !autoSpeak) {
            waitingSpeaks.push_back(std::move(result));
            return;
          }
          if (method == QLatin1String("stop")) answerSpeak();
          result(tavrin::ChannelReply::success(1));
        });
  }
  ~FakeTts() { tavrin::ChannelRegistry::instance().setMethodHandler(QStringLiteral("text_to_speech"), {}); }
  void answerSpeak() {
    while (!waitingSpeaks.empty()) {
      tavrin::MethodResult r = std::move(waitingSpeaks.front());
      waitingSpeaks.pop_front();
      r(tavrin::ChannelReply::success(1));
    }
  }
  QStringList spoken() const {
    QStringList out;
    for (const ChannelCall& c : calls)
      if (c.method == QLatin1String("speak")) out << c.args.value(QStringLiteral("text")).toString();
    return out;
  }
  int count(const QString& method) const {
    int n = 0;
    for (const ChannelCall& c : calls) n += c.method == method ? 1 : 0;
    return n;
  }
};

// "azure_speech_recognition": answers every call with success (recognizerStart only when
// holdRecognizer is clear); incoming events are sent with send().
struct FakeAzure {
  QList<ChannelCall> calls;
  bool holdRecognizer = false;
  std::deque<tavrin::MethodResult> held;
  FakeAzure() {
    tavrin::ChannelRegistry::instance().setMethodHandler(
        QStringLiteral("azure_speech_recognition"),
        [this](const QString& method, const QVariant& args, tavrin::MethodResult result) {
          calls << ChannelCall{method, args.toMap()};
          if (method == QLatin1String("recognizerStart") && holdRecognizer) {
            held.push_back(std::move(result));
            return;
          }
          result(tavrin::ChannelReply::success());
        });
  }
  ~FakeAzure() { tavrin::ChannelRegistry::instance().setMethodHandler(QStringLiteral("azure_speech_recognition"), {}); }
  static void send(const QString& method, const QVariant& args = {}) {
    tavrin::ChannelRegistry::instance().invokeApp(QStringLiteral("azure_speech_recognition"), method, args);
  }
};

}  // namespace chatctl
