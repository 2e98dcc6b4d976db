#pragma once
// Secret texts by key (the session token): read, write, delete, delete all, contains, read
// all. Kept in the desktop keyring when one answers, otherwise in a 0600 file in the app's
// data folder; TAVRIN_SECURE_STORAGE_FILE forces the file at the path it names.

#include <QtCore/QList>
#include <QtCore/QObject>
#include <functional>
#include <memory>

#include "secure_storage/secure_store.h"

namespace tavrin::plugins {

using StoreReady = std::function<void(std::unique_ptr<SecureStore>)>;
// Decides the backend, now or later.
using StoreChooser = std::function<void(StoreReady ready)>;

// The environment's file, else the keyring when its probe answers, else the data folder's file.
void chooseSecureStore(StoreReady ready);
QString defaultSecureStorageFile();

class SecureStoragePlugin : public QObject {
 public:
  static const QString kChannel;  // "secure_storage"

  explicit SecureStoragePlugin(StoreChooser choose = chooseSecureStore, QObject* parent = nullptr);
  ~SecureStoragePlugin() override;

  // The store in use, null while the choice is pending.
  SecureStore* store() const { return store_.get(); }

 private:
  using Operation = std::function<void(SecureStore&, SecureStore::Done)>;
  void enqueue(Operation op, std::function<void(StoreResult)> answer);
  void runNext();

  struct Pending {
    Operation op;
    std::function<void(StoreResult)> answer;
  };
  std::unique_ptr<SecureStore> store_;
  QList<Pending> queue_;
  bool busy_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace tavrin::plugins
