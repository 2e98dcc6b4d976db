#pragma once
// The SQLite library the program ships: located once at start through the "sqlite_loader"
// channel and opened, so the chat history database can resolve its functions from it.

#include <QtCore/QString>
#include <optional>

#include "app/core/task.h"

class QLibrary;

struct SqliteLibraryInfo {
  QString path;
  QString version;
};

// Locates and opens the library (once per run, at start). A failure is reported on one error
// line and gives false; start-up goes on without the chat history.
Task<bool> initSqliteLibrary();
// What initSqliteLibrary found; none before it succeeded.
const std::optional<SqliteLibraryInfo>& sqliteLibraryInfo();
// The opened library (kept open for the whole run); nullptr before initSqliteLibrary succeeded.
QLibrary* sqliteLibrary();
