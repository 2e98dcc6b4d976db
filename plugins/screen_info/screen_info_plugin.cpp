/*
 * Answers queries about the monitors and requests to keep the display awake, over one method
 * channel. The constructor registers a handler that turns screens into maps and replies at once,
 * while a keep-awake request replies through a callback, because the D-Bus variant learns its
 * outcome later. One of three variants of that request is compiled in. The D-Bus one keeps the
 * cookie of its inhibition between calls, and the destructor gives it back.
 */
#include "screen_info/screen_info_plugin.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtWidgets/QWidget>

#include "tavrin/channels.h"

#if defined(Q_OS_WIN)
#include <windows.h>
#elif defined(TAVRIN_SCREEN_INFO_DBUS)
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusPendingCallWatcher>
#include <QtDBus/QDBusPendingReply>
#endif

namespace tavrin::plugins {

const QString ScreenInfoPlugin::kChannel = QStringLiteral("screen_info");

// A null screen gives an empty map, so a caller on a system with no monitor still gets a
// successful reply.
QVariantMap describeScreen(const QScreen* s) {
  if (!s) return {};
  const QRect g = s->geometry();
  const QRect a = s->availableGeometry();
  // The dpi is nominal, derived from the scale and not from the panel's physical size: a ratio of
  // 1.5 gives 144.
  return {
      {QStringLiteral("name"), s->name()},
      {QStringLiteral("primary"), s == QGuiApplication::primaryScreen()},
      {QStringLiteral("x"), g.x()},
      {QStringLiteral("y"), g.y()},
      {QStringLiteral("width"), g.width()},
      {QStringLiteral("height"), g.height()},
      {QStringLiteral("visibleX"), a.x()},
      {QStringLiteral("visibleY"), a.y()},
      {QStringLiteral("visibleWidth"), a.width()},
      {QStringLiteral("visibleHeight"), a.height()},
      {QStringLiteral("devicePixelRatio"), s->devicePixelRatio()},
      {QStringLiteral("dpi"), 96.0 * s->devicePixelRatio()},
      {QStringLiteral("refreshRate"), s->refreshRate()},
  };
}

ScreenInfoPlugin::ScreenInfoPlugin(QWidget* view, QObject* parent) : QObject(parent), view_(view) {
  ChannelRegistry::instance().setMethodHandler(
      kChannel, [this](const QString& method, const QVariant& args, MethodResult result) {
        if (method == QLatin1String("keepScreenOn")) {
          // The reply object is copied into the callback because the answer may arrive after this
          // handler has returned.
          keepScreenOn(args.toMap().value(QStringLiteral("on")).toBool(),
                       [result](bool held) { result(ChannelReply::success(held)); });
          return;
        }
        if (method == QLatin1String("getScreens")) {
          QVariantList list;
          for (const QScreen* s : QGuiApplication::screens()) list.append(describeScreen(s));
          result(ChannelReply::success(list));
        } else if (method == QLatin1String("getPrimaryScreen")) {
          result(ChannelReply::success(describeScreen(QGuiApplication::primaryScreen())));
        } else if (method == QLatin1String("getCurrentScreen")) {
          // The guarded pointer reads as null once the widget is destroyed, and the primary screen
          // then stands in for it.
          const QScreen* s = view_ ? view_->window()->screen() : nullptr;
          result(ChannelReply::success(describeScreen(s ? s : QGuiApplication::primaryScreen())));
        } else {
          result(ChannelReply::notImplemented());
        }
      });
}

// The handler captured this object, so it is unregistered before the members go away.
ScreenInfoPlugin::~ScreenInfoPlugin() {
  ChannelRegistry::instance().setMethodHandler(kChannel, {});
  if (inhibitCookie_) keepScreenOn(false, [](bool) {});
}

#if defined(Q_OS_WIN)

// The continuous flag makes the state last until the next call, and passing it alone clears the
// earlier request. The state belongs to the calling thread, so on and off must come from the same
// one. The call returns the previous state, or zero on failure.
void ScreenInfoPlugin::keepScreenOn(bool on, std::function<void(bool)> done) {
  const EXECUTION_STATE flags = on ? (ES_CONTINUOUS | ES_DISPLAY_REQUIRED | ES_SYSTEM_REQUIRED) : ES_CONTINUOUS;
  done(SetThreadExecutionState(flags) != 0);
}

#elif defined(TAVRIN_SCREEN_INFO_DBUS)

namespace {
const QString kSaverService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kSaverPath = QStringLiteral("/org/freedesktop/ScreenSaver");
}  // namespace

void ScreenInfoPlugin::keepScreenOn(bool on, std::function<void(bool)> done) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) {
    done(false);
    return;
  }
  if (!on) {
    // Releasing when nothing is held counts as success.
    if (!inhibitCookie_) {
      done(true);
      return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(kSaverService, kSaverPath, kSaverService,
                                                       QStringLiteral("UnInhibit"));
    call << inhibitCookie_;
    // The message already carries its own copy of the cookie, so clearing the member here loses
    // nothing.
    inhibitCookie_ = 0;
    done(bus.send(call));
    return;
  }
  // A second inhibition would overwrite the first cookie, which could then no longer be released.
  if (inhibitCookie_) {
    done(true);
    return;
  }
  QDBusMessage call = QDBusMessage::createMethodCall(kSaverService, kSaverPath, kSaverService,
                                                     QStringLiteral("Inhibit"));
  call << QStringLiteral("Tavrin") << QStringLiteral("voice call");
  // Asked without blocking: a desktop without a screen saver service answers with an error.
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 2000), this);
  // With this object as both parent and context, a reply that comes after its destruction is
  // dropped and the callback does not run.
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, done](QDBusPendingCallWatcher* w) {
    QDBusPendingReply<quint32> reply = *w;
    w->deleteLater();
    if (reply.isError()) {
      done(false);
      return;
    }
    inhibitCookie_ = reply.value();
    // Zero marks "nothing held" in this class, so a zero cookie is reported as not held.
    done(inhibitCookie_ != 0);
  });
}

#else

void ScreenInfoPlugin::keepScreenOn(bool, std::function<void(bool)> done) { done(false); }

#endif

}  // namespace tavrin::plugins
