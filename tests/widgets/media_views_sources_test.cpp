// Picture sources and the views that load them: the prefix table of imageProviderFor, the
// network picture view's cache key, and the self-sizing picture.

#include <gtest/gtest.h>

#include <QtCore/QBuffer>
#include <QtCore/QFileInfo>
#include <memory>
#include <vector>

#include "app/core/url_cache_key.h"
#include "app/media/image_provider.h"
#include "app/media/media_source.h"
#include "app/widgets/media/image_adjust_widget.h"
#include "app/widgets/media/image_chooser.h"
#include "app/widgets/media/net_image_view.h"
#include "media_views_support.h"

using namespace media_views;

namespace {

// Encodes a one-colour picture as PNG in memory, for the loopback server to hand out without a
// file on disk.
QByteArray pngBytes(QSize size, QColor color) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(color);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

TEST(MediaViewsSources, ImageProviderForPrefixTable) {
  QTemporaryDir assets;
  QDir(assets.path()).mkpath("images");
  setAssetsDirForTests(assets.path());
  // Expected paths use the folder's canonical form, so a temporary folder reached through a
  // symbolic link still compares equal.
  const QString assetRoot = QFileInfo(assets.path()).canonicalFilePath();
  struct Row {
    const char* name;
    QString text;
    ImageSourceKind kind;
    QString path;  // for assets
  };
  // The prefix match is case-sensitive and every text without a known prefix is refused, including
  // those whose name speaks of the file row. The asset prefix alone is not enough either:
  // "assets/../secret.png" climbs out of the folder. No pic.png is ever written, so the kind is
  // settled without the picture existing.
  const std::vector<Row> rows = {
      {"http address", "http://img.example.com/a.png", ImageSourceKind::network, {}},
      {"https address with a query", "https://img.example.com/a.png?sign=1&t=2", ImageSourceKind::network, {}},
      {"asset", "assets/images/pic.png", ImageSourceKind::asset, assetRoot + "/images/pic.png"},
      {"upper-case scheme is the file row", "HTTP://img.example.com/a.png", ImageSourceKind::refused, {}},
      {"absolute path is the file row", "/home/user/pic.png", ImageSourceKind::refused, {}},
      {"relative path is the file row", "images/pic.png", ImageSourceKind::refused, {}},
      {"other scheme is the file row", "ftp://img.example.com/a.png", ImageSourceKind::refused, {}},
      {"asset leaving its folder", "assets/../secret.png", ImageSourceKind::refused, {}},
      {"empty text", "", ImageSourceKind::refused, {}},
  };
  for (const Row& row : rows) {
    const ImageProvider p = imageProviderFor(row.text);
    EXPECT_EQ(p.kind(), row.kind) << row.name;
    EXPECT_EQ(p.scale(), 1) << row.name;
    EXPECT_EQ(p.path(), row.path) << row.name;
    EXPECT_FALSE(p.localFile()) << row.name << ": a text never becomes a local file";
    if (row.kind == ImageSourceKind::network) {
      EXPECT_EQ(p.cacheKey(), urlWithoutQuery(row.text)) << row.name;
      EXPECT_FALSE(p.cacheKey().contains("sign")) << row.name;
    } else {
      EXPECT_TRUE(p.cacheKey().isEmpty()) << row.name;
    }
  }
  // A LocalFile is the way to get a provider of the file kind; the same path as plain text was
  // refused in the table above.
  const ImageProvider local = imageProviderForFile(LocalFile::own("/home/user/pic.png"));
  EXPECT_EQ(local.kind(), ImageSourceKind::file);
  EXPECT_EQ(local.path(), "/home/user/pic.png");
  EXPECT_EQ(local.localFile(), LocalFile::own("/home/user/pic.png"));
  // The assets folder is a global setting and this one is deleted with the test, so it is reset
  // for the tests that follow.
  setAssetsDirForTests(QString());
}

TEST(MediaViewsSources, LocalEntryLoadsWhatTheRemoteEntryRefuses) {
  TempFolder temp;
  const QString file = temp.path("red.png");
  ASSERT_TRUE(writePicture(file, QSize(8, 4), Qt::red));
  const auto fromFile = waitFor(imageProviderForFile(LocalFile::own(file)).load());
  ASSERT_TRUE(fromFile);
  EXPECT_EQ(fromFile->size(), QSize(8, 4));
  // The file exists and has just loaded through the local entry, so the empty result comes from
  // the refusal and not from a missing picture.
  EXPECT_FALSE(waitFor(imageProviderFor(file).load())) << "a text naming a local file loads nothing";
  EXPECT_FALSE(waitFor(imageProviderForFile(LocalFile::own(temp.path("missing.png"))).load()));
}

// Every view of a long list asks for its decode at once; a few run, the rest wait in order,
// and a view that goes or changes its source before its turn drops its decode.
TEST(MediaViewsSources, DecodesRunAFewAtATimeAndViewsThatGoDropTheirs) {
  TempFolder temp;
  const QString cover = temp.path("cover.png"), other = temp.path("other.png");
  ASSERT_TRUE(writePicture(cover, QSize(64, 48), Qt::blue));
  ASSERT_TRUE(writePicture(other, QSize(20, 10), Qt::red));
  // The counts are shared by the whole process. A decode left over from an earlier test would
  // spoil the numbers below, so the test stops here if one is running.
  ASSERT_EQ(pictureDecodeCounts().running, 0);
  // Must exceed kMaxPictureDecodes by at least 3, because the last three views have to be waiting,
  // not running, when they are changed below.
  constexpr int kViews = 12;
  std::vector<std::unique_ptr<PictureView>> views;
  for (int i = 0; i < kViews; ++i)
    views.push_back(std::make_unique<PictureView>(imageProviderForFile(LocalFile::own(cover))));
  // A local file is at hand at once, so every view has asked by now.
  EXPECT_EQ(pictureDecodeCounts().running, kMaxPictureDecodes);
  // Checked before the event loop is pumped, while the requests stand as the constructors left
  // them.
  EXPECT_EQ(pictureDecodeCounts().waiting, kViews - kMaxPictureDecodes);

  // Two ways to give up a place in the queue: the last view is destroyed, the one before it gets
  // an empty source. Each takes one waiting decode away.
  views[kViews - 1].reset();
  views[kViews - 2]->setSource(ImageProvider());
  EXPECT_EQ(pictureDecodeCounts().waiting, kViews - kMaxPictureDecodes - 2);
  views[kViews - 3]->setSource(imageProviderForFile(LocalFile::own(other)));
  // One decode leaves and one joins, so the count stays the same; a higher count would mean the
  // old source's decode was still queued.
  EXPECT_EQ(pictureDecodeCounts().waiting, kViews - kMaxPictureDecodes - 2) << "its old decode left, the new one waits";

  // Both counts must reach zero: the queue can be empty while the last decodes still run.
  ASSERT_TRUE(pumpUntil([&] {
    const PictureDecodeCounts now = pictureDecodeCounts();
    return now.running == 0 && now.waiting == 0;
  }));
  // The first 9 views kept their source, and each must get its picture although others left the
  // queue around them.
  for (int i = 0; i < kViews - 3; ++i) {
    EXPECT_EQ(views[size_t(i)]->state(), PictureState::loaded) << "view " << i;
    EXPECT_EQ(views[size_t(i)]->image().size(), QSize(64, 48)) << "view " << i;
  }
  // The size tells the sources apart: 64 x 48 here would mean the dropped decode of the old source
  // had still been delivered.
  EXPECT_EQ(views[kViews - 3]->image().size(), QSize(20, 10)) << "the new source's picture";
  EXPECT_EQ(views[kViews - 2]->state(), PictureState::empty);
}

// A network or asset picture shown again takes its kept decode; a changed file, another bound
// or a local file (which the user may change) is decoded afresh.
TEST(MediaViewsSources, AssetAndNetworkPicturesAreKeptDecodedUntilTheirFileChanges) {
  QTemporaryDir assets;
  QDir(assets.path()).mkpath("images");
  setAssetsDirForTests(assets.path());
  // The provider comes first and the file after it: the provider's path tells where the picture
  // has to be written.
  const ImageProvider asset = imageProviderFor("assets/images/cover.png");
  ASSERT_EQ(asset.kind(), ImageSourceKind::asset);
  const QString file = asset.path();
  ASSERT_TRUE(writePicture(file, QSize(40, 30), Qt::blue));
  // Decodes and waits for the result. Without a bound the picture keeps its full size, and a
  // failed decode becomes a null image, which the size checks would catch.
  auto decode = [&](const ImageProvider& source, QSize bound = {}) {
    std::optional<QImage> image = waitFor(decodeSourcePicture(source, file, bound));
    return image ? *image : QImage();
  };
  const QImage first = decode(asset);
  ASSERT_EQ(first.size(), QSize(40, 30));
  // Copies of a QImage that share their data have the same cacheKey, while a second decode of the
  // same file gets another. Equal keys therefore prove that nothing was decoded again.
  EXPECT_EQ(decode(asset).cacheKey(), first.cacheKey()) << "shown again: the kept decode";
  // 40 x 30 within 20 x 20 is halved to 20 x 15. The bound has to count in the lookup, or the kept
  // 40 x 30 picture would come back.
  EXPECT_EQ(decode(asset, QSize(20, 20)).size(), QSize(20, 15)) << "another bound is its own decode";

  // The very same file, now through the local entry, so the kind of source is the only difference
  // between this case and the kept one.
  const ImageProvider local = imageProviderForFile(LocalFile::own(file));
  const QImage localFirst = decode(local);
  EXPECT_EQ(localFirst.size(), QSize(40, 30));
  EXPECT_NE(decode(local).cacheKey(), localFirst.cacheKey()) << "a local file is decoded each time";

  // The same bytes with a later time, then another picture: each is decoded afresh.
  const QImage beforeTouch = decode(asset);
  QFile touched(file);
  // ReadWrite opens the file for changing its time without emptying it; WriteOnly alone would
  // truncate it.
  ASSERT_TRUE(touched.open(QIODevice::ReadWrite));
  // Size and bytes stay the same, so only the time can trigger the new decode. Five seconds are
  // enough to show even where file times are coarse.
  ASSERT_TRUE(touched.setFileTime(QFileInfo(file).lastModified().addSecs(5), QFileDevice::FileModificationTime));
  touched.close();
  EXPECT_NE(decode(asset).cacheKey(), beforeTouch.cacheKey()) << "a file of a new time is decoded afresh";
  ASSERT_TRUE(writePicture(file, QSize(20, 10), Qt::red));
  EXPECT_EQ(decode(asset).size(), QSize(20, 10)) << "a rewritten file is decoded afresh";

  const QImage kept = decode(asset);
  forgetDecodedPictures();
  // The file has not changed since the last decode, so a new key can only come from
  // forgetDecodedPictures().
  EXPECT_NE(decode(asset).cacheKey(), kept.cacheKey()) << "forgotten with the cache folder";
  setAssetsDirForTests(QString());
}

// A decode is bounded on both sides: a very wide or very tall picture costs no more memory
// than its box, keeping its shape.
TEST(MediaViewsSources, DecodeIsBoundedOnBothSides) {
  struct Row {
    const char* name;
    QSize picture, bound, expected;
  };
  // The smaller of the two factors applies to both sides, and pictures are never enlarged: 4000 x
  // 2000 within 600 x 900 has 0.15 and 0.45, so 0.15 gives 600 x 300. A 0 leaves that side
  // unbounded. For the sliver 0.006 would make the height 0.06, which is raised to one pixel.
  const Row rows[] = {
      {"fits as it is", {300, 200}, {600, 600}, {300, 200}},
      {"too tall", {100, 20000}, {600, 600}, {3, 600}},
      {"too wide", {20000, 100}, {600, 600}, {600, 3}},
      {"too large both ways, the tighter side wins", {4000, 2000}, {600, 900}, {600, 300}},
      {"a width bound only", {20000, 100}, {600, 0}, {600, 3}},
      {"a height bound only", {100, 20000}, {0, 600}, {3, 600}},
      {"unbounded", {20000, 100}, {0, 0}, {20000, 100}},
      {"a sliver keeps a pixel", {100000, 10}, {600, 600}, {600, 1}},
  };
  for (const Row& row : rows) EXPECT_EQ(boundedDecodeSize(row.picture, row.bound), row.expected) << row.name;

  TempFolder temp;
  const QString wide = temp.path("wide.png");
  ASSERT_TRUE(writePicture(wide, QSize(20000, 100), Qt::green));
  PictureViewOptions options;
  // The factor is 900 / 20000 = 0.045, and 100 * 0.045 = 4.5 is rounded up to the 5 pixels
  // expected below.
  options.decodeMax = QSize(900, 900);
  PictureView view(imageProviderForFile(LocalFile::own(wide)), options);
  // Waits for the end of loading, not for success, so a failed decode shows at once as a wrong
  // state and not as a timeout.
  ASSERT_TRUE(pumpUntil([&] { return view.state() != PictureState::loading; }));
  ASSERT_EQ(view.state(), PictureState::loaded);
  EXPECT_EQ(view.image().size(), QSize(900, 5)) << "20,000 x 100 within 900 x 900";
}

TEST(MediaViewsSources, FittedRectTable) {
  const QRectF box(0, 0, 100, 100);
  const QSizeF wide(200, 100);
  struct Row {
    const char* name;
    BoxFit fit;
    Qt::Alignment align;
    QRectF expected;
  };
  // Contain halves the 200 x 100 picture to 100 x 50 and centres it with 25 above and below. Cover
  // keeps it at full size, 50 hanging over on each side. The picture is as high as the box, so fit
  // height and none come to the same rectangle as cover.
  const std::vector<Row> rows = {
      {"contain", BoxFit::contain, Qt::AlignCenter, QRectF(0, 25, 100, 50)},
      {"contain at the top left", BoxFit::contain, Qt::AlignLeft | Qt::AlignTop, QRectF(0, 0, 100, 50)},
      {"cover", BoxFit::cover, Qt::AlignCenter, QRectF(-50, 0, 200, 100)},
      {"fill", BoxFit::fill, Qt::AlignCenter, box},
      {"fit height", BoxFit::fitHeight, Qt::AlignCenter, QRectF(-50, 0, 200, 100)},
      {"none", BoxFit::none, Qt::AlignCenter, QRectF(-50, 0, 200, 100)},
  };
  for (const Row& row : rows) EXPECT_EQ(fittedRect(wide, box, row.fit, row.align), row.expected) << row.name;
}

TEST(MediaViewsSources, SignedVariantsOfOnePictureShareOneDownload) {
  // Brings a fresh cache folder, so the count of requests cannot be lowered by a picture kept from
  // an earlier run.
  TempFolder temp;
  FileServer server;
  server.put("p/pic.png", pngBytes(QSize(6, 3), Qt::blue));
  // Held before the views exist, so the first download is still open when the second view asks.
  // Otherwise the second could simply find a finished file and prove nothing about sharing.
  server.hold("p/pic.png");
  // Two views at once: the second waits for the first one's download.
  NetImageView first(server.url("p/pic.png?sign=aaa"));
  CachedImageView second(server.url("p/pic.png?sign=bbb"));
  EXPECT_EQ(first.cacheKey(), second.cacheKey());
  // The server counts a request when it arrives, even while its answer is held, so this shows that
  // a download is under way before release().
  ASSERT_TRUE(pumpUntil([&] { return server.requestsFor("p/pic.png") == 1; }));
  server.release();
  ASSERT_TRUE(pumpUntil([&] {
    return first.state() == PictureState::loaded && second.state() == PictureState::loaded;
  }));
  EXPECT_EQ(first.image().size(), QSize(6, 3));
  // Later, a third signed variant comes from the cache.
  NetImageView third(server.url("p/pic.png?sign=ccc"));
  ASSERT_TRUE(pumpUntil([&] { return third.state() == PictureState::loaded; }));
  // Checked last, so it covers all three views: the two that shared the download and the third,
  // which came from the cache.
  EXPECT_EQ(server.requestsFor("p/pic.png"), 1);

  // This path was never put on the server, which answers 404; the view must end as failed and not
  // go on loading.
  NetImageView missing(server.url("p/none.png"));
  ASSERT_TRUE(pumpUntil([&] { return missing.state() == PictureState::failed; }));
}

TEST(MediaViewsSources, ImageAdjustShownSizeTable) {
  struct Row {
    const char* name;
    QSizeF available;
    bool fillWidth;
    std::optional<QSize> picture;
    QSizeF expected;
  };
  // A known picture keeps its shape: 300 wide gives 300 * 500 / 1000 = 150 high, and 400 high
  // gives 800 wide, even beyond the 100 available. For an unknown one the filled side is taken as
  // the longer of 3 : 2, so 300 wide gives 200 high and 300 high gives 200 wide.
  const std::vector<Row> rows = {
      {"known, filling 300 wide", {300, 1000}, true, QSize(1000, 500), {300, 150}},
      {"known, filling 400 high", {100, 400}, false, QSize(1000, 500), {800, 400}},
      {"unknown, filling 300 wide", {300, 1000}, true, std::nullopt, {300, 200}},
      {"unknown, filling 300 high", {1000, 300}, false, std::nullopt, {200, 300}},
  };
  for (const Row& row : rows)
    EXPECT_EQ(ImageAdjustWidget::shownSize(row.available, row.fillWidth, row.picture), row.expected) << row.name;
}

TEST(MediaViewsSources, ImageAdjustReportsItsSizeAndLaysOut) {
  TempFolder temp;
  FileServer server;
  server.put("w/wide.png", pngBytes(QSize(1000, 500), Qt::green));
  std::optional<QSize> reported;
  ImageAdjustOptions o;
  o.url = server.url("w/wide.png?x=1");
  o.onSize = [&](QSize s) { reported = s; };
  ImageAdjustWidget widget(o);
  widget.resize(300, 1000);
  // No event has been pumped yet, so the download cannot have reported a size and the placeholder
  // shape applies: 300 * 2 / 3 = 200.
  EXPECT_EQ(widget.heightForWidth(300), 200) << "a 3 : 2 box while the size is unknown";
  EXPECT_EQ(widget.logId(), "wide.png");
  ASSERT_TRUE(pumpUntil([&] { return reported.has_value(); }));
  EXPECT_EQ(*reported, QSize(1000, 500));
  EXPECT_EQ(widget.heightForWidth(300), 150);
  ASSERT_NE(widget.picture(), nullptr);
  // The picture takes its own height of 150 and does not stretch over the widget's 1000.
  EXPECT_EQ(widget.picture()->size(), QSize(300, 150));
}

TEST(MediaViewsSources, ImageAdjustDisposedWhileFetchingReportsNothing) {
  TempFolder temp;
  FileServer server;
  server.put("w/slow.png", pngBytes(QSize(40, 20), Qt::green));
  server.hold("w/slow.png");
  // Declared outside the inner block because the callback holds a reference to it, and a late call
  // must still find it alive.
  bool reported = false;
  {
    ImageAdjustOptions o;
    o.url = server.url("w/slow.png");
    o.onSize = [&](QSize) { reported = true; };
    auto widget = std::make_unique<ImageAdjustWidget>(o);
    // Both conditions are needed: the widget is fetching and the request has reached the server,
    // so the widget is destroyed with a real answer outstanding.
    ASSERT_TRUE(pumpUntil([&] { return widget->isDownloading() && server.requestsFor("w/slow.png") == 1; }));
    widget.reset();
  }
  server.release();
  // There is no event to wait for when nothing should be reported, so a late callback gets a fixed
  // time to appear.
  pumpFor(300);
  EXPECT_FALSE(reported);
}

}  // namespace

#include <QtCore/QDir>
#include <QtCore/QEventLoop>
#include <QtGui/QImageReader>
#include <algorithm>
#include <QtWidgets/QApplication>

#include "app/paint/colors.h"
#include "app/widgets/media/image_chooser.h"
#include "app/widgets/sheets/media_guide_sheet.h"

namespace {

// Every picking guide shows example pictures of its own (the try-on guides are not the
// talking-head ones), and each of them is there and decodes.
TEST(MediaGuidePictures, EachGuideItsOwnFivePicturesAndAllDecode) {
  // Uses the asset folder of the source tree, so the pictures that ship with the app are checked
  // and not copies made for the test.
  setAssetsDirForTests(QStringLiteral(TAVRIN_SOURCE_DIR "/assets"));
  struct Row {
    const char* name;
    MediaGuideContent content;
  };
  const Row rows[] = {{"talking-head picture", oralImageGuideContent()},
                      {"talking-head video", oralVideoGuideContent()},
                      {"full-body try-on", fullBodyGuideContent()},
                      {"outfit try-on", outfitGuideContent()}};
  // Collected across all guides, so a picture is caught whether it repeats within one guide or
  // turns up in two.
  QStringList seen;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // One right example and the wrong ones together must make five, so each guide needs exactly
    // four wrong pictures.
    const QStringList pictures = QStringList{r.content.correctPicture} + r.content.wrongPictures;
    ASSERT_EQ(pictures.size(), 5);
    for (const QString& picture : pictures) {
      EXPECT_FALSE(seen.contains(picture)) << picture.toStdString() << " is another guide's";
      seen << picture;
      const std::optional<QString> file = assetFilePath(picture);
      // An ASSERT, because the reader below dereferences the path.
      ASSERT_TRUE(file && QFileInfo::exists(*file)) << picture.toStdString();
      // Read through QImageReader because it can name the reason when a picture does not decode,
      // which a QImage made from the path cannot.
      QImageReader reader(*file);
      const QImage image = reader.read();
      EXPECT_FALSE(image.isNull()) << picture.toStdString() << ": " << reader.errorString().toStdString();
      EXPECT_GT(image.height(), image.width()) << "a standing 3:4 photo: " << picture.toStdString();
    }
  }
  setAssetsDirForTests(QString());
}

// The full-body guide as it looks, light and dark, written to TAVRIN_SHOT_DIR when set.
TEST(MediaGuidePictures, FullBodyGuideShots) {
  const QString dir = qEnvironmentVariable("TAVRIN_SHOT_DIR");
  if (dir.isEmpty()) GTEST_SKIP() << "no TAVRIN_SHOT_DIR";
  setAssetsDirForTests(QStringLiteral(TAVRIN_SOURCE_DIR "/assets"));
  for (bool dark : {false, true}) {
    // Set before the sheet is built, so that the sheet is created under the theme it is to be
    // shown in.
    setDarkTheme(dark);
    QWidget frame;
    frame.setAutoFillBackground(true);
    QPalette palette = frame.palette();
    // The sheet stands on a plain frame, so the frame's background has to be matched to the theme
    // by hand.
    palette.setColor(QPalette::Window, dark ? QColor(0x1E, 0x1E, 0x1E) : QColor(Qt::white));
    frame.setPalette(palette);
    auto* sheet = new MediaGuideSheet(fullBodyGuideContent(), &frame);
    // The height follows from the width of 750, so the shot holds the whole sheet without cutting
    // or spare space.
    frame.resize(750, sheet->heightForWidth(750));
    sheet->setGeometry(frame.rect());
    frame.show();
    // The pictures decode off the UI thread: wait until every view has its picture.
    std::vector<PictureView*> views;
    for (QWidget* w : sheet->findChildren<QWidget*>())
      if (auto* v = dynamic_cast<PictureView*>(w)) views.push_back(v);
    // A failed picture also counts as finished, so one missing file does not hold up the shot
    // until the timeout.
    EXPECT_TRUE(pumpUntil([&] {
      return std::all_of(views.begin(), views.end(), [](PictureView* v) { return v->state() != PictureState::loading; });
    }));
    frame.grab().save(QDir(dir).filePath(dark ? "fullbody_guide_dark.png" : "fullbody_guide_light.png"));
  }
  // Theme and assets folder are global; both go back so that later tests do not run in the dark
  // theme.
  setDarkTheme(false);
  setAssetsDirForTests(QString());
}

}  // namespace
