/*
 * Wraps one plugin channel: each call sends a method name and a map with the key, waits for the
 * result, logs a failure and turns it into nullopt or false.
 */
#include "app/backend/secure_storage.h"

#include <QtCore/QVariantMap>

#include "app/core/channel.h"
#include "app/core/log.h"

namespace securestorage {
namespace {
const QString kChannel = QStringLiteral("secure_storage");

bool report(const char* method, const ChannelResult& r) {
  if (!r.ok) log("SecureStorage ", method, " error ", r.error.code, " ", r.error.message);
  return r.ok;
}

// Built outside the coroutines: GCC 12 mishandles brace-initialised temporaries in co_await.
QVariantMap keyArgs(const QString& key) {
  QVariantMap m;
  m.insert(QStringLiteral("key"), key);
  return m;
}
}  // namespace

Task<std::optional<QString>> read(QString key) {
  const QVariantMap args = keyArgs(key);
  const ChannelResult r = co_await channel(kChannel).invoke(QStringLiteral("read"), args);
  // A null value means the key is absent; it gives the same nullopt as a failure, but without a
  // log entry.
  if (!report("read", r) || r.value.isNull()) co_return std::nullopt;
  co_return r.value.toString();
}

Task<bool> write(QString key, QString value) {
  QVariantMap args = keyArgs(key);
  args.insert(QStringLiteral("value"), value);
  const ChannelResult r = co_await channel(kChannel).invoke(QStringLiteral("write"), args);
  co_return report("write", r);
}

Task<bool> remove(QString key) {
  const QVariantMap args = keyArgs(key);
  // delete is a reserved word in C++, so the function's name differs from the channel's method.
  const ChannelResult r = co_await channel(kChannel).invoke(QStringLiteral("delete"), args);
  co_return report("delete", r);
}

}  // namespace securestorage
