#pragma once
// Stands in for the video player plugin in tests of views and pages that play videos.

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QVariant>
#include <memory>

#include "tavrin/channels.h"

// Stands in for the video player plugin: "create" answers a new texture id, the test sends
// the player's events, and every call is kept.
// Calls that carry a texture id name their player by it (`textureId` in the arguments).
class FakeVideoPlugin {
 public:
  struct Call {
    QString method;
    QVariantMap args;
  };

  FakeVideoPlugin() {
    auto& registry = tavrin::ChannelRegistry::instance();
    registry.setMethodHandler("video_player", [this](const QString& method, const QVariant& args,
                                                     tavrin::MethodResult result) {
      calls.append({method, args.toMap()});
      if (method == "create") {
        result(tavrin::ChannelReply::success(QVariantMap{{"textureId", ++lastId}}));
        return;
      }
      if (method == "position") {
        result(tavrin::ChannelReply::success(qint64(0)));
        return;
      }
      result(tavrin::ChannelReply::success());
    });
    tavrin::StreamHandler events;
    events.onListen = [this](const QVariant& args, std::shared_ptr<tavrin::EventSink> sink) {
      const qint64 id = args.toMap().value("textureId").toLongLong();
      sinks[id] = std::move(sink);
      if (autoInitialize) send(id, initialized);
    };
    events.onCancel = [this](const QVariant& args) { sinks.remove(args.toMap().value("textureId").toLongLong()); };
    registry.setStreamHandler("video_player/events", events);
  }
  ~FakeVideoPlugin() {
    tavrin::ChannelRegistry::instance().setMethodHandler("video_player", {});
    tavrin::ChannelRegistry::instance().setStreamHandler("video_player/events", {});
  }

  void send(qint64 id, const QVariantMap& event) {
    if (auto s = sinks.value(id); s && s->isActive()) s->success(event);
  }
  // `kind` as the plugin sends it ("format", "resource", "network"); "" for none.
  void sendError(qint64 id, const QString& message, const QString& kind = {}) {
    const QString code = kind.isEmpty() ? QStringLiteral("VideoError") : QStringLiteral("VideoError.") + kind;
    if (auto s = sinks.value(id); s && s->isActive()) s->error(code, message);
  }
  QList<Call> named(const QString& method) const {
    QList<Call> out;
    for (const Call& c : calls)
      if (c.method == method) out << c;
    return out;
  }

  // Sent as soon as a listener comes, while autoInitialize holds.
  bool autoInitialize = true;
  QVariantMap initialized{{"event", "initialized"}, {"duration", 90000}, {"width", 160}, {"height", 90}};
  QList<Call> calls;
  qint64 lastId = 1000;
  QHash<qint64, std::shared_ptr<tavrin::EventSink>> sinks;
};
