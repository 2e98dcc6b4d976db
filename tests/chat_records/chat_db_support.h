#pragma once
// The chat database on files of the test's own: the system SQLite library loaded as the
// program loads its own, the history folder a temporary one, and a second connection for
// building fixtures and reading the tables back.

#include <gtest/gtest.h>

#include <QtCore/QLibrary>
#include <QtCore/QStringList>
#include <QtCore/QTemporaryDir>
#include <QtCore/QVariant>
#include <memory>

#include "app/core/prefs.h"
#include "app/core/sqlite_db.h"
#include "app/state/chat_db.h"
#include "tests/support/pump.h"
#include "tests/support/system_sqlite.h"

namespace chat_test {

inline QLibrary* systemSqlite() { return testsupport::systemSqlite(); }

// Rows of a query, each as its columns' texts joined by "|" (NULL shows as "∅").
inline QStringList rowsOf(SqliteDb& db, const QString& sql) {
  QStringList rows;
  SqliteStatement s = db.prepare(sql);
  EXPECT_TRUE(s.isValid()) << sql.toStdString() << ": " << db.lastError().toStdString();
  while (s.step()) {
    QStringList cells;
    for (int i = 0; i < s.columnCount(); ++i) cells << (s.isNull(i) ? QStringLiteral("∅") : s.textAt(i));
    rows << cells.join(QLatin1Char('|'));
  }
  return rows;
}

class ChatDbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(systemSqlite()->isLoaded()) << systemSqlite()->errorString().toStdString();
    ASSERT_TRUE(dir.isValid());
    prefs().clear();
    ChatDb::instance().setConnectionHook({});
    ChatDb::instance().setLocation(systemSqlite(), dir.path());
  }
  void TearDown() override {
    ChatDb::instance().setConnectionHook({});
    ChatDb::instance().close();
    prefs().clear();
  }

  QString path() const { return dir.filePath(ChatDb::kFileName); }

  // A connection of the test's own to the history file.
  std::unique_ptr<SqliteDb> raw() const {
    auto db = std::make_unique<SqliteDb>(systemSqlite());
    EXPECT_TRUE(db->open(path())) << db->lastError().toStdString();
    return db;
  }
  bool run(const QStringList& statements) const {
    auto db = raw();
    for (const QString& sql : statements)
      if (!db->exec(sql)) {
        ADD_FAILURE() << sql.toStdString() << ": " << db->lastError().toStdString();
        return false;
      }
    return true;
  }
  QStringList rows(const QString& sql) const {
    auto db = raw();
    return rowsOf(*db, sql);
  }
  int userVersion() const {
    auto db = raw();
    return db->scalar(QStringLiteral("PRAGMA user_version")).toInt();
  }

  QTemporaryDir dir;
};

}  // namespace chat_test
