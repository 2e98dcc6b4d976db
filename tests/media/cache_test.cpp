/*
 * Exercises the media cache on real files in temporary folders: what its size counts, which paths
 * may be deleted or handed out, and how downloads are stored, limited, evicted and logged.
 * Downloads come from servers on loopback, and waitFor() or pumpUntil() turns the event loop until
 * their tasks move on. A FakeClock stands in for time, with advance() firing timers and
 * setWallMs() ageing entries, so days and time-outs pass at once. The tests share one
 * FileCacheManager and compare absolute counts, so each needs a cache that is empty when it
 * starts.
 */
#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtGui/QImage>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>
#include <memory>
#include <string>
#include <vector>

#include "app/backend/http_types.h"
#include "app/core/clock.h"
#include "app/core/log.h"
#include "app/media/download.h"
#include "app/media/file_cache_manager.h"
#include "app/media/image_provider.h"
#include "app/media/media_cache.h"
#include "app/media/media_source.h"
#include "app/media/temp_folder.h"
#include "tests/backend/draw_studio.h"
#include "tests/backend/local_backend.h"
#include "tests/media/download_server.h"
#include "tests/media/media_test_support.h"

namespace {

// Makes the parent folders first, so callers can name deep paths directly. A failed open records a
// fatal failure but returns only from this helper; the calling test goes on.
void writeFile(const QString& path, qint64 bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
  f.write(QByteArray(bytes, 'x'));
}

using CacheFolder = TempFolderTest;

TEST_F(CacheFolder, IsMadeOnceAndMeasured) {
  // Capturing starts before the first imageCacheDir() call, since that is the call expected to
  // make the folder and log it.
  LogCapture logs;
  const QString dir = imageCacheDir();
  EXPECT_EQ(dir, QDir(tempDir).filePath("libCachedImageData"));
  EXPECT_TRUE(QFileInfo(dir).isDir());
  EXPECT_EQ(imageCacheDir(), dir);
  EXPECT_EQ(logs.lines().filter("cacheDir ").size(), 1) << "the folder is logged once, not per picture";
  EXPECT_EQ(generateCacheFileNameByName("a.png"), dir + "/a.png");
  EXPECT_FALSE(QFileInfo::exists(dir + "/a.png"));
  EXPECT_EQ(QFile::permissions(tempDir) & (QFile::ReadOther | QFile::ReadGroup), 0) << "for this user only";
  EXPECT_EQ(waitFor(imageCacheSizeMb()), "0.00");
  writeFile(dir + "/one.bin", 1024 * 1024);
  // The second file lies two folders down, so the total is right only if the walk goes into
  // subfolders. 1024 KiB plus 522 KiB is 1546 KiB, or 1.5098 MB, shown as 1.51; without the extra
  // 10 KiB it would be 1.50.
  writeFile(dir + "/deep/er/two.bin", 512 * 1024 + 10 * 1024);
  EXPECT_EQ(waitFor(imageCacheSizeMb()), "1.51");
}

// The settings page's clear-all over a folder that holds links out of it: a link counts 0,
// is not walked, and goes as a link while its target stays.
TEST_F(CacheFolder, ClearAllAndSizeNeverFollowLinksOut) {
  const QString dir = imageCacheDir();
  writeFile(dir + "/a.bin", 1000);
  writeFile(dir + "/sub/b.bin", 2000);
  writeFile(outsideDir + "/big.bin", 5'000'000);
  writeFile(outsideDir + "/tree/c.bin", 7000);
  ASSERT_TRUE(QFile::link(outsideDir + "/big.bin", dir + "/big-link.bin"));
  ASSERT_TRUE(QFile::link(outsideDir + "/tree", dir + "/sub/tree-link"));
  // The target of this link was never made. QFileInfo::exists() follows links and says no for it,
  // so a clear-all that asked that first would leave the link behind.
  ASSERT_TRUE(QFile::link(outsideDir + "/gone", dir + "/dangling"));

  // The exact byte count is needed here because 3000 bytes round to 0.00 MB. Following the link to
  // the big file alone would add 5,000,000 bytes and show at least 4.77.
  EXPECT_DOUBLE_EQ(folderBytes(dir), 3000.0);
  EXPECT_EQ(waitFor(imageCacheSizeMb()), "0.00");

  EXPECT_TRUE(waitFor(clearImageCache()));
  // The System flag makes the listing include links whose target is missing; without it the
  // dangling link could survive unnoticed.
  EXPECT_TRUE(QDir(dir).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System));
  EXPECT_EQ(QFileInfo(outsideDir + "/big.bin").size(), 5'000'000);
  EXPECT_TRUE(QFileInfo::exists(outsideDir + "/tree/c.bin"));
}

TEST_F(CacheFolder, DeletesOnlyPlainFilesInsideTheTemporaryFolder) {
  const QString cache = imageCacheDir();
  writeFile(tempPath("own.jpg"), 10);
  writeFile(cache + "/crop.jpg", 10);
  writeFile(outsideDir + "/picked.jpg", 10);
  writeFile(tempDir + "-sibling/f.jpg", 10);  // shares the folder's name as a prefix
  ASSERT_TRUE(QFile::link(outsideDir + "/picked.jpg", tempPath("link.jpg")));
  ASSERT_TRUE(QFile::link(outsideDir, tempPath("linkdir")));
  QDir().mkpath(tempPath("folder"));

  struct Row {
    const char* name;
    QString path;
    QString watched;  // the file that must go or stay
    bool deleted;
  };
  // The cases run in order over one set of files. Most of the refused ones reach the same
  // picked.jpg by different routes, so it has to outlive them all, and a case that deleted it
  // would also fail the later ones that watch it. The sibling case fails if the folder is compared
  // as a bare string prefix, without a separator after its name.
  const std::vector<Row> rows = {
      {"own file", tempPath("own.jpg"), tempPath("own.jpg"), true},
      {"file in the cache", cache + "/crop.jpg", cache + "/crop.jpg", true},
      {"the user's pick", outsideDir + "/picked.jpg", outsideDir + "/picked.jpg", false},
      {"\"..\" out of the folder", tempDir + "/../outside/picked.jpg", outsideDir + "/picked.jpg", false},
      {"a name-prefix sibling", tempDir + "-sibling/f.jpg", tempDir + "-sibling/f.jpg", false},
      {"a link to a pick", tempPath("link.jpg"), outsideDir + "/picked.jpg", false},
      {"through a linked folder", tempPath("linkdir/picked.jpg"), outsideDir + "/picked.jpg", false},
      {"a folder", tempPath("folder"), tempPath("folder"), false},
      {"a relative path", "picked.jpg", outsideDir + "/picked.jpg", false},
      {"empty", "", outsideDir + "/picked.jpg", false},
  };
  for (const Row& row : rows) {
    deleteFileByPath(row.path);
    EXPECT_EQ(!QFileInfo::exists(row.watched), row.deleted) << row.name;
  }
  EXPECT_TRUE(QFileInfo(tempPath("link.jpg")).isSymLink()) << "the link itself stays too";

  LogCapture logs;
  deleteFileByPath(outsideDir + "/picked.jpg");
  EXPECT_EQ(logs.lines().size(), 2) << "outside: the boundary and the path, nothing more";
  logs.clear();
  // A path inside the folder passes the boundary, so it logs one line more than a refused one.
  // That the file is already gone is not reported as an error.
  deleteFileByPath(tempPath("missing.jpg"));
  EXPECT_EQ(logs.lines().filter("deleteFileByPath ").size(), 3);
  EXPECT_TRUE(logs.lines().filter("deleteFileByPath err").isEmpty());
}

// Texts from the back end name web addresses and assets, never a local file; the program's own
// records reach files only inside the temporary folder.
TEST_F(CacheFolder, BackEndTextsNameOnlyWebAddressesAndAssets) {
  DownloadServer server;
  ASSERT_TRUE(server.start());
  server.put("p.png", pngBytes(4, 4));
  QTemporaryDir assets;
  writeFile(assets.filePath("images/logo.png"), 10);
  // Asset texts are resolved against this folder: \"assets/images/logo.png\" becomes
  // images/logo.png inside it, the file written just above.
  setAssetsDirForTests(assets.path());
  writeFile(tempPath("own.mp4"), 10);
  writeFile(outsideDir + "/secret.txt", 10);

  struct Row {
    const char* name;
    QString text;
    MediaTextKind kind;
    bool gives;  // downloadFile gives a file
  };
  const std::vector<Row> rows = {
      {"http address", server.url("p.png"), MediaTextKind::Remote, true},
      {"https address", "https://cdn.example.com/a.png", MediaTextKind::Remote, false /* no network */},
      {"asset", "assets/images/logo.png", MediaTextKind::Asset, true},
      {"asset leaving its folder", "assets/../../secret.txt", MediaTextKind::Refused, false},
      // A renew text naming a file the program made for another work gives no file.
      {"temporary-folder file", tempPath("own.mp4"), MediaTextKind::Refused, false},
      {"any other local file", outsideDir + "/secret.txt", MediaTextKind::Refused, false},
      {"file address", "file://" + outsideDir + "/secret.txt", MediaTextKind::Refused, false},
      {"other scheme", "ftp://example.com/a.png", MediaTextKind::Refused, false},
      {"address without host", "http:///etc/passwd", MediaTextKind::Refused, false},
      {"upper-case scheme", "HTTP://example.com/a.png", MediaTextKind::Refused, false},
      {"relative path", "secret.txt", MediaTextKind::Refused, false},
      {"empty", "", MediaTextKind::Refused, false},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(mediaTextKind(row.text), row.kind) << row.name;
    // The https row is checked for its kind only. A download would need a real network, so its
    // last column is not read.
    if (row.text.startsWith("https://cdn.")) continue;
    const auto file = waitFor(downloadFile(row.text));
    EXPECT_EQ(file.has_value(), row.gives) << row.name;
    // An asset is handed out where it lies, so its path can be checked. A remote file is a copy in
    // the cache, for which this test expects no particular name.
    if (file && row.kind != MediaTextKind::Remote) {
      EXPECT_TRUE(file->path().endsWith("images/logo.png")) << row.name;
    }
  }
  setAssetsDirForTests({});

  // Paths the program stored in its own records are files only inside the temporary folder.
  ASSERT_TRUE(QFile::link(outsideDir + "/secret.txt", tempPath("link.txt")));
  const std::vector<std::pair<const char*, QString>> stored = {
      {"temporary-folder file", tempPath("own.mp4")},
      {"any other local file", outsideDir + "/secret.txt"},
      {"climbing out with ..", tempPath("../secret.txt")},
      {"a link out of the folder", tempPath("link.txt")},
      {"an address", server.url("p.png")},
      {"empty", ""},
  };
  for (const auto& [name, path] : stored) {
    const std::optional<LocalFile> file = storedRecordFile(path);
    // Just one of the stored paths may come back as a file, and it comes back unchanged. Even an
    // address that downloads well above is refused here, because records name local files only.
    EXPECT_EQ(file.has_value(), path == tempPath("own.mp4")) << name;
    if (file) {
      EXPECT_EQ(file->path(), path) << name;
    }
  }
}

class Downloads : public TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    ASSERT_TRUE(server.start());
  }
  DownloadServer server;
};

TEST_F(Downloads, StoreInTheCacheAndServeTheCopy) {
  const QByteArray bytes = pngBytes(8, 8);
  server.put("a.png", bytes);
  std::vector<std::pair<qint64, qint64>> progress;
  DownloadOptions options;
  options.onProgress = [&](qint64 r, qint64 t) { progress.emplace_back(r, t); };
  // The query belongs to the address but not to the file name: the copy still ends in .png, and
  // the server counts the request under plain a.png.
  const auto file = waitFor(downloadFile(server.url("a.png?sign=abc"), options));
  ASSERT_TRUE(file);
  EXPECT_TRUE(file->path().startsWith(imageCacheDir() + "/"));
  EXPECT_TRUE(file->path().endsWith(".png"));
  QFile f(file->path());
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), bytes);
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.back(), std::make_pair(qint64(bytes.size()), qint64(bytes.size())));

  LogCapture logs;
  EXPECT_EQ(waitFor(downloadFile(server.url("a.png?sign=abc"))), file);
  EXPECT_EQ(server.requests("a.png"), 1) << "the second call is served from the cache";
  EXPECT_FALSE(logs.contains("sign=abc")) << "a signed query is not logged";

  // A chunked reply carries no Content-Length, so the client cannot know the total while the bytes
  // arrive.
  server.put("chunked.bin", QByteArray(20000, 'z'), /*chunked=*/true);
  progress.clear();
  ASSERT_TRUE(waitFor(downloadFile(server.url("chunked.bin"), options)));
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.back().second, 1) << "an unknown total reports 1";

  logs.clear();
  DownloadOptions loading;
  loading.showLoading = true;
  EXPECT_FALSE(waitFor(downloadFile(server.url("missing.png"), loading)));
  // The indicator is dismissed once even though the download failed; otherwise it could stay on
  // screen after an error.
  EXPECT_EQ(overlays.busyDismissed, 1);
  EXPECT_FALSE(logs.lines().filter(QRegularExpression("^downloadFile .*404")).isEmpty()) << logs.lines().join("\n").toStdString();
  // The two entries are a.png and chunked.bin. Neither the repeated call nor the 404 adds one.
  EXPECT_EQ(FileCacheManager::instance().entryCount(), 2);
}

TEST_F(Downloads, BusyIndicatorOnlyAfterHalfASecond) {
  FakeClock clock;
  server.put("quick.png", pngBytes(2, 2));
  DownloadOptions loading;
  loading.showLoading = true;
  ASSERT_TRUE(waitFor(downloadFile(server.url("quick.png"), loading)));
  // The fake clock stood still during the download, so the indicator's timer could not fire then.
  // Moving past 500 ms now shows that finishing the download cancelled it.
  clock.advance(2000);
  EXPECT_EQ(overlays.busyShown, 0) << "a download within 500 ms shows no indicator";
  EXPECT_EQ(overlays.busyDismissed, 1);

  server.put("slow.png", pngBytes(2, 2), false, /*held=*/true);
  Task<std::optional<LocalFile>> slow = downloadFile(server.url("slow.png"), loading);
  // Once the request has reached the server the download is known to be under way, so the clock
  // steps below are measured against a running timer: 499 ms must show nothing, and one more makes
  // 500.
  ASSERT_TRUE(pumpUntil([&] { return server.inFlight() == 1; }));
  clock.advance(499);
  EXPECT_EQ(overlays.busyShown, 0);
  clock.advance(1);
  EXPECT_EQ(overlays.busyShown, 1);
  server.release();
  EXPECT_TRUE(waitFor(slow));
  // The count carries over from the quick download: one dismissal each, whether or not the
  // indicator was ever shown.
  EXPECT_EQ(overlays.busyDismissed, 2);
}

TEST_F(Downloads, AtMostTenAtATime) {
  // Two servers: the network layer itself keeps to six connections per host and port.
  DownloadServer other;
  ASSERT_TRUE(other.start());
  std::vector<Task<std::optional<LocalFile>>> tasks;
  for (int i = 0; i < 13; ++i) {
    // Even numbers go to one server and odd to the other. The first ten split five and five, below
    // six per host, so it is the cache manager's own limit that holds back the remaining three.
    DownloadServer& s = i % 2 ? other : server;
    s.put("held" + std::to_string(i), QByteArray(10, 'h'), false, true);
    tasks.push_back(downloadFile(s.url(QString("held%1").arg(i))));
  }
  auto inFlight = [&] { return server.inFlight() + other.inFlight(); };
  ASSERT_TRUE(pumpUntil([&] { return inFlight() == 10; }));
  // Reaching ten does not prove a limit, as an eleventh request could still be on its way. The
  // extra 100 ms of real time gives it the chance to arrive.
  pumpFor(100);
  EXPECT_EQ(inFlight(), 10);
  EXPECT_EQ(FileCacheManager::instance().waitingDownloads(), 3);
  server.release();
  other.release();
  for (auto& t : tasks) EXPECT_TRUE(waitFor(t));
  EXPECT_EQ(FileCacheManager::instance().runningDownloads(), 0);
}

// A full cache whose entries were touched "later" than now (the clock went back, or another
// run's entries) keeps the file it has just fetched.
TEST_F(Downloads, TheFileJustFetchedStaysWhenTheClockWentBack) {
  FakeClock clock;
  std::vector<Task<std::optional<LocalFile>>> tasks;
  for (int i = 0; i < FileCacheManager::kMaxEntries; ++i) {
    server.put("f" + std::to_string(i), QByteArray::number(i));
    tasks.push_back(downloadFile(server.url(QString("f%1").arg(i))));
  }
  for (auto& t : tasks) ASSERT_TRUE(waitFor(t));
  // The new entry is stamped a day earlier than the full set already there, so by time alone it
  // looks like the least recently used. Eviction has to spare it and drop another entry, which
  // keeps the count at the maximum.
  clock.setWallMs(clock.wallMs() - 24LL * 3600 * 1000);
  server.put("new.bin", "new");
  const auto fresh = waitFor(downloadFile(server.url("new.bin")));
  ASSERT_TRUE(fresh);
  EXPECT_TRUE(QFileInfo::exists(fresh->path())) << "the file handed over is there";
  EXPECT_TRUE(FileCacheManager::instance().cachedFile(server.url("new.bin")));
  EXPECT_EQ(FileCacheManager::instance().entryCount(), FileCacheManager::kMaxEntries);
}

TEST_F(Downloads, EvictsStaleEntriesAndTheLeastRecentlyUsedAboveTwoHundred) {
  FakeClock clock;
  constexpr qint64 day = 24LL * 3600 * 1000;
  server.put("old.bin", "old");
  const auto old = waitFor(downloadFile(server.url("old.bin")));
  ASSERT_TRUE(old);
  // At day 29 the old entry is kept. One more day brings it to exactly 30, the first age that
  // counts as stale, while kept.bin is then one day old and remains as the single entry.
  clock.setWallMs(clock.wallMs() + 29 * day);
  server.put("kept.bin", "kept");
  ASSERT_TRUE(waitFor(downloadFile(server.url("kept.bin"))));
  EXPECT_TRUE(QFileInfo::exists(old->path())) << "29 days are not stale";
  clock.setWallMs(clock.wallMs() + 1 * day);
  FileCacheManager::instance().evict();
  EXPECT_FALSE(QFileInfo::exists(old->path())) << "30 days are";
  EXPECT_EQ(FileCacheManager::instance().entryCount(), 1);

  // 200 more, one millisecond apart; "kept.bin" is the least recently used and goes.
  std::vector<Task<std::optional<LocalFile>>> tasks;
  for (int i = 0; i < 200; ++i) {
    server.put("n" + std::to_string(i), QByteArray::number(i));
    // Moving the wall clock before each request makes kept.bin older than all the new entries.
    // Together they come to 201, one above the limit, so a single entry has to go; n0 still being
    // there shows that eviction took the oldest.
    clock.setWallMs(clock.wallMs() + 1);
    tasks.push_back(downloadFile(server.url(QString("n%1").arg(i))));
  }
  for (auto& t : tasks) ASSERT_TRUE(waitFor(t));
  EXPECT_EQ(FileCacheManager::instance().entryCount(), 200);
  EXPECT_FALSE(FileCacheManager::instance().cachedFile(server.url("kept.bin")));
  EXPECT_TRUE(FileCacheManager::instance().cachedFile(server.url("n0")));
  EXPECT_EQ(QDir(imageCacheDir()).entryList(QDir::Files).size(), 201) << "200 files and the index";
}

// Pictures from the local back end, whose GETs a test holds, refuses or moves.
class PictureDownloads : public TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    ASSERT_TRUE(backend.start()) << backend.lastError();
  }
  void TearDown() override {
    backend.stop();
    TempFolderTest::TearDown();
  }
  // The base address already ends in a slash, so paths are given here without a leading one, while
  // serve() and requestCount() take them with it.
  QString address(const std::string& path) const { return QString::fromStdString(backend.baseUrl() + path); }
  // Answers each request for the path with a copy of the same reply. A gate in it is held by
  // shared pointer, so all the copies wait on, and are released by, that one gate.
  void serve(const std::string& path, localbackend::Reply reply) {
    backend.on(path, [reply](const localbackend::Request&) { return reply; });
  }
  static localbackend::Reply movedTo(const QString& location) {
    localbackend::Reply r = localbackend::Reply::raw("", "text/plain", 302);
    r.headers = {{"Location", location.toStdString()}};
    return r;
  }
  localbackend::LocalBackend backend;
};

// Downloads the server holds fill the host's six connections; their time-outs free them,
// so the pictures queued behind them still come.
TEST_F(PictureDownloads, HeldDownloadsTimeOutAndLetTheNextThrough) {
  FakeClock clock;
  auto gate = std::make_shared<localbackend::Gate>();
  localbackend::Reply held = localbackend::Reply::raw(localbackend::DrawStudio::drawPng("held", 8, 8), "image/png");
  // Replies with this gate stay at the server until it is opened, so to the client these downloads
  // are sent but never receive a byte.
  held.gate = gate;
  serve("/drawn/held.png", held);
  LogCapture logs;
  auto picture = [](QString url) { return FileCacheManager::instance().getFile(std::move(url)); };
  std::vector<Task<FileCacheManager::Fetch>> helds;
  for (int i = 0; i < 7; ++i)
    helds.push_back(picture(address("drawn/held.png?n=" + std::to_string(i) + "&sign=s3cr3t")));
  Task<FileCacheManager::Fetch> eighth = picture(address("drawn/eighth.png"));

  // Six wait at the server, each with its deadline and receive time-out; two wait for a
  // connection with their deadlines only.
  ASSERT_TRUE(pumpUntil([&] { return backend.requestCount("/drawn/held.png") == 6 && clock.pendingTimers() == 14; }))
      << "each download runs its deadline, and its receive time-out once it is sent";
  pumpFor(50);
  EXPECT_EQ(backend.requestCount("/drawn/held.png"), 6u);
  EXPECT_FALSE(eighth.isDone());

  // This ends the six sent downloads together and frees their connections for the seventh held one
  // and the eighth picture. Both queued ones have spent 20 s of their deadline by now, but none of
  // their receive time-out.
  clock.advance(kReceiveTimeoutMs);
  const FileCacheManager::Fetch got = waitFor(std::move(eighth));
  ASSERT_TRUE(got.file) << "the eighth went once the held ones timed out";
  EXPECT_FALSE(QImage(*got.file).isNull());
  // The two timers left are the deadline and receive time-out of the seventh held download. The
  // next step takes the clock to 40 s, still short of the 60 s deadline, so all seven fail with
  // the receive time-out's text.
  ASSERT_TRUE(pumpUntil([&] { return backend.requestCount("/drawn/held.png") == 7 && clock.pendingTimers() == 2; }));
  clock.advance(kReceiveTimeoutMs);
  for (auto& t : helds) {
    const FileCacheManager::Fetch fetch = waitFor(std::move(t));
    EXPECT_FALSE(fetch.file);
    EXPECT_EQ(fetch.error, "receive timeout 20000 ms");
  }

  EXPECT_EQ(FileCacheManager::instance().runningDownloads(), 0);
  EXPECT_EQ(FileCacheManager::instance().waitingDownloads(), 0);
  EXPECT_EQ(FileCacheManager::instance().entryCount(), 1);
  EXPECT_TRUE(QDir(imageCacheDir()).entryList({"*.part"}).isEmpty()) << "no partial file is left";
  EXPECT_FALSE(logs.contains("s3cr3t"));
  // The server may still be holding replies whose clients gave up long ago. Opening the gate lets
  // them go before TearDown() stops the back end.
  gate->open();
}

// A picture that trickles in ends at the deadline; a saved file (downloadFile) may take as
// long as its bytes keep coming. The server is a bare socket that writes one piece on demand.
class DownloadLimits : public TempFolderTest {};


TEST_F(DownloadLimits, OnlyPicturesEndAtTheDeadlineWhileBytesKeepComing) {
  struct Row {
    const char* name;
    FileCacheManager::Limit limit;
    bool completes;
  };
  const Row rows[] = {{"a picture", FileCacheManager::Limit::deadline, false},
                      {"a saved file", FileCacheManager::Limit::receiveOnly, true}};
  const QByteArray png = pngBytes(8, 8);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    FakeClock clock;
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    QTcpSocket* peer = nullptr;
    QObject::connect(&server, &QTcpServer::newConnection, [&] { peer = server.nextPendingConnection(); });
    // The limit is part of the file name, so the two rows ask for different addresses and the
    // second cannot be answered from the cache.
    Task<FileCacheManager::Fetch> fetch = FileCacheManager::instance().getFile(
        QStringLiteral("http://127.0.0.1:%1/slow-%2.png").arg(server.serverPort()).arg(int(row.limit)),
        {}, {}, row.limit);
    ASSERT_TRUE(pumpUntil([&] { return peer && peer->bytesAvailable() > 0; }));
    // The header promises the full length before any picture data is sent, so the client knows the
    // file is incomplete until the last piece arrives.
    peer->write("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: " +
                QByteArray::number(png.size()) + "\r\nConnection: close\r\n\r\n");
    // Eight pieces, one every 15 s of fake time: 105 s in all, never 20 s without a byte.
    const qsizetype piece = png.size() / 8 + 1;
    for (qsizetype at = 0; at < png.size() && !fetch.isDone(); at += piece) {
      // The first piece goes at 0 s and each later one 15 s after the one before. The fourth step
      // reaches 60 s, so the picture ends there with pieces still to come, while the saved file
      // goes on to 105 s.
      if (at > 0) clock.advance(15'000);
      if (fetch.isDone()) break;
      const int before = clock.startedTimers();  // bytes restart the receive time-out
      peer->write(png.mid(at, piece));
      // The clock may move on only after the client has taken the piece in and restarted its
      // receive time-out. Otherwise two steps could count against one time-out, 30 s against 20 s,
      // and fail a download whose bytes were coming regularly.
      ASSERT_TRUE(pumpUntil([&] { return clock.startedTimers() > before || fetch.isDone(); })) << "the piece arrived";
    }
    const FileCacheManager::Fetch done = waitFor(std::move(fetch));
    EXPECT_EQ(done.file.has_value(), row.completes) << done.error.toStdString();
    if (!row.completes) {
      EXPECT_EQ(done.error, "deadline 60000 ms");
    }
  }
}

// An answer that a redirect brought from another origin is cached only when it is a picture;
// a move within the origin is cached as before.
TEST_F(PictureDownloads, ARedirectToAnotherOriginIsCachedOnlyWhenItIsAPicture) {
  DownloadServer other;  // another port, so another origin
  ASSERT_TRUE(other.start());
  other.put("pic.png", pngBytes(6, 6));
  other.put("portal.html", "<html><body>Sign in to the network</body></html>");
  struct Row {
    const char* name;
    std::string path;
    QString location;
    bool cached;
  };
  const Row rows[] = {
      {"within the origin", "/static/a.png", address("drawn/moved.png"), true},
      {"another origin, a picture", "/static/b.png", other.url("pic.png"), true},
      {"another origin, a page", "/static/c.png", other.url("portal.html"), false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    serve(row.path, movedTo(row.location));
    // The leading slash is dropped because address() expects a path without one.
    const QString url = address(row.path.substr(1));
    const auto first = waitFor(downloadFile(url));
    ASSERT_TRUE(first) << "the answer is handed over either way";
    // The cache is looked up by the address that was asked for, not the one the redirect led to.
    // It is checked before the second download, so the answer reflects the first one alone.
    EXPECT_EQ(FileCacheManager::instance().cachedFile(url).has_value(), row.cached);
    const auto again = waitFor(downloadFile(url));
    ASSERT_TRUE(again);
    EXPECT_EQ(backend.requestCount(row.path), row.cached ? 1u : 2u) << "a cached one is not asked again";
    EXPECT_EQ(QImage(again->path()).isNull(), !row.cached);
  }
  // Nothing from the sign-in page was kept, so both downloads followed the redirect to the other
  // server again.
  EXPECT_EQ(other.requests("portal.html"), 2);
}

// Failure texts and log lines never carry a signed query, whatever the network layer says.
TEST_F(PictureDownloads, FailuresNameNoSignedQuery) {
  serve("/static/refused.png", localbackend::Reply::raw("<Error>AccessDenied</Error>", "application/xml", 403));
  // The redirect's target has a signed query of its own, so the text must be clean of the address
  // moved to as well as the one asked for.
  serve("/static/moving.png", movedTo(address("static/refused.png?sign=s3cr3t")));
  // Listening briefly obtains a free port from the system; once it is closed again, a connection
  // to that port is refused.
  QTcpServer closed;
  ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
  const quint16 port = closed.serverPort();
  closed.close();  // nobody listens there now
  const std::pair<const char*, QString> rows[] = {
      {"refused by the server", address("static/refused.png?sign=s3cr3t&expires=9")},
      {"connection refused", QStringLiteral("http://127.0.0.1:%1/a.png?sign=s3cr3t&expires=9").arg(port)},
      {"moved to a refusal", address("static/moving.png?sign=s3cr3t")},
  };
  for (const auto& [name, url] : rows) {
    LogCapture logs;
    // Fetched once through the manager, which returns the error text, and once through
    // downloadFile(), which returns just an empty result. The capture spans both, so the log lines
    // of either path are checked.
    const FileCacheManager::Fetch fetch = waitFor(FileCacheManager::instance().getFile(url));
    EXPECT_FALSE(fetch.file) << name;
    EXPECT_FALSE(fetch.error.isEmpty()) << name;
    EXPECT_FALSE(fetch.error.contains("sign=")) << name << ": " << fetch.error.toStdString();
    EXPECT_FALSE(waitFor(downloadFile(url))) << name;
    EXPECT_FALSE(logs.contains("sign=")) << name << ": " << logs.lines().join("\n").toStdString();
  }

  // Texts refused before any request (another scheme, a stored path outside the cache) are
  // logged as addresses are: without their signed query.
  for (const QString& refused : {QStringLiteral("ftp://h.example/a.png?sign=s3cr3t&q-signature=abc"),
                                QStringLiteral("file:///tmp/a.png?sign=s3cr3t"),
                                QStringLiteral("cos://bucket/a.mp4?q-signature=s3cr3t#x")}) {
    LogCapture logs;
    // Three entry points take the same text, and each has to refuse it with one log line, hence
    // the count of 3. The check is for the secret value, not for \"sign=\", because the last
    // address carries it under another key and is followed by a fragment.
    EXPECT_FALSE(waitFor(downloadFile(refused)));
    EXPECT_FALSE(waitFor(imageProviderFor(refused).fetchFile()));
    EXPECT_FALSE(storedRecordFile(refused));
    EXPECT_EQ(logs.lines().filter("refused ").size(), 3) << logs.lines().join("\n").toStdString();
    EXPECT_FALSE(logs.contains("s3cr3t")) << logs.lines().join("\n").toStdString();
  }
}

// Measured against du in the same run, over 10,000 files.
TEST_F(CacheFolder, SizeOfTenThousandFilesIsQuick) {
  const QString dir = imageCacheDir();
  for (int d = 0; d < 20; ++d) {
    const QString sub = QString("%1/d%2").arg(dir).arg(d);
    QDir().mkpath(sub);
    for (int i = 0; i < 500; ++i) {
      QFile f(QString("%1/f%2.jpg").arg(sub).arg(i));
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      f.write(QByteArray(100 + i, 'c'));
    }
  }
  auto du = [&] {
    QProcess p;
    p.start("du", {"-sb", dir});
    p.waitForFinished(30000);
    // du prints the byte count, a tab and the path, so the first field is the total. If it could
    // not run, the result is 0 and the comparison with the expected size fails.
    return p.readAllStandardOutput().split('\t').value(0).toLongLong();
  };
  du();  // both walks start from a warm directory cache
  waitFor(imageCacheSizeMb());
  QElapsedTimer t;
  t.start();
  const qint64 duBytes = du();
  // At least 1 ms, so that the ratio printed below never divides by zero.
  const qint64 duMs = std::max<qint64>(1, t.restart());
  const QString mb = waitFor(imageCacheSizeMb());
  const qint64 ourMs = std::max<qint64>(1, t.elapsed());
  // In each folder the sizes run from 100 to 599 bytes: 500 * 100 plus the sum of 0 to 499, which
  // is 124,750, makes 174,750. Twenty folders hold 3,495,000 bytes, shown as 3.33 MB.
  const double expected = 20.0 * (500 * 100 + 499 * 500 / 2);
  std::cout << "[ speed ] imageCacheSizeMb over 10000 files " << ourMs << " ms, du -sb " << duMs
            << " ms, ratio " << double(ourMs) / double(duMs) << std::endl;
  EXPECT_EQ(mb, QString::number(expected / 1048576.0, 'f', 2));
  EXPECT_GE(duBytes, qint64(expected)) << "du also counts the folders";
  // The fixed 20 ms matters when du is very fast: at 5 ms the limit is 30 ms, where the factor
  // alone would allow 10 ms.
  EXPECT_LE(ourMs, 2 * duMs + 20) << "within twice du's time (plus a little for a busy machine)";
}

}  // namespace
