/*
 * Checks how pictures are recognised, sized, compressed and stored, and how the save flows bring a
 * local or downloaded file to the place chosen in a dialog. The save tests replace the file
 * selector with a handler that records the offered name and replies with the fixture's answer, and
 * they download from a local DownloadServer. Results are read from the toasts, the log, the
 * written files and the server's request counts. Toasts and offered names add up over calls, so
 * they are cleared before a flow whose own ones are compared.
 */
#include <gtest/gtest.h>

#include <QtCore/QBuffer>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <QtGui/QImage>
#include <iostream>
#include <unistd.h>

#include "app/core/clock.h"
#include "app/core/log.h"
#include "app/core/safe_file.h"
#include "app/core/translations.h"
#include "app/media/download.h"
#include "app/media/file_cache_manager.h"
#include "app/media/image_ops.h"
#include "app/media/media_cache.h"
#include "app/media/save_flows.h"
#include "tavrin/channels.h"
#include "tests/media/download_server.h"
#include "tests/media/media_test_support.h"
#include "tests/support/full_disk.h"

namespace {

// The buffer writes straight into out. If Qt has no writer for the format, save() fails and the
// result is empty, so callers should check formats that come from a plugin.
QByteArray encoded(const QImage& image, const char* format) {
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, format);
  return out;
}

// A file that cannot be opened gives empty bytes, the same as an empty file, so compare the result
// with content that is not empty.
QByteArray readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(PictureFormat, MagicBytesInOrder) {
  // In a RIFF file bytes 4 to 7 hold a size, which plays no part here, and the kind follows in
  // bytes 8 to 11. All twelve bytes are needed, so the header cut to 11 is unknown.
  const QByteArray webpHeader = QByteArray("RIFF") + QByteArray(4, '\0') + "WEBP";
  const std::vector<std::pair<QByteArray, ImageType>> rows = {
      {QByteArray("\x89PNG", 4), ImageType::png},
      {QByteArray("\x89PN", 3), ImageType::unknown},
      {QByteArray("\xFF\xD8\xFF\xE0", 4), ImageType::jpg},
      {webpHeader, ImageType::webp},
      {webpHeader.left(11), ImageType::unknown},
      {QByteArray("RIFF") + QByteArray(4, '\0') + "WAVE", ImageType::unknown},
      {"GIF89a", ImageType::gif},
      {"GIF8", ImageType::gif},
      {"", ImageType::unknown},
      {"BM\0\0\0\0", ImageType::unknown},
  };
  // The texts are compared, not the enum values, so that a failure prints the names of both types.
  for (const auto& [bytes, type] : rows)
    EXPECT_EQ(imageTypeText(detectImageType(bytes)), imageTypeText(type)) << bytes.toHex().toStdString();
  EXPECT_EQ(imageTypeText(ImageType::webp), "ImageType.webp");
}

TEST(PictureFormat, ShorterSideAtMost1024) {
  // When the shorter side is over 1024 it becomes 1024 and the other side follows in proportion:
  // 3000x2000 gives 3000 * 1024 / 2000 = 1536 by 1024. 1025x4000 gives 3996.1, stored as 3996.
  // Smaller pictures are not enlarged, and a size with a zero side gives an invalid size.
  const std::vector<std::pair<QSize, QSize>> rows = {
      {{3000, 2000}, {1536, 1024}}, {{2000, 3000}, {1024, 1536}}, {{800, 600}, {800, 600}},
      {{1024, 1024}, {1024, 1024}}, {{1025, 4000}, {1024, 3996}}, {{5000, 1025}, {4995, 1024}},
      {{0, 10}, {}},
  };
  for (const auto& [in, out] : rows)
    EXPECT_EQ(jpegTargetSize(in), out) << in.width() << "x" << in.height();
}

using Pictures = TempFolderTest;

TEST_F(Pictures, CompressCropAndStore) {
  // File names are built from the time in milliseconds, so a fixed clock makes the paths below
  // predictable.
  FakeClock clock(1'800'000'000'123);
  QImage big(3000, 2000, QImage::Format_ARGB32);
  big.fill(Qt::red);
  const auto jpeg = waitFor(compressImage(big));
  ASSERT_TRUE(jpeg);
  EXPECT_EQ(detectImageType(*jpeg), ImageType::jpg);
  EXPECT_EQ(QImage::fromData(*jpeg).size(), QSize(1536, 1024));

  LogCapture logs;
  EXPECT_FALSE(waitFor(compressImage(QImage())));
  EXPECT_TRUE(logs.contains("压缩图片失败 "));

  const auto picked = waitFor(saveCroppedImage(cropImage(big, QRect(100, 100, 2500, 1800))));
  ASSERT_TRUE(picked);
  EXPECT_EQ(picked->path, imageCacheDir() + "/1800000000123_crop.jpg");
  EXPECT_EQ(picked->image_width, 2500) << "the size of the picture passed in";
  EXPECT_EQ(picked->image_height, 1800);
  // The stored file is smaller than the size reported above: 1800 shrinks to 1024, and 2500 * 1024
  // / 1800 gives 1422.
  EXPECT_EQ(QImage(picked->path).size(), QSize(1422, 1024));
  // The result refers to the picture by its path and carries no bytes of it.
  EXPECT_TRUE(picked->image.isEmpty());
  EXPECT_FALSE(picked->uploading);
  // The rectangle starts at x = 4000, outside the 3000 pixels of width, so nothing is left to
  // crop.
  EXPECT_TRUE(cropImage(big, QRect(4000, 0, 10, 10)).isNull());

  // Drops the compression error logged earlier, so that the next check sees only what saveFile
  // writes.
  logs.clear();
  EXPECT_EQ(saveFile({}), "");
  EXPECT_TRUE(logs.contains("saveFile error "));
  // Without options the name is the clock's time with .png, whatever the bytes are.
  EXPECT_EQ(saveFile("abc"), imageCacheDir() + "/1800000000123.png");
  SaveFileOptions missingParent;
  // A missing parent folder is not created; the save fails with an empty path.
  missingParent.path = tempPath("no/such/folder/x.png");
  EXPECT_EQ(saveFile("abc", missingParent), "");

  // A full disk fails the flush: the saved file keeps what it held, and no path is given.
  SaveFileOptions again;
  again.path = imageCacheDir() + "/1800000000123.png";
  // Answering false for a step makes that step fail; the others go on as usual.
  setReplaceFileHookForTests([](ReplaceStep step) { return step != ReplaceStep::flush; });
  EXPECT_EQ(saveFile("new bytes", again), "");
  // The hook is global to the process, so it must be taken out before anything else saves a file.
  setReplaceFileHookForTests({});
  QFile kept(again.path);
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  EXPECT_EQ(kept.readAll(), "abc");
}

// The save flows with the file selector answered by a fake: each row picks what the dialog
// answers and checks the name it offered, the toast and the file.
class SaveFlows : public TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    ASSERT_TRUE(server.start());
    // The handler captures this fixture while the registry outlives it, so TearDown has to remove
    // the handler before the fixture is gone.
    tavrin::ChannelRegistry::instance().setMethodHandler(
        "file_selector", [this](const QString& method, const QVariant& args, tavrin::MethodResult result) {
          ASSERT_EQ(method, "getSavePath");
          offered.append(args.toMap().value("suggestedName").toString());
          // A cancelled dialog is a successful reply with a null value, not an error.
          result(tavrin::ChannelReply::success(answer.isEmpty() ? QVariant() : QVariant(answer)));
        });
  }
  void TearDown() override {
    tavrin::ChannelRegistry::instance().setMethodHandler("file_selector", {});
    TempFolderTest::TearDown();
  }
  // Writes a file into the test's temporary folder, creating the folder if needed, and returns its
  // path.
  QString ownFile(const QString& name, const QByteArray& bytes) {
    const QString path = tempPath(name);
    QDir().mkpath(tempDir);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path;
  }

  DownloadServer server;
  QString answer;  // the dialog's choice; empty: cancelled
  QStringList offered;
};

TEST_F(SaveFlows, PicturesByFormatAndEveryFailureCode) {
  QImage wide(2000, 1500, QImage::Format_RGB32);
  wide.fill(Qt::blue);
  const QByteArray png = encoded(wide, "PNG");
  const QByteArray webp = encoded(wide, "WEBP");
  // Qt reads and writes WebP through a plugin. Without it the bytes would be empty and the WebP
  // rows would fail for a misleading reason.
  ASSERT_EQ(detectImageType(webp), ImageType::webp);
  server.put("pic.png", png);
  const QString fail = tr_("global_save_fail");

  struct Row {
    const char* name;
    QString source;
    QString answer;
    const char* offeredSuffix;  // nullptr: no dialog
    QString toast;
    ImageType saved;
    bool own = false;  // the program's own file (saveMediaFile), else a back-end text (saveMedia)
  };
  const QString success = tr_("global_action_success_save");
  const QString network = tr_("global_network_error") + "(3)";
  // The number in a toast tells which step failed. 1 is a picture that could not be converted and
  // 3 a source that gave no file, both before a dialog opens; 8 is a cancelled dialog and 9 a
  // target that could not be written. A back-end text naming a local file gets 3 even inside the
  // temporary folder, while the same kind of file passed as LocalFile::own is accepted.
  const std::vector<Row> rows = {
      {"own PNG", ownFile("a.png", png), tempPath("out/a.png"), ".png", success, ImageType::png, true},
      {"web PNG", server.url("pic.png"), tempPath("out/b.png"), ".png", success, ImageType::png},
      {"WebP is saved as JPEG", ownFile("w.webp", webp), tempPath("out/w.jpg"), ".jpg", success, ImageType::jpg, true},
      {"unknown bytes as PNG", ownFile("u.bin", "not a picture"), tempPath("out/u.png"), ".png", success, ImageType::unknown, true},
      {"broken WebP", ownFile("bad.webp", webp.left(40)), tempPath("out/bad.jpg"), nullptr, fail + "(1)", ImageType::unknown, true},
      {"a local file outside", outsideDir + "/x.png", tempPath("out/x.png"), nullptr, network, ImageType::unknown},
      {"a back-end text naming a temporary-folder file", ownFile("t.png", png), tempPath("out/t.png"), nullptr, network, ImageType::unknown},
      {"download fails", server.url("missing.png"), tempPath("out/m.png"), nullptr, network, ImageType::unknown},
      {"dialog cancelled", ownFile("c.png", png), "", ".png", fail + "(8)", ImageType::unknown, true},
      {"folder missing", ownFile("d.png", png), tempPath("no/such/d.png"), ".png", fail + "(9)", ImageType::unknown, true},
  };
  QDir().mkpath(tempPath("out"));
  // The outside file really exists, so its row fails because of where the file lies and not
  // because it is missing.
  QFile::copy(ownFile("o.png", png), outsideDir + "/x.png");
  for (const Row& row : rows) {
    offered.clear();
    overlays.toasts.clear();
    answer = row.answer;
    const bool ok = row.own ? waitFor(saveMediaFile(LocalFile::own(row.source))) : waitFor(saveMedia(row.source));
    EXPECT_EQ(ok, row.toast == success) << row.name;
    EXPECT_EQ(overlays.toasts, QStringList{row.toast}) << row.name;
    if (row.offeredSuffix) {
      ASSERT_EQ(offered.size(), 1) << row.name;
      // The offered name is a time in milliseconds, 13 digits, plus the suffix. The backslash
      // before the suffix makes its dot literal.
      EXPECT_TRUE(QRegularExpression("^\\d{13}\\" + QString(row.offeredSuffix) + "$").match(offered[0]).hasMatch())
          << row.name << ": " << offered[0].toStdString();
    } else {
      EXPECT_TRUE(offered.isEmpty()) << row.name;
    }
    // Unknown serves as "do not check the format": the one successful row that has it is compared
    // byte by byte after the loop.
    if (ok && row.saved != ImageType::unknown) {
      EXPECT_EQ(detectImageType(readAll(row.answer)), row.saved) << row.name;
    }
  }
  // The source is 2000x1500, so the width becomes 2000 * 1024 / 1500 = 1365.
  EXPECT_EQ(QImage(tempPath("out/w.jpg")).size(), QSize(1365, 1024)) << "re-encoded within the side limit";
  EXPECT_EQ(readAll(tempPath("out/u.png")), "not a picture") << "unknown bytes are kept as they are";
  // Ten rows end ten flows, and two of them also start a download, the web PNG and the missing
  // one, which makes 12. The refused local paths never reach a download.
  EXPECT_EQ(overlays.busyDismissed, int(rows.size()) + 2) << "every flow ends by dismissing the indicator, each download too";
}

TEST_F(SaveFlows, VideosAndEmptyAddresses) {
  const QByteArray video(300'000, 'v');
  server.put("clip.mp4", video);
  answer = tempPath("chosen.mp4");
  // The query goes to the server but is no part of the route, so the same file is found, and the
  // offered name leaves it out.
  EXPECT_TRUE(waitFor(saveVideo(server.url("clip.mp4?sign=1"))));
  EXPECT_EQ(offered, QStringList{"clip.mp4"});
  EXPECT_EQ(readAll(answer), video);

  overlays.toasts.clear();
  EXPECT_FALSE(waitFor(saveVideo(server.url("gone.mp4"))));
  // A video asks for its place first and downloads afterwards, so a failed download gives 9 here,
  // where a picture gives 3 without any dialog.
  EXPECT_EQ(overlays.toasts, QStringList{tr_("global_save_fail") + "(9)"}) << "download failed after a place was chosen";

  overlays.toasts.clear();
  answer.clear();
  EXPECT_FALSE(waitFor(saveVideo(server.url("clip.mp4"))));
  EXPECT_EQ(overlays.toasts, QStringList{tr_("global_save_fail") + "(8)"});
  // The single request is that of the first save; the cancelled one added none.
  EXPECT_EQ(server.requests("clip.mp4"), 1) << "nothing is fetched before a place is chosen";

  LogCapture logs;
  EXPECT_FALSE(waitFor(loadImage("")));
  EXPECT_TRUE(logs.contains("loadImage " + tr_("global_image_empty_url")));
}

// The cache folder's files but its index.
QStringList cachedFiles() {
  // Hidden files are listed too, so a leftover whose name starts with a dot cannot go unnoticed.
  QStringList files = QDir(imageCacheDir()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
  files.removeAll("libCachedImageData.json");
  return files;
}

// A video that cannot be saved says so as a video, leaves nothing beside the target, and
// takes the download made for it out of the cache; a copy the cache held before stays for
// whatever screen shows it. A saved one leaves no download behind either.
TEST_F(SaveFlows, AVideoThatIsNotSavedLeavesNoDownloadBehind) {
  const QByteArray video(3'000'000, 'v');
  server.put("clip.mp4", video);
  // A folder stands where the file should go, so the target cannot be opened for writing.
  QDir().mkpath(tempPath("out/taken.mp4"));
  QDir().mkpath(tempPath("locked"));
  struct Row {
    const char* name;
    std::string file;  // on the server
    QString target;
    bool cachedBefore;
    QString reason;  // empty: saved
    bool needsNonRoot = false;
  };
  const std::vector<Row> rows = {
      {"saved", "clip.mp4", tempPath("out/a.mp4"), false, ""},
      {"saved from the cache", "clip.mp4", tempPath("out/b.mp4"), true, ""},
      {"the target's folder is missing", "clip.mp4", tempPath("no/such/c.mp4"), false, "视频保存失败 cannot open"},
      {"the target is a folder", "clip.mp4", tempPath("out/taken.mp4"), false, "视频保存失败 cannot open"},
      {"the target's folder is read-only", "clip.mp4", tempPath("locked/d.mp4"), false,
       "视频保存失败 cannot open", true},
      {"a failed copy keeps what the cache held", "clip.mp4", tempPath("no/such/e.mp4"), true,
       "视频保存失败 cannot open"},
      {"the download fails", "gone.mp4", tempPath("out/f.mp4"), false, "视频下载失败"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Permission bits do not stop root, so the read-only row would save the file and fail the
    // test.
    if (row.needsNonRoot && ::geteuid() == 0) {
      std::cout << "[ SKIPPED  ] " << row.name << ": root writes into any folder\n";
      continue;
    }
    const QString url = server.url(QString::fromStdString(row.file));
    // Each row starts from an empty cache, or a copy left from an earlier row would spare the
    // download that this row expects.
    waitFor(clearImageCache());
    if (row.cachedBefore) {
      ASSERT_TRUE(waitFor(downloadFile(url)));
    }
    // The server's counts run on through all rows, so only the difference made by this row is
    // checked.
    const int asked = server.requests(row.file);
    const QStringList before = cachedFiles();
    ASSERT_EQ(before.size(), row.cachedBefore ? 1 : 0);
    // Read and enter, but no write: files can still be listed in the folder, but none created.
    QFile::setPermissions(tempPath("locked"), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    overlays.toasts.clear();
    answer = row.target;
    // Created inside the loop, so the check for exactly one error line counts this row alone.
    LogCapture logs;

    const bool saved = waitFor(saveVideo(url));
    EXPECT_EQ(server.requests(row.file) - asked, row.cachedBefore ? 0 : 1) << "a fresh cached copy is not fetched again";
    EXPECT_EQ(saved, row.reason.isEmpty());
    EXPECT_EQ(overlays.toasts,
              QStringList{row.reason.isEmpty() ? tr_("global_action_success_save") : tr_("global_save_fail") + "(9)"});
    if (!row.reason.isEmpty()) {
      EXPECT_EQ(logs.lines().filter("----- saveVideo error " + row.reason).size(), 1)
          << logs.lines().join("\n").toStdString();
    }
    // 图片 means picture: a failed video must not be logged in the words of the picture flow.
    EXPECT_TRUE(logs.lines().filter("图片").isEmpty()) << logs.lines().join("\n").toStdString();
    // One comparison covers both cases: without an earlier copy the folder is empty again, and
    // with one the same file name is still there.
    EXPECT_EQ(cachedFiles(), before);
    if (row.cachedBefore) {
      EXPECT_EQ(readAll(imageCacheDir() + "/" + before.value(0)), video);
      // The bytes on disk are not enough; the cache must also still know the file under its
      // address.
      EXPECT_TRUE(FileCacheManager::instance().cachedFile(url));
    }
    const QFileInfo target(row.target);
    if (saved) {
      EXPECT_EQ(readAll(row.target), video);
    } else if (target.dir().exists()) {
      // A part file would be named after the target with a dot and more behind it. The target's
      // own name has no such dot, so the folder standing at taken.mp4 is not counted.
      const QStringList beside = target.dir().entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
      EXPECT_TRUE(beside.filter(target.fileName() + ".").isEmpty()) << "a half-written copy: " << beside.join(", ").toStdString();
    }
    // Write access is given back so that the folder does not stay locked after the row.
    QFile::setPermissions(tempPath("locked"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  }
}

// A save target with no room left: the copy fails part-way, the target folder keeps no part
// of it, and the cache folder no download.
TEST_F(SaveFlows, AVideoSavedOnAFullDiskLeavesNothing) {
  FullDisk disk;
  // The small disk may not be available on this machine; the test is then skipped with the reason.
  if (!disk.isMounted()) GTEST_SKIP() << disk.why().toStdString();
  const QByteArray video(2'000'000, 'v');
  server.put("big.mp4", video);
  ASSERT_TRUE(disk.fill());
  answer = disk.path("big.mp4");
  LogCapture logs;
  EXPECT_FALSE(waitFor(saveVideo(server.url("big.mp4"))));
  EXPECT_EQ(overlays.toasts, QStringList{tr_("global_save_fail") + "(9)"});
  // The message is "cannot write", not "cannot open": the target could be created, and the copy
  // failed only when its bytes found no room.
  EXPECT_EQ(logs.lines().filter("----- saveVideo error 视频保存失败 cannot write").size(), 1)
      << logs.lines().join("\n").toStdString();
  // Only the file that fills the disk may remain, so neither the target nor a part of it is left.
  EXPECT_EQ(QDir(disk.path("")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList{".filler"});
  EXPECT_TRUE(cachedFiles().isEmpty()) << cachedFiles().join(", ").toStdString();
}

}  // namespace
