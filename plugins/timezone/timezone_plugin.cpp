/*
 * Answers the time zone channel from Qt's zone database, with either the system's zone name or the
 * list of known ids as strings. The plugin keeps no state, so its job is to hold the handler on
 * the channel for as long as it lives.
 */
#include "timezone/timezone_plugin.h"

#include <QtCore/QTimeZone>
#include <QtCore/QVariant>

#include "tavrin/channels.h"

namespace tavrin::plugins {

const QString TimezonePlugin::kChannel = QStringLiteral("timezone");

QString localTimeZoneName() {
  // Qt answers IANA ids on every platform (Windows ids are mapped); "UTC" when the system
  // names no zone.
  const QByteArray id = QTimeZone::systemTimeZoneId();
  return id.isEmpty() ? QStringLiteral("UTC") : QString::fromUtf8(id);
}

TimezonePlugin::TimezonePlugin(QObject* parent) : QObject(parent) {
  // The handler captures nothing, and the zone is asked for on each call instead of being stored
  // when the plugin is made.
  ChannelRegistry::instance().setMethodHandler(
      kChannel, [](const QString& method, const QVariant&, MethodResult result) {
        if (method == QLatin1String("getLocalTimezone")) {
          result(ChannelReply::success(localTimeZoneName()));
        } else if (method == QLatin1String("getAvailableTimezones")) {
          QStringList ids;
          for (const QByteArray& id : QTimeZone::availableTimeZoneIds()) ids.append(QString::fromUtf8(id));
          result(ChannelReply::success(ids));
        } else {
          result(ChannelReply::notImplemented());
        }
      });
}

TimezonePlugin::~TimezonePlugin() { ChannelRegistry::instance().setMethodHandler(kChannel, {}); }

}  // namespace tavrin::plugins
