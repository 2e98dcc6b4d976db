#pragma once
// Scripted fakes of the voice call's three native sides, all writing into one journal so a
// test sees the order of their calls across channels:
//   "azure_speech_recognition": answers every call with success; a spoken piece ends with
//     "speech.onSpeakStopped" at once, or when finishSpeaking() says so while holdSpeech is set;
//   "audioplayers" (+ its event stream): a null sink; ringOut() plays the source to its end;
//   "screen_info": keepScreenOn answers true.

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>
#include <functional>
#include <memory>
#include <vector>

#include "tavrin/channels.h"

namespace callfake {

struct Call {
  QString channel;
  QString method;
  QVariantMap args;
};

struct Journal {
  std::vector<Call> calls;
  // Run at each call before it is answered (a test's probe of the state at that moment).
  std::function<void(const Call&)> onCall;
  void add(Call c) {
    calls.push_back(c);
    if (onCall) onCall(calls.back());
  }
  // "channel method" of each call, optionally only those of `channel`.
  QStringList names(const QString& channel = QString()) const {
    QStringList out;
    for (const Call& c : calls)
      if (channel.isEmpty() || c.channel == channel) out << c.method;
    return out;
  }
  std::vector<Call> of(const QString& method) const {
    std::vector<Call> out;
    for (const Call& c : calls)
      if (c.method == method) out.push_back(c);
    return out;
  }
  QStringList spoken() const {
    QStringList out;
    for (const Call& c : of(QStringLiteral("speakTextPlus"))) out << c.args.value(QStringLiteral("text")).toString();
    return out;
  }
};

inline const QString kSpeech = QStringLiteral("azure_speech_recognition");
inline const QString kAudio = QStringLiteral("audioplayers");
inline const QString kScreen = QStringLiteral("screen_info");

struct FakeSpeech {
  Journal& journal;
  bool holdSpeech = false;
  int pendingStops = 0;
  explicit FakeSpeech(Journal& j) : journal(j) {
    tavrin::ChannelRegistry::instance().setMethodHandler(
        kSpeech, [this](const QString& method, const QVariant& args, tavrin::MethodResult result) {
          journal.add({kSpeech, method, args.toMap()});
          result(tavrin::ChannelReply::success());
          if (method == QLatin1String("speakTextPlus")) {
            if (holdSpeech)
              ++pendingStops;
            else
              send(QStringLiteral("speech.onSpeakStopped"));
          }
        });
  }
  ~FakeSpeech() { tavrin::ChannelRegistry::instance().setMethodHandler(kSpeech, {}); }
  void finishSpeaking() {
    if (pendingStops == 0) return;
    --pendingStops;
    send(QStringLiteral("speech.onSpeakStopped"));
  }
  static void send(const QString& method, const QVariant& args = {}) {
    tavrin::ChannelRegistry::instance().invokeApp(kSpeech, method, args);
  }
  // A recognition result as the native side reports it.
  static void recognized(const QString& text, bool final) {
    send(final ? QStringLiteral("speech.onFinalResponse") : QStringLiteral("speech.onSpeech"), text);
  }
};

struct FakeAudio {
  Journal& journal;
  std::vector<std::shared_ptr<tavrin::EventSink>> sinks;
  explicit FakeAudio(Journal& j) : journal(j) {
    tavrin::ChannelRegistry::instance().setMethodHandler(
        kAudio, [this](const QString& method, const QVariant& args, tavrin::MethodResult result) {
          journal.add({kAudio, method, args.toMap()});
          result(tavrin::ChannelReply::success());
        });
    tavrin::StreamHandler stream;
    stream.onListen = [this](const QVariant&, std::shared_ptr<tavrin::EventSink> sink) { sinks.push_back(std::move(sink)); };
    stream.onCancel = [](const QVariant&) {};
    tavrin::ChannelRegistry::instance().setStreamHandler(QStringLiteral("audioplayers/events"), stream);
  }
  ~FakeAudio() {
    tavrin::ChannelRegistry::instance().setMethodHandler(kAudio, {});
    tavrin::ChannelRegistry::instance().setStreamHandler(QStringLiteral("audioplayers/events"), tavrin::StreamHandler{});
  }
  // The source has played to its end.
  void ringOut() {
    for (const auto& s : std::vector<std::shared_ptr<tavrin::EventSink>>(sinks)) {
      if (!s->isActive()) continue;
      s->success(QVariantMap{{QStringLiteral("event"), QStringLiteral("audio.onComplete")}});
      s->success(QVariantMap{{QStringLiteral("event"), QStringLiteral("audio.onState")},
                             {QStringLiteral("value"), QStringLiteral("completed")}});
    }
  }
};

struct FakeScreen {
  Journal& journal;
  explicit FakeScreen(Journal& j) : journal(j) {
    tavrin::ChannelRegistry::instance().setMethodHandler(
        kScreen, [this](const QString& method, const QVariant& args, tavrin::MethodResult result) {
          journal.add({kScreen, method, args.toMap()});
          result(tavrin::ChannelReply::success(true));
        });
  }
  ~FakeScreen() { tavrin::ChannelRegistry::instance().setMethodHandler(kScreen, {}); }
};

}  // namespace callfake
