#include "app/core/prefs.h"

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QMap>
#include <QtCore/QSettings>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryFile>
#include <algorithm>

#include "app/core/clock.h"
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

// No setting comes near this: the largest, CHAT_CONFIG_QA (the example questions of every bot
// opened), stays in the hundreds of KB. A longer line is junk, and is never held whole.
constexpr qsizetype kMaxPrefsLineBytes = qsizetype(4) << 20;
// The most load() reads; the rest of a larger file is junk.
constexpr qint64 kMaxPrefsFileBytes = qint64(32) << 20;

// Why one line of the file is no part of any setting, or "" when it reads as one. The
// program writes one key=value per line, so a line is judged as QSettings would split it
// where it stays on its line, and refused where it would run on into the next (an open
// quote, a trailing backslash) and swallow the good lines after it.
QString prefsLineFault(QByteArrayView line) {
  for (const char c : line) {
    const auto u = uchar(c);
    if ((u < 0x20 && c != '\t') || u == 0x7F) return QStringLiteral("control bytes");
  }
  if (!line.isValidUtf8()) return QStringLiteral("not UTF-8");
  const QByteArrayView text = line.trimmed();
  if (text.isEmpty() || text.startsWith(';')) return {};
  if (text.startsWith('[')) return text.contains(']') ? QString() : QStringLiteral("a section without \"]\"");
  qsizetype equals = -1;
  bool inQuotes = false;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\\') {
      if (++i == text.size()) return QStringLiteral("runs on into the next line");
    } else if (c == '"') {
      inQuotes = !inQuotes;
    } else if (c == '=' && !inQuotes && equals < 0) {
      equals = i;
    } else if (c == ';' && !inQuotes) {
      break;  // the rest is a comment
    }
  }
  if (inQuotes) return QStringLiteral("an open quote");
  if (equals < 0) return QStringLiteral("no key=value");
  if (text.first(equals).trimmed().isEmpty()) return QStringLiteral("no key");
  return {};
}

// The settings file split into what reads as settings and what does not, read in bounded
// pieces so that a junk line of any length costs only its reading.
struct PrefsScan {
  QString error;    // the file could not be read at all
  QByteArray good;  // the sound lines, for QSettings
  bool byteOrderMark = false;  // which QSettings (6.4) takes for a bad line; dropped from `good`
  qsizetype lines = 0;  // read so far
  qsizetype badLines = 0;
  QString firstBad;  // "line N: why", never the line itself

  void bad(qsizetype lineNo, const QString& why) {
    if (badLines++ == 0) firstBad = QStringLiteral("line %1: %2").arg(lineNo).arg(why);
  }
};

PrefsScan scanPrefsFile(const QString& path) {
  PrefsScan scan;
  QFile file(path);
  if (!file.exists()) return scan;
  if (!file.open(QIODevice::ReadOnly)) {
    scan.error = file.errorString();
    return scan;
  }
  QByteArray line;
  bool overlong = false;
  qsizetype lineNo = 1;
  auto endLine = [&] {
    if (line.endsWith('\r')) line.chop(1);
    const QString why = overlong ? QStringLiteral("longer than %1 bytes").arg(kMaxPrefsLineBytes)
                                 : prefsLineFault(line);
    scan.lines = lineNo;
    if (why.isEmpty()) {
      scan.good += line;
      scan.good += '\n';
    } else {
      scan.bad(lineNo, why);
    }
    line.clear();
    overlong = false;
    ++lineNo;
  };
  constexpr qint64 kChunk = 64 * 1024;
  qint64 total = 0;
  while (total < kMaxPrefsFileBytes) {
    const QByteArray chunk = file.read(std::min(kChunk, kMaxPrefsFileBytes - total));
    if (chunk.isEmpty()) break;
    qsizetype from = 0;
    if (total == 0 && chunk.startsWith("\xEF\xBB\xBF")) {
      scan.byteOrderMark = true;
      from = 3;
    }
    total += chunk.size();
    while (from < chunk.size()) {
      qsizetype end = chunk.indexOf('\n', from);
      if (end < 0) end = chunk.size();
      if (!overlong && line.size() + (end - from) > kMaxPrefsLineBytes) {
        overlong = true;
        line = QByteArray();
      }
      if (!overlong) line += QByteArrayView(chunk).sliced(from, end - from);
      if (end == chunk.size()) break;
      endLine();
      from = end + 1;
    }
  }
  if (file.error() != QFileDevice::NoError) {
    scan.error = file.errorString();
    return scan;
  }
  if (!file.atEnd()) {
    // The line the bound cut is no setting, nor anything after it.
    scan.lines = lineNo;
    scan.bad(lineNo, QStringLiteral("past the %1-byte bound of the file").arg(kMaxPrefsFileBytes));
  } else if (!line.isEmpty() || overlong) {
    endLine();
  }
  return scan;
}

// What QSettings reads from an INI file: its settings, and whether it refused part of it.
struct PrefsRead {
  QMap<QString, QString> values;
  bool refused = false;
};

PrefsRead readPrefsIni(const QString& path) {
  PrefsRead read;
  // Read only: QSettings parses what earlier runs (and hand-written files) hold; writes go
  // through save().
  const QSettings stored(path, QSettings::IniFormat);
  for (const QString& key : stored.allKeys()) read.values.insert(key, stored.value(key).toString());
  read.refused = stored.status() == QSettings::FormatError;
  return read;
}

// The settings in `text` (sound lines only), from a private file beside the settings, since
// QSettings reads nothing but files.
std::optional<PrefsRead> readPrefsText(const QString& settingsPath, const QByteArray& text) {
  QTemporaryFile temp(settingsPath + QStringLiteral(".reading-XXXXXX"));
  if (!temp.open() || temp.write(text) != text.size() || !temp.flush()) return std::nullopt;
  temp.close();
  return readPrefsIni(temp.fileName());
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
    for (auto it = values.begin(); it != values.end(); ++it) {
      const QByteArray line = iniKey(it.key()) + '=' + iniValue(it.value());
      // The next load would take it for junk; this run keeps it in memory.
      if (line.size() > kMaxPrefsLineBytes) {
        log("Prefs write skipped ", it.key(), " ", line.size(), " bytes");
        continue;
      }
      text += line + '\n';
    }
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
  d->loaded = true;
  const PrefsScan scan = scanPrefsFile(file);
  if (!scan.error.isEmpty()) {
    // Not damage: the next write replaces it as before.
    log("Prefs load error ", file, ": ", scan.error);
    return;
  }
  QString damage;
  if (scan.badLines > 0)
    damage = QStringLiteral("%1 of %2 lines unreadable, the first %3")
                 .arg(scan.badLines)
                 .arg(scan.lines)
                 .arg(scan.firstBad);
  std::optional<PrefsRead> read;
  if (scan.badLines > 0 || scan.byteOrderMark) read = readPrefsText(file, scan.good);
  // A sound file is read as it stands; so is one whose only flaw is the mark, when no copy
  // could be made.
  const bool direct = !read && scan.badLines == 0;
  if (direct) read = readPrefsIni(file);
  if (read) {
    d->values = std::move(read->values);
    // Lines QSettings refuses that the scan let through.
    if (read->refused && damage.isEmpty() && !(direct && scan.byteOrderMark))
      damage = QStringLiteral("refused by the INI reader");
  } else {
    damage += QStringLiteral("; its good lines could not be read");  // no room for the copy
  }
  if (damage.isEmpty()) return;
  // At once, not at the next write: the good settings go back in the program's own form and
  // the damaged file waits beside them. One that cannot be moved is left for the next write.
  const QString aside = setDamagedFileAside(file, QDateTime::fromMSecsSinceEpoch(appClock().wallMs()));
  if (!aside.isEmpty()) d->save();
  log("Prefs load damaged ", file, ": ", damage, "; kept ", d->values.size(), " entries; ",
      aside.isEmpty() ? QStringLiteral("cannot set it aside") : QStringLiteral("set aside as ") + QFileInfo(aside).fileName());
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
