#pragma once
// Who is calling: the application's package facts and the machine's device facts, as the
// default headers (AppModel) and the `device` field of some requests (DeviceInfo) carry them.
// The client presents itself as an Android build sold through a "windows" market.

#include <QtCore/QJsonObject>
#include <QtCore/QString>
#include <optional>

struct LocaleTag;

struct PackageInfo {
  QString appName;
  QString packageName;
  QString version;
  QString buildNumber;
};
// From the build's package facts.
PackageInfo packageInfo();

// The three values of the platform's device information the client uses.
struct DeviceFacts {
  QString productName;     // "model"
  QString displayVersion;  // "os_version"
  QString deviceId;        // "imei" after braces are removed
};
// Linux: DMI product_name, os-release VERSION and /etc/machine-id under `root`
// (the file system root unless a test gives a folder); Windows: the registry's values.
DeviceFacts readDeviceFacts(const QString& root = {});

// The facts both the default headers and the device login send.
struct SharedAppFacts {
  QString app_name;
  QString app_bundle;
  QString app_version;
  QString app_build_number;
  QString os_version;
  QString brand;
  QString model;
  QString platform;
  QString market;
  QString language_code;
  QString country_code;
  QString timezone;

  void writeJson(QJsonObject& o) const;
};

struct AppModel : SharedAppFacts {
  QString app_language;

  QJsonObject toJson() const;
};

struct DeviceInfo : SharedAppFacts {
  std::optional<QString> imei;
  std::optional<QString> oaid;

  QJsonObject toJson() const;
  // The same map with `imei` masked, for log lines.
  QJsonObject toMaskedJson() const;
};

// Fresh records on every call (logged as "appModel ..." and "deviceModel ...").
AppModel buildAppModel();
DeviceInfo fetchDeviceInfo();
// The same from given facts (tests).
AppModel buildAppModel(const PackageInfo& package, const DeviceFacts& device,
                       const LocaleTag& locale);
DeviceInfo fetchDeviceInfo(const PackageInfo& package, const DeviceFacts& device,
                           const LocaleTag& locale);
