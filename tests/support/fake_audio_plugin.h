#pragma once
// Stands in for the audio player plugin in tests of views and pages that play songs: every
// call is kept, resume and stop report the player's new state as the plugin would, and the
// test sends positions, holds seeks or refuses sources.

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QVariant>
#include <memory>
#include <optional>

#include "tavrin/channels.h"

class FakeAudioPlugin {
 public:
  struct Call {
    QString method;
    QVariantMap args;
  };

  FakeAudioPlugin() {
    auto& registry = tavrin::ChannelRegistry::instance();
    registry.setMethodHandler("audioplayers", [this](const QString& method, const QVariant& a,
                                                     tavrin::MethodResult result) {
      const QVariantMap args = a.toMap();
      const QString id = args.value("playerId").toString();
      calls.append({method, args});
      if (method == "setSourceUrl" && refusedUrls.contains(args.value("url").toString())) {
        result(tavrin::ChannelReply::error("AudioError", "cannot play"));
        return;
      }
      // A new source stops what played, as the plugin does.
      if (method == "setSourceUrl") sendState(id, "stopped");
      if (method == "setSourceUrl" && holdSources) {
        heldSources.append(result);
        return;
      }
      if (method == "resume") sendState(id, "playing");
      if (method == "stop") sendState(id, "stopped");
      if (method == "getDuration") {
        result(duration ? tavrin::ChannelReply::success(*duration) : tavrin::ChannelReply::success(QVariant()));
        return;
      }
      if (method == "getCurrentPosition") {
        result(tavrin::ChannelReply::success(position));
        return;
      }
      if (method == "seek" && holdSeeks) {
        heldSeeks.append(result);
        return;
      }
      result(tavrin::ChannelReply::success());
    });
    tavrin::StreamHandler events;
    events.onListen = [this](const QVariant& args, std::shared_ptr<tavrin::EventSink> sink) {
      sinks[args.toMap().value("playerId").toString()] = std::move(sink);
    };
    events.onCancel = [this](const QVariant& args) { sinks.remove(args.toMap().value("playerId").toString()); };
    registry.setStreamHandler("audioplayers/events", events);
  }
  ~FakeAudioPlugin() {
    tavrin::ChannelRegistry::instance().setMethodHandler("audioplayers", {});
    tavrin::ChannelRegistry::instance().setStreamHandler("audioplayers/events", {});
  }

  void send(const QString& id, const QString& event, const QVariant& value) {
    if (auto s = sinks.value(id); s && s->isActive()) s->success(QVariantMap{{"event", event}, {"value", value}});
  }
  void sendState(const QString& id, const QString& state) { send(id, "audio.onState", state); }
  void sendPosition(const QString& id, qint64 ms) { send(id, "audio.onCurrentPosition", ms); }

  QList<Call> named(const QString& method) const {
    QList<Call> out;
    for (const Call& c : calls)
      if (c.method == method) out << c;
    return out;
  }

  std::optional<qint64> duration;  // what getDuration answers (none: the player cannot tell)
  qint64 position = 0;             // what getCurrentPosition answers
  bool holdSeeks = false;          // seeks stay unanswered
  QList<tavrin::MethodResult> heldSeeks;
  bool holdSources = false;  // sources stay unanswered (the player keeps loading)
  QList<tavrin::MethodResult> heldSources;
  QSet<QString> refusedUrls;
  QList<Call> calls;
  QHash<QString, std::shared_ptr<tavrin::EventSink>> sinks;
};
