// Speed goals of the chat history: reading a 1,000-row history (two models per answer) in
// under 20 ms, and storing one exchange. Each is measured against the bare SQLite work of
// the same rows (budget.h): stepping the query's rows, inserting the same rows.

#include <benchmark/benchmark.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QLibrary>
#include <QtCore/QTemporaryDir>

#include "app/core/prefs.h"
#include "app/core/sqlite_db.h"
#include "app/state/chat_db.h"
#include "app/state/chat_records.h"
#include "tests/bench/budget.h"

namespace {

QLibrary& benchSqlite() {
  static QLibrary lib(QStringLiteral("libsqlite3.so.0"));
  if (!lib.isLoaded()) lib.load();
  return lib;
}

ChatModel benchModel(const char* id) {
  ChatModel m;
  m.model_id = id;
  m.name = QStringLiteral("模型 ") + id;
  m.icon = QStringLiteral("https://cdn.test/icons/") + id + ".png";
  m.category_id = QStringLiteral("1");
  m.category_label = QStringLiteral("通用");
  return m;
}

ChatMessage benchMessage(const QString& text, std::optional<ChatModel> model) {
  ChatMessage m;
  m.msg = text;
  m.model_info = std::move(model);
  m.request_id = QStringLiteral("5c7b0a52-8c1e-4a57-9a34-0b1f7f7c2f10");
  m.button = {QStringLiteral("upgrade_model")};
  m.search = {SearchLink{1, QStringLiteral("https://s.test/a"), QStringLiteral("来源")}};
  m.create_time = 1'700'000'000'000;
  return m;
}

// An exchange: a question, then two answers.
std::pair<ChatSession, ChatSession> exchange(int i) {
  const QString answer = QStringLiteral("这是第 %1 个回答，").arg(i).repeated(12);
  ChatSession q;
  q.bot = QStringLiteral("1");
  q.type = QStringLiteral("user");
  q.msg_List = {benchMessage(QStringLiteral("问题 %1").arg(i), std::nullopt)};
  ChatSession a;
  a.bot = QStringLiteral("1");
  a.type = QStringLiteral("bot");
  a.msg_List = {benchMessage(answer, benchModel("m1")), benchMessage(answer, benchModel("m2"))};
  return {q, a};
}

struct BenchFiles {
  // In memory where the machine has it: the figures are the code's, not a busy disk's, which
  // other tests running beside this one make slow at random.
  QTemporaryDir dir{QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm/chat_db_bench-XXXXXX")
                                                              : QDir::tempPath() + QStringLiteral("/chat_db_bench-XXXXXX")};
  BenchFiles() {
    prefs().load(dir.filePath(QStringLiteral("prefs.ini")));
    ChatDb::saveModels({benchModel("m1"), benchModel("m2")});
    ChatDb::instance().setLocation(&benchSqlite(), dir.path());
    // 334 exchanges of three messages: more than the 1,000 rows a read takes.
    for (int i = 0; i < 334; ++i) {
      auto [q, a] = exchange(i);
      ChatDb::instance().addEntry(q);
      ChatDb::instance().addEntry(a);
    }
  }
};

BenchFiles& files() {
  static BenchFiles f;
  return f;
}

void ReadHistory1000Rows(benchmark::State& state) {
  files();
  size_t sessions = 0;
  for (auto _ : state) {
    Task<QList<ChatSession>> t = ChatDb::instance().queryHistory(QStringLiteral("1"));
    sessions = t.result().size();
    benchmark::DoNotOptimize(sessions);
  }
  if (sessions < 600) state.SkipWithError("the history came back short");
}
BENCHMARK(ReadHistory1000Rows)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.05);

// The bare work: the same query's rows stepped and their columns read.
void StepThousandRows(benchmark::State& state) {
  files();
  SqliteDb db(&benchSqlite());
  db.open(files().dir.filePath(ChatDb::kFileName));
  for (auto _ : state) {
    SqliteStatement s = db.prepare(QStringLiteral(
        "SELECT m.id, m.bot, m.type, d.id, d.request_id, d.msg, d.model_info, d.msg_type, d.button, d.search, "
        "d.create_time, d.status FROM chat_message m LEFT JOIN chat_message_detail d ON d.cid = m.id "
        "WHERE m.bot = ? ORDER BY m.id DESC, d.id ASC LIMIT 1001"));
    s.bind(1, QStringLiteral("1"));
    qint64 total = 0;
    while (s.step())
      for (int c = 0; c < 12; ++c) total += s.textAt(c).size();
    benchmark::DoNotOptimize(total);
  }
}
BENCHMARK(StepThousandRows)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.05);

void StoreOneExchange(benchmark::State& state) {
  files();
  int i = 0;
  for (auto _ : state) {
    auto [q, a] = exchange(++i);
    benchmark::DoNotOptimize(ChatDb::instance().addEntry(q).result());
    benchmark::DoNotOptimize(ChatDb::instance().addEntry(a).result());
  }
}
BENCHMARK(StoreOneExchange)->Unit(benchmark::kMicrosecond)->MinWarmUpTime(0.05);

// The bare work: the same five rows inserted in two transactions.
void InsertFiveRows(benchmark::State& state) {
  files();
  SqliteDb db(&benchSqlite());
  db.open(files().dir.filePath(ChatDb::kFileName));
  const QString text = QStringLiteral("这是一个回答，").repeated(12);
  for (auto _ : state) {
    for (int rows : {2, 3}) {
      db.begin();
      for (int r = 0; r < rows; ++r) {
        SqliteStatement s = db.prepare(QStringLiteral("INSERT INTO chat_message_detail (cid, msg) VALUES (?, ?)"));
        s.bind(1, qint64(0));
        s.bind(2, text);
        s.run();
      }
      db.commit();
    }
  }
}
BENCHMARK(InsertFiveRows)->Unit(benchmark::kMicrosecond)->MinWarmUpTime(0.05);

}  // namespace

// Limits: about four times the ratios seen (2.4 and 1.2).
int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  return runWithSpeedGoals(argc, argv,
                           {{"ReadHistory1000Rows", 20e6, "StepThousandRows", 10},
                            {"StoreOneExchange", 5e6, "InsertFiveRows", 5}});
}
