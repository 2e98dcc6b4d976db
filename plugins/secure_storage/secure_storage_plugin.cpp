/*
 * Serves the secure storage channel from a keyring or from a file, whichever the chooser hands
 * over. Each valid call becomes an operation paired with its reply and joins a queue, which waits
 * until the store has been chosen and then runs one operation at a time. Replies may come inside
 * the call or much later, so callbacks hold a weak pointer to a shared flag and check it before
 * they touch the plugin again.
 */
#include "secure_storage/secure_storage_plugin.h"

#include <QtCore/QDir>
#include <QtCore/QStandardPaths>

#include "common/method_args.h"
#include "secure_storage/file_secure_store.h"
#include "secure_storage/keychain_secure_store.h"
#include "tavrin/channels.h"

#ifndef TAVRIN_BUNDLE_ID
// Used when the build sets no identifier. It names the keyring service, so entries saved under
// another value are not found.
#  define TAVRIN_BUNDLE_ID "com.morvane.app"
#endif

namespace tavrin::plugins {

const QString SecureStoragePlugin::kChannel = QStringLiteral("secure_storage");

namespace {
constexpr int kKeychainProbeLimitMs = 3000;
}

QString defaultSecureStorageFile() {
  return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
      .filePath(QStringLiteral("secure_storage.json"));
}

// A path in the environment variable wins and skips the probe, and the answer then comes before
// this function returns. Otherwise it comes once the probe has settled.
void chooseSecureStore(StoreReady ready) {
  const QString forced = qEnvironmentVariable("TAVRIN_SECURE_STORAGE_FILE");
  if (!forced.isEmpty()) {
    ready(std::make_unique<FileSecureStore>(forced));
    return;
  }
  const QString service = QStringLiteral(TAVRIN_BUNDLE_ID);
  KeychainSecureStore::probe(service, kKeychainProbeLimitMs, [ready, service](bool works) {
    if (works)
      ready(std::make_unique<KeychainSecureStore>(service));
    else
      ready(std::make_unique<FileSecureStore>(defaultSecureStorageFile()));
  });
}

SecureStoragePlugin::SecureStoragePlugin(StoreChooser choose, QObject* parent) : QObject(parent) {
  ChannelRegistry::instance().setMethodHandler(
      kChannel, [this](const QString& method, const QVariant& rawArgs, MethodResult result) {
        const QVariantMap args = argMap(rawArgs);
        const QString key = argString(args, QStringLiteral("key"));
        const bool needsKey = method != QLatin1String("deleteAll") && method != QLatin1String("readAll");
        static const QStringList known = {"read", "write", "delete", "deleteAll", "containsKey", "readAll"};
        // Tested before the key, so an unknown method without a key is answered as not implemented
        // and not as bad arguments.
        if (!known.contains(method)) return result(ChannelReply::notImplemented());
        if (needsKey && key.isEmpty())
          return result(ChannelReply::error(QStringLiteral("bad_args"), QStringLiteral("a key is required")));

        auto answer = [result](StoreResult r) {
          result(r.ok ? ChannelReply::success(r.value)
                      : ChannelReply::error(QStringLiteral("storage_error"), r.error));
        };
        Operation op;
        if (method == QLatin1String("read")) {
          op = [key](SecureStore& s, SecureStore::Done d) { s.read(key, std::move(d)); };
        } else if (method == QLatin1String("containsKey")) {
          op = [key](SecureStore& s, SecureStore::Done d) {
            s.read(key, [d](StoreResult r) {
              // Only the value is replaced. A failed read keeps its error state and is reported as
              // a storage error, not as "false".
              r.value = r.ok && !r.value.isNull();
              d(r);
            });
          };
        } else if (method == QLatin1String("write")) {
          // An argument that is absent gives a null value too, so it also deletes the key.
          const QVariant value = args.value(QStringLiteral("value"));
          if (value.isNull())  // writing null is deleting
            op = [key](SecureStore& s, SecureStore::Done d) { s.remove(key, std::move(d)); };
          else
            op = [key, text = value.toString()](SecureStore& s, SecureStore::Done d) {
              s.write(key, text, std::move(d));
            };
        } else if (method == QLatin1String("delete")) {
          op = [key](SecureStore& s, SecureStore::Done d) { s.remove(key, std::move(d)); };
        } else if (method == QLatin1String("deleteAll")) {
          op = [](SecureStore& s, SecureStore::Done d) { s.removeAll(std::move(d)); };
        } else {
          op = [](SecureStore& s, SecureStore::Done d) { s.readAll(std::move(d)); };
        }
        // The operation holds its own copies of the key and text, since it may wait in the queue
        // long after this call has returned.
        enqueue(std::move(op), std::move(answer));
      });

  // The chooser may answer after the plugin is gone; the expired flag then stops the callback, and
  // the store is freed with its owning pointer.
  std::weak_ptr<bool> alive = alive_;
  choose([this, alive](std::unique_ptr<SecureStore> store) {
    if (alive.expired()) return;
    store_ = std::move(store);
    // Starts the calls that were queued while the store was still being chosen.
    runNext();
  });
}

SecureStoragePlugin::~SecureStoragePlugin() {
  // Expires the weak pointers first, so later callbacks see that the plugin is gone.
  alive_.reset();
  ChannelRegistry::instance().setMethodHandler(kChannel, {});
}

void SecureStoragePlugin::enqueue(Operation op, std::function<void(StoreResult)> answer) {
  queue_.append(Pending{std::move(op), std::move(answer)});
  runNext();
}

void SecureStoragePlugin::runNext() {
  // One operation at a time, in call order: a write must be visible to the read after it.
  while (store_ && !busy_ && !queue_.isEmpty()) {
    Pending next = queue_.takeFirst();
    // Set before the operation starts, because a store may answer inside the call and clear it
    // there.
    busy_ = true;
    auto finished = std::make_shared<bool>(false);
    std::weak_ptr<bool> alive = alive_;
    next.op(*store_, [this, alive, finished, answer = std::move(next.answer)](StoreResult r) {
      // A second answer is ignored. It would reply twice and clear the busy mark while another
      // operation might be running.
      if (*finished) return;
      *finished = true;
      answer(std::move(r));
      // Checked after the reply, which needs nothing from the plugin and may even have led to its
      // destruction. Members are touched only below this line.
      if (alive.expired()) return;
      busy_ = false;
      // A store that answers later resumes the queue itself; one that answered inside op()
      // lets the loop go on.
      QMetaObject::invokeMethod(this, [this] { runNext(); }, Qt::QueuedConnection);
    });
  }
}

}  // namespace tavrin::plugins
