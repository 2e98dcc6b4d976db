#include "secure_storage/file_secure_store.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

#include "app/core/safe_file.h"

namespace tavrin::plugins {

namespace {
constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
constexpr QFileDevice::Permissions kOwnerOnlyDir = kOwnerOnly | QFileDevice::ExeOwner;
}  // namespace

FileSecureStore::FileSecureStore(QString path) : path_(std::move(path)) {}

QHash<QString, QString> FileSecureStore::load(QString* error) const {
  QHash<QString, QString> entries;
  QFile file(path_);
  if (!file.exists()) return entries;
  if (!file.open(QIODevice::ReadOnly)) {
    *error = file.errorString();
    return entries;
  }
  QJsonParseError parse{};
  const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &parse);
  // A damaged file holds nothing readable: it reads as empty and the next write replaces
  // it, rather than refusing every write (the session token could never be kept again).
  if (!doc.isObject()) return entries;
  const QJsonObject obj = doc.object();
  for (auto it = obj.begin(); it != obj.end(); ++it)
    if (it.value().isString()) entries.insert(it.key(), it.value().toString());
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
