/*
 * Asks a channel where the library file lies, loads it and publishes it through two function-local
 * statics, one for the handle and one for the path and version. Both are filled only after the
 * last check has passed, so a failed start leaves the accessors as they were.
 */
#include "app/core/sqlite_library.h"

#include <QtCore/QLibrary>
#include <QtCore/QVariantMap>
#include <memory>

#include "app/core/channel.h"
#include "app/core/log.h"

namespace {

std::optional<SqliteLibraryInfo>& info() {
  static std::optional<SqliteLibraryInfo> i;
  return i;
}

std::unique_ptr<QLibrary>& library() {
  static auto* lib = new std::unique_ptr<QLibrary>();  // never unloaded before the process ends
  return *lib;
}

bool fail(const QString& why) {
  // Always printed: without it the chat history cannot open, and the user should learn why.
  logLine(QStringLiteral("SqliteLibrary error ") + why);
  return false;
}

}  // namespace

Task<bool> initSqliteLibrary() {
  const ChannelResult r = co_await channel(QStringLiteral("sqlite_loader")).invoke(QStringLiteral("locate"));
  if (!r.ok) co_return fail(r.error.code + QLatin1Char(' ') + r.error.message);
  // The call can succeed and still carry a refusal: the answer has its own "ok", and a missing one
  // reads as false.
  const QVariantMap answer = r.value.toMap();
  if (!answer.value(QStringLiteral("ok")).toBool())
    co_return fail(answer.value(QStringLiteral("error")).toString());
  const QString path = answer.value(QStringLiteral("path")).toString();
  auto lib = std::make_unique<QLibrary>(path);
  if (path.isEmpty() || !lib->load()) co_return fail(QStringLiteral("cannot open ") + path);
  // Loading proves only that the file is a shared library; finding one SQLite function tells it
  // from others.
  if (!lib->resolve("sqlite3_libversion")) co_return fail(path + QStringLiteral(" is no SQLite library"));
  library() = std::move(lib);
  info() = SqliteLibraryInfo{path, answer.value(QStringLiteral("version")).toString()};
  log("SqliteLibrary ", path, " ", info()->version);
  co_return true;
}

const std::optional<SqliteLibraryInfo>& sqliteLibraryInfo() { return info(); }

QLibrary* sqliteLibrary() { return library().get(); }
