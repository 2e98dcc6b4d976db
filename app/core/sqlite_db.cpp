/*
 * Runs SQL through a SQLite library resolved at run time. SqliteDb owns the connection and the
 * function table, and prepare() hands out a SqliteStatement that owns its compiled statement and
 * finalizes it when it goes. A statement is bound, then stepped or run, and reset before it is
 * used again. Its failures travel through a callback to SqliteDb::noteError(), which reads the
 * connection's message. Statements keep a plain pointer to the table and a callback holding the
 * SqliteDb's address, so the SqliteDb object must outlive them, even once closed.
 */
#include "app/core/sqlite_db.h"

#include <QtCore/QLibrary>
#include <sqlite3.h>  // declarations and constants only: the functions come from the library

namespace sqlitedetail {

// The functions the wrapper uses, resolved from the given library.
struct Api {
  decltype(&::sqlite3_open_v2) open_v2 = nullptr;
  decltype(&::sqlite3_close_v2) close_v2 = nullptr;
  decltype(&::sqlite3_prepare_v2) prepare_v2 = nullptr;
  decltype(&::sqlite3_finalize) finalize = nullptr;
  decltype(&::sqlite3_step) step = nullptr;
  decltype(&::sqlite3_reset) reset = nullptr;
  decltype(&::sqlite3_bind_text16) bind_text16 = nullptr;
  decltype(&::sqlite3_bind_int64) bind_int64 = nullptr;
  decltype(&::sqlite3_bind_double) bind_double = nullptr;
  decltype(&::sqlite3_bind_null) bind_null = nullptr;
  decltype(&::sqlite3_column_count) column_count = nullptr;
  decltype(&::sqlite3_column_type) column_type = nullptr;
  decltype(&::sqlite3_column_int64) column_int64 = nullptr;
  decltype(&::sqlite3_column_double) column_double = nullptr;
  decltype(&::sqlite3_column_text16) column_text16 = nullptr;
  decltype(&::sqlite3_column_bytes16) column_bytes16 = nullptr;
  decltype(&::sqlite3_errmsg) errmsg = nullptr;
  decltype(&::sqlite3_last_insert_rowid) last_insert_rowid = nullptr;
  decltype(&::sqlite3_extended_errcode) extended_errcode = nullptr;

  // All or nothing: one missing symbol gives nullptr, so a caller that holds a table can call its
  // functions without testing them one by one. A library not loaded yet is refused here, not
  // loaded.
  static std::shared_ptr<const Api> resolveFrom(QLibrary* lib) {
    if (!lib || !lib->isLoaded()) return nullptr;
    auto api = std::make_shared<Api>();
    bool ok = true;
    auto get = [&](auto& fn, const char* name) {
      fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(lib->resolve(name));
      ok = ok && fn;
    };
    get(api->open_v2, "sqlite3_open_v2");
    get(api->close_v2, "sqlite3_close_v2");
    get(api->prepare_v2, "sqlite3_prepare_v2");
    get(api->finalize, "sqlite3_finalize");
    get(api->step, "sqlite3_step");
    get(api->reset, "sqlite3_reset");
    get(api->bind_text16, "sqlite3_bind_text16");
    get(api->bind_int64, "sqlite3_bind_int64");
    get(api->bind_double, "sqlite3_bind_double");
    get(api->bind_null, "sqlite3_bind_null");
    get(api->column_count, "sqlite3_column_count");
    get(api->column_type, "sqlite3_column_type");
    get(api->column_int64, "sqlite3_column_int64");
    get(api->column_double, "sqlite3_column_double");
    get(api->column_text16, "sqlite3_column_text16");
    get(api->column_bytes16, "sqlite3_column_bytes16");
    get(api->errmsg, "sqlite3_errmsg");
    get(api->last_insert_rowid, "sqlite3_last_insert_rowid");
    get(api->extended_errcode, "sqlite3_extended_errcode");
    return ok ? api : nullptr;
  }
};

}  // namespace sqlitedetail

namespace {

// Gives the text with the extended result code, as in "UNIQUE constraint failed: t.a (2067)"; the
// low byte of 2067 is the primary code, 19.
QString sqliteMessage(const sqlitedetail::Api* api, sqlite3* db) {
  if (!api || !db) return QStringLiteral("no connection");
  return QString::fromUtf8(api->errmsg(db)) + QStringLiteral(" (") +
         QString::number(api->extended_errcode(db)) + QLatin1Char(')');
}

}  // namespace

SqliteStatement::SqliteStatement(const sqlitedetail::Api* api, sqlite3_stmt* stmt,
                                 std::function<void(const QString&)> onError)
    : api_(api), stmt_(stmt), onError_(std::move(onError)) {}

SqliteStatement::SqliteStatement(SqliteStatement&& other) noexcept { *this = std::move(other); }

SqliteStatement& SqliteStatement::operator=(SqliteStatement&& other) noexcept {
  if (this != &other) {
    // The statement held so far is finalized first, or it would leak. Emptying `other` afterwards
    // keeps its destructor from finalizing the same statement again.
    if (stmt_) api_->finalize(stmt_);
    api_ = std::exchange(other.api_, nullptr);
    stmt_ = std::exchange(other.stmt_, nullptr);
    onError_ = std::move(other.onError_);
    failed_ = other.failed_;
  }
  return *this;
}

SqliteStatement::~SqliteStatement() {
  if (stmt_) api_->finalize(stmt_);
}

void SqliteStatement::fail() {
  // Stays set until reset(), so after a failed bind step() and run() return false instead of
  // executing with a parameter unset.
  failed_ = true;
  // The empty text makes noteError() ask the connection, at once, before another call replaces its
  // message.
  if (onError_) onError_(QString());
}

// Chooses SQLite's storage type from the QVariant's type: whole numbers and booleans as integers
// (true becomes 1), floating point as double, the rest as text through toString(). Parameter
// indexes start at 1, while the columns read back start at 0.
bool SqliteStatement::bind(int index, const QVariant& value) {
  if (!value.isValid() || value.isNull()) return bindNull(index);
  switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::Bool:
      return bind(index, value.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float: {
      if (!stmt_) return false;
      const bool ok = api_->bind_double(stmt_, index, value.toDouble()) == SQLITE_OK;
      if (!ok) fail();
      return ok;
    }
    default:
      return bind(index, value.toString());
  }
}

bool SqliteStatement::bind(int index, const QString& value) {
  if (!stmt_) return false;
  // SQLITE_TRANSIENT: SQLite copies the text before this returns.
  const bool ok = api_->bind_text16(stmt_, index, value.utf16(), int(value.size() * 2), SQLITE_TRANSIENT) == SQLITE_OK;
  if (!ok) fail();
  return ok;
}

bool SqliteStatement::bind(int index, qint64 value) {
  if (!stmt_) return false;
  const bool ok = api_->bind_int64(stmt_, index, value) == SQLITE_OK;
  if (!ok) fail();
  return ok;
}

bool SqliteStatement::bindNull(int index) {
  if (!stmt_) return false;
  const bool ok = api_->bind_null(stmt_, index) == SQLITE_OK;
  if (!ok) fail();
  return ok;
}

// True only while there is a row to read. False means finished or failed alike; run() tells the
// two apart by failed_.
bool SqliteStatement::step() {
  if (!stmt_ || failed_) return false;
  const int rc = api_->step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc != SQLITE_DONE) fail();
  return false;
}

bool SqliteStatement::run() {
  // Rows are stepped over and dropped, so a query that returns some still runs to its end.
  while (step()) {
  }
  return stmt_ && !failed_;
}

void SqliteStatement::reset() {
  if (!stmt_) return;
  // The bound values survive a reset; only the parameters that change need binding again. SQLite's
  // return code repeats the last step's error, which has been reported already.
  api_->reset(stmt_);
  failed_ = false;
}

int SqliteStatement::columnCount() const { return stmt_ ? api_->column_count(stmt_) : 0; }

bool SqliteStatement::isNull(int column) const {
  return !stmt_ || api_->column_type(stmt_, column) == SQLITE_NULL;
}

qint64 SqliteStatement::int64At(int column) const { return stmt_ ? api_->column_int64(stmt_, column) : 0; }

double SqliteStatement::doubleAt(int column) const { return stmt_ ? api_->column_double(stmt_, column) : 0; }

QString SqliteStatement::textAt(int column) const {
  if (!stmt_) return {};
  const void* text = api_->column_text16(stmt_, column);
  if (!text) return {};
  // Asked after column_text16(), since that call may convert the value to UTF-16 and this is the
  // size of the converted text. 6 bytes make 3 QChars.
  const int bytes = api_->column_bytes16(stmt_, column);
  return QString(reinterpret_cast<const QChar*>(text), bytes / 2);
}

QVariant SqliteStatement::valueAt(int column) const {
  if (!stmt_) return {};
  // The type is that of this row's value, not of the column's declaration, so it can differ from
  // row to row. It is read before the getters, which may convert the value.
  switch (api_->column_type(stmt_, column)) {
    case SQLITE_NULL: return {};
    case SQLITE_INTEGER: return QVariant(qlonglong(int64At(column)));
    case SQLITE_FLOAT: return QVariant(doubleAt(column));
    default: return QVariant(textAt(column));
  }
}

SqliteDb::SqliteDb(QLibrary* library) : library_(library), api_(sqlitedetail::Api::resolveFrom(library)) {}

SqliteDb::~SqliteDb() { close(); }

void SqliteDb::noteError(const QString& what) {
  // An empty `what` stands for the connection's own latest error.
  error_ = what.isEmpty() ? sqliteMessage(api_.get(), db_) : what;
  errorCode_ = api_ && db_ ? api_->extended_errcode(db_) : 0;
}

bool SqliteDb::open(const QString& path) {
  // Opening again lets go of the previous connection first, even if the new path then fails.
  close();
  if (!api_) {
    error_ = QStringLiteral("no SQLite library");
    return false;
  }
  sqlite3* db = nullptr;
  const int rc = api_->open_v2(path.toUtf8().constData(), &db,
                               SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    // SQLite usually hands back a handle even when opening fails: it carries the message, so it is
    // read first, and it still has to be closed.
    error_ = db ? sqliteMessage(api_.get(), db) : QStringLiteral("cannot open");
    if (db) api_->close_v2(db);
    return false;
  }
  db_ = db;
  return true;
}

void SqliteDb::close() {
  if (db_ && api_) api_->close_v2(db_);  // v2: statements still alive close it when they go
  db_ = nullptr;
}

SqliteStatement SqliteDb::prepare(const QString& sql) {
  if (!db_) {
    error_ = QStringLiteral("not open");
    return {};
  }
  sqlite3_stmt* stmt = nullptr;
  const QByteArray text = sql.toUtf8();
  // Success with no statement happens for blank or comment-only SQL and counts as a failure here.
  // The null last argument drops the tail, so only the first statement of `sql` is compiled, and
  // exec() runs just that one.
  if (api_->prepare_v2(db_, text.constData(), int(text.size()), &stmt, nullptr) != SQLITE_OK || !stmt) {
    noteError({});
    if (stmt) api_->finalize(stmt);
    return {};
  }
  return SqliteStatement(api_.get(), stmt, [this](const QString& what) { noteError(what); });
}

bool SqliteDb::exec(const QString& sql) {
  SqliteStatement s = prepare(sql);
  return s.isValid() && s.run();
}

QVariant SqliteDb::scalar(const QString& sql) {
  SqliteStatement s = prepare(sql);
  // No row, an error and a NULL in the first column all come back as an invalid QVariant.
  if (!s.isValid() || !s.step()) return {};
  return s.valueAt(0);
}

// IMMEDIATE takes the write lock now, so a competing writer makes begin() fail rather than a later
// write inside the transaction.
bool SqliteDb::begin() { return exec(QStringLiteral("BEGIN IMMEDIATE")); }
bool SqliteDb::commit() { return exec(QStringLiteral("COMMIT")); }
void SqliteDb::rollback() {
  const QString kept = error_;  // the cause matters more than the rollback's own message
  exec(QStringLiteral("ROLLBACK"));
  error_ = kept;
}

qint64 SqliteDb::lastInsertRowId() const { return db_ ? api_->last_insert_rowid(db_) : 0; }

// Reaches library functions outside the Api table; the caller casts the pointer to the right
// signature.
void* SqliteDb::resolve(const char* name) const {
  return library_ ? reinterpret_cast<void*>(library_->resolve(name)) : nullptr;
}
