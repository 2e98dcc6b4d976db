#pragma once
// App side of the native channels: `co_await channel("window_manager").invoke("setBounds", …)`.
// An unregistered channel or method answers "not implemented" as a ChannelError.

#include <QtCore/QString>
#include <QtCore/QVariant>
#include <functional>

#include "app/core/lifetime.h"
#include "app/core/task.h"

struct ChannelError {
  QString code;
  QString message;
  bool isNotImplemented() const { return code == QLatin1String("not_implemented"); }
};

struct ChannelResult {
  bool ok = false;
  QVariant value;
  ChannelError error;
};

// Argument maps for invoke(), built outside coroutines: GCC 12 mishandles braced lists of
// QStringLiteral inside them.
QVariantMap channelArgs(const char* key, const QVariant& value);
QVariantMap channelArgs(const char* k1, const QVariant& v1, const char* k2, const QVariant& v2);

class MethodChannel {
 public:
  explicit MethodChannel(QString name) : name_(std::move(name)) {}
  const QString& name() const { return name_; }
  Task<ChannelResult> invoke(const QString& method, const QVariant& args = {}) const;

 private:
  QString name_;
};

inline MethodChannel channel(const QString& name) { return MethodChannel(name); }

// One event of a native stream.
struct ChannelEvent {
  enum Kind { Data, Error, End } kind = Data;
  QVariant value;
  ChannelError error;
};

// Listens to an event channel for as long as `owner` lives (the native side is told when
// the listener goes). An unregistered channel delivers one "not implemented" error.
void listenChannel(const QString& name, Context owner, std::function<void(const ChannelEvent&)> fn,
                   const QVariant& args = {});
