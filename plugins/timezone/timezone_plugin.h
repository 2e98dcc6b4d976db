#pragma once
// The local time zone's IANA name ("Asia/Shanghai") and the zones the system knows.

#include <QtCore/QObject>

namespace tavrin::plugins {

QString localTimeZoneName();

class TimezonePlugin : public QObject {
 public:
  static const QString kChannel;  // "timezone"
  explicit TimezonePlugin(QObject* parent = nullptr);
  ~TimezonePlugin() override;
};

}  // namespace tavrin::plugins
