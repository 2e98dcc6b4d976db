#pragma once
// A store of secret texts by key. Answers come through callbacks on the UI thread, now or
// later; the plugin runs one operation at a time, so a store never sees two at once.

#include <QtCore/QString>
#include <QtCore/QVariant>
#include <functional>

namespace tavrin::plugins {

struct StoreResult {
  bool ok = true;
  QVariant value;  // read: the text or null; readAll: a map; containsKey: a bool
  QString error;
};

class SecureStore {
 public:
  using Done = std::function<void(StoreResult)>;
  virtual ~SecureStore() = default;
  virtual QString backendName() const = 0;
  virtual void read(const QString& key, Done done) = 0;
  virtual void write(const QString& key, const QString& value, Done done) = 0;
  virtual void remove(const QString& key, Done done) = 0;
  virtual void removeAll(Done done) = 0;
  virtual void readAll(Done done) = 0;
};

}  // namespace tavrin::plugins
