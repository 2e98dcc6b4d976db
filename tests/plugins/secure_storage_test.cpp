/*
 * Tests secure storage at two levels: through the plugin's channel, with an environment variable
 * naming the file, and directly on the file store, with damaged files and failing writes. The file
 * store is expected to answer before its call returns, so those tests read the result on the next
 * line. The last test swaps in a store that answers from a timer and pumps the event loop, to
 * check that the plugin queues calls until a backend arrives and then runs them one after another.
 */
#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonDocument>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <iostream>
#include <optional>
#include <sys/stat.h>

#include "app/core/safe_file.h"

#include "plugin_test_support.h"
#include "secure_storage/file_secure_store.h"
#include "secure_storage/secure_storage_plugin.h"
#include "tests/support/full_disk.h"
#include "tests/support/pump.h"
#include "tests/support/read_bytes.h"

using plugin_test::call;
using namespace tavrin::plugins;

namespace {

const QString kStore = QStringLiteral("secure_storage");

// A call without a reply yields a null QVariant, which a later isNull check would accept; the
// expectation here has failed the test by then.
QVariant ok(const QString& method, const QVariantMap& args = {}) {
  auto reply = call(kStore, method, args);
  EXPECT_TRUE(reply && reply->ok) << method.toStdString();
  return reply ? reply->value : QVariant();
}

// Keeps only the permission bits, so a private file compares equal to 0600. A path that can't be
// examined gives -1, which equals no mode.
int modeOf(const QString& path) {
  struct stat st {};
  if (::stat(QFile::encodeName(path).constData(), &st) != 0) return -1;
  return st.st_mode & 0777;
}

class SecureStorageFileTest : public ::testing::Test {
 protected:
  // The variable is set before the plugin is built, so the plugin can't miss it. TearDown goes the
  // other way round, and the temporary folder, a member, outlives both.
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    path = dir.filePath("nested/secure.json");  // the folder does not exist yet
    qputenv("TAVRIN_SECURE_STORAGE_FILE", path.toLocal8Bit());
    plugin = std::make_unique<SecureStoragePlugin>();
  }
  void TearDown() override {
    plugin.reset();
    qunsetenv("TAVRIN_SECURE_STORAGE_FILE");
  }
  QTemporaryDir dir;
  QString path;
  std::unique_ptr<SecureStoragePlugin> plugin;
};

TEST_F(SecureStorageFileTest, EnvironmentForcesTheFileAndRoundTripsOwnerOnly) {
  ASSERT_NE(plugin->store(), nullptr);
  EXPECT_EQ(plugin->store()->backendName(), "file");
  EXPECT_TRUE(ok("read", {{"key", "TOKEN_CACHE"}}).isNull()) << "an absent key reads as null";

  // The value is itself JSON with quotes and Chinese text, so it comes back equal only if escaping
  // and encoding both hold.
  const QString token = QStringLiteral("{\"access_token\":\"a.b.c\",\"备注\":\"令牌\"}");
  ok("write", {{"key", "TOKEN_CACHE"}, {"value", token}});
  ok("write", {{"key", "other"}, {"value", "x"}});
  EXPECT_EQ(modeOf(path), 0600);
  EXPECT_EQ(ok("read", {{"key", "TOKEN_CACHE"}}).toString(), token);
  EXPECT_EQ(ok("containsKey", {{"key", "other"}}), QVariant(true));
  EXPECT_EQ(ok("readAll").toMap().size(), 2);

  // A fresh plugin over the same file sees the same secrets.
  plugin.reset();
  // The old plugin is reset first because plain assignment would build the new one while the old
  // still existed, with two plugins on one channel.
  plugin = std::make_unique<SecureStoragePlugin>();
  EXPECT_EQ(ok("read", {{"key", "TOKEN_CACHE"}}).toString(), token);

  ok("delete", {{"key", "other"}});
  EXPECT_EQ(ok("containsKey", {{"key", "other"}}), QVariant(false));
  ok("write", {{"key", "TOKEN_CACHE"}, {"value", QVariant()}});
  EXPECT_TRUE(ok("read", {{"key", "TOKEN_CACHE"}}).isNull()) << "writing null deletes";

  ok("write", {{"key", "a"}, {"value", "1"}});
  ok("deleteAll");
  // Deleting everything removes the file itself instead of leaving an empty object, and a missing
  // file then reads as an empty map.
  EXPECT_FALSE(QFile::exists(path));
  EXPECT_TRUE(ok("readAll").toMap().isEmpty());
}

TEST_F(SecureStorageFileTest, TightensAFileOthersCouldReadAndReplacesADamagedOne) {
  // SetUp leaves the nested folder missing, so it has to be made before the file can be opened for
  // writing.
  QDir().mkpath(QFileInfo(path).path());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("not json");
  f.close();
  ::chmod(QFile::encodeName(path).constData(), 0644);

  EXPECT_TRUE(ok("read", {{"key", "k"}}).isNull());
  ok("write", {{"key", "k"}, {"value", "v"}});
  // The file was 0644 before the write, so the mode must come from the store and not be carried
  // over from the old file.
  EXPECT_EQ(modeOf(path), 0600);
  EXPECT_EQ(ok("read", {{"key", "k"}}).toString(), "v");
}

// Whatever a crash, a full disk or another program left in the file: one log line naming the
// file and the fault (never the token), the file kept beside it byte for byte and owner-only,
// its good entries (or none) in its place, and later writes of sound JSON only.
TEST(SecureStorageDamagedFile, IsLoggedSetAsideAndReplacedByItsGoodEntries) {
  const QByteArray secret = "s3cr3t-7f1e";
  struct Row {
    const char* name;
    QByteArray bytes;
    QVariantMap good;  // what reads back
  };
  QByteArray binary;
  // 37 is odd, so the low byte runs through all 256 values before repeating: 11, 48, 85 and so on,
  // 16 rounds in 4096 bytes. Zero bytes and invalid UTF-8 are thus included.
  for (int i = 0; i < 4096; ++i) binary += char((i * 37 + 11) & 0xFF);
  // A sound object holding the token, but far past anything a few tokens need.
  const QByteArray huge = "{\"TOKEN_CACHE\":\"" + secret + "\",\"pad\":\"" +
                          QByteArray(8 * FileSecureStore::kMaxFileBytes, 'a') + "\"}";
  // Only text values in a top-level object count as good: the mixed row keeps TOKEN_CACHE and
  // other and loses n, o, l, b and z. The array and the scalar are valid JSON but have no keys,
  // and the huge object is given up whole because of its size.
  const Row rows[] = {
      {"an empty file", "", {}},
      {"not JSON", "TOKEN_CACHE=" + secret, {}},
      {"truncated JSON", "{\"TOKEN_CACHE\":\"" + secret, {}},
      {"a JSON array", "[\"" + secret + "\"]", {}},
      {"a JSON scalar", "\"" + secret + "\"", {}},
      {"an object with values that are not text",
       "{\"TOKEN_CACHE\":\"" + secret + "\",\"n\":1,\"o\":{\"t\":\"" + secret +
           "\"},\"l\":[1],\"b\":true,\"z\":null,\"other\":\"x\"}",
       {{"TOKEN_CACHE", QString::fromLatin1(secret)}, {"other", "x"}}},
      {"binary junk", binary, {}},
      {"a huge file", huge, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("secure.json");
    {
      // The inner scope closes the file, which flushes its bytes before the store reads them.
      QFile f(path);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      ASSERT_EQ(f.write(row.bytes), row.bytes.size());
    }
    ::chmod(QFile::encodeName(path).constData(), 0644);  // the copy set aside must not stay so
    QStringList lines;
    FileSecureStore store(path, [&](const QString& line) { lines << line; });

    const auto readBefore = testsupport::threadBytesRead();
    // Starts as a failure, so a callback that never ran can't pass for success.
    StoreResult all{false, {}, {}};
    store.readAll([&](StoreResult r) { all = r; });
    const auto readAfter = testsupport::threadBytesRead();

    EXPECT_TRUE(all.ok) << all.error.toStdString();
    EXPECT_EQ(all.value.toMap(), row.good);
    EXPECT_EQ(lines.size(), 1) << lines.join('\n').toStdString();
    const QString line = lines.value(0);
    EXPECT_TRUE(line.startsWith("FileSecureStore damaged " + path)) << line.toStdString();
    EXPECT_FALSE(line.contains(QString::fromLatin1(secret))) << "never the token";
    // Both counts are optional; without them the bound goes unchecked. The extra 64 KiB leaves
    // room for reads other than the file's content.
    if (readBefore && readAfter) {
      EXPECT_LE(*readAfter - *readBefore, FileSecureStore::kMaxFileBytes + 64 * 1024) << "read within the bound";
    }

    const QStringList aside = QDir(dir.path()).entryList({"secure.json.damaged-*"}, QDir::Files);
    EXPECT_EQ(aside.size(), 1) << "set aside";
    if (aside.size() == 1) {
      QFile kept(dir.filePath(aside[0]));
      ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
      // Compared inside EXPECT_TRUE so that a mismatch doesn't print the whole content, which may
      // be binary or very long.
      EXPECT_TRUE(kept.readAll() == row.bytes) << "byte for byte";
      EXPECT_EQ(modeOf(kept.fileName()), 0600);
    }
    // With no good entries the path stays absent until the next write creates it.
    EXPECT_EQ(QFile::exists(path), !row.good.isEmpty()) << "the good entries are written back at once";

    StoreResult written{false, {}, {}};
    store.write("k", "v", [&](StoreResult r) { written = r; });
    EXPECT_TRUE(written.ok) << written.error.toStdString();
    QFile now(path);
    ASSERT_TRUE(now.open(QIODevice::ReadOnly));
    // The new key joins the rescued ones: the mixed row ends with TOKEN_CACHE, other and k, the
    // remaining rows with k alone.
    QVariantMap expected = row.good;
    expected.insert("k", "v");
    EXPECT_EQ(QJsonDocument::fromJson(now.readAll()).toVariant().toMap(), expected) << "no junk carried forward";
    EXPECT_EQ(modeOf(path), 0600);
    store.readAll([](StoreResult) {});
    EXPECT_LE(lines.size(), 1) << "a sound file again: nothing more to report";

    // Erasing every secret takes the copy too: it may hold an old token.
    StoreResult erased{false, {}, {}};
    store.removeAll([&](StoreResult r) { erased = r; });
    EXPECT_TRUE(erased.ok) << erased.error.toStdString();
    // The pattern matches both the store's file and the damaged copies beside it.
    EXPECT_TRUE(QDir(dir.path()).entryList({"secure.json*"}, QDir::Files).isEmpty());
  }
}

// The stored token survives a write that cannot complete: a full disk, or the shared writer
// failing at any step.
TEST(SecureStorageFullDisk, AFailedWriteKeepsTheTokenFileByteForByte) {
  struct Row {
    const char* name;
    std::optional<ReplaceStep> failing;  // none: a real full file system
  };
  const Row rows[] = {{"a full file system", std::nullopt},
                      {"no new file", ReplaceStep::open},
                      {"a short write", ReplaceStep::write},
                      {"a flush that fails", ReplaceStep::flush},
                      {"a refused rename", ReplaceStep::rename}};
  const QString token = QStringLiteral(
      "{\"access_token\":\"6f3ecbed68564713b83416b18b19959584cc2a12\",\"expires_in\":7200,"
      "\"refresh_token\":\"0a1b2c3d4e5f60718293a4b5c6d7e8f90a1b2c3d4e5f6071\"}");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    FullDisk disk;
    QTemporaryDir plain;
    // Only the row that needs a real full disk is skipped when none can be mounted; the loop goes
    // on, so the simulated failures still run.
    if (!row.failing && !disk.isMounted()) {
      std::cout << "skipped \"" << row.name << "\": " << disk.why().toStdString() << std::endl;
      continue;
    }
    const QString path = row.failing ? plain.filePath("secure.json") : disk.path("secure.json");
    FileSecureStore store(path);
    StoreResult written;
    store.write("TOKEN_CACHE", token, [&](StoreResult r) { written = r; });
    ASSERT_TRUE(written.ok) << written.error.toStdString();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();

    // The hook returns false at the row's step and true at the others, so the write gets as far as
    // that step and fails there. It is armed after the first write, which must succeed to leave a
    // token to protect.
    if (row.failing)
      setReplaceFileHookForTests([step = *row.failing](ReplaceStep s) { return s != step; });
    else
      ASSERT_TRUE(disk.fill());
    // Starts as a success, so the failure must come from the store's answer.
    StoreResult failed{true, {}, {}};
    store.write("TOKEN_CACHE", token + QStringLiteral(" and more"), [&](StoreResult r) { failed = r; });
    // The hook is set by a free function, not on this store, so it is cleared before an assertion
    // can leave the test with it still armed.
    setReplaceFileHookForTests({});

    EXPECT_FALSE(failed.ok);
    EXPECT_TRUE(failed.error.contains(path)) << failed.error.toStdString();
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before) << "byte for byte";
    EXPECT_EQ(modeOf(path), 0600);
    StoreResult read;
    store.read("TOKEN_CACHE", [&](StoreResult r) { read = r; });
    EXPECT_EQ(read.value.toString(), token);
  }
}

TEST_F(SecureStorageFileTest, KeyIsRequired) {
  auto reply = call(kStore, "write", QVariantMap{{"value", "v"}});
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->errorCode, "bad_args");
}

// A keyring answers later; the plugin must still run calls one at a time, in call order.
class SlowStore final : public SecureStore {
 public:
  QString backendName() const override { return "slow"; }
  void read(const QString& key, Done done) override {
    // The lookup runs when the timer fires, not when the call is made, so overlapping calls would
    // show in the values. The key is captured by copy because the caller's reference may be gone
    // by then.
    later([this, key] { return StoreResult{true, data.contains(key) ? QVariant(data[key]) : QVariant(), {}}; }, done);
  }
  void write(const QString& key, const QString& value, Done done) override {
    later([this, key, value] { data[key] = value; return StoreResult{}; }, done);
  }
  void remove(const QString& key, Done done) override {
    later([this, key] { data.remove(key); return StoreResult{}; }, done);
  }
  void removeAll(Done done) override { later([this] { data.clear(); return StoreResult{}; }, done); }
  void readAll(Done done) override { later([] { return StoreResult{}; }, done); }

  int inFlight = 0, maxInFlight = 0;
  QHash<QString, QString> data;

 private:
  // The count drops before done runs, because done may start the next call at once; the other
  // order would record 2 for strictly serial calls. The timer holds a bare this, so the store must
  // outlive its pending answers.
  void later(std::function<StoreResult()> apply, Done done) {
    maxInFlight = std::max(maxInFlight, ++inFlight);
    QTimer::singleShot(5, [this, apply, done] {
      --inFlight;
      done(apply());
    });
  }
};

TEST(SecureStorageQueue, CallsBeforeTheBackendIsChosenAndSlowAnswersKeepTheirOrder) {
  StoreReady pendingReady;
  SlowStore* slow = new SlowStore;
  // The factory only keeps the ready callback, so the plugin has no backend until the test calls
  // it.
  SecureStoragePlugin plugin([&](StoreReady ready) { pendingReady = ready; });

  QStringList answers;
  auto& channels = tavrin::ChannelRegistry::instance();
  // The tag is copied into the returned lambda, as the parameter is gone when the answer comes;
  // answers is shared by reference.
  auto record = [&](QString tag) {
    return [&answers, tag](tavrin::ChannelReply r) { answers << tag + "=" + r.value.toString(); };
  };
  channels.invoke(kStore, "write", QVariantMap{{"key", "k"}, {"value", "1"}}, record("w1"));
  channels.invoke(kStore, "read", QVariantMap{{"key", "k"}}, record("r1"));
  channels.invoke(kStore, "write", QVariantMap{{"key", "k"}, {"value", "2"}}, record("w2"));
  channels.invoke(kStore, "read", QVariantMap{{"key", "k"}}, record("r2"));
  EXPECT_TRUE(answers.isEmpty()) << "nothing runs before the backend is known";

  // Ownership moves to the plugin here; the raw pointer is kept only to read the counter while the
  // plugin lives.
  pendingReady(std::unique_ptr<SecureStore>(slow));
  ASSERT_TRUE(pumpUntil([&] { return answers.size() == 4; })) << answers.join(", ").toStdString();
  // Writes answer with an empty value, hence "w1=". Had r1 run before w1 it would read "r1=", and
  // after w2 "r1=2".
  EXPECT_EQ(answers, (QStringList{"w1=", "r1=1", "w2=", "r2=2"}));
  EXPECT_EQ(slow->maxInFlight, 1);
}

}  // namespace
