/*
 * Keeps the chat history in an SQLite file and the model list in the preferences. The history
 * calls go through connection(), which opens the file on first need and tries again on a later
 * call if that failed. Opening checks the file, sets a damaged one aside, and creates or upgrades
 * the tables in one transaction. An entry is a row of the session table, and its messages are rows
 * of the message table that carry the entry's id in cid. Reads join the two, and writes and
 * deletions change them inside one transaction.
 */
#include "app/state/chat_db.h"

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QHash>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QStandardPaths>
#include <algorithm>
#include <exception>

#include "app/backend/backend_hooks.h"
#include "app/core/clock.h"
#include "app/core/json.h"
#include "app/core/log.h"
#include "app/core/safe_file.h"
#include "app/core/prefs.h"
#include "app/core/sqlite_db.h"
#include "app/core/sqlite_library.h"
#include "app/core/translations.h"

// The table names are also written out in the literal statements below, in hasTables and in the
// upgrade steps, so changing one of these constants means changing those texts as well.
const QString ChatDb::kFileName = QStringLiteral("db_gchat_v1.db");
const QString ChatDb::kSessionTable = QStringLiteral("chat_message");
const QString ChatDb::kMessageTable = QStringLiteral("chat_message_detail");
const QString ChatDb::kToolsTable = QStringLiteral("tools_message");

namespace {

// SQLite's primary result codes of a file that is no (longer a) database.
constexpr int kSqliteCorrupt = 11;
constexpr int kSqliteNotADatabase = 26;

// Every statement is a constant; the values of a call are bound.
const QString kHistorySql = QStringLiteral(
    "SELECT m.id, m.bot, m.type, d.id AS detail_id, d.request_id, d.msg, d.model_info AS model_data, "
    "d.msg_type, d.button AS button_data, d.search AS search_data, d.create_time, d.status, "
    "m.create_time AS session_time "
    "FROM chat_message m LEFT JOIN chat_message_detail d ON d.cid = m.id "
    "WHERE m.bot = ? ORDER BY m.id DESC, d.id ASC LIMIT ? OFFSET 0");
const QString kInsertSessionSql =
    QStringLiteral("INSERT INTO chat_message (bot, type, create_time, status) VALUES (?, ?, ?, 0)");
// addEntry binds the nine values by position, so the column order here and the bind numbers there
// must change together.
const QString kInsertMessageSql = QStringLiteral(
    "INSERT INTO chat_message_detail (cid, request_id, msg, msg_type, button, search, model_info, "
    "create_time, status) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
// The messages are found through their entries, so this must run before kClearBotSessionsSql;
// after it the inner SELECT would find nothing and the messages would stay behind.
const QString kClearBotMessagesSql =
    QStringLiteral("DELETE FROM chat_message_detail WHERE cid IN(SELECT id FROM chat_message WHERE bot=?)");
const QString kClearBotSessionsSql = QStringLiteral("DELETE FROM chat_message WHERE bot=?");

// Statements are assembled from their pieces joined by single blanks.
QString joined(std::initializer_list<QString> pieces) {
  QStringList list(pieces);
  return list.join(QLatin1Char(' '));
}

// A double quote inside the name is not escaped, so only names without one may be passed, as the
// table constants are.
QString quotedName(const QString& name) { return QLatin1Char('"') + name + QLatin1Char('"'); }

// Writes to error only when it returns nullopt, and error must not be null. An empty text is a
// parse error, and "{}" parses but is refused as not a list; "[]" gives an empty array, which is a
// success.
std::optional<QJsonArray> jsonArrayOf(const QString& text, QString* error) {
  QJsonParseError e{};
  const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &e);
  if (e.error != QJsonParseError::NoError) {
    *error = e.errorString();
    return std::nullopt;
  }
  if (!doc.isArray()) {
    *error = QStringLiteral("not a list");
    return std::nullopt;
  }
  return doc.array();
}

QString compactArray(const QJsonArray& a) { return QString::fromUtf8(QJsonDocument(a).toJson(QJsonDocument::Compact)); }

// Questions stored before every message kept its time have 0 in their rows: such an entry
// takes its messages' time, then its answer's (the entry one id higher), and its messages
// take the entry's. Without this an old question reads as decades old.
void fillMissingTimes(QList<ChatSession>& newestFirst) {
  for (ChatSession& session : newestFirst)
    if (session.create_time <= 0)
      for (const ChatMessage& m : session.msg_List) session.create_time = std::max(session.create_time, m.create_time);
  // Going from the newest entry down means the neighbour at i - 1 has already been filled. With
  // entry 12 at time 5000 and entry 11 at 0, entry 11 takes 5000 and passes it on to its own
  // messages. A gap in the ids stops this, because the neighbour is then not the direct successor.
  for (qsizetype i = 0; i < newestFirst.size(); ++i) {
    ChatSession& session = newestFirst[i];
    if (session.create_time <= 0 && i > 0 && newestFirst[i - 1].id == session.id + 1)
      session.create_time = newestFirst[i - 1].create_time;
    for (ChatMessage& m : session.msg_List)
      if (m.create_time <= 0) m.create_time = session.create_time;
  }
}

}  // namespace

ChatDb& ChatDb::instance() {
  static auto* db = new ChatDb();  // lives for the run; its connection is never closed
  return *db;
}

ChatDb::ChatDb() = default;
ChatDb::~ChatDb() = default;

// Closes first, so the next history call opens the file at the new place. Once this has been
// called the given library is used even when it is null, in place of sqliteLibrary(); an empty
// folder still means the application data folder.
void ChatDb::setLocation(QLibrary* library, const QString& folder) {
  close();
  library_ = library;
  libraryGiven_ = true;
  folder_ = folder;
}

// The hook runs in openAt, after the file is opened and before its first query, so it must be set
// before the connection is made; one that is already open does not get it.
void ChatDb::setConnectionHook(std::function<void(SqliteDb&)> hook) { hook_ = std::move(hook); }

// Also clears the two once-only flags, so the next failed opening is logged again and the next
// lost exchange is shown to the user again.
void ChatDb::close() {
  db_.reset();
  openFailureLogged_ = false;
  lossTold_ = false;
}

bool ChatDb::isOpen() const { return db_ != nullptr; }

// The table statement accepts an existing table but the index statement does not: running the list
// on a file that already has idx_bot fails. The stored schema version keeps it from running twice.
QStringList ChatDb::sessionTableSql() {
  const QString t = quotedName(kSessionTable);
  return {joined({QStringLiteral("CREATE TABLE IF NOT EXISTS"), t,
                  QStringLiteral("( id INTEGER PRIMARY KEY, remote_id INTEGER, bot TEXT, msg TEXT, extra TEXT, "
                                 "type TEXT, create_time INTEGER, status INTEGER)")}),
          joined({QStringLiteral("CREATE INDEX \"idx_bot\" ON"), t, QStringLiteral("(\"bot\" ASC);")})};
}

// cid holds the id of the entry in chat_message and is indexed for the history join. No foreign
// key ties the tables, so code that deletes entries must delete their messages itself.
QStringList ChatDb::messageTableSql() {
  const QString t = quotedName(kMessageTable);
  return {joined({QStringLiteral("CREATE TABLE IF NOT EXISTS"), t,
                  QStringLiteral("( id INTEGER PRIMARY KEY, cid INTEGER, request_id TEXT, msg TEXT, model_info TEXT, "
                                 "msg_type TEXT, button TEXT, search TEXT, extra TEXT, create_time INTEGER, "
                                 "status INTEGER);")}),
          joined({QStringLiteral("CREATE INDEX \"idx_cid\" ON"), t, QStringLiteral("(\"cid\" ASC);")}),
          joined({QStringLiteral("CREATE INDEX \"idx_reqid\" ON"), t, QStringLiteral("(\"request_id\" );")})};
}

QStringList ChatDb::toolsTableSql() {
  const QString t = quotedName(kToolsTable);
  // The empty piece after ON gives the two blanks the file has always had.
  return {joined({QStringLiteral("CREATE TABLE IF NOT EXISTS"), t,
                  QStringLiteral("( id INTEGER PRIMARY KEY, remote_id INTEGER, app_id INTEGER, msg TEXT, extra TEXT, "
                                 "type TEXT, create_time INTEGER, status INTEGER)")}),
          joined({QStringLiteral("CREATE INDEX \"idx_appid\" ON"), QString(), t, QStringLiteral("(\"app_id\" ASC);")})};
}

// The order matters: the old rows of bot 1 go first, then those of bot 8 take its number; the
// other way round the moved rows would be deleted as well. The copies come last, giving each
// remaining text or image row one message with cid equal to its id. The placeholder in both copies
// stands for the model's JSON text.
QStringList ChatDb::migrateMessagesSql() {
  // Rows of versions 1 to 3 never filled extra for questions and text answers: NULL, like ''
  // and 'pro', is a text message.
  return {
      QStringLiteral("DELETE FROM chat_message WHERE bot=1"),
      QStringLiteral("UPDATE chat_message SET bot=1 WHERE bot=8"),
      QStringLiteral("INSERT INTO chat_message_detail (cid, request_id, msg, model_info, msg_type, button, search, "
                     "create_time, status) SELECT id, '', msg, ?, '', '[]', '[]', create_time, status "
                     "FROM chat_message WHERE extra IS NULL OR extra = '' OR extra = 'pro'"),
      QStringLiteral("INSERT INTO chat_message_detail (cid, request_id, msg, model_info, msg_type, button, search, "
                     "create_time, status) SELECT id, '', msg, ?, extra, '[]', '[]', create_time, status "
                     "FROM chat_message WHERE extra = 'image'"),
  };
}

// The list is taken whole or not at all: one entry that is not a map, or that fromJson rejects,
// gives an empty list instead of a shortened one.
QList<ChatModel> ChatDb::getModels() {
  const QString text = prefs().getText(QLatin1String(chat_keys::CHAT_SETTING_MODEL));
  log("##DB## get model 1 ", text);
  if (text.isEmpty()) return {};
  QString error;
  const std::optional<QJsonArray> list = jsonArrayOf(text, &error);
  if (!list) {
    log("##DB## get model error ", error);
    return {};
  }
  QList<ChatModel> models;
  try {
    for (const QJsonValue& item : *list) {
      if (!item.isObject()) throw JsonTypeError(QStringLiteral("model"), "map", item);
      ChatModel m = ChatModel::fromJson(item.toObject());
      // The size is read before the model is appended, so the first gets 0, the second 1 and so
      // on. The position in the stored list therefore decides the order, whatever sort value was
      // read.
      m.sort = models.size();
      models << m;
    }
  } catch (const std::exception& e) {
    log("##DB## get model error ", e.what());
    return {};
  }
  return models;
}

void ChatDb::saveModels(const QList<ChatModel>& models) {
  QJsonArray list;
  for (const ChatModel& m : models) list.append(m.toJson());
  log("##DB## update model ", list);
  prefs().setText(QLatin1String(chat_keys::CHAT_SETTING_MODEL), compactArray(list));
}

// The returned pointer still belongs to db_ and is valid until close(). Null means that this
// attempt to open failed; the next call makes a new one.
SqliteDb* ChatDb::connection() {
  if (db_ || openFile()) return db_.get();
  return nullptr;
}

// The opening is finished before the task is made. The other calls that return a Task work the
// same way: they run to the end on the calling thread and hand back a ready result.
Task<bool> ChatDb::database() { return Task<bool>::ready(connection() != nullptr); }

template <typename... Args>
void ChatDb::logOpenFailure(const Args&... args) const {
  // Every call tries again, and an obstacle that lasts would log at every answer.
  if (!openFailureLogged_) log(args...);
}

bool ChatDb::openFile() {
  QString folder = folder_;
  if (folder.isEmpty()) folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  const QString path = QDir(folder).filePath(kFileName);
  logOpenFailure("##DB## DB Path: ", path);
  const bool opened = [&] {
    if (!QDir().mkpath(folder)) {
      logOpenFailure("##DB## open error cannot make ", folder);
      return false;
    }
    // db_ is set only by a successful openAt, so this is true for opened and false for failed;
    // only damage goes on to the replacement below.
    if (openAt(path) != Opening::damaged) return db_ != nullptr;
    // A damaged file would fail every later start too: it is kept aside for the user and the
    // history starts again in a new one.
    const QString aside = moveDamagedAside(path);
    // If the file cannot be moved it stays where it is and the opening counts as failed, so
    // nothing is created over it.
    if (aside.isEmpty()) return false;
    // The second attempt is the last: a new file that also fails ends here instead of being moved
    // aside in turn.
    if (openAt(path) != Opening::opened) return false;
    hooks::showToast(tr_("chat_history_damaged"));
    return true;
  }();
  // After an earlier failure the path line above was held back, so the later success logs it here.
  if (opened && openFailureLogged_) log("##DB## DB Path: ", path, " opened on a later try");
  // Set only when the attempt is over, so the first failed attempt logs all its lines and the
  // following ones stay quiet. It remains set after a success, until close().
  if (!opened) openFailureLogged_ = true;
  return opened;
}

// The connection stays in a local pointer until everything has succeeded. Each early return
// destroys it, so it is gone before openFile moves a damaged file, and db_ never holds a
// half-prepared database.
ChatDb::Opening ChatDb::openAt(const QString& path) {
  QLibrary* library = libraryGiven_ ? library_ : sqliteLibrary();
  auto db = std::make_unique<SqliteDb>(library);
  if (!db->open(path)) {
    logOpenFailure("##DB## open error ", db->lastError());
    return Opening::failed;
  }
  if (hook_) hook_(*db);
  // A damaged file (cut short, or no database at all) fails here rather than at every query.
  const QVariant check = db->scalar(QStringLiteral("PRAGMA quick_check(1)"));
  if (check.toString() != QLatin1String("ok")) {
    logOpenFailure("##DB## open error ", db->lastError().isEmpty() ? check.toString() : db->lastError());
    // A busy or unreadable file is tried again later; only a broken one is replaced.
    const int code = db->lastErrorCode() & 0xFF;
    // A valid result other than "ok" is the check's own report of damage. Without a result the
    // error code decides, so a locked file, for example, gives failed and is left in place.
    const bool broken = check.isValid() || code == kSqliteCorrupt || code == kSqliteNotADatabase;
    return broken ? Opening::damaged : Opening::failed;
  }
  const QVariant stored = db->scalar(QStringLiteral("PRAGMA user_version"));
  // -1 marks a version that could not be read. It passes the test below, makes ok false inside the
  // transaction and ends as failed, so such a file is not moved aside.
  const int version = stored.isValid() ? stored.toInt() : -1;
  // A version above kVersion, or the current version without all three tables, is handled like
  // damage: openFile keeps the file aside and starts a new one.
  if (version > kVersion || (version == kVersion && !hasTables(*db))) {
    logOpenFailure("##DB## open error schema version ", version);
    return Opening::damaged;
  }
  // One transaction covers the tables, the upgrade steps and the new user_version. If any of them
  // fails, the file keeps its old version and contents, and the next opening starts from the same
  // point.
  if (!db->begin()) {
    logOpenFailure("##DB## open error ", db->lastError());
    return Opening::failed;
  }
  bool ok = version >= 0;
  if (ok && version == 0) ok = onCreate(*db);
  else if (ok && version < kVersion) ok = onUpgrade(*db, version, kVersion);
  if (ok && version < kVersion) ok = db->exec(QStringLiteral("PRAGMA user_version = ") + QString::number(kVersion));
  if (ok) ok = db->commit();
  if (!ok) {
    logOpenFailure("##DB## open error ", db->lastError());
    db->rollback();
    return Opening::failed;
  }
  log("##DB## onOpen version: ", db->scalar(QStringLiteral("PRAGMA user_version")).toInt());
  db_ = std::move(db);
  return Opening::opened;
}

bool ChatDb::hasTables(SqliteDb& db) {
  const QVariant n = db.scalar(QStringLiteral(
      "SELECT count(*) FROM sqlite_master WHERE type='table' AND name IN "
      "('chat_message', 'chat_message_detail', 'tools_message')"));
  return n.toInt() == 3;
}

// Returns the new path, or an empty text if the file could not be moved.
QString ChatDb::moveDamagedAside(const QString& path) {
  const QString aside = setDamagedFileAside(path, QDateTime::fromMSecsSinceEpoch(appClock().wallMs()));
  if (aside.isEmpty()) {
    logOpenFailure("##DB## damaged file not moved ", path);
    return {};
  }
  // A journal left beside it belongs to the damaged file, not to the new one.
  for (const char* suffix : {"-journal", "-wal", "-shm"}) {
    // SQLite finds these companion files by the database's name plus the suffix, so each takes the
    // new name with the same suffix and still matches the file it was written for.
    const QString journal = path + QLatin1String(suffix);
    if (QFileInfo::exists(journal)) QFile::rename(journal, aside + QLatin1String(suffix));
  }
  log("##DB## damaged file kept as ", aside);
  return aside;
}

// Stops at the first statement that fails and leaves the rollback to openAt, which opened the
// transaction.
bool ChatDb::onCreate(SqliteDb& db) {
  log("##DB## onCreate, ", kVersion);
  auto run = [&db](const QStringList& statements, const char* prefix) {
    for (const QString& sql : statements) {
      log(prefix, sql);
      if (!db.exec(sql)) return false;
    }
    return true;
  };
  return run(sessionTableSql(), "##DB## create chat ") && run(messageTableSql(), "##DB## create detail ") &&
         run(toolsTableSql(), "##DB## create tools ");
}

bool ChatDb::onUpgrade(SqliteDb& db, int oldVersion, int newVersion) {
  // Step n brings a file from version n to n + 1, so a file at version 2 runs step 2, then 3, and
  // so on up to newVersion - 1. Each step may rely on the tables and columns left by the ones
  // before it.
  for (int step = oldVersion; step < newVersion; ++step) {
    log("##DB## onUpgrade oldVersion: ", step, ", newVersion: ", newVersion);
    if (!runUpgradeStep(db, step)) return false;
  }
  return true;
}

bool ChatDb::runUpgradeStep(SqliteDb& db, int step) {
  // Gives false for a query that cannot be prepared as well as for one without rows.
  auto hasRow = [&db](const QString& query) {
    SqliteStatement s = db.prepare(query);
    const bool found = s.isValid() && s.step();
    log("result ", found ? QStringLiteral("1 row") : QStringLiteral("no row"));
    return found;
  };
  auto runAll = [&db](const QStringList& statements, const char* prefix) {
    for (const QString& sql : statements) {
      if (prefix) log(prefix, sql);
      if (!db.exec(sql)) return false;
    }
    return true;
  };
  switch (step) {
    case 1:
      // sqlite_master keeps the table's CREATE text, including columns added later, so the search
      // shows whether extra is already there. Adding it a second time would be an error and would
      // stop the upgrade.
      if (hasRow(QStringLiteral("select * from sqlite_master where name='chat_message' and sql like '%extra%';")))
        return true;
      return db.exec(QStringLiteral("ALTER TABLE chat_message ADD extra TEXT"));
    case 2:
      return runAll(toolsTableSql(), nullptr);
    case 3:
      // A tools table just made by step 2 already has the type column; one from an older file may
      // lack it and gets it here.
      if (!hasRow(QStringLiteral("select * from sqlite_master where name='tools_message' and sql like '%type%';")) &&
          !db.exec(QStringLiteral("ALTER TABLE tools_message ADD type TEXT")))
        return false;
      // The kind must be saved before it is overwritten: a row of type 'image' first gets extra
      // 'image', then type 'bot', and step 4 turns it into a message of msg_type 'image'. In the
      // other order no row would match any more and the kind would be lost.
      return db.exec(QStringLiteral("UPDATE chat_message SET extra=type WHERE type != 'user' AND type != 'bot'")) &&
             db.exec(QStringLiteral("UPDATE chat_message SET type='bot' WHERE type != 'user' AND type != 'bot'"));
    case 4: {
      if (!runAll(messageTableSql(), "##DB## create sql: ")) return false;
      const QList<ChatModel> models = getModels();
      // Old rows did not record their model, so every copied message gets the first stored model,
      // or a default one when the list is empty or unreadable.
      const QString modelText = models.isEmpty() ? ChatModel().toJsonText() : models.first().toJsonText();
      const QStringList migrate = migrateMessagesSql();
      for (int i = 0; i < migrate.size(); ++i) {
        log("##DB## migrate sql: ", migrate[i]);
        SqliteStatement s = db.prepare(migrate[i]);
        if (!s.isValid()) return false;
        // Only the two copying statements have a placeholder; binding a value to the others would
        // fail and end the upgrade.
        if (migrate[i].contains(QLatin1Char('?')) && !s.bind(1, modelText)) return false;
        if (!s.run()) return false;
      }
      return true;
    }
    default:
      return true;
  }
}

// Gives a bot's entries newest first. The limit counts joined rows, that is messages, not entries.
// A database that cannot be opened or queried gives an empty list, just like a bot without
// history.
Task<QList<ChatSession>> ChatDb::queryHistory(const QString& botId) {
  SqliteDb* db = connection();
  if (!db) return Task<QList<ChatSession>>::ready({});
  log("##DB## quertAll sql: ", kHistorySql);
  SqliteStatement s = db->prepare(kHistorySql);
  if (!s.isValid()) {
    log("##DB## quertAll error ", db->lastError());
    return Task<QList<ChatSession>>::ready({});
  }
  s.bind(1, botId);
  // One row more than kept tells whether the last entry was cut.
  s.bind(2, qint64(kHistoryRows + 1));

  QHash<QString, ChatModel> stored;
  // When two stored models share an id, the first one is kept; models without an id are left out,
  // so an empty id can never match below.
  for (const ChatModel& m : getModels())
    if (!m.model_id.isEmpty() && !stored.contains(m.model_id)) stored.insert(m.model_id, m);

  QList<ChatSession> sessions;
  // Maps an entry's id to its position in sessions. Positions stay right while the list grows,
  // whereas pointers to its elements could be left dangling by an append.
  QHash<qint64, int> indexOf;
  int rows = 0;
  std::optional<qint64> cut;
  while (s.step()) {
    // Suppose the limit were 4 and entries 9 and 8 had two and three messages. Row 5 then belongs
    // to entry 8, so cut is 8 and that entry is dropped after the loop, while entry 9 stays.
    if (++rows > kHistoryRows) {
      cut = s.int64At(0);
      break;
    }
    if (s.isNull(0) || s.isNull(3)) continue;  // an entry without messages is not shown
    // The column numbers follow the SELECT list of kHistorySql: 0 is the entry's id, 3 the
    // message's id, 10 the message's time and 12 the entry's time. Reordering that list means
    // renumbering the reads here.
    const qint64 id = s.int64At(0);
    auto it = indexOf.find(id);
    if (it == indexOf.end()) {
      ChatSession session;
      session.id = id;
      session.bot = s.textAt(1);
      session.type = s.textAt(2);
      session.create_time = s.int64At(12);
      session.status = s.int64At(11);
      it = indexOf.insert(id, int(sessions.size()));
      sessions << session;
    }
    ChatMessage m;
    m.id = s.int64At(3);
    m.cid = id;
    m.request_id = s.textAt(4);
    m.msg = s.textAt(5);
    m.displayText->set(m.msg);
    m.msg_type = s.textAt(7);
    m.create_time = s.int64At(10);
    m.status = s.int64At(11);
    if (!s.isNull(8)) {
      QString error;
      std::optional<QJsonArray> list = jsonArrayOf(s.textAt(8), &error);
      try {
        // A parse failure is thrown so that it shares the handler with a wrong element. Either way
        // the buttons read so far are cleared and the message itself is still shown; the search
        // links below work alike.
        if (!list) throw JsonTypeError(error);
        for (const QJsonValue& v : *list) {
          if (!v.isString()) throw JsonTypeError(QStringLiteral("button"), "text", v);
          m.button << v.toString();
        }
      } catch (const std::exception& e) {
        log("##DB## quertAll button 数据解析失败 ", e.what());
        m.button.clear();
      }
    }
    if (!s.isNull(9)) {
      QString error;
      std::optional<QJsonArray> list = jsonArrayOf(s.textAt(9), &error);
      try {
        if (!list) throw JsonTypeError(error);
        for (const QJsonValue& v : *list) m.search << SearchLink::fromJson(v.toObject());
      } catch (const std::exception& e) {
        log("##DB## quertAll search 数据解析失败 ", e.what());
        m.search.clear();
      }
    }
    if (!s.isNull(6)) {
      try {
        const std::optional<QJsonValue> v = json::parse(s.textAt(6).toUtf8());
        if (!v || !v->isObject()) throw JsonTypeError(QStringLiteral("not a map"));
        ChatModel model = ChatModel::fromJson(v->toObject());
        // A stored model with the same id replaces the copy saved with the message, so old
        // messages show the model's present details. The saved copy serves only when the model is
        // no longer in the list.
        if (auto found = stored.constFind(model.model_id); found != stored.constEnd()) model = *found;
        m.model_info = model;
      } catch (const std::exception& e) {
        log("##DB## quertAll modelInfo 数据解析失败 ", e.what());
        m.model_info = ChatModel();
      }
    }
    sessions[*it].msg_List << m;
  }
  // The loop ends in the same way at the last row and at an error; only failed() tells them apart.
  // The entries read before an error are still returned.
  if (s.failed()) log("##DB## quertAll error ", db->lastError());
  if (cut) {
    // Its other messages lie beyond the rows read: the entry would show half.
    if (auto it = indexOf.find(*cut); it != indexOf.end()) sessions.removeAt(*it);
  }
  // The sort is stable, so messages that compare equal keep the ascending id order of the query.
  for (ChatSession& session : sessions)
    std::stable_sort(session.msg_List.begin(), session.msg_List.end(), compareMessagesBySort);
  fillMissingTimes(sessions);
  log("##DB## quertAll ", botId, " ", std::min(rows, int(kHistoryRows)));
  return Task<QList<ChatSession>>::ready(std::move(sessions));
}

// Stores the entry and all its messages together and returns the new entry id, or -1 with nothing
// stored. The caller's session gets its ids only after the commit, so a failed save leaves it
// unchanged.
Task<qint64> ChatDb::addEntry(ChatSession& session) {
  SqliteDb* db = connection();
  auto failed = [db](const QString& why) {
    log("##DB## chatAdd error ", why);
    if (db) db->rollback();
    return Task<qint64>::ready(-1);
  };
  if (!db) {
    // The opening's failure is logged already; the user hears of it once, with the first
    // exchange it keeps out of the history.
    if (lossTold_) return Task<qint64>::ready(-1);
    lossTold_ = true;
    hooks::showToast(tr_("global_save_fail"));
    return failed(QStringLiteral("no database"));
  }
  if (!db->begin()) return failed(db->lastError());
  SqliteStatement insert = db->prepare(kInsertSessionSql);
  if (!insert.isValid()) return failed(db->lastError());
  insert.bind(1, session.bot);
  insert.bind(2, session.type);
  insert.bind(3, session.create_time);
  if (!insert.run()) return failed(db->lastError());
  // Must be read before the messages are inserted, because each of those inserts changes the last
  // row id.
  const qint64 id = db->lastInsertRowId();
  QList<qint64> messageIds;
  SqliteStatement message = db->prepare(kInsertMessageSql);
  if (!message.isValid()) return failed(db->lastError());
  for (const ChatMessage& m : session.msg_List) {
    QJsonArray links;
    for (const SearchLink& l : m.search) links.append(l.toJson());
    // One prepared statement serves all messages: it is reset before each round, and all nine
    // values are bound anew, so none carries over from the message before.
    message.reset();
    message.bind(1, id);
    message.bind(2, m.request_id);
    message.bind(3, m.msg);
    message.bind(4, m.msg_type);
    // An empty list is stored as "[]", which queryHistory reads back as no buttons; an empty text
    // would be logged there as a parse failure.
    message.bind(5, compactArray(QJsonArray::fromStringList(m.button)));
    message.bind(6, compactArray(links));
    message.bind(7, m.model_info ? m.model_info->toJsonText() : QStringLiteral("{}"));
    message.bind(8, m.create_time);
    message.bind(9, m.status);
    if (!message.run()) return failed(db->lastError());
    messageIds << db->lastInsertRowId();
  }
  if (!db->commit()) return failed(db->lastError());
  session.id = id;
  for (int i = 0; i < session.msg_List.size(); ++i) {
    // messageIds was filled in the order of msg_List, so the same index gives each message its own
    // row id.
    session.msg_List[i].cid = id;
    session.msg_List[i].id = messageIds[i];
  }
  return Task<qint64>::ready(id);
}

// Deletes one bot's entries and messages together or not at all, and leaves the tools table alone.
// False means either that there was no database or that a statement failed and was rolled back.
Task<bool> ChatDb::clearBot(const QString& botId) {
  SqliteDb* db = connection();
  if (!db) return Task<bool>::ready(false);
  bool ok = db->begin();
  for (const QString& sql : {kClearBotMessagesSql, kClearBotSessionsSql}) {
    if (!ok) break;
    SqliteStatement s = db->prepare(sql);
    // Short-circuiting keeps an invalid statement from being bound or run; the loop then stops
    // before the next deletion.
    ok = s.isValid() && s.bind(1, botId) && s.run();
  }
  if (ok) ok = db->commit();
  if (!ok) {
    log("##DB## clearBot error ", db->lastError());
    db->rollback();
  }
  return Task<bool>::ready(ok);
}

// Empties all three tables for every bot but keeps the tables, the file and its schema version, so
// the open connection stays usable. The model list is in the preferences and is not touched.
Task<bool> ChatDb::clearAll() {
  SqliteDb* db = connection();
  if (!db) return Task<bool>::ready(false);
  bool ok = db->begin();
  for (const QString& table : {kMessageTable, kSessionTable, kToolsTable})
    ok = ok && db->exec(QStringLiteral("DELETE FROM ") + table);
  if (ok) ok = db->commit();
  if (!ok) {
    log("##DB## clearAll error ", db->lastError());
    db->rollback();
  }
  return Task<bool>::ready(ok);
}
