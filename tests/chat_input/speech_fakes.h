/*
 * Answers the speech, vibration and permission channels in place of the platform, through handlers
 * registered with the process-wide ChannelRegistry. Replies are given inside the call, except a
 * permission status held back until answerPermission(). Listening to the speech stream stores its
 * sink, and result() and level() push events through it, so they have an effect only after code
 * under test has started to listen. The call log and the counters are what tests read afterwards.
 */
#pragma once
// Fakes of the channels the hold-to-talk button reaches: the recogniser ("speech_to_text"
// methods and its event stream), "vibration" and the permission handler's microphone.

#include <QtCore/QStringList>
#include <QtCore/QVariant>
#include <functional>
#include <memory>
#include <optional>

#include "tavrin/channels.h"

namespace chatinput {

// The handlers capture this, so an object must stay where it was built; a copy or move would leave
// them pointing at the old one. Since the registry is shared, only one should be alive at a time.
struct SpeechFakes {
  // Read only by install(), so changing it needs another install(). The permission flags are read
  // at each call and take effect at once.
  bool recogniser = true;   // "speech_to_text" registered
  bool micGranted = true;
  bool grantOnRequest = false;  // the system prompt grants what the status refused
  bool holdPermission = false;  // keep the status answer until answerPermission()
  QStringList speechCalls;      // method names, in order
  int vibrations = 0;
  int settingsOpened = 0;
  // Holds one answer; a second held check would replace the first.
  std::optional<tavrin::MethodResult> pendingPermission;
  std::shared_ptr<tavrin::EventSink> sink;

  SpeechFakes() { install(); }
  // Clears the handlers because they point into this object and the registry outlives it.
  ~SpeechFakes() {
    auto& r = tavrin::ChannelRegistry::instance();
    r.setMethodHandler(QStringLiteral("speech_to_text"), {});
    r.setStreamHandler(QStringLiteral("speech_to_text"), tavrin::StreamHandler{});
    r.setMethodHandler(QStringLiteral("vibration"), {});
    r.setMethodHandler(QStringLiteral("permission_handler"), {});
  }

  // May be called again: each handler is replaced, and with recogniser off the speech handlers an
  // earlier call set are removed.
  void install() {
    auto& r = tavrin::ChannelRegistry::instance();
    if (recogniser) {
      r.setMethodHandler(QStringLiteral("speech_to_text"),
                         [this](const QString& method, const QVariant&, tavrin::MethodResult result) {
                           // Logged before the reply, since the reply may lead straight to the
                           // next call and the order must hold.
                           speechCalls << method;
                           result(tavrin::ChannelReply::success(method == QLatin1String("initialize") ? QVariant(true)
                                                                                                    : QVariant()));
                         });
      tavrin::StreamHandler stream;
      stream.onListen = [this](const QVariant&, std::shared_ptr<tavrin::EventSink> s) { sink = std::move(s); };
      stream.onCancel = [](const QVariant&) {};
      r.setStreamHandler(QStringLiteral("speech_to_text"), stream);
    } else {
      r.setMethodHandler(QStringLiteral("speech_to_text"), {});
      r.setStreamHandler(QStringLiteral("speech_to_text"), tavrin::StreamHandler{});
    }
    r.setMethodHandler(QStringLiteral("vibration"), [this](const QString&, const QVariant&, tavrin::MethodResult result) {
      ++vibrations;
      result(tavrin::ChannelReply::success());
    });
    r.setMethodHandler(QStringLiteral("permission_handler"),
                       [this](const QString& method, const QVariant&, tavrin::MethodResult result) {
                         const QString status = micGranted ? QStringLiteral("granted") : QStringLiteral("denied");
                         if (method == QLatin1String("checkPermissionStatus")) {
                           if (holdPermission) pendingPermission = std::move(result);
                           else result(tavrin::ChannelReply::success(status));
                         } else if (method == QLatin1String("requestPermissions")) {
                           // With micGranted off and grantOnRequest on, the status check says
                           // denied and this says granted, as when the user accepts the prompt.
                           const QString asked = grantOnRequest ? QStringLiteral("granted") : status;
                           result(tavrin::ChannelReply::success(QVariantMap{{QStringLiteral("microphone"), asked}}));
                         } else if (method == QLatin1String("openAppSettings")) {
                           ++settingsOpened;
                           result(tavrin::ChannelReply::success(false));
                         } else {
                           result(tavrin::ChannelReply::notImplemented());
                         }
                       });
  }

  void answerPermission() {
    if (!pendingPermission) return;
    auto result = std::move(*pendingPermission);
    // Emptied before the reply runs, so a new check made from within it can be stored without
    // being wiped. The answer uses micGranted as it stands now, not as it was when asked.
    pendingPermission.reset();
    result(tavrin::ChannelReply::success(micGranted ? QStringLiteral("granted") : QStringLiteral("denied")));
  }

  void send(const QVariant& event) {
    // onCancel keeps the old sink, so isActive() is what stops events after listening ends. Such
    // events are dropped without a sign.
    if (sink && sink->isActive()) sink->success(event);
  }
  // A partial result (confidence 0) or a finished phrase (confidence above 0).
  void result(const QString& words, double confidence) {
    send(QVariantMap{{QStringLiteral("event"), QStringLiteral("result")},
                     {QStringLiteral("recognizedWords"), words},
                     {QStringLiteral("alternates"),
                      QVariantList{QVariantMap{{QStringLiteral("recognizedWords"), words},
                                               {QStringLiteral("confidence"), confidence}}}}});
  }
  // Takes a QVariant, so a test can pass a level that isn't a number as well as a plain one.
  void level(const QVariant& decibels) {
    send(QVariantMap{{QStringLiteral("event"), QStringLiteral("soundLevel")}, {QStringLiteral("level"), decibels}});
  }
};

}  // namespace chatinput
