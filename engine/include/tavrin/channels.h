#pragma once
// Method and event channels: the only way application code reaches native plugins.
// One registry per process, owned by the engine library, so the runner's plugins and the
// application library see the same handlers. Everything crosses as QVariant, in process.

#include <QtCore/QString>
#include <QtCore/QVariant>
#include <functional>
#include <memory>

#include "tavrin/engine_export.h"

namespace tavrin {

// Outcome of one method call.
struct TAVRIN_ENGINE_EXPORT ChannelReply {
  bool ok = false;
  QVariant value;
  QString errorCode;     // "not_implemented" for an unknown channel or method
  QString errorMessage;

  static ChannelReply success(QVariant v = {});
  static ChannelReply error(QString code, QString message = {});
  static ChannelReply notImplemented();
  bool isNotImplemented() const { return !ok && errorCode == QLatin1String("not_implemented"); }
};

using MethodResult = std::function<void(ChannelReply)>;
// A handler answers exactly once through `result`, now or later (on the UI thread).
using MethodHandler =
    std::function<void(const QString& method, const QVariant& args, MethodResult result)>;

// One message on an event channel stream.
struct TAVRIN_ENGINE_EXPORT EventMessage {
  enum Kind { Data, Error, End } kind = Data;
  QVariant value;
  QString errorCode;
  QString errorMessage;
};

// What a native stream writes to; calls after the listener cancelled are dropped.
class TAVRIN_ENGINE_EXPORT EventSink {
 public:
  virtual ~EventSink() = default;
  virtual void success(const QVariant& value) = 0;
  virtual void error(const QString& code, const QString& message = {}) = 0;
  virtual void endOfStream() = 0;
  virtual bool isActive() const = 0;
};

struct StreamHandler {
  // Called when a listener subscribes; keep the sink to send events.
  std::function<void(const QVariant& args, std::shared_ptr<EventSink> sink)> onListen;
  std::function<void(const QVariant& args)> onCancel;
};

class TAVRIN_ENGINE_EXPORT ChannelRegistry {
 public:
  static ChannelRegistry& instance();

  void setMethodHandler(const QString& channel, MethodHandler handler);  // empty handler removes
  bool hasMethodHandler(const QString& channel) const;
  // Calls the channel's handler, or answers "not implemented" at once when there is none.
  void invoke(const QString& channel, const QString& method, const QVariant& args,
              MethodResult result);

  // Calls from the native side into the application (a method channel's incoming calls):
  // the application installs one handler per channel; without one a call answers
  // "not implemented" at once.
  void setAppHandler(const QString& channel, MethodHandler handler);  // empty handler removes
  void invokeApp(const QString& channel, const QString& method, const QVariant& args,
                 MethodResult result = {});

  void setStreamHandler(const QString& channel, StreamHandler handler);  // empty onListen removes
  bool hasStreamHandler(const QString& channel) const;
  using ListenId = quint64;
  // Subscribes to an event channel; an unknown channel delivers one Error "not_implemented".
  ListenId listen(const QString& channel, const QVariant& args,
                  std::function<void(const EventMessage&)> onEvent);
  void cancel(ListenId id);

  // Asked for a channel that has no handler, just before the call or listen answers "not
  // implemented": the engine loads a plugin there on first use, which installs its handlers.
  void setChannelLoader(std::function<void(const QString& channel)> loader);

  // Removes every handler and listener (tests).
  void clear();

 private:
  ChannelRegistry();
  struct Impl;
  std::unique_ptr<Impl> d;
};

}  // namespace tavrin
