#pragma once
// Finds the SQLite library for the app's SQLite binding: the copy the program ships in its
// lib folder first, then the system's.

#include <QtCore/QObject>
#include <QtCore/QStringList>
#include <future>

namespace tavrin::plugins {

struct SqliteLibrary {
  bool ok = false;
  QString path;     // the file that was loaded
  QString version;  // sqlite3_libversion()
  QString error;
};

// Tries each candidate (a file path or a bare library name) in order.
SqliteLibrary locateSqlite(const QStringList& candidates);
// The program's own lib folder, then the system library names.
QStringList defaultSqliteCandidates();

// "locate" answers what the search found; the search starts when the plugin is made, on a
// pool thread, since the app asks before its first frame.
class SqliteLoaderPlugin : public QObject {
 public:
  static const QString kChannel;  // "sqlite_loader"
  explicit SqliteLoaderPlugin(QStringList candidates = defaultSqliteCandidates(),
                              QObject* parent = nullptr);
  ~SqliteLoaderPlugin() override;

 private:
  std::shared_future<SqliteLibrary> found_;
};

}  // namespace tavrin::plugins
