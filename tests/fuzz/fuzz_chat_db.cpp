// The chat history database: opened from a damaged file (cut short, garbage, a foreign
// schema or version), and read back with whatever its rows hold (the stored button, search
// and model texts, odd kinds of values).
//
// Input: a mode byte. Even: the rest is the history file as found on disk. Odd: a fresh
// history, one stored question and answer, then the answer's row overwritten column by
// column with pieces of the input (a type byte each: text, number or NULL) before the history
// is read again. Either way the history opens, reads and stores without a crash.

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QLibrary>
#include <QtCore/QTemporaryDir>

#include "app/backend/backend_hooks.h"
#include "app/core/sqlite_db.h"
#include "app/state/chat_db.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/system_sqlite.h"

namespace {

QLibrary* historySqlite() { return testsupport::systemSqlite(); }

// In memory where the system offers it: SQLite's syncs to a disk would be most of the time.
QTemporaryDir* historyRoot() {
  static QTemporaryDir* dir = QDir(QStringLiteral("/dev/shm")).exists()
                                  ? new QTemporaryDir(QStringLiteral("/dev/shm/tavrin-fuzz-XXXXXX"))
                                  : new QTemporaryDir;
  return dir;
}

ChatSession storedExchange() {
  ChatSession s;
  s.bot = QStringLiteral("bot-1");
  s.type = QStringLiteral("bot");
  s.create_time = 1'700'000'000'000;
  ChatMessage m;
  m.request_id = QStringLiteral("r1");
  m.msg = QStringLiteral("你好");
  m.button = {QStringLiteral("again")};
  m.create_time = s.create_time;
  s.msg_List = {m};
  return s;
}

// Overwrites each column of the stored answer's row with a piece of the input.
void overwriteAnswer(const QString& path, fuzz::Input& in) {
  SqliteDb db(historySqlite());
  if (!db.open(path)) return;
  const QStringList columns = {QStringLiteral("request_id"), QStringLiteral("msg"), QStringLiteral("msg_type"),
                               QStringLiteral("button"), QStringLiteral("search"), QStringLiteral("model_info"),
                               QStringLiteral("create_time"), QStringLiteral("status"), QStringLiteral("cid")};
  for (const QString& column : columns) {
    const uint8_t kind = in.byte() % 3;
    const QByteArray piece = in.piece(96);
    SqliteStatement s = db.prepare(QStringLiteral("UPDATE chat_message_detail SET %1 = ?").arg(column));
    if (!s.isValid()) continue;
    if (kind == 0)
      s.bind(1, QString::fromUtf8(piece));
    else if (kind == 1)
      s.bind(1, piece.toLongLong());
    else
      s.bind(1, QVariant());
    (void)s.run();
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::startQt(false);
  backendHooks().showToast = [](const QString&, int, QPointF) {};
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  fuzz::Input in(bytes, size);
  const bool damagedFile = in.byte() % 2 == 0;
  const QString folder = historyRoot()->path() + QStringLiteral("/history");
  QDir(folder).removeRecursively();
  QDir().mkpath(folder);
  const QString path = folder + QLatin1Char('/') + ChatDb::kFileName;
  ChatDb& history = ChatDb::instance();
  history.close();
  history.setLocation(historySqlite(), folder);
  if (damagedFile) {
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) file.write(in.rest());
  } else {
    ChatSession first = storedExchange();
    (void)fuzz::await(history.addEntry(first));
    history.close();
    overwriteAnswer(path, in);
    history.setLocation(historySqlite(), folder);
  }
  (void)fuzz::await(history.queryHistory(QStringLiteral("bot-1")));
  ChatSession next = storedExchange();
  (void)fuzz::await(history.addEntry(next));
  (void)fuzz::await(history.queryHistory(QStringLiteral("bot-1")));
  history.close();
  return 0;
}
