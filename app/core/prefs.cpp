#include "app/core/prefs.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QMap>
#include <QtCore/QSettings>
#include <QtCore/QStandardPaths>

#include "app/core/json.h"
#include "app/core/log.h"
#include "app/core/safe_file.h"

namespace {

// The INI text QSettings reads back as `values`: every key in [General] (a "/" in a key as
// "\\", other characters outside [A-Za-z0-9_.-] as %XX or %UXXXX) and every value quoted.
QByteArray iniKey(const QString& key) {
  QByteArray out;
  for (const QChar c : key) {
    const char16_t ch = c.unicode();
    if (ch == u'/') {
      out += '\\';
    } else if ((ch >= u'a' && ch <= u'z') || (ch >= u'A' && ch <= u'Z') || (ch >= u'0' && ch <= u'9') ||
               ch == u'_' || ch == u'-' || ch == u'.') {
      out += char(ch);
    } else if (ch <= 0xFF) {
      out += '%' + QByteArray::number(ch, 16).rightJustified(2, '0').toUpper();
    } else {
      out += "%U" + QByteArray::number(ch, 16).rightJustified(4, '0').toUpper();
    }
  }
  return out;
}

bool isHexDigit(char16_t ch) {
  return (ch >= u'0' && ch <= u'9') || (ch >= u'a' && ch <= u'f') || (ch >= u'A' && ch <= u'F');
}

QByteArray iniValue(const QString& value) {
  QString text;
  // A leading "@" marks QSettings' own kinds; "@@" reads back as "@".
  if (value.startsWith(u'@')) text += u'@';
  bool afterHexEscape = false;  // "\x" reads every hex digit that follows
  for (const QChar c : value) {
    const char16_t ch = c.unicode();
    const bool escape = ch < 0x20 || ch == 0x7F || (afterHexEscape && isHexDigit(ch));
    afterHexEscape = false;
    if (ch == u'"' || ch == u'\\') {
      text += u'\\';
      text += c;
    } else if (ch == u'\n') {
      text += QStringLiteral("\\n");
    } else if (ch == u'\r') {
      text += QStringLiteral("\\r");
    } else if (ch == u'\t') {
      text += QStringLiteral("\\t");
    } else if (escape) {
      text += QStringLiteral("\\x") + QString::number(ch, 16);
      afterHexEscape = true;
    } else {
      text += c;
    }
  }
  return '"' + text.toUtf8() + '"';
}

}  // namespace

struct Prefs::Impl {
  bool loaded = false;
  QString file;
  QMap<QString, QString> values;

  // The whole store into its file, replaced whole or not at all: a full disk keeps the old
  // settings (the memory keeps the new ones for this run).
  void save() const {
    QByteArray text;
    if (!values.isEmpty()) text = "[General]\n";
    for (auto it = values.begin(); it != values.end(); ++it)
      text += iniKey(it.key()) + '=' + iniValue(it.value()) + '\n';
    const QString error = replaceFile(file, text);
    if (!error.isEmpty()) log("Prefs write error ", error);
  }
};

Prefs::Prefs() : d(std::make_unique<Impl>()) {}
Prefs::~Prefs() = default;

Prefs& Prefs::instance() {
  static Prefs* prefs = new Prefs();  // lives for the whole process
  return *prefs;
}

void Prefs::load(const QString& path) {
  if (d->loaded) return;
  QString file = path;
  if (file.isEmpty()) file = qEnvironmentVariable("TAVRIN_PREFS_FILE");
  if (file.isEmpty())
    file = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/prefs.ini");
  QDir().mkpath(QFileInfo(file).absolutePath());
  d->file = file;
  d->values.clear();
  {
    // Read only: QSettings parses what earlier runs (and hand-written files) hold; writes go
    // through save().
    const QSettings stored(file, QSettings::IniFormat);
    for (const QString& key : stored.allKeys()) d->values.insert(key, stored.value(key).toString());
  }
  d->loaded = true;
}

bool Prefs::isLoaded() const { return d->loaded; }

void Prefs::unload() {
  d->loaded = false;
  d->values.clear();
}

QString Prefs::getText(const QString& key, const QString& def) const {
  if (!d->loaded) return def;
  return d->values.value(key, def);
}

bool Prefs::getBool(const QString& key, bool def) const {
  if (!contains(key)) return def;
  const QString v = d->values.value(key);
  if (v == QLatin1String("true")) return true;
  if (v == QLatin1String("false")) return false;
  return def;
}

qint64 Prefs::getInt(const QString& key, qint64 def) const {
  if (!contains(key)) return def;
  bool ok = false;
  const qint64 v = d->values.value(key).toLongLong(&ok);
  return ok ? v : def;
}

double Prefs::getDouble(const QString& key, double def) const {
  if (!contains(key)) return def;
  bool ok = false;
  const double v = d->values.value(key).toDouble(&ok);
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

QStringList Prefs::getTextList(const QString& key) const {
  const QString text = getText(key);
  if (text.isEmpty()) return {};
  const auto value = json::parse(text.toUtf8());
  if (!value || !value->isArray())
    throw JsonTypeError(QStringLiteral("stored value of %1 is not a list").arg(key));
  QStringList out;
  for (const QJsonValue& v : value->toArray()) {
    if (!v.isString()) throw JsonTypeError(QStringLiteral("stored list of %1 holds a non-text").arg(key));
    out << v.toString();
  }
  return out;
}

bool Prefs::contains(const QString& key) const { return d->loaded && d->values.contains(key); }

QStringList Prefs::keys() const { return d->loaded ? d->values.keys() : QStringList{}; }

void Prefs::setText(const QString& key, const QString& value) {
  if (!d->loaded) return;
  d->values.insert(key, value);
  d->save();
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

void Prefs::setTextList(const QString& key, const QStringList& value) {
  setText(key, QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(value)).toJson(QJsonDocument::Compact)));
}

void Prefs::remove(const QString& key) {
  if (!d->loaded || !d->values.remove(key)) return;
  d->save();
}

void Prefs::clear() {
  if (!d->loaded) return;
  d->values.clear();
  d->save();
}
