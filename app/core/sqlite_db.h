#pragma once
// A small RAII wrapper of the SQLite C interface, resolved from a library the caller has
// loaded (the program ships its own; see app/core/sqlite_library.h). Outside values reach
// a statement only through bound parameters: the statement texts are the caller's constants.
//
//   SqliteDb db(lib);
//   if (!db.open(path)) log("...", db.lastError());
//   SqliteStatement s = db.prepare("SELECT id FROM chat_message WHERE bot=?");
//   s.bind(1, botId);
//   while (s.step()) use(s.int64At(0));

#include <QtCore/QString>
#include <QtCore/QVariant>
#include <functional>
#include <memory>

class QLibrary;
struct sqlite3;
struct sqlite3_stmt;

namespace sqlitedetail {
struct Api;
}

class SqliteStatement {
 public:
  SqliteStatement() = default;
  SqliteStatement(SqliteStatement&& other) noexcept;
  SqliteStatement& operator=(SqliteStatement&& other) noexcept;
  SqliteStatement(const SqliteStatement&) = delete;
  SqliteStatement& operator=(const SqliteStatement&) = delete;
  ~SqliteStatement();

  bool isValid() const { return stmt_ != nullptr; }

  // Parameters count from 1. A null QVariant binds NULL; texts, whole numbers and reals bind
  // as such; anything else binds its text form.
  bool bind(int index, const QVariant& value);
  bool bind(int index, const QString& value);
  bool bind(int index, qint64 value);
  bool bindNull(int index);

  // One step: true while a row is there; false when done or on an error (see failed()).
  bool step();
  // Runs the statement to its end; false on an error.
  bool run();
  bool failed() const { return failed_; }
  // Back to the start, bindings kept.
  void reset();

  int columnCount() const;
  bool isNull(int column) const;
  qint64 int64At(int column) const;
  double doubleAt(int column) const;
  QString textAt(int column) const;
  QVariant valueAt(int column) const;  // NULL is an invalid QVariant

 private:
  friend class SqliteDb;
  SqliteStatement(const sqlitedetail::Api* api, sqlite3_stmt* stmt, std::function<void(const QString&)> onError);
  void fail();

  const sqlitedetail::Api* api_ = nullptr;
  sqlite3_stmt* stmt_ = nullptr;
  std::function<void(const QString&)> onError_;
  bool failed_ = false;
};

class SqliteDb {
 public:
  // `library` must stay loaded while the connection lives; nullptr or a library without the
  // functions gives a connection that never opens.
  explicit SqliteDb(QLibrary* library);
  ~SqliteDb();
  SqliteDb(const SqliteDb&) = delete;
  SqliteDb& operator=(const SqliteDb&) = delete;

  // Opens (creating when missing) the file read-write. False, with lastError(), on failure.
  bool open(const QString& path);
  bool isOpen() const { return db_ != nullptr; }
  void close();

  // A prepared statement; invalid (with lastError()) when the text does not compile.
  SqliteStatement prepare(const QString& sql);
  // Runs one constant statement without parameters; false on an error.
  bool exec(const QString& sql);
  // The first column of the first row of a constant query; invalid when none or on an error.
  QVariant scalar(const QString& sql);

  bool begin();
  bool commit();
  void rollback();

  qint64 lastInsertRowId() const;
  QString lastError() const { return error_; }
  // The extended result code of the last failure SQLite reported; 0 when none did.
  int lastErrorCode() const { return errorCode_; }
  // The raw handle, for what the wrapper does not offer (tests' statement traces).
  sqlite3* handle() const { return db_; }
  // A function of the library by name (tests); nullptr when it has none.
  void* resolve(const char* name) const;

 private:
  void noteError(const QString& what);

  QLibrary* library_;
  std::shared_ptr<const sqlitedetail::Api> api_;
  sqlite3* db_ = nullptr;
  QString error_;
  int errorCode_ = 0;
};
