/*
 * Gathers what is known about the build, the machine and its locale, and turns it into the two
 * JSON maps that describe the caller. commonFacts fills the part both records share; the builders
 * then add app_language to one, or imei and oaid to the other. The builders without arguments read
 * their sources afresh, log the record and return it, while those with arguments work purely on
 * what they are given. A fact that could not be read stays an empty string and is still written
 * under its key.
 */
#include "app/backend/app_model.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QSettings>
#include <QtCore/QStringList>

#include "app/backend/device_locale.h"
#include "app/core/log.h"
#include "tavrin/package_info.h"

namespace {

// Gives an empty string when the file cannot be opened, the same as for an empty first line;
// trimming removes the newline that readLine keeps.
QString readFirstLine(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(f.readLine(4096)).trimmed();
}

// VERSION="12 (bookworm)" → 12 (bookworm)
QString osReleaseValue(const QString& path, const QString& key) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  // The '=' is part of the prefix, so that VERSION does not match a line such as VERSION_ID="12".
  const QString prefix = key + QLatin1Char('=');
  while (!f.atEnd()) {
    const QString line = QString::fromUtf8(f.readLine(4096)).trimmed();
    if (!line.startsWith(prefix)) continue;
    QString v = line.mid(prefix.size());
    // Only one matching pair of quotes comes off. The length check keeps a lone quote character,
    // which is its own first and last, from being cut.
    if (v.size() >= 2 && (v.front() == QLatin1Char('"') || v.front() == QLatin1Char('\'')) &&
        v.back() == v.front())
      v = v.mid(1, v.size() - 2);
    return v;
  }
  return {};
}

SharedAppFacts commonFacts(const PackageInfo& package, const DeviceFacts& device, const LocaleTag& locale) {
  SharedAppFacts c;
  c.app_name = package.appName;
  // The suffix makes the bundle differ from the package name: "a.b" is sent as "a.b.android".
  c.app_bundle = package.packageName + QStringLiteral(".android");
  c.app_version = package.version;
  c.app_build_number = package.buildNumber;
  c.os_version = device.displayVersion;
  c.brand = QStringLiteral("microsoft");
  c.model = device.productName;
  c.platform = QStringLiteral("android");
  c.market = QStringLiteral("windows");
  // Deprecated codes are replaced here, so "iw" goes out as "he". The tag's script is not sent.
  c.language_code = canonicalLanguageCode(locale.language);
  c.country_code = canonicalCountryCode(locale.country);
  c.timezone = QStringLiteral("Asia/Shanghai");
  return c;
}

}  // namespace

PackageInfo packageInfo() {
  return PackageInfo{QStringLiteral(TAVRIN_PACKAGE_APP_NAME), QStringLiteral(TAVRIN_PACKAGE_BUNDLE_ID),
                     QStringLiteral(TAVRIN_PACKAGE_VERSION),
                     QStringLiteral(TAVRIN_PACKAGE_BUILD_NUMBER)};
}

DeviceFacts readDeviceFacts(const QString& root) {
  DeviceFacts facts;
#ifdef Q_OS_WIN
  Q_UNUSED(root);
  // A registry value that does not exist reads as an empty string.
  const QSettings version(
      QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion"),
      QSettings::NativeFormat);
  facts.productName = version.value(QStringLiteral("ProductName")).toString();
  facts.displayVersion = version.value(QStringLiteral("DisplayVersion")).toString();
  const QSettings sqm(QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\SQMClient"),
                      QSettings::NativeFormat);
  facts.deviceId = sqm.value(QStringLiteral("MachineId")).toString();
#else
  // An absolute base with a trailing slash lets the relative paths below be appended directly:
  // root "/tmp/x" gives "/tmp/x/etc/os-release".
  const QString base = root.isEmpty() ? QStringLiteral("/") : QDir(root).absolutePath() + QLatin1Char('/');
  facts.productName = readFirstLine(base + QStringLiteral("sys/class/dmi/id/product_name"));
  facts.displayVersion = osReleaseValue(base + QStringLiteral("etc/os-release"), QStringLiteral("VERSION"));
  // The second location is tried both when the first file is absent and when it has no VERSION
  // line.
  if (facts.displayVersion.isEmpty())
    facts.displayVersion =
        osReleaseValue(base + QStringLiteral("usr/lib/os-release"), QStringLiteral("VERSION"));
  facts.deviceId = readFirstLine(base + QStringLiteral("etc/machine-id"));
#endif
  return facts;
}

// Adds to the caller's object, so each derived toJson can put its own keys beside the shared ones.
void SharedAppFacts::writeJson(QJsonObject& o) const {
  o.insert("app_name", app_name);
  o.insert("app_bundle", app_bundle);
  o.insert("app_version", app_version);
  o.insert("app_build_number", app_build_number);
  o.insert("os_version", os_version);
  o.insert("brand", brand);
  o.insert("model", model);
  o.insert("platform", platform);
  o.insert("market", market);
  o.insert("language_code", language_code);
  o.insert("country_code", country_code);
  o.insert("timezone", timezone);
}

QJsonObject AppModel::toJson() const {
  QJsonObject o;
  writeJson(o);
  o.insert("app_language", app_language);
  return o;
}

QJsonObject DeviceInfo::toJson() const {
  QJsonObject o;
  writeJson(o);
  // An unset optional leaves its key out, whereas one holding an empty string still writes the
  // key.
  if (imei) o.insert("imei", *imei);
  if (oaid) o.insert("oaid", *oaid);
  return o;
}

QJsonObject DeviceInfo::toMaskedJson() const {
  QJsonObject o = toJson();
  // insert replaces the value toJson wrote under the same key, so the full value does not remain
  // in the map.
  if (imei) o.insert("imei", maskSecret(*imei));
  return o;
}

AppModel buildAppModel(const PackageInfo& package, const DeviceFacts& device, const LocaleTag& locale) {
  AppModel m{commonFacts(package, device, locale), QStringLiteral("zh")};
  return m;
}

DeviceInfo fetchDeviceInfo(const PackageInfo& package, const DeviceFacts& device,
                           const LocaleTag& locale) {
  DeviceInfo d{commonFacts(package, device, locale), {}, {}};
  // "{1A-2B}" becomes "1A-2B"; an identifier without braces passes through unchanged.
  d.imei = QString(device.deviceId).remove(QLatin1Char('{')).remove(QLatin1Char('}'));
  // Set but empty, so the map carries "oaid" with an empty string instead of lacking it.
  d.oaid = QString();
  return d;
}

AppModel buildAppModel() {
  AppModel m = buildAppModel(packageInfo(), readDeviceFacts(), deviceLocale());
  log("appModel ", m.toJson());
  return m;
}

DeviceInfo fetchDeviceInfo() {
  DeviceInfo d = fetchDeviceInfo(packageInfo(), readDeviceFacts(), deviceLocale());
  // The log gets the masked map, while the caller receives the record with the full imei.
  log("deviceModel ", d.toMaskedJson());
  return d;
}
