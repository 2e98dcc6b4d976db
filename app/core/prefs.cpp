#include "app/core/prefs.h"

#include <QtCore/QDir>
#include <QtCore/QJsonDocument>
#include <QtCore/QSettings>
#include <QtCore/QStandardPaths>

#include "app/core/json.h"

struct Prefs::Impl {
  std::unique_ptr<QSettings> settings;
};

Prefs::Prefs() : d(std::make_unique<Impl>()) {}
Prefs::~Prefs() = default;

Prefs& Prefs::instance() {
  static Prefs* prefs = new Prefs();  // lives for the whole process
  return *prefs;
}

void Prefs::load(const QString& path) {
  if (d->settings) return;
  QString file = path;
  if (file.isEmpty()) file = qEnvironmentVariable("TAVRIN_PREFS_FILE");
  if (file.isEmpty()) {
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QDir().mkpath(dir);
    file = dir + QStringLiteral("/prefs.ini");
  }
  d->settings = std::make_unique<QSettings>(file, QSettings::IniFormat);
}

bool Prefs::isLoaded() const { return bool(d->settings); }

void Prefs::unload() {
  if (d->settings) d->settings->sync();
  d->settings.reset();
}

QString Prefs::getText(const QString& key, const QString& def) const {
  if (!d->settings || !d->settings->contains(key)) return def;
  return d->settings->value(key).toString();
}

bool Prefs::getBool(const QString& key, bool def) const {
  if (!d->settings || !d->settings->contains(key)) return def;
  const QString v = d->settings->value(key).toString();
  if (v == QLatin1String("true")) return true;
  if (v == QLatin1String("false")) return false;
  return def;
}

qint64 Prefs::getInt(const QString& key, qint64 def) const {
  if (!d->settings || !d->settings->contains(key)) return def;
  bool ok = false;
  const qint64 v = d->settings->value(key).toString().toLongLong(&ok);
  return ok ? v : def;
}

double Prefs::getDouble(const QString& key, double def) const {
  if (!d->settings || !d->settings->contains(key)) return def;
  bool ok = false;
  const double v = d->settings->value(key).toString().toDouble(&ok);
  return ok ? v : def;
}

std::optional<QJsonObject> Prefs::getJsonMap(const QString& key) const {
  const QString text = getText(key);
  if (text.isEmpty()) return std::nullopt;
  const auto value = json::parse(text.toUtf8());
  if (!value || !value->isObject())
    throw JsonTypeError(QStringLiteral("stored value of %1 is not a map").arg(key));
  return value->toObject();
}

bool Prefs::contains(const QString& key) const {
  return d->settings && d->settings->contains(key);
}

QStringList Prefs::keys() const { return d->settings ? d->settings->allKeys() : QStringList{}; }

void Prefs::setText(const QString& key, const QString& value) {
  if (!d->settings) return;
  d->settings->setValue(key, value);
  d->settings->sync();
}

void Prefs::setBool(const QString& key, bool value) {
  setText(key, value ? QStringLiteral("true") : QStringLiteral("false"));
}

void Prefs::setInt(const QString& key, qint64 value) { setText(key, QString::number(value)); }

void Prefs::setDouble(const QString& key, double value) {
  setText(key, QString::number(value, 'g', 17));
}

void Prefs::setJsonMap(const QString& key, const QJsonObject& value) {
  setText(key, QString::fromUtf8(QJsonDocument(value).toJson(QJsonDocument::Compact)));
}

void Prefs::remove(const QString& key) {
  if (!d->settings) return;
  d->settings->remove(key);
  d->settings->sync();
}

void Prefs::clear() {
  if (!d->settings) return;
  d->settings->clear();
  d->settings->sync();
}
