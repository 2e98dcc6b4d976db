// The model archive and the session store on real libzip and ONNX Runtime.
#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryFile>

#include "app/core/log.h"
#include "app/features/segmentation/edge_sam_service.h"
#include "app/features/segmentation/model_archive.h"
#include "app/features/segmentation/onnx_session.h"
#include "app/features/segmentation/segmentation_settings.h"
#include "app/widgets/dialogs/warning_dialog.h"
#include "tests/segmentation/fixture/fixture.h"
#include "tests/support/pump.h"

namespace {

// An empty result stands both for an empty file and for one that cannot be opened, so a test
// expecting no bytes must check separately that the file exists.
QByteArray readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Returns nothing because ASSERT needs a void function; a failure ends this helper but not the
// calling test. The file is flushed and closed when f goes out of scope.
void writeAll(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

// Hidden files are included so that a temporary with a leading dot would be seen too. The names
// come sorted, which lets tests compare them with a fixed list.
QStringList filesIn(const QString& dir) { return QDir(dir).entryList(QDir::Files | QDir::Hidden); }

// Unlike a fixture with ready models, this one places nothing: each test decides whether models,
// an archive or neither is there before the service first looks. The three paths follow the
// sandbox's model folder and the service's own file names.
class Store : public testing::Test {
 protected:
  SegmentationSandbox box;
  LogCapture logs;
  QString encoderFile() const { return QDir(box.modelDir()).filePath(EdgeSamService::kEncoderFileName); }
  QString decoderFile() const { return QDir(box.modelDir()).filePath(EdgeSamService::kDecoderFileName); }
  QString archiveCopy() const { return QDir(box.modelDir()).filePath(EdgeSamService::kArchiveCopyName); }
};

TEST(ArchivePassword, ComesFromTheSettingsFileUnlessTheEnvironmentGivesOne) {
  // Both variables are shared by the whole process, so they are saved here and put back at the end
  // for the tests that follow.
  const QByteArray savedPassword = qgetenv("TAVRIN_MODEL_ARCHIVE_PASSWORD");
  const QByteArray savedConfig = qgetenv("TAVRIN_CONFIG_FILE");
  // The environment takes precedence over the file, so it must be cleared before the two file
  // cases can show anything.
  qunsetenv("TAVRIN_MODEL_ARCHIVE_PASSWORD");
  qputenv("TAVRIN_CONFIG_FILE", TAVRIN_SOURCE_DIR "/data/config.json");
  EXPECT_EQ(modelArchivePassword(), "vindera");  // the shipped settings
  QTemporaryFile other;
  ASSERT_TRUE(other.open());
  other.write(R"({"model_archive_password": "from the file"})");
  // Closing writes the text out, while the file itself stays on disk until the object goes away.
  other.close();
  qputenv("TAVRIN_CONFIG_FILE", other.fileName().toUtf8());
  EXPECT_EQ(modelArchivePassword(), "from the file");
  // The settings file still names a different password here, which proves that the environment
  // wins.
  qputenv("TAVRIN_MODEL_ARCHIVE_PASSWORD", "from the environment");
  EXPECT_EQ(modelArchivePassword(), "from the environment");
  qputenv("TAVRIN_MODEL_ARCHIVE_PASSWORD", savedPassword);
  qputenv("TAVRIN_CONFIG_FILE", savedConfig);
}

TEST_F(Store, UnpacksAesTraditionalAndPlainEntries) {
  for (ZipCipher cipher : {ZipCipher::aes256, ZipCipher::traditional, ZipCipher::none}) {
    SCOPED_TRACE(int(cipher));
    const QString zip = QDir(box.scratch()).filePath("models.zip");
    ASSERT_TRUE(writeZip(zip, modelEntries(), "vindera", cipher));
    // Each cipher unpacks into a folder of its own, so files from an earlier round cannot make a
    // later one pass.
    const QString out = QDir(box.scratch()).filePath(QString("out%1").arg(int(cipher)));
    QDir().mkpath(out);
    const ArchiveUnpackResult r = unpackArchive(zip, out, unpackOptions());
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(readAll(QDir(out).filePath(EdgeSamService::kEncoderFileName)), fixtureModel("encoder"));
    EXPECT_EQ(readAll(QDir(out).filePath(EdgeSamService::kDecoderFileName)), fixtureModel("decoder"));
    EXPECT_EQ(filesIn(out).size(), 2);  // no temporary files left behind
  }
}

TEST_F(Store, WritesOnlyPlainNamesInsideTheFolder) {
  // The absolute path still points into the scratch folder, so even an entry that got out would
  // stay inside the sandbox.
  const QString outside = QDir(box.scratch()).filePath("abs_evil");
  const QString zip = QDir(box.scratch()).filePath("hostile.zip");
  // Five entries must be skipped: one climbing with a slash, one absolute, one in a subfolder, one
  // climbing with a backslash and the bare "..". The folder entry is no file, and the last two
  // have plain names and must be written, even the one without content.
  ASSERT_TRUE(writeZip(zip,
                       {{"../evil", "x"}, {outside, "x"}, {"sub/evil", "x"}, {"..\\evil", "x"}, {"..", "x"},
                        {"models/", {}, true}, {"empty.onnx", {}}, {"kept.onnx", "model"}},
                       "vindera", ZipCipher::aes256));
  // The target lies one level deeper so that "../evil" would land in inner, where the check below
  // looks for it.
  const QString out = QDir(box.scratch()).filePath("inner/out");
  QDir().mkpath(out);
  const ArchiveUnpackResult r = unpackArchive(zip, out, unpackOptions());
  // Skipped names do not fail the archive; they are only logged, and the remaining entries are
  // still written.
  ASSERT_TRUE(r.ok) << r.error.toStdString();
  EXPECT_EQ(filesIn(out), (QStringList{"empty.onnx", "kept.onnx"}));
  EXPECT_EQ(QDir(out).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList());  // no folder made
  // The listing above has shown that the file exists, so no bytes here means an empty file and not
  // a missing one.
  EXPECT_EQ(readAll(QDir(out).filePath("empty.onnx")), QByteArray());
  EXPECT_FALSE(QFile::exists(QDir(box.scratch()).filePath("inner/evil")));
  EXPECT_FALSE(QFile::exists(outside));
  EXPECT_EQ(r.log.filter("EdgeSAM 跳过条目: ").size(), 5);
  EXPECT_EQ(r.log.filter("models/").size(), 0);  // folder entries are passed over quietly
}

TEST_F(Store, AFailedWriteLeavesNoModelUnderItsFinalName) {
  const QString zip = QDir(box.scratch()).filePath("models.zip");
  std::vector<ZipEntry> entries = modelEntries();
  // At 4 KiB a buffer this entry takes 16 writes, so it cannot be finished by the fourth write of
  // the archive.
  entries[1].bytes = QByteArray(64 * 1024, 'm');  // several buffers of 4 KiB
  ASSERT_TRUE(writeZip(zip, entries, "vindera", ZipCipher::aes256));
  const struct {
    const char* name;
    int failAtCall;  // the buffer write that fails, counted over the whole archive
    bool encoderKept;
  } cases[] = {{"first entry", 1, false}, {"middle of the second entry", 4, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString out = QDir(box.scratch()).filePath(c.name);
    QDir().mkpath(out);
    int calls = 0;
    ArchiveUnpackOptions options = unpackOptions();
    // The small buffer splits the second entry into several writes. The fourth write belongs to
    // that entry only as long as the encoder fixture needs no more than three.
    options.bufferBytes = 4096;
    // Returning false makes the write fail. With failAtCall 4 the calls 1, 2 and 3 pass and the
    // fourth is refused; with 1 the very first is.
    options.beforeWrite = [&](qint64) { return ++calls < c.failAtCall; };
    const ArchiveUnpackResult r = unpackArchive(zip, out, options);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.error.contains("write failed")) << r.error.toStdString();
    // An entry finished before the failure keeps its final name, while the one being written never
    // gets it. A folder can thus hold one model of the two after a failed unpack.
    EXPECT_EQ(QFile::exists(QDir(out).filePath(EdgeSamService::kEncoderFileName)), c.encoderKept);
    EXPECT_FALSE(QFile::exists(QDir(out).filePath(EdgeSamService::kDecoderFileName)));
    // Counting all files also shows that the unfinished entry left no temporary behind.
    EXPECT_EQ(filesIn(out).size(), c.encoderKept ? 1 : 0);
  }
}

TEST_F(Store, AnInterruptedUnpackLeavesNoModelAndTheNextStartUnpacksAgain) {
  ASSERT_TRUE(box.installArchive(modelEntries()));
  // Refuses every write, so the unpack stops at its first buffer.
  edgeSam().setArchiveWriteFaultForTests([](qint64) { return false; });
  EXPECT_EQ(waitFor(edgeSam().encoderSession()), nullptr);
  EXPECT_TRUE(logs.contains("解压失败: "));
  // The copied archive stays after a failure, but it does not count as a model.
  EXPECT_EQ(filesIn(box.modelDir()), QStringList{EdgeSamService::kArchiveCopyName});  // no model, no temporary

  edgeSam().setArchiveWriteFaultForTests({});
  // There is no release() in between: a failed attempt is not remembered, and the next request for
  // a session starts over.
  EXPECT_NE(waitFor(edgeSam().encoderSession()), nullptr);
  // The second attempt copied the asset again although the first copy was still there.
  EXPECT_EQ(edgeSam().stats().archiveCopies, 2);
  EXPECT_EQ(readAll(decoderFile()), fixtureModel("decoder"));
}

TEST_F(Store, BothModelsPresentMeansTheAssetIsNotRead) {
  box.placeModels(fixtureModel("encoder"), fixtureModel("decoder"));
  // An archive without entries could not supply the models, so a session is only possible from the
  // files already in place.
  ASSERT_TRUE(box.installArchive({}, "vindera"));  // would fail if it were read
  EXPECT_NE(waitFor(edgeSam().encoderSession()), nullptr);
  EXPECT_NE(waitFor(edgeSam().decoderSession()), nullptr);
  EXPECT_EQ(edgeSam().stats().archiveCopies, 0);
  EXPECT_FALSE(logs.contains("开始解压"));
  EXPECT_EQ(box.openDialogs(), 0);
}

TEST_F(Store, OneModelMissingReplacesBoth) {
  QDir().mkpath(box.modelDir());
  // These bytes are no model, so the encoder session at the end can only come from the unpacked
  // file.
  writeAll(encoderFile(), "stale encoder");
  ASSERT_TRUE(box.installArchive(modelEntries()));
  // Asking for the files alone is enough to trigger the unpacking; no session is needed.
  const EdgeSamModelFiles files = waitFor(edgeSam().modelFiles());
  EXPECT_EQ(files.encoder, encoderFile());
  EXPECT_EQ(readAll(encoderFile()), fixtureModel("encoder"));
  EXPECT_EQ(readAll(decoderFile()), fixtureModel("decoder"));
  // The copy is removed once the unpack has succeeded, in contrast to a failed one, where it
  // stays.
  EXPECT_FALSE(QFile::exists(archiveCopy()));
  EXPECT_TRUE(logs.contains("EdgeSAM 文件: " + archiveCopy() + " 开始解压"));
  EXPECT_TRUE(logs.contains("EdgeSAM 解压路径: " + decoderFile()));
  EXPECT_TRUE(logs.contains("解压完成: "));
  EXPECT_EQ(edgeSam().stats().archiveCopies, 1);
  EXPECT_NE(waitFor(edgeSam().encoderSession()), nullptr);
}

TEST_F(Store, AnArchiveThatCannotBeUnpackedWarnsAndIsTriedAgain) {
  const QString otherSettings = QDir(box.scratch()).filePath("config.json");
  // Valid settings without a password entry, for the case where none can be found.
  writeAll(otherSettings, "{}");
  enum class Damage { wrongPassword, wrongTraditionalPassword, noPassword, truncated, corrupted };
  const std::pair<const char*, Damage> cases[] = {{"wrong AES password", Damage::wrongPassword},
                                                  {"wrong traditional password", Damage::wrongTraditionalPassword},
                                                  {"no password setting", Damage::noPassword},
                                                  {"truncated archive", Damage::truncated},
                                                  {"corrupted entry", Damage::corrupted}};
  const QByteArray savedConfig = qgetenv("TAVRIN_CONFIG_FILE");
  for (const auto& [name, damage] : cases) {
    SCOPED_TRACE(name);
    edgeSam().release();
    // The previous case's failure left its copy behind; it is removed so that the check for the
    // copy below speaks of this case.
    QFile::remove(archiveCopy());
    logs.clear();
    // The counter runs on through release(), so each case compares with its value at the start.
    const int copiesBefore = edgeSam().stats().archiveCopies;
    const ZipCipher cipher = damage == Damage::wrongTraditionalPassword ? ZipCipher::traditional : ZipCipher::aes256;
    const bool wrong = damage == Damage::wrongPassword || damage == Damage::wrongTraditionalPassword;
    ASSERT_TRUE(box.installArchive(modelEntries(), wrong ? "not the password" : "vindera", cipher));
    if (damage == Damage::noPassword) {
      // The password is taken from both sources: the variable is unset and the settings file has
      // none. The end of the loop restores both before the next case.
      qunsetenv("TAVRIN_MODEL_ARCHIVE_PASSWORD");
      qputenv("TAVRIN_CONFIG_FILE", otherSettings.toUtf8());
    }
    QByteArray bytes = readAll(box.assetArchive());
    // A zip keeps its directory at the end, so cutting the file in half takes the directory away.
    if (damage == Damage::truncated) bytes.truncate(bytes.size() / 2);
    // Flips bits in the 40 bytes from 100 to 139, near the start of the archive. Its directory at
    // the end is untouched, so the damage shows only when the entry is read.
    if (damage == Damage::corrupted)
      for (int i = 100; i < 140; ++i) bytes[i] = char(bytes[i] ^ 0x5A);
    // The damage goes into the asset, not the copy, because each attempt copies the asset afresh.
    writeAll(box.assetArchive(), bytes);
    // Dialogs of earlier cases still count as open, so only the difference tells what this case
    // added.
    const int dialogsBefore = box.openDialogs();

    EXPECT_EQ(waitFor(edgeSam().encoderSession()), nullptr);
    EXPECT_TRUE(logs.contains("解压失败: "));
    // The run must end at the unpacking, before any session is tried.
    EXPECT_FALSE(logs.contains("Error creating ONNX session: "));
    EXPECT_TRUE(QFile::exists(archiveCopy()));
    EXPECT_FALSE(QFile::exists(encoderFile()));
    EXPECT_EQ(warningMessage().get(), "圈选环境初始化失败");
    EXPECT_EQ(box.openDialogs(), dialogsBefore + 1);

    EXPECT_EQ(waitFor(edgeSam().encoderSession()), nullptr);  // tries again from the start
    // Two requests, two copies: the failure was not kept, and the copy left behind was not reused.
    EXPECT_EQ(edgeSam().stats().archiveCopies, copiesBefore + 2);
    // Checks every line captured in this case, since an error message could easily carry the
    // password into the log.
    for (const QString& line : logs.lines()) EXPECT_FALSE(line.contains("vindera")) << line.toStdString();
    qputenv("TAVRIN_MODEL_ARCHIVE_PASSWORD", "vindera");
    qputenv("TAVRIN_CONFIG_FILE", savedConfig);
  }
}

TEST_F(Store, NoArchiveOrAnEmptyOneWarnsWithoutASession) {
  const struct {
    const char* name;
    QByteArray archive;  // none: no asset at all
  } cases[] = {{"no asset", {}}, {"empty archive", QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0')}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    logs.clear();
    // An empty value means that no asset is installed. That case has to come first, because the
    // cases share one sandbox and the second one leaves its 22-byte archive there.
    if (!c.archive.isEmpty()) {
      QDir().mkpath(QFileInfo(box.assetArchive()).path());
      writeAll(box.assetArchive(), c.archive);
    }
    const int dialogsBefore = box.openDialogs();
    EXPECT_EQ(waitFor(edgeSam().decoderSession()), nullptr);
    // A missing asset and an archive without models look the same to the user: one more dialog
    // with the same text, and no session.
    EXPECT_EQ(box.openDialogs(), dialogsBefore + 1);
    EXPECT_EQ(warningMessage().get(), "圈选环境初始化失败");
  }
}

TEST_F(Store, ModelsTheRuntimeRefusesAreLoggedWithoutADialog) {
  const QByteArray encoder = fixtureModel("encoder");
  const std::pair<const char*, QByteArray> cases[] = {{"truncated model", encoder.left(encoder.size() / 2)},
                                                      {"not a model", "just some text, no protobuf"},
                                                      {"empty file", QByteArray()}};
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    logs.clear();
    // Both files exist, even the one with no content, so nothing is unpacked and the bytes reach
    // the runtime as they are.
    box.placeModels(bytes, fixtureModel("decoder"));
    EXPECT_EQ(waitFor(edgeSam().encoderSession()), nullptr);
    EXPECT_TRUE(logs.contains("Error creating ONNX session: "));
    // The dialog belongs to the unpacking; a model that the runtime refuses is only logged.
    EXPECT_EQ(box.openDialogs(), 0);
    EXPECT_NE(waitFor(edgeSam().decoderSession()), nullptr);  // the other model is fine
    // Ends the lifetime so that the next case loads its own encoder file and makes a new decoder
    // session.
    edgeSam().release();
  }
}

TEST_F(Store, TheEnvironmentIsMadeOncePerLifetimeEvenWhenItFails) {
  // Captures by reference and counts anew at each call, so it covers all the lifetimes of this
  // test.
  auto versionLines = [&] { return logs.lines().filter("EdgeSAM 初始化 version: ").size(); };
  waitFor(edgeSam().ensureInitialized());
  waitFor(edgeSam().ensureInitialized());
  EXPECT_EQ(versionLines(), 1);
  EXPECT_TRUE(logs.lines().filter("EdgeSAM 初始化 version: ").first().contains(QRegularExpression(": \\d+\\.\\d+")));

  edgeSam().release();
  EXPECT_FALSE(edgeSam().isInitialized());
  // Set after the release, since the failure is meant for the next environment made, and it
  // applies to that one only.
  edgeSam().failNextEnvironmentForTests();
  waitFor(edgeSam().ensureInitialized());
  // Initialized means that the attempt was made, not that it succeeded; callers learn of the
  // failure when they get no session.
  EXPECT_TRUE(edgeSam().isInitialized());
  EXPECT_TRUE(logs.contains("EdgeSAM 初始化失败: "));
  const qsizetype linesAfterFailure = logs.lines().size();
  waitFor(edgeSam().ensureInitialized());  // not retried
  // The total number of lines is compared, so neither a second failure nor a late success could go
  // unnoticed.
  EXPECT_EQ(logs.lines().size(), linesAfterFailure);
  box.placeModels(fixtureModel("encoder"), fixtureModel("decoder"));
  // The models are in place by now, so the missing session can only be due to the environment.
  EXPECT_EQ(waitFor(edgeSam().encoderSession()), nullptr);
  EXPECT_TRUE(logs.contains("Error creating ONNX session: no ONNX Runtime environment"));

  edgeSam().release();
  waitFor(edgeSam().ensureInitialized());
  // The failed lifetime logged no version line, so three lifetimes give two. Only a release() made
  // the new attempt possible.
  EXPECT_EQ(versionLines(), 2);
  EXPECT_NE(waitFor(edgeSam().encoderSession()), nullptr);
}

// The runtime is loaded when segmentation is first used; a library that is missing or is no
// ONNX Runtime ends there, as an environment that failed, and leaves no session.
TEST_F(Store, AMissingOrUnusableRuntimeLibraryFailsTheEnvironmentOnly) {
  // The file has the name of a runtime library but holds plain text, so it is found and then
  // cannot be loaded.
  const QString text = QDir(box.scratch()).filePath("libonnxruntime.so.1");
  writeAll(text, "not a library");
  // The three cases fail at different steps: no file at the path, a file that is no library, and a
  // real library, found by its bare name, that does not offer what ONNX Runtime does.
  const std::pair<const char*, QString> cases[] = {{"missing", QDir(box.scratch()).filePath("nothing/libonnxruntime.so.1")},
                                                   {"not a library", text},
                                                   {"another library", QStringLiteral("libz.so.1")}};
  box.placeModels(fixtureModel("encoder"), fixtureModel("decoder"));
  for (const auto& [name, file] : cases) {
    SCOPED_TRACE(name);
    logs.clear();
    // The library is chosen per lifetime, so the service is released before another file is set.
    edgeSam().release();
    setOnnxRuntimeLibraryForTests(file);
    waitFor(edgeSam().ensureInitialized());
    EXPECT_TRUE(logs.contains("EdgeSAM 初始化失败: ONNX Runtime " + file));
    EXPECT_EQ(waitFor(edgeSam().encoderSession()), nullptr);
    EXPECT_TRUE(logs.contains("Error creating ONNX session: no ONNX Runtime environment"));
    // With both models present there was nothing to unpack, and a runtime that cannot be loaded
    // does not open the dialog by itself.
    EXPECT_EQ(box.openDialogs(), 0);
  }
  // Takes the override back and starts another lifetime. The session made at the end shows that
  // three failed loads do not keep the real runtime from working in the same process, and later
  // tests find it in its usual state.
  setOnnxRuntimeLibraryForTests({});
  edgeSam().release();
  waitFor(edgeSam().ensureInitialized());
  EXPECT_NE(waitFor(edgeSam().encoderSession()), nullptr);
}

}  // namespace
