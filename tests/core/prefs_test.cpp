/*
 * Drives the one settings store behind prefs() against INI files in temporary directories: early
 * reads, typed round trips, refused writes, damaged input, oversized values, JSON maps and
 * erasing. The store is shared by the tests, so the fixture unloads it before and after each of
 * them, and a test has to load a path before its writes can stick. Persistence is shown by
 * unloading and loading the same path again, so that what is read back came from the file and not
 * from memory. Write failures come from a filled disk or from a hook on one step of the file
 * replacement, and the captured log lines tell how the store judged a load or a write.
 */
#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>
#include <iostream>
#include <optional>

#include "app/core/json.h"
#include "app/core/log.h"
#include "app/core/prefs.h"
#include "app/core/safe_file.h"
#include "tests/support/full_disk.h"
#include "tests/support/read_bytes.h"

namespace {

// Each test opens the one store on a file of its own and closes it afterwards.
class PrefsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs on a path
    // whose directory was never created.
    ASSERT_TRUE(dir_.isValid());
    path_ = dir_.filePath("prefs.ini");
    prefs().unload();
  }
  void TearDown() override { prefs().unload(); }

  // Writes values straight into the file, as an earlier run would have left them.
  void seed(const QList<std::pair<QString, QString>>& values) {
    // The object is local on purpose of its destructor: it flushes the values to disk before
    // seed() returns, so a load() that follows finds them.
    QSettings file(path_, QSettings::IniFormat);
    for (const auto& [k, v] : values) file.setValue(k, v);
  }

  static QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }

  // Deletes the directory when the fixture is destroyed, which comes after TearDown, so the store
  // has let go of the file by then.
  QTemporaryDir dir_;
  QString path_;
};

TEST_F(PrefsTest, ReadsBeforeTheLoadGiveTheDefaultAndWritesAreDropped) {
  seed({{"name", "stored"}, {"flag", "true"}, {"count", "7"}});
  EXPECT_EQ(prefs().getText("name", "def"), "def");
  EXPECT_TRUE(prefs().getBool("flag", true));
  // The file says true, so this call is the one that tells a default from a real read; the call
  // with default true would pass either way.
  EXPECT_FALSE(prefs().getBool("flag", false));
  EXPECT_EQ(prefs().getInt("count", 3), 3);
  EXPECT_EQ(prefs().getJsonMap("name"), std::nullopt);
  prefs().setText("name", "lost");  // no store yet: nothing to write into

  prefs().load(path_);
  // Getting "stored" rather than "lost" shows that the write made before the load was dropped, not
  // queued until a file was there.
  EXPECT_EQ(prefs().getText("name", "def"), "stored");
  EXPECT_TRUE(prefs().getBool("flag", false));
  EXPECT_EQ(prefs().getInt("count", 3), 7);
}

TEST_F(PrefsTest, TypedValuesSurviveAReload) {
  prefs().load(path_);
  // Texts the INI file must quote or escape, and keys it must escape.
  const QList<std::pair<QString, QString>> awkward = {
      {"quotes", "say \"hi\", then; leave = now"},
      {"backslashes", "C:\\dir\\"},
      {"spaces", "  both ends  "},
      {"at", "@ByteArray(x)"},
      {"lines", "one\ntwo\r\tthree"},
      {"controls", QString("a") + QChar(1) + "b" + QChar(0x1f) + "7f"},
      {"empty", ""},
      {"emoji", "绘画 🎨"},
      {"json", R"({"a":[1,"x,y"],"b":"\u0001"})"},
      {"a/b", "group"},
      {"key with spaces%", "k"},
      {"键", "v"},
  };
  for (const auto& [key, value] : awkward) prefs().setText(key, value);
  prefs().setText("text", "中文 text");
  prefs().setBool("on", true);
  prefs().setBool("off", false);
  // Larger than a 32-bit integer can hold (2,147,483,647), so the value survives only if it stays
  // 64 bits wide through the setter, the file and getInt.
  prefs().setInt("big", 1'700'000'000'123);
  prefs().setInt("negative", -5);
  prefs().setDouble("ratio", 0.1);
  prefs().unload();
  LogCapture logs;
  prefs().load(path_);
  EXPECT_TRUE(logs.lines().filter("Prefs load damaged").isEmpty()) << "what save() writes reads back as sound";

  EXPECT_EQ(prefs().getText("text"), "中文 text");
  EXPECT_TRUE(prefs().getBool("on", false));
  EXPECT_FALSE(prefs().getBool("off", true));
  EXPECT_EQ(prefs().getInt("big"), 1'700'000'000'123);
  EXPECT_EQ(prefs().getInt("negative"), -5);
  EXPECT_DOUBLE_EQ(prefs().getDouble("ratio"), 0.1);
  EXPECT_EQ(prefs().getText("missing", "fallback"), "fallback");
  // The default "absent" tells a lost key from the entry whose stored value is an empty string:
  // that one has to come back as "" and not as the default.
  for (const auto& [key, value] : awkward) EXPECT_EQ(prefs().getText(key, "absent"), value) << key.toStdString();
  // Reads the file with QSettings directly, so the quoting is checked by a parser other than the
  // store's own load(); awkward[0] is the "quotes" row.
  const QSettings file(path_, QSettings::IniFormat);
  EXPECT_EQ(file.value("quotes").toString(), awkward[0].second) << "the file is plain INI";
}

// Settings that cannot be written keep the file as it was; the run goes on with the new value.
TEST_F(PrefsTest, AWriteThatFailsKeepsTheOldFileAndLogsOneLine) {
  struct Row {
    const char* name;
    std::optional<ReplaceStep> failing;  // none: a real full disk
  };
  const Row rows[] = {{"a full file system", std::nullopt},
                      {"no new file", ReplaceStep::open},
                      {"a short write", ReplaceStep::write},
                      {"a flush that fails", ReplaceStep::flush},
                      {"a refused rename", ReplaceStep::rename}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    FullDisk disk;
    // Only the row without a failing step needs a real mounted disk. The hook rows run on any
    // machine.
    if (!row.failing && !disk.isMounted()) {
      std::cout << "skipped \"" << row.name << "\": " << disk.why().toStdString() << std::endl;
      continue;
    }
    // The step's number goes into the file name, so each hook row starts with a file of its own
    // and not with what the row before it left.
    const QString file = row.failing ? dir_.filePath(QString("prefs_%1.ini").arg(int(*row.failing))) : disk.path("prefs.ini");
    prefs().unload();
    prefs().load(file);
    prefs().setText("TOKENLESS", "kept");
    prefs().setBool("IS_SHOWED_GUIDE", true);
    const QByteArray before = readAll(file);
    // readAll() gives an empty array for a missing file too, so without this check the later
    // comparison could pass with no file at all. It also shows that the two setters have already
    // reached the disk with no unload.
    ASSERT_FALSE(before.isEmpty());

    // The failure is armed only after the two good writes and the snapshot. The hook answers false
    // for the chosen step and true for the others: in the rename row, open, write and flush go
    // through and only the rename is refused.
    if (row.failing)
      setReplaceFileHookForTests([step = *row.failing](ReplaceStep s) { return s != step; });
    else
      ASSERT_TRUE(disk.fill());
    LogCapture logs;
    prefs().setText("TOKENLESS", "changed");
    prefs().remove("IS_SHOWED_GUIDE");
    // The hook has to be cleared before the next row, whose first two writes must succeed to give
    // a snapshot.
    setReplaceFileHookForTests({});

    EXPECT_EQ(readAll(file), before) << "byte for byte";
    // Two, because remove() rewrites the file just as setText() does, and each call fails on its
    // own.
    EXPECT_EQ(logs.lines().filter("Prefs write error").size(), 2) << "one line per failed write";
    EXPECT_EQ(prefs().getText("TOKENLESS"), "changed") << "the run goes on with what it set";
    EXPECT_FALSE(prefs().contains("IS_SHOWED_GUIDE"));
    // The pattern asks for something after ".ini.", so the settings file itself is not counted.
    EXPECT_EQ(QDir(QFileInfo(file).path()).entryList({"prefs*.ini.*"}, QDir::Files | QDir::Hidden).size(), 0)
        << "no temporary file left behind";
  }
}

// A damaged settings file is logged once, kept beside the original byte for byte and replaced
// at once by its good entries in the program's own form: one bad line does not bring the
// first-run guide back. What only looks unusual (another version's keys, other groups,
// comments, CRLF, a byte order mark, a large but possible value) is no damage.
TEST_F(PrefsTest, ADamagedFileIsSetAsideAndItsGoodEntriesKept) {
  using Values = QMap<QString, QString>;
  // One good entry stands before the junk and one after it, so a row that gets both back shows
  // that reading went on past the bad line.
  const QByteArray head = "[General]\nIS_SHOWED_GUIDE=\"true\"\n";
  const QByteArray tail = "SETTING_DARK=\"dark\"\n";
  const Values kept = {{"IS_SHOWED_GUIDE", "true"}, {"SETTING_DARK", "dark"}};
  // Every junk row holds this marker, which neither the log nor the new file may show.
  const QByteArray junk = "JUNK";
  QByteArray binary;
  // Since 131 is odd, the low byte runs through all 256 values before it repeats: 7, 138, 13 and
  // so on, 32 rounds in 8192 bytes. The junk thus holds NUL, quotes and line breaks, and is the
  // same on each run.
  for (int i = 0; i < 8192; ++i) binary += char((i * 131 + 7) & 0xFF);
  const QByteArray tenMegabytes(10 << 20, 'x');  // far past the bound on one line
  const QByteArray twoMegabytes(2 << 20, 'q');   // large, yet within it
  struct Row {
    const char* name;
    QByteArray bytes;
    Values values;  // what reads back
    bool damaged = true;
    qint64 sparseTo = 0;  // extended with zeros (a hole) to this size
  };
  const Row rows[] = {
      {"binary junk", junk + binary, {}},
      {"a section QSettings refuses", "[General\n" + junk, {}},
      {"a line that is not key=value", head + junk + " no setting\n" + tail, kept},
      {"an open quote that would swallow the next lines", head + "k=\"" + junk + "\n" + tail, kept},
      {"a backslash that would join the next line", head + "k=" + junk + "\\\n" + tail, kept},
      {"control bytes in a line", head + "k=" + junk + QByteArray("\x01\0\x02", 3) + "\n" + tail, kept},
      {"a line that is not UTF-8", head + "k=" + junk + "\xFF\xFE\n" + tail, kept},
      {"no key", head + "=" + junk + "\n" + tail, kept},
      {"a 10 MB junk line", head + junk + tenMegabytes + "\n" + tail, kept},
      {"a 10 MB value", head + "k=\"" + junk + tenMegabytes + "\"\n" + tail, kept},
      {"a file far past any settings", head + tail + junk, kept, true, qint64(48) << 20},
      {"what only looks unusual",
       "\xEF\xBB\xBF[General]\r\nIS_SHOWED_GUIDE=\"true\"\r\n; a comment\r\n"
       "FUTURE_SETTING=\"from a later version\"\r\nCHAT_CONFIG_QA=\"" + twoMegabytes + "\"\r\n[Other]\r\nk=v\r\n",
       {{"IS_SHOWED_GUIDE", "true"}, {"FUTURE_SETTING", "from a later version"},
        {"CHAT_CONFIG_QA", QString::fromLatin1(twoMegabytes)}, {"Other/k", "v"}},
       false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A directory per row keeps the count of set-aside copies below to this row's own.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath("prefs.ini");
    {
      // The inner block ends the life of f before the load, which closes the file and flushes what
      // was still buffered.
      QFile f(file);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      ASSERT_EQ(f.write(row.bytes), row.bytes.size());
      if (row.sparseTo) {
        // The good entries sit at the front of a 48 MB file, so they are found even though the
        // load stops well before the end.
        ASSERT_TRUE(f.resize(row.sparseTo));
      }
    }
    // Taken before the load, because loading a damaged file puts a new one at the same path.
    const QByteArray original = readAll(file);
    prefs().unload();
    LogCapture logs;
    // The counter is read right around load(), so the test's own readAll() calls stay out of the
    // difference. Where either reading is missing, the bound is not checked.
    const auto readBefore = testsupport::threadBytesRead();
    prefs().load(file);
    const auto readAfter = testsupport::threadBytesRead();

    Values values;
    // Walks the keys the store reports instead of asking for the expected ones, so an extra entry
    // made out of junk fails the comparison as well.
    for (const QString& key : prefs().keys()) values.insert(key, prefs().getText(key));
    EXPECT_EQ(values, row.values);
    // In the two rows that keep nothing the key is absent, so this also expects getBool() to fall
    // back to false when no default is given.
    EXPECT_EQ(prefs().getBool("IS_SHOWED_GUIDE"), row.values.contains("IS_SHOWED_GUIDE"))
        << "one bad line does not bring the guide back";
    const QStringList damaged = logs.lines().filter("Prefs load damaged");
    EXPECT_EQ(damaged.size(), row.damaged ? 1 : 0) << logs.lines().join('\n').toStdString();
    if (!damaged.isEmpty()) {
      EXPECT_TRUE(damaged[0].startsWith("Prefs load damaged " + file)) << damaged[0].toStdString();
      EXPECT_FALSE(damaged[0].contains(junk)) << "never what the file held";
    }
    // Bounded: the load reads at most 32 MB of any file.
    if (readBefore && readAfter) {
      // The limit of 40 MB leaves room above the 32 MB bound for other reads on this thread, yet
      // stays under the 48 MB file, so reading that one whole would fail here.
      EXPECT_LT(*readAfter - *readBefore, qint64(40) << 20);
    }

    const QStringList aside = QDir(dir.path()).entryList({"prefs.ini.damaged-*"}, QDir::Files);
    EXPECT_EQ(aside.size(), row.damaged ? 1 : 0) << "set aside at once, not at the next write";
    if (aside.size() == 1) {
      // On a mismatch EXPECT_TRUE prints just the expression, whereas EXPECT_EQ would dump both
      // arrays, which can be many megabytes long.
      EXPECT_TRUE(readAll(dir.filePath(aside[0])) == original) << "byte for byte";
    }
    if (!row.damaged) {
      EXPECT_TRUE(readAll(file) == original) << "a sound file is left as it is";
    }

    // Forces a rewrite after the load, so the checks below look at what the store itself writes
    // out.
    prefs().setText("NEW", "1");
    const QByteArray now = readAll(file);
    EXPECT_FALSE(now.contains(junk)) << "no junk carried forward";
    // The filler of the 10 MB rows does not contain the marker, so a run of 64 of its bytes is
    // looked for separately.
    EXPECT_FALSE(now.contains(tenMegabytes.left(64)));
    prefs().unload();
    logs.clear();
    prefs().load(file);
    Values expected = row.values;
    expected.insert("NEW", "1");
    values.clear();
    for (const QString& key : prefs().keys()) values.insert(key, prefs().getText(key));
    EXPECT_EQ(values, expected);
    EXPECT_TRUE(logs.lines().filter("Prefs load damaged").isEmpty()) << "sound again";

    // The session-expiry erase empties the store as before, and leaves the set-aside copy.
    prefs().clear();
    prefs().unload();
    prefs().load(file);
    EXPECT_TRUE(prefs().keys().isEmpty());
    // The same list as before also means that the two later loads set nothing further aside.
    EXPECT_EQ(QDir(dir.path()).entryList({"prefs.ini.damaged-*"}, QDir::Files), aside);
  }
}

// A value no setting needs is not written, so the next start does not find the file damaged;
// the run keeps it in memory.
TEST_F(PrefsTest, AValuePastTheBoundIsKeptInMemoryButNotWritten) {
  prefs().load(path_);
  prefs().setBool("IS_SHOWED_GUIDE", true);
  LogCapture logs;
  // 5 MB of text, above the 2 MB value that the damaged-file test accepts as sound.
  const QString huge(5 << 20, u'v');
  prefs().setText("HUGE", huge);
  EXPECT_EQ(prefs().getText("HUGE"), huge);
  EXPECT_EQ(logs.lines().filter("Prefs write skipped HUGE").size(), 1) << logs.lines().join('\n').toStdString();
  // The write as a whole still happens without the value; a file holding it would be over 5 MB.
  EXPECT_LT(QFileInfo(path_).size(), 1024);
  prefs().unload();
  logs.clear();
  prefs().load(path_);
  EXPECT_FALSE(prefs().contains("HUGE"));
  EXPECT_TRUE(prefs().getBool("IS_SHOWED_GUIDE"));
  EXPECT_TRUE(logs.lines().filter("Prefs load damaged").isEmpty());
}

TEST_F(PrefsTest, AValueOfAnotherKindGivesTheDefault) {
  seed({{"word", "hello"}});
  prefs().load(path_);
  // True is the telling default here: code that merely compared the text with "true" would give
  // false.
  EXPECT_TRUE(prefs().getBool("word", true));
  EXPECT_EQ(prefs().getInt("word", 9), 9);
  EXPECT_DOUBLE_EQ(prefs().getDouble("word", 1.5), 1.5);
}

TEST_F(PrefsTest, JsonMapReads) {
  prefs().load(path_);
  QJsonObject map{{"a", 1}, {"b", QJsonArray{"x"}}};
  prefs().setJsonMap("map", map);
  EXPECT_EQ(prefs().getJsonMap("map"), map);

  EXPECT_EQ(prefs().getJsonMap("absent"), std::nullopt);
  prefs().setText("empty", "");
  // An empty text counts as no map, like an absent key, and does not throw as the malformed texts
  // below do.
  EXPECT_EQ(prefs().getJsonMap("empty"), std::nullopt);

  struct Case {
    const char* name;
    const char* stored;
  };
  for (const Case& c : {Case{"list", "[1,2]"}, Case{"number", "12"}, Case{"text", "\"x\""},
                        Case{"null", "null"}, Case{"not json", "{broken"}}) {
    // Stored through setText() because setJsonMap() is handed an object and could not produce
    // these.
    prefs().setText("bad", QString::fromUtf8(c.stored));
    // Valid JSON that is not an object and text that does not parse end in the same exception, so
    // a caller has one type to catch.
    EXPECT_THROW(prefs().getJsonMap("bad"), JsonTypeError) << c.name;
  }
}

TEST_F(PrefsTest, RemoveAndClear) {
  prefs().load(path_);
  prefs().setText("a", "1");
  prefs().setText("b", "2");
  prefs().setText("c", "3");
  prefs().remove("a");
  EXPECT_FALSE(prefs().contains("a"));
  EXPECT_EQ(prefs().getText("a", "gone"), "gone");
  EXPECT_EQ(prefs().keys().size(), 2);

  prefs().clear();
  EXPECT_TRUE(prefs().keys().isEmpty());
  prefs().unload();
  prefs().load(path_);  // cleared on disk too
  EXPECT_TRUE(prefs().keys().isEmpty());
  EXPECT_EQ(prefs().getText("b", "none"), "none");
}

}  // namespace
