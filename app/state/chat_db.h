#pragma once
// The chat history: one SQLite file, "db_gchat_v1.db" in the app's data folder, schema
// version 5, opened once per run on the UI thread and kept. Creation and every upgrade step
// run in the opening's one transaction, which also sets the version: a failing step leaves
// the file as it was and the next opening starts the upgrade again. A failed opening is not
// kept, so the next call tries again; until then the history is empty and storing gives -1.
// Only the run's first failed opening is logged, and the first exchange it keeps from being
// stored tells the user once; what stands in the file's place (a folder, a file it may not
// read) is left as it is, for the next start to try again.
// A damaged file (no database, cut short, a version this build does not know, or version 5
// without its tables) is renamed "db_gchat_v1.db.damaged-<time>", a new file is started and
// the user is told once.
// The stored answer models live in the settings (CHAT_SETTING_MODEL), read back with each
// model's sort set to its position.
//
//   QList<ChatSession> history = co_await ChatDb::instance().queryHistory(botId);
//   qint64 id = co_await ChatDb::instance().addEntry(session);  // -1 on failure

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <functional>
#include <memory>

#include "app/core/task.h"
#include "app/state/chat_records.h"

class QLibrary;
class SqliteDb;

class ChatDb {
 public:
  static constexpr int kVersion = 5;
  static constexpr int kHistoryRows = 1000;
  static const QString kFileName;
  static const QString kSessionTable;
  static const QString kMessageTable;
  static const QString kToolsTable;

  static ChatDb& instance();

  // Where the file lies and the SQLite library to use; by default the app's data folder and
  // the library start-up opened. Closes the connection (tests; a later opening uses these).
  void setLocation(QLibrary* library, const QString& folder);
  // Called on every new connection before its schema is checked (tests trace statements).
  void setConnectionHook(std::function<void(SqliteDb&)> hook);
  // Drops the connection and what this run told of a failed opening, as a new start would.
  void close();
  bool isOpen() const;

  // Opens the file once; true while a connection is held.
  Task<bool> database();
  // The bot's history, newest entry first; empty when the file cannot be opened or read.
  Task<QList<ChatSession>> queryHistory(const QString& botId);
  // Stores the entry and its messages in one transaction and writes the new ids into them;
  // the entry's new id, or -1 (nothing stored, ids unchanged).
  Task<qint64> addEntry(ChatSession& session);
  // Deletes the bot's entries and messages; false when the file cannot be opened or written.
  Task<bool> clearBot(const QString& botId);
  // Empties the three tables; false when the file cannot be opened or written.
  Task<bool> clearAll();

  // The stored answer models, each sort set to its position; empty when absent or unreadable.
  static QList<ChatModel> getModels();
  static void saveModels(const QList<ChatModel>& models);

  // The schema statements of each table, and the copy statements of the last upgrade step
  // (each takes the model text as its one parameter).
  static QStringList sessionTableSql();
  static QStringList messageTableSql();
  static QStringList toolsTableSql();
  static QStringList migrateMessagesSql();

 private:
  ChatDb();
  ~ChatDb();
  SqliteDb* connection();
  enum class Opening { opened, failed, damaged };
  bool openFile();
  Opening openAt(const QString& path);
  static bool hasTables(SqliteDb& db);
  // Renames the file (and its journal) to "<name>.damaged-<yyyyMMdd-HHmmss>"; the new name, or
  // empty when it could not be moved.
  QString moveDamagedAside(const QString& path);
  // The log lines of a failing opening; quiet once this run has logged one.
  template <typename... Args>
  void logOpenFailure(const Args&... args) const;
  bool onCreate(SqliteDb& db);
  bool onUpgrade(SqliteDb& db, int oldVersion, int newVersion);
  bool runUpgradeStep(SqliteDb& db, int step);

  QLibrary* library_ = nullptr;
  bool libraryGiven_ = false;
  QString folder_;
  std::function<void(SqliteDb&)> hook_;
  std::unique_ptr<SqliteDb> db_;
  bool openFailureLogged_ = false;
  bool lossTold_ = false;
};
