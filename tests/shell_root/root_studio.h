/*
 * Answers the app's channel calls inside the test process, so no native side is needed. Each
 * fake's constructor puts its handler under a fixed channel name in the shared ChannelRegistry,
 * and its destructor puts an empty one there. A fake must therefore exist before the code under
 * test calls its channel, and two of one kind must not overlap, as the first to go would clear the
 * name for both. The handlers capture this, so a fake has to stay at its address. Tests steer the
 * answers by changing the public fields between calls.
 */
#pragma once
// Fakes of the native side the root and the splash reach (window manager, connectivity with
// its change stream, secure storage, URL launcher) and a small wait helper for replies that
// arrive over loopback.

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QList>
#include <QtCore/QPair>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>
#include <functional>
#include <memory>
#include <ostream>

#include "app/core/overlay_host.h"
#include "app/core/task.h"
#include "tavrin/channels.h"
#include "tests/support/pump.h"

// Readable failure messages.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
// googletest finds this overload through the argument's own namespace, so it has to stand in the
// global one beside the Qt types and not in roottest.
inline void PrintTo(const QStringList& l, std::ostream* os) { *os << '[' << l.join(QStringLiteral(", ")).toStdString() << ']'; }

namespace roottest {

// deleteLater only posts an event, and a plain processEvents can leave such objects alive. This
// delivers the pending deletions at once; the null receiver means those of every object.
inline void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// Pumps the event loop (real time) until `done` holds or `limitMs` passed.
inline bool waitUntil(const std::function<bool()>& done, int limitMs = 10000) {
  // The condition is asked once more after the pump, so one that comes true right at the limit
  // still counts. It is called repeatedly and should have no side effects.
  pumpUntil(done, limitMs);
  return done();
}

// Connectivity: `check` answers `kinds`; `change()` sends a change to the listeners.
struct FakeConnectivity {
  QStringList kinds{QStringLiteral("wifi")};
  // Sinks stay here after a cancel too, since onCancel removes nothing. Whether one still listens
  // is asked through isActive.
  std::vector<std::shared_ptr<tavrin::EventSink>> sinks;
  int checks = 0;

  FakeConnectivity() {
    auto& channels = tavrin::ChannelRegistry::instance();
    channels.setMethodHandler(QStringLiteral("connectivity"),
                              [this](const QString& method, const QVariant&, tavrin::MethodResult result) {
                                // An unknown method gets a reply as well, so its caller is not
                                // left waiting.
                                if (method != QLatin1String("check")) {
                                  result(tavrin::ChannelReply::notImplemented());
                                  return;
                                }
                                ++checks;
                                result(tavrin::ChannelReply::success(QVariant(kinds)));
                              });
    tavrin::StreamHandler stream;
    stream.onListen = [this](const QVariant&, std::shared_ptr<tavrin::EventSink> sink) {
      sinks.push_back(std::move(sink));
    };
    stream.onCancel = [](const QVariant&) {};
    channels.setStreamHandler(QStringLiteral("connectivity/status"), stream);
  }
  // The empty handlers replace those that hold this, so a later call on either channel does not
  // reach a destroyed fake.
  ~FakeConnectivity() {
    auto& channels = tavrin::ChannelRegistry::instance();
    channels.setMethodHandler(QStringLiteral("connectivity"), {});
    channels.setStreamHandler(QStringLiteral("connectivity/status"), tavrin::StreamHandler{});
  }
  int activeListeners() const {
    int n = 0;
    for (const auto& s : sinks) n += s->isActive() ? 1 : 0;
    return n;
  }
  void change(const QStringList& now) {
    // Stored before the listeners are told, so one that reacts by calling "check" gets the new
    // kinds.
    kinds = now;
    // Walks a copy, because a listener that starts listening again during the send appends to
    // sinks and could move the storage under the loop. Activity is asked right before each send,
    // so a sink that an earlier listener cancelled is skipped.
    for (const auto& s : std::vector<std::shared_ptr<tavrin::EventSink>>(sinks))
      if (s->isActive()) s->success(QVariant(now));
  }
};

// Secure storage in memory.
struct FakeSecureStorage {
  QVariantMap values;
  FakeSecureStorage() {
    tavrin::ChannelRegistry::instance().setMethodHandler(
        QStringLiteral("secure_storage"),
        [this](const QString& method, const QVariant& args, tavrin::MethodResult result) {
          const QVariantMap a = args.toMap();
          const QString key = a.value(QStringLiteral("key")).toString();
          if (method == QLatin1String("read")) {
            // A key that was not written gives an invalid QVariant, so reading it is a success
            // without a value, not an error.
            result(tavrin::ChannelReply::success(values.value(key)));
          } else if (method == QLatin1String("write")) {
            values.insert(key, a.value(QStringLiteral("value")));
            result(tavrin::ChannelReply::success());
          } else if (method == QLatin1String("delete")) {
            values.remove(key);
            result(tavrin::ChannelReply::success());
          } else if (method == QLatin1String("deleteAll")) {
            values.clear();
            result(tavrin::ChannelReply::success());
          } else {
            // Unlike in the connectivity fake, an unknown method succeeds here, with no value.
            result(tavrin::ChannelReply::success());
          }
        });
  }
  ~FakeSecureStorage() {
    tavrin::ChannelRegistry::instance().setMethodHandler(QStringLiteral("secure_storage"), {});
  }
};

// The window manager: answers from a window's state, records every call, and fails `failing`.
struct FakeWindowManager {
  struct Call {
    QString method;
    QVariant args;
  };
  QList<Call> calls;
  // Holds one method name at a time; while it is empty, named methods are answered normally.
  QString failing;
  bool fullScreen = false;
  bool maximized = false;
  bool minimized = false;

  FakeWindowManager() {
    tavrin::ChannelRegistry::instance().setMethodHandler(
        QStringLiteral("window_manager"),
        [this](const QString& method, const QVariant& args, tavrin::MethodResult result) {
          // Recorded ahead of the refusal below, so methods() lists refused calls too.
          calls.append({method, args});
          // Returns before any state changes: a refused "setFullScreen" leaves fullScreen as it
          // was.
          if (method == failing) {
            result(tavrin::ChannelReply::error(QStringLiteral("window_error"), QStringLiteral("refused")));
            return;
          }
          if (method == QLatin1String("isFullScreen")) return result(tavrin::ChannelReply::success(fullScreen));
          if (method == QLatin1String("isMaximized")) return result(tavrin::ChannelReply::success(maximized));
          if (method == QLatin1String("isMinimized")) return result(tavrin::ChannelReply::success(minimized));
          // These three calls change what the queries above report and then share the success at
          // the end; a missing argument reads as false. Calls that maximize or minimize leave the
          // state alone, so a test sets those fields itself.
          if (method == QLatin1String("setFullScreen")) fullScreen = args.toMap().value(QStringLiteral("isFullScreen")).toBool();
          if (method == QLatin1String("unmaximize")) maximized = false;
          if (method == QLatin1String("restore")) minimized = false;
          result(tavrin::ChannelReply::success());
        });
  }
  ~FakeWindowManager() {
    tavrin::ChannelRegistry::instance().setMethodHandler(QStringLiteral("window_manager"), {});
  }
  QStringList methods() const {
    QStringList m;
    for (const Call& c : calls) m << c.method;
    return m;
  }
};

// The overlays that are open, their content's object names.
inline QStringList openOverlayNames() {
  QStringList names;
  // Without a host the list is empty, just as for a host with nothing open. An overlay without
  // content adds an empty name, so the length still equals the number of open overlays.
  if (OverlayHost* host = overlayHost())
    for (const Overlay& o : host->openOverlays()) names << (o.content() ? o.content()->objectName() : QString());
  return names;
}

}  // namespace roottest
