/*
 * Registers handlers for the recorder's method channel and its state stream, and answers them from
 * public fields a test can set. Each call is logged first; then start, stop and cancel change the
 * recording flag and file path that later answers depend on. Start and stop also push a state
 * event to the listeners before the reply goes out. The object must live as long as the code under
 * test uses the channels.
 */
#pragma once
// Stands in for the recorder plugin in tests of the recording sheet: every call is kept, the
// test decides the permission, the supported encoders, whether a start fails and what stop
// answers; a start writes the file the test gives (so a take has real bytes to re-encode).

#include <QtCore/QFile>
#include <QtCore/QList>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QVariant>
#include <memory>
#include <optional>

#include "tavrin/channels.h"

class FakeRecordPlugin {
 public:
  struct Call {
    QString method;
    QVariantMap args;
  };

  // Both handlers capture this and read the fields at call time, so a test may change an answer
  // between two calls.
  FakeRecordPlugin() {
    auto& registry = tavrin::ChannelRegistry::instance();
    registry.setMethodHandler("record", [this](const QString& method, const QVariant& a, tavrin::MethodResult result) {
      const QVariantMap args = a.toMap();
      calls.append({method, args});
      if (method == "hasPermission") return result(tavrin::ChannelReply::success(permission));
      if (method == "isEncoderSupported")
        return result(tavrin::ChannelReply::success(encoders.contains(args.value("encoder").toString())));
      if (method == "start") {
        // A refused start leaves path and recording as they were and sends no state event.
        if (failStart) return result(tavrin::ChannelReply::error("record_failed", "the recorder did not start"));
        path = args.value("path").toString();
        // With takeBytes empty no file is created, though path is still set and stop answers it.
        if (!takeBytes.isEmpty()) {
          QFile f(path);
          if (f.open(QIODevice::WriteOnly)) f.write(takeBytes);
        }
        recording = true;
        sendState(args.value("recorderId").toString(), "record");
        return result(tavrin::ChannelReply::success());
      }
      if (method == "stop") {
        // Kept before the flag is cleared, so a second stop, or one after cancel, answers a null
        // value instead of the old path.
        const bool was = recording;
        recording = false;
        sendState(args.value("recorderId").toString(), "stop");
        if (!was || noPathOnStop) return result(tavrin::ChannelReply::success(QVariant()));
        return result(tavrin::ChannelReply::success(path));
      }
      if (method == "cancel") {
        recording = false;
        if (!path.isEmpty()) QFile::remove(path);
        return result(tavrin::ChannelReply::success());
      }
      if (method == "getAmplitude")
        return result(tavrin::ChannelReply::success(QVariantMap{{"current", -40.0}, {"max", -20.0}}));
      result(tavrin::ChannelReply::success());
    });
    tavrin::StreamHandler events;
    events.onListen = [this](const QVariant& args, std::shared_ptr<tavrin::EventSink> sink) {
      // Listens are appended, so one recorder id may appear twice. Cancelling only counts;
      // sendState skips sinks that are no longer active.
      sinks.append({args.toMap().value("recorderId").toString(), std::move(sink)});
    };
    events.onCancel = [this](const QVariant&) { ++cancelledListens; };
    registry.setStreamHandler("record/state", events);
  }
  // Empty handlers replace the ones holding this, which must not be called once the object is
  // gone.
  ~FakeRecordPlugin() {
    tavrin::ChannelRegistry::instance().setMethodHandler("record", {});
    tavrin::ChannelRegistry::instance().setStreamHandler("record/state", {});
  }

  void sendState(const QString& id, const QString& state) {
    for (auto& [sinkId, sink] : sinks)
      if (sinkId == id && sink && sink->isActive()) sink->success(QVariantMap{{"state", state}});
  }
  int count(const QString& method) const {
    int n = 0;
    for (const Call& c : calls) n += c.method == method;
    return n;
  }
  std::optional<Call> last(const QString& method) const {
    for (auto it = calls.rbegin(); it != calls.rend(); ++it)
      if (it->method == method) return *it;
    return std::nullopt;
  }

  bool permission = true;
  QSet<QString> encoders{"wav", "aacLc", "flac"};
  bool failStart = false;
  bool noPathOnStop = false;
  QByteArray takeBytes;  // written to the start's path
  bool recording = false;
  QString path;
  QList<Call> calls;
  QList<std::pair<QString, std::shared_ptr<tavrin::EventSink>>> sinks;
  int cancelledListens = 0;
};
