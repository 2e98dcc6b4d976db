/*
 * Searches a list of candidates for a loadable SQLite library and reports its file and version.
 * The constructor starts the search on a pool thread, and the result travels through a promise to
 * a shared future. The channel's "locate" call reads that future, so it waits if the search is
 * still running and answers at once afterwards.
 */
#include "sqlite_loader/sqlite_loader_plugin.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QLibrary>
#include <QtCore/QThreadPool>
#include <QtCore/QVariant>

#if !defined(_WIN32)
#  include <dlfcn.h>
#endif

#include <memory>

#include "tavrin/channels.h"

namespace tavrin::plugins {

const QString SqliteLoaderPlugin::kChannel = QStringLiteral("sqlite_loader");

namespace {

// A library opened by a bare name knows itself only by that name, so the loader is asked which
// file holds the symbol. Where that is not possible, the name QLibrary reports is used.
QString loadedFileOf(QLibrary& lib, QFunctionPointer symbol) {
#if !defined(_WIN32)
  Dl_info info{};
  if (symbol && dladdr(reinterpret_cast<void*>(symbol), &info) && info.dli_fname)
    return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).canonicalFilePath();
#endif
  return lib.fileName();
}

}  // namespace

QStringList defaultSqliteCandidates() {
  QStringList list;
  const QString appDir = QCoreApplication::applicationDirPath();
#if defined(_WIN32)
  list << QDir(appDir).filePath(QStringLiteral("sqlite3.dll"))
       << QDir(appDir).filePath(QStringLiteral("lib/sqlite3.dll")) << QStringLiteral("sqlite3");
#else
  list << QDir(appDir).filePath(QStringLiteral("lib/libsqlite3.so.0"))
       << QDir(appDir).filePath(QStringLiteral("lib/libsqlite3.so"))
       << QStringLiteral("libsqlite3.so.0") << QStringLiteral("libsqlite3.so");
#endif
  return list;
}

SqliteLibrary locateSqlite(const QStringList& candidates) {
  SqliteLibrary found;
  QStringList errors;
  for (const QString& candidate : candidates) {
    const bool isPath = candidate.contains(QLatin1Char('/')) || candidate.contains(QLatin1Char('\\'));
    // A missing path is skipped without noting an error, while a bare name must be tried because
    // the loader searches its own folders. If nothing was even tried, the error reads "no SQLite
    // library found".
    if (isPath && !QFileInfo::exists(candidate)) continue;
    QLibrary lib;
    // A bare versioned name ("libsqlite3.so.0") goes to the loader as it stands.
    lib.setFileName(candidate);
    lib.setLoadHints(QLibrary::PreventUnloadHint);
    if (!lib.load()) {
      errors << lib.errorString();
      continue;
    }
    using Version = const char* (*)();
    auto version = reinterpret_cast<Version>(lib.resolve("sqlite3_libversion"));
    // A file that loads but lacks this symbol is passed over, and the search goes on with the next
    // candidate.
    if (!version) {
      errors << candidate + QStringLiteral(": not a SQLite library");
      continue;
    }
    found.ok = true;
    found.path = loadedFileOf(lib, reinterpret_cast<QFunctionPointer>(version));
    found.version = QString::fromLatin1(version());
    return found;
  }
  found.error = errors.isEmpty() ? QStringLiteral("no SQLite library found") : errors.join(QLatin1String("; "));
  return found;
}

SqliteLoaderPlugin::SqliteLoaderPlugin(QStringList candidates, QObject* parent)
    : QObject(parent) {
  // On the application's pool, whose threads are up already: a thread started while the
  // application library loads would wait for that load.
  auto search = std::make_shared<std::promise<SqliteLibrary>>();
  // A shared future can be read again for every "locate" call; a plain one gives its value once.
  found_ = search->get_future().share();
  // The task owns the promise and the candidates and never touches the plugin, so the plugin may
  // be destroyed before the search ends.
  QThreadPool::globalInstance()->start(
      [search, candidates = std::move(candidates)] { search->set_value(locateSqlite(candidates)); });
  ChannelRegistry::instance().setMethodHandler(
      kChannel, [this](const QString& method, const QVariant&, MethodResult result) {
        if (method != QLatin1String("locate")) {
          result(ChannelReply::notImplemented());
          return;
        }
        const SqliteLibrary lib = found_.get();
        result(ChannelReply::success(QVariantMap{{QStringLiteral("ok"), lib.ok},
                                                 {QStringLiteral("path"), lib.path},
                                                 {QStringLiteral("version"), lib.version},
                                                 {QStringLiteral("error"), lib.error}}));
      });
}

SqliteLoaderPlugin::~SqliteLoaderPlugin() { ChannelRegistry::instance().setMethodHandler(kChannel, {}); }

}  // namespace tavrin::plugins
