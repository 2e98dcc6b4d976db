#pragma once
// Secrets in the desktop's keyring (QtKeychain), one entry per key under the program's
// service name, plus an index entry so that everything can be listed and deleted.

#include <functional>

#include "secure_storage/secure_store.h"

namespace tavrin::plugins {

class KeychainSecureStore final : public SecureStore {
 public:
  explicit KeychainSecureStore(QString service);

  QString backendName() const override { return QStringLiteral("keychain"); }
  void read(const QString& key, Done done) override;
  void write(const QString& key, const QString& value, Done done) override;
  void remove(const QString& key, Done done) override;
  void removeAll(Done done) override;
  void readAll(Done done) override;

  // Answers whether a keyring answers for `service` within `limitMs`: a read of an absent
  // entry that reports "not found" proves the backend works.
  static void probe(const QString& service, int limitMs, std::function<void(bool)> done);

 private:
  using IndexDone = std::function<void(QStringList keys, QString error)>;
  void readIndex(IndexDone done);
  void writeIndex(const QStringList& keys, Done done);

  QString service_;
};

}  // namespace tavrin::plugins
