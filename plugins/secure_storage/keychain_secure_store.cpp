/*
 * Keeps each secret as its own keyring entry and a JSON list of the key names in one further
 * entry, which listing and erasing everything rely on. Each operation is a chain of asynchronous
 * keyring jobs, each started from the callback of the one before, with the caller's callback at
 * the end. Changing the index means reading it, editing it and writing it back, so changes must
 * not overlap: of two running at once, the later write would drop the other's key.
 */
#include "secure_storage/keychain_secure_store.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <memory>
#include <qt6keychain/keychain.h>

namespace tavrin::plugins {

namespace {

// The index lives under the same service as the secrets, so a caller's key must not equal this
// name.
const QString kIndexKey = QStringLiteral("__tavrin_secure_storage_keys__");

using TextDone = std::function<void(QKeychain::Error, QString text, QString message)>;

// The job deletes itself after it has finished, so nobody owns it and its text has to be taken
// inside the callback. On an error the text is empty.
void readText(const QString& service, const QString& key, TextDone done) {
  auto* job = new QKeychain::ReadPasswordJob(service);
  job->setAutoDelete(true);
  job->setKey(key);
  QObject::connect(job, &QKeychain::Job::finished, [done = std::move(done)](QKeychain::Job* j) {
    auto* read = static_cast<QKeychain::ReadPasswordJob*>(j);
    done(j->error(), j->error() == QKeychain::NoError ? read->textData() : QString(), j->errorString());
  });
  job->start();
}

void writeText(const QString& service, const QString& key, const QString& value,
               std::function<void(QKeychain::Error, QString)> done) {
  auto* job = new QKeychain::WritePasswordJob(service);
  job->setAutoDelete(true);
  job->setKey(key);
  job->setTextData(value);
  QObject::connect(job, &QKeychain::Job::finished, [done = std::move(done)](QKeychain::Job* j) {
    done(j->error(), j->errorString());
  });
  job->start();
}

void deleteEntry(const QString& service, const QString& key,
                 std::function<void(QKeychain::Error, QString)> done) {
  auto* job = new QKeychain::DeletePasswordJob(service);
  job->setAutoDelete(true);
  job->setKey(key);
  QObject::connect(job, &QKeychain::Job::finished, [done = std::move(done)](QKeychain::Job* j) {
    // An entry that is already gone is what a delete wants.
    const auto e = j->error() == QKeychain::EntryNotFound ? QKeychain::NoError : j->error();
    // The message is passed on even when "not found" was turned into success, so callers must test
    // the code and not the text.
    done(e, j->errorString());
  });
  job->start();
}

StoreResult failure(const QString& message) { return StoreResult{false, {}, message}; }

// Deletes one key at a time, starting the next from the callback of the last. For two keys it runs
// with i = 0 and 1, then reports success at i = 2. The first error ends the chain and leaves the
// later keys untouched.
void deleteEach(const QString& service, const QStringList& keys, int i,
                std::function<void(QKeychain::Error, QString)> done) {
  if (i == keys.size()) return done(QKeychain::NoError, {});
  deleteEntry(service, keys[i], [service, keys, i, done](QKeychain::Error e, const QString& msg) {
    if (e != QKeychain::NoError) return done(e, msg);
    deleteEach(service, keys, i + 1, done);
  });
}

// Walks the keys as deleteEach does, carrying the values found so far from step to step in a
// copied map.
void readEach(const QString& service, const QStringList& keys, int i, QVariantMap values,
              SecureStore::Done done) {
  if (i == keys.size()) return done(StoreResult{true, values, {}});
  readText(service, keys[i],
           [service, keys, i, values, done](QKeychain::Error e, const QString& text, const QString& msg) mutable {
             // A key that is listed but has no entry is left out of the result; another error
             // fails the whole read, and no partial map is returned.
             if (e == QKeychain::NoError) values.insert(keys[i], text);
             else if (e != QKeychain::EntryNotFound) return done(failure(msg));
             readEach(service, keys, i + 1, values, done);
           });
}

}  // namespace

KeychainSecureStore::KeychainSecureStore(QString service) : service_(std::move(service)) {}

// The timer and the keyring race to answer. The shared flag lets the first one through and drops
// the second, so the callback runs once however late the keyring is.
void KeychainSecureStore::probe(const QString& service, int limitMs, std::function<void(bool)> done) {
  auto answered = std::make_shared<bool>(false);
  auto once = std::make_shared<std::function<void(bool)>>(std::move(done));
  auto finish = [answered, once](bool works) {
    if (*answered) return;
    *answered = true;
    (*once)(works);
  };
  // A keyring that is locked may wait on an unlock prompt; the program does not wait with it.
  QTimer::singleShot(limitMs, [finish] { finish(false); });
  readText(service, QStringLiteral("__tavrin_probe__"),
           [finish](QKeychain::Error e, const QString&, const QString&) {
             finish(e == QKeychain::NoError || e == QKeychain::EntryNotFound);
           });
}

void KeychainSecureStore::readIndex(IndexDone done) {
  // A missing index means that nothing is listed yet, and gives an empty list without an error.
  readText(service_, kIndexKey, [done = std::move(done)](QKeychain::Error e, const QString& text, const QString& msg) {
    if (e == QKeychain::EntryNotFound) return done({}, {});
    if (e != QKeychain::NoError) return done({}, msg);
    QStringList keys;
    for (const auto& v : QJsonDocument::fromJson(text.toUtf8()).array())
      if (v.isString()) keys.append(v.toString());
    done(keys, {});
  });
}

// An empty list removes the index entry, so an emptied store leaves no index behind. Otherwise the
// list is stored as compact JSON, such as ["a","b"].
void KeychainSecureStore::writeIndex(const QStringList& keys, Done done) {
  if (keys.isEmpty()) {
    deleteEntry(service_, kIndexKey, [done = std::move(done)](QKeychain::Error e, const QString& msg) {
      done(e == QKeychain::NoError ? StoreResult{} : failure(msg));
    });
    return;
  }
  const QString text = QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(keys)).toJson(QJsonDocument::Compact));
  writeText(service_, kIndexKey, text, [done = std::move(done)](QKeychain::Error e, const QString& msg) {
    done(e == QKeychain::NoError ? StoreResult{} : failure(msg));
  });
}

void KeychainSecureStore::read(const QString& key, Done done) {
  readText(service_, key, [done = std::move(done)](QKeychain::Error e, const QString& text, const QString& msg) {
    // An absent key is answered with a default result that carries no value, not with a failure.
    if (e == QKeychain::EntryNotFound) return done(StoreResult{});
    if (e != QKeychain::NoError) return done(failure(msg));
    done(StoreResult{true, text, {}});
  });
}

// The secret is stored first and its name listed second. If the index step fails, the caller gets
// an error although the value itself has been written.
void KeychainSecureStore::write(const QString& key, const QString& value, Done done) {
  writeText(service_, key, value, [this, key, done = std::move(done)](QKeychain::Error e, const QString& msg) {
    if (e != QKeychain::NoError) return done(failure(msg));
    readIndex([this, key, done](QStringList keys, const QString& error) {
      if (!error.isEmpty()) return done(failure(error));
      // Overwriting a listed key needs no index change, which saves a write and keeps duplicates
      // out.
      if (keys.contains(key)) return done(StoreResult{});
      keys.append(key);
      writeIndex(keys, done);
    });
  });
}

// An entry that is already gone still goes on to the index step, so a stale name is cleared from
// the list by removing it again.
void KeychainSecureStore::remove(const QString& key, Done done) {
  deleteEntry(service_, key, [this, key, done = std::move(done)](QKeychain::Error e, const QString& msg) {
    if (e != QKeychain::NoError) return done(failure(msg));
    readIndex([this, key, done](QStringList keys, const QString& error) {
      if (!error.isEmpty()) return done(failure(error));
      // The count of removed names is zero when the key was not listed, and the index is then left
      // as it is.
      if (!keys.removeAll(key)) return done(StoreResult{});
      writeIndex(keys, done);
    });
  });
}

void KeychainSecureStore::removeAll(Done done) {
  readIndex([this, done = std::move(done)](const QStringList& keys, const QString& error) {
    if (!error.isEmpty()) return done(failure(error));
    // The index goes last, so a failure leaves it listing what remains.
    deleteEach(service_, keys, 0, [this, done](QKeychain::Error e, const QString& msg) {
      if (e != QKeychain::NoError) return done(failure(msg));
      // The empty list makes writeIndex delete the index entry.
      writeIndex({}, done);
    });
  });
}

void KeychainSecureStore::readAll(Done done) {
  readIndex([this, done = std::move(done)](const QStringList& keys, const QString& error) {
    if (!error.isEmpty()) return done(failure(error));
    readEach(service_, keys, 0, {}, done);
  });
}

}  // namespace tavrin::plugins
