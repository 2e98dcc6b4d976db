// Picture decoding and the crop maths: ratio texts, screen-to-picture rectangles, the 2-pixel
// reset rule and the cut itself at most 1024 on the shorter side.

#include <gtest/gtest.h>

#include <QtCore/QBuffer>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>

#include "app/core/clock.h"
#include "app/core/log.h"
#include "app/media/image_crop.h"
#include "app/media/picture_decode.h"
#include "tests/support/pump.h"
#include "tests/paint_shared/qt_print.h"

namespace {

// Checks the picture code below the widgets: asynchronous decoding and cutting, and the plain
// functions for ratios and rectangles. Tasks are finished by pumping the event loop until they are
// done, and their result is then moved out. The ratio and rectangle functions are called directly,
// mostly on tables of cases. Source pictures are made in memory as PNG bytes.
template <class T>
T await(Task<T> task) {
  EXPECT_TRUE(pumpUntil([&] { return task.isDone(); }));
  return std::move(task.result());
}

QByteArray pngBytes(QSize size) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(Qt::darkCyan);
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return out;
}

}  // namespace

TEST(PictureDecode, FileBytesAndFailures) {
  QTemporaryDir dir;
  const QString png = dir.filePath("a.png");
  QFile f(png);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(pngBytes(QSize(30, 20)));
  // Closing flushes the buffered bytes to disk before the decoder opens the same path.
  f.close();
  const QString junk = dir.filePath("junk.png");
  QFile j(junk);
  ASSERT_TRUE(j.open(QIODevice::WriteOnly));
  j.write("not a picture");
  j.close();

  std::optional<QImage> image = await(decodeImageFile(png));
  ASSERT_TRUE(image);
  EXPECT_EQ(image->size(), QSize(30, 20));

  LogCapture logs;
  EXPECT_FALSE(await(decodeImageFile(dir.filePath("missing.png"))));
  EXPECT_TRUE(logs.contains("decodeImageFile error ")) << "the reading error is logged";
  EXPECT_FALSE(await(decodeImageFile(junk))) << "undecodable bytes give no picture";
  EXPECT_FALSE(await(decodeUiImage(QByteArray())));
}

TEST(PictureDecode, DelayForRunsOnTheClockInForce) {
  // Must exist before delayFor, which has to take its time from this clock; the 300 ms then pass
  // without real waiting.
  FakeClock clock;
  Task<> wait = delayFor(std::chrono::milliseconds(300));
  clock.advance(299);
  EXPECT_FALSE(wait.isDone());
  clock.advance(1);
  EXPECT_TRUE(wait.isDone());
}

TEST(CropMaths, RatioTexts) {
  struct Case {
    const char* text;
    bool free;
    double aspect;
    // The shorter side is 1080 and the other follows the ratio: 16:9 gives 1080 * 16 / 9 = 1920
    // wide, 4:3 gives 1440. A free ratio has aspect 0 and a 1080 square.
    QSize nominal;
  } cases[] = {
      {"0:0", true, 0, {1080, 1080}},  {"1:0", true, 0, {1080, 1080}},
      {"1:1", false, 1, {1080, 1080}}, {"16:9", false, 16.0 / 9, {1920, 1080}},
      {"9:16", false, 9.0 / 16, {1080, 1920}}, {"4:3", false, 4.0 / 3, {1440, 1080}},
      {"abc", true, 0, {1080, 1080}},
  };
  for (const Case& c : cases) {
    const CropRatio r = CropRatio::parse(QString::fromLatin1(c.text));
    EXPECT_EQ(r.isFree(), c.free) << c.text;
    EXPECT_DOUBLE_EQ(r.aspect(), c.aspect) << c.text;
    EXPECT_EQ(r.nominalSize(), c.nominal) << c.text;
  }
}

TEST(CropMaths, ScreenRectangleToPicturePixelsAndTheCut) {
  // A 4000 x 3000 picture shown at 400 x 300 from (50, 100).
  const std::optional<QRectF> r =
      cropRectInImage(QRectF(100, 150, 200, 100), QRectF(50, 100, 400, 300), QSize(4000, 3000));
  ASSERT_TRUE(r);
  // Ten picture pixels per screen pixel: the left edge is (100 - 50) * 10 = 500 and the width 200
  // * 10 = 2000.
  EXPECT_EQ(*r, QRectF(500, 500, 2000, 1000));
  // An empty picture rectangle gives no scale to divide by, so there is no result.
  EXPECT_FALSE(cropRectInImage(QRectF(0, 0, 1, 1), QRectF(), QSize(10, 10)));

  struct Case {
    const char* name;
    QRectF in;
    QRect out;
  } cases[] = {
      {"inside, truncated", {10.9, 20.7, 50.9, 30.2}, {10, 20, 50, 30}},
      {"left of the picture", {-20, 0, 50, 50}, {0, 0, 50, 50}},
      {"past the right edge", {80, 90, 50, 50}, {80, 90, 20, 10}},
      {"corner beyond the picture", {150, 150, 10, 10}, {99, 99, 1, 1}},
  };
  // The corner is brought into 0 to 99, and the size is cut to what is left from there, at least
  // 1: from 80 a width of 50 becomes 20. From -20 the corner moves to 0 and the width stays 50, so
  // this is not an intersection.
  for (const Case& c : cases) EXPECT_EQ(clampCropRect(c.in, QSize(100, 100)), c.out) << c.name;
}

TEST(CropMaths, ResetShowsFromTwoPixelsOnAndNeverBeforeTheFirstReset) {
  const QRectF initial(100, 100, 500, 500);
  EXPECT_TRUE(isInitialCropRect(initial, initial.translated(1.5, 0)));
  EXPECT_TRUE(isInitialCropRect(initial, initial.adjusted(0, 0, 0, 1.9)));
  EXPECT_FALSE(isInitialCropRect(initial, initial.translated(2, 0)));
  EXPECT_FALSE(isInitialCropRect(initial, initial.adjusted(0, 0, 2, 0)));
  EXPECT_FALSE(isInitialCropRect(QRectF(0, 0, 0, 0), QRectF(0, 0, 0, 0))) << "empty initial rect";
}

TEST(CropMaths, FreeSquareAndWideCutsKeepTheShorterSideWithin1024) {
  const QByteArray source = pngBytes(QSize(3000, 2000));
  struct Case {
    const char* name;
    QRectF rect;
    // Size after scaling: 2000 x 1500 shrinks by 1024 / 1500, and 1365.3 becomes 1365. A shorter
    // side of 360 is under the limit and is not enlarged.
    QSize jpeg;
  } cases[] = {
      {"free 2000 x 1500", {100, 100, 2000, 1500}, {1365, 1024}},
      {"1:1 1800", {0, 0, 1800, 1800}, {1024, 1024}},
      {"16:9 2880 x 1620", {60, 190, 2880, 1620}, {1820, 1024}},
      {"small 16:9 kept", {0, 0, 640, 360}, {640, 360}},
  };
  for (const Case& c : cases) {
    const CropOutcome out = await(cropPictureBytes(source, c.rect, 1024));
    ASSERT_TRUE(out.ok()) << c.name << " " << out.error.toStdString();
    ASSERT_TRUE(out.jpeg) << c.name;
    const QImage jpeg = QImage::fromData(*out.jpeg, "JPEG");
    EXPECT_EQ(jpeg.size(), c.jpeg) << c.name;
    EXPECT_EQ(out.sourceSize, QSize(3000, 2000)) << c.name;
    // The cut size is taken before scaling, so it is the rectangle's own size even where the JPEG
    // is smaller.
    EXPECT_EQ(out.cutSize, c.rect.toRect().size()) << c.name;
  }
  const CropOutcome bad = await(cropPictureBytes(QByteArray("nope"), QRectF(0, 0, 10, 10)));
  EXPECT_FALSE(bad.ok());
  EXPECT_EQ(bad.error, QStringLiteral("裁剪图片失败 empty srcImage"));
}
