#include "secure_storage/file_secure_store.h"

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

#include "app/core/log_switch.h"
#include "app/core/safe_file.h"

namespace tavrin::plugins {

namespace {
constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
constexpr QFileDevice::Permissions kOwnerOnlyDir = kOwnerOnly | QFileDevice::ExeOwner;

// The app's log is not linked into a plugin; its lines follow the same switch.
void printSecureStoreLine(const QString& line) {
  if (logSwitchOn()) printLogLine(line);
}
}  // namespace

FileSecureStore::FileSecureStore(QString path, LogSink log)
    : path_(std::move(path)), log_(log ? std::move(log) : LogSink(printSecureStoreLine)) {}

QHash<QString, QString> FileSecureStore::load(QString* error) {
  QHash<QString, QString> entries;
  const QFileInfo info(path_);
  if (!info.exists()) return entries;
  // A folder or a device in its place is not ours to move.
  if (!info.isFile()) {
    *error = path_ + QStringLiteral(" is not a file");
    return entries;
  }
  QFile file(path_);
  if (!file.open(QIODevice::ReadOnly)) {
    *error = file.errorString();
    return entries;
  }
  // Never the contents in `damage`: the file holds the session token.
  QString damage;
  if (file.size() > kMaxFileBytes) {
    damage = QStringLiteral("%1 bytes, past the %2-byte bound").arg(file.size()).arg(kMaxFileBytes);
  } else {
    // Read one byte past the bound, in case the file grows as it is read.
    const QByteArray bytes = file.read(kMaxFileBytes + 1);
    if (file.error() != QFileDevice::NoError) {
      *error = file.errorString();
      return entries;
    }
    if (bytes.size() > kMaxFileBytes) {
      damage = QStringLiteral("past the %1-byte bound").arg(kMaxFileBytes);
    } else if (bytes.trimmed().isEmpty()) {
      damage = QStringLiteral("empty");  // save() writes "{}" at the least
    } else {
      QJsonParseError parse{};
      const QJsonDocument doc = QJsonDocument::fromJson(bytes, &parse);
      if (parse.error != QJsonParseError::NoError) {
        damage = QStringLiteral("unreadable as JSON (%1 at byte %2)").arg(parse.errorString()).arg(parse.offset);
      } else if (!doc.isObject()) {
        damage = doc.isArray() ? QStringLiteral("a JSON array, not an object") : QStringLiteral("not a JSON object");
      } else {
        const QJsonObject obj = doc.object();
        qsizetype dropped = 0;
        for (auto it = obj.begin(); it != obj.end(); ++it) {
          if (it.value().isString())
            entries.insert(it.key(), it.value().toString());
          else
            ++dropped;
        }
        if (dropped > 0) damage = QStringLiteral("%1 of %2 entries not text").arg(dropped).arg(obj.size());
      }
    }
  }
  file.close();
  if (damage.isEmpty()) return entries;

  // Set aside rather than overwritten: the user may want what it held. The good entries go
  // back at once, so the next load finds a sound file and logs nothing.
  // Owner-only: a copy someone else could read keeps a token no better beside the original.
  const QString aside = setDamagedFileAside(path_, QDateTime::currentDateTime(), kOwnerOnly);
  QString line = QStringLiteral("FileSecureStore damaged ") + path_ + QStringLiteral(": ") + damage;
  line += aside.isEmpty() ? QStringLiteral("; cannot set it aside")
                          : QStringLiteral("; set aside as ") + QFileInfo(aside).fileName();
  if (!entries.isEmpty()) {
    QString saveError;
    line += save(entries, &saveError) ? QStringLiteral("; kept %1 entries").arg(entries.size())
                                      : QStringLiteral("; cannot keep its good entries: ") + saveError;
  }
  log_(line);
  return entries;
}

bool FileSecureStore::save(const QHash<QString, QString>& entries, QString* error) const {
  const QFileInfo info(path_);
  QDir dir = info.absoluteDir();
  if (!dir.exists()) {
    if (!dir.mkpath(QStringLiteral("."))) {
      *error = QStringLiteral("cannot create ") + dir.path();
      return false;
    }
    QFile::setPermissions(dir.path(), kOwnerOnlyDir);
  }
  QJsonObject obj;
  for (auto it = entries.begin(); it != entries.end(); ++it) obj.insert(it.key(), it.value());
  // Owner-only from the first byte; a full disk keeps the old file (and the token in it).
  *error = replaceFile(path_, QJsonDocument(obj).toJson(QJsonDocument::Compact), kOwnerOnly);
  return error->isEmpty();
}

void FileSecureStore::read(const QString& key, Done done) {
  StoreResult r;
  const auto entries = load(&r.error);
  r.ok = r.error.isEmpty();
  const auto it = entries.constFind(key);
  if (it != entries.constEnd()) r.value = it.value();
  done(r);
}

void FileSecureStore::write(const QString& key, const QString& value, Done done) {
  StoreResult r;
  auto entries = load(&r.error);
  if (r.error.isEmpty()) {
    entries.insert(key, value);
    save(entries, &r.error);
  }
  r.ok = r.error.isEmpty();
  done(r);
}

void FileSecureStore::remove(const QString& key, Done done) {
  StoreResult r;
  auto entries = load(&r.error);
  if (r.error.isEmpty() && entries.remove(key)) save(entries, &r.error);
  r.ok = r.error.isEmpty();
  done(r);
}

void FileSecureStore::removeAll(Done done) {
  StoreResult r;
  if (QFile::exists(path_) && !QFile::remove(path_)) r.error = QStringLiteral("cannot remove the secure storage file");
  // Damaged copies set aside may hold an old token: erasing every secret erases them too.
  for (const QString& copy : damagedFilesAside(path_))
    if (!QFile::remove(copy) && r.error.isEmpty()) r.error = QStringLiteral("cannot remove ") + QFileInfo(copy).fileName();
  r.ok = r.error.isEmpty();
  done(r);
}

void FileSecureStore::readAll(Done done) {
  StoreResult r;
  const auto entries = load(&r.error);
  QVariantMap map;
  for (auto it = entries.begin(); it != entries.end(); ++it) map.insert(it.key(), it.value());
  r.value = map;
  r.ok = r.error.isEmpty();
  done(r);
}

}  // namespace tavrin::plugins
