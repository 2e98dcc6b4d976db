#pragma once
// Secrets in one JSON file readable by its owner only (0600), for desktops without a
// keyring. Every change rewrites the file atomically. A damaged file is logged once, renamed
// beside itself ("<name>.damaged-<time>", owner-only: it may hold a token) and replaced
// by its good entries, or by nothing.

#include <QtCore/QHash>
#include <functional>

#include "secure_storage/secure_store.h"

namespace tavrin::plugins {

class FileSecureStore final : public SecureStore {
 public:
  // Takes each log line; empty: stdout, as the app prints its own (TAVRIN_LOG).
  using LogSink = std::function<void(const QString& line)>;
  // A store holding a few tokens never needs more: a larger file is damaged and not read.
  static constexpr qint64 kMaxFileBytes = 1 << 20;

  explicit FileSecureStore(QString path, LogSink log = {});

  QString backendName() const override { return QStringLiteral("file"); }
  const QString& path() const { return path_; }

  void read(const QString& key, Done done) override;
  void write(const QString& key, const QString& value, Done done) override;
  void remove(const QString& key, Done done) override;
  void removeAll(Done done) override;
  void readAll(Done done) override;

 private:
  // Sets a damaged file aside (and rewrites its good entries) before answering.
  QHash<QString, QString> load(QString* error);
  bool save(const QHash<QString, QString>& entries, QString* error) const;

  QString path_;
  LogSink log_;
};

}  // namespace tavrin::plugins
