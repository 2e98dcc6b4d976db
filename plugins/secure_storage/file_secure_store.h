#pragma once
// Secrets in one JSON file readable by its owner only (0600), for desktops without a
// keyring. Every change rewrites the file atomically.

#include <QtCore/QHash>

#include "secure_storage/secure_store.h"

namespace tavrin::plugins {

class FileSecureStore final : public SecureStore {
 public:
  explicit FileSecureStore(QString path);

  QString backendName() const override { return QStringLiteral("file"); }
  const QString& path() const { return path_; }

  void read(const QString& key, Done done) override;
  void write(const QString& key, const QString& value, Done done) override;
  void remove(const QString& key, Done done) override;
  void removeAll(Done done) override;
  void readAll(Done done) override;

 private:
  QHash<QString, QString> load(QString* error) const;
  bool save(const QHash<QString, QString>& entries, QString* error) const;

  QString path_;
};

}  // namespace tavrin::plugins
