/*
 * Draws the built-in pictures off screen and reads back sizes and pixels, so a missing, empty or
 * wrongly coloured picture fails here. One helper builds the list of names to ask for, the other
 * counts pixels with some alpha, which tells a drawn picture from an empty one. The tests pass a
 * purpose, a size, a tint and a pixel ratio to builtinPicture(), where a default QSize or QColor
 * asks for the picture's own.
 */
#include <gtest/gtest.h>

#include <QtGui/QImage>
#include <QtGui/QPixmap>

#include "app/core/log.h"
#include "app/paint/builtin_pictures.h"

namespace {

// Faint edge pixels count as much as solid ones. A null image has width and height 0 and so gives
// 0, like a fully transparent one.
int opaquePixels(const QImage& image) {
  int count = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (qAlpha(image.pixel(x, y)) > 0) ++count;
  return count;
}

// The purposes the views ask for by name; a missing file would show as an empty picture.
QStringList purposesViewsNeed() {
  QStringList purposes{picture::logo, picture::warningIllustration, picture::brokenPicture,
                       picture::upload, picture::close};
  // 5 entries x 2 selections x 2 themes add 20 names; the window buttons below add 4 x 2 = 8.
  for (int index = 0; index < 5; ++index)
    for (bool selected : {false, true})
      for (bool dark : {false, true}) purposes << navItemPicturePurpose(index, selected, dark);
  for (const char* icon : {"icon_chrome_minimize", "icon_chrome_maximize",
                           "icon_chrome_unmaximize", "icon_chrome_close"})
    for (bool dark : {false, true}) purposes << chromeIconPurpose(QString::fromLatin1(icon), dark);
  return purposes;
}

// Checked one way only: the held list may contain purposes that are not named here.
TEST(BuiltinPicturesTest, EveryPurposeViewsNeedIsHeld) {
  const QStringList held = builtinPicturePurposes();
  for (const QString& purpose : purposesViewsNeed())
    EXPECT_TRUE(held.contains(purpose)) << purpose.toStdString();
}

TEST(BuiltinPicturesTest, EveryHeldPurposeDrawsSomething) {
  const QStringList held = builtinPicturePurposes();
  // With an empty list the loop below would pass without checking a single picture.
  ASSERT_FALSE(held.isEmpty());
  for (const QString& purpose : held) {
    const QPixmap pixmap = builtinPicture(purpose, QSize(40, 40), QColor(), 1.0);
    ASSERT_EQ(pixmap.size(), QSize(40, 40)) << purpose.toStdString();
    // More than 20 of the 1600 pixels must be covered, so thin line icons pass while a blank or
    // nearly blank result fails.
    EXPECT_GT(opaquePixels(pixmap.toImage()), 20) << purpose.toStdString();
    EXPECT_FALSE(builtinPictureData(purpose).isEmpty()) << purpose.toStdString();
  }
}

TEST(BuiltinPicturesTest, OwnSizeAndDevicePixelRatio) {
  const QPixmap own = builtinPicture(picture::warningIllustration, QSize(), QColor(), 1.0);
  EXPECT_EQ(own.size(), QSize(88, 88));
  // 14 x 14 at a ratio of 2.0 is stored as 28 x 28 device pixels. size() reports the stored
  // pixels, and deviceIndependentSize() divides them by the ratio again.
  const QPixmap sharp = builtinPicture(picture::logo, QSize(14, 14), QColor(), 2.0);
  EXPECT_EQ(sharp.size(), QSize(28, 28));
  EXPECT_EQ(sharp.deviceIndependentSize(), QSizeF(14, 14));
}

TEST(BuiltinPicturesTest, LogoCoversAWideBox) {
  // A square picture asked for a wide box fills it edge to edge, cut at top and bottom.
  const QImage image = builtinPicture(picture::logo, QSize(60, 20), QColor(), 1.0).toImage();
  // Fitted inside the box instead, a square would be only 20 wide and leave the corners clear.
  for (const QPoint probe : {QPoint(0, 0), QPoint(59, 0), QPoint(0, 19), QPoint(59, 19)})
    EXPECT_EQ(qAlpha(image.pixel(probe)), 255) << probe.x() << "," << probe.y();
}

TEST(BuiltinPicturesTest, TintRecoloursKeepingCoverage) {
  const QImage plain = builtinPicture(picture::close, QSize(30, 30), QColor(), 1.0).toImage();
  const QImage white =
      builtinPicture(picture::close, QSize(30, 30), QColor(Qt::white), 1.0).toImage();
  // A tint replaces the colour and leaves the alpha, so both drawings cover the same number of
  // pixels.
  EXPECT_EQ(opaquePixels(plain), opaquePixels(white));
  const QPoint centre(15, 15);
  // fromRgba() keeps the pixel's alpha, so this also requires the centre to be fully opaque.
  EXPECT_EQ(QColor::fromRgba(white.pixel(centre)), QColor(Qt::white));
  EXPECT_EQ(QColor::fromRgba(plain.pixel(centre)), QColor(Qt::black));
}

TEST(BuiltinPicturesTest, SelectedSideBarPicturesShowThePrimaryBlue) {
  for (int index = 0; index < 5; ++index) {
    const QImage selected =
        builtinPicture(navItemPicturePurpose(index, true, false), QSize(56, 56), QColor(), 1.0)
            .toImage();
    const QImage normal =
        builtinPicture(navItemPicturePurpose(index, false, false), QSize(56, 56), QColor(), 1.0)
            .toImage();
    int blueInSelected = 0, blueInNormal = 0;
    for (int y = 0; y < 56; ++y)
      for (int x = 0; x < 56; ++x) {
        // An exact match with full alpha: blended edge pixels are not counted, and the selected
        // picture still needs over 100 of its 3136 pixels in this blue.
        if (selected.pixel(x, y) == 0xFF1973F9u) ++blueInSelected;
        if (normal.pixel(x, y) == 0xFF1973F9u) ++blueInNormal;
      }
    EXPECT_GT(blueInSelected, 100) << index;
    EXPECT_EQ(blueInNormal, 0) << index;
  }
}

TEST(BuiltinPicturesTest, UnknownPurposeIsTransparentAndLoggedOnce) {
  // Must stand before the first request, or the one line it logs would be missed.
  LogCapture capture;
  const QString purpose = QStringLiteral("no_such_picture");
  const QPixmap first = builtinPicture(purpose, QSize(12, 8), QColor(), 1.0);
  const QPixmap second = builtinPicture(purpose, QSize(12, 8), QColor(), 1.0);
  // An unknown name still gives a pixmap of the size asked for, not a null one.
  EXPECT_EQ(first.size(), QSize(12, 8));
  EXPECT_EQ(opaquePixels(first.toImage()), 0);
  EXPECT_EQ(opaquePixels(second.toImage()), 0);
  EXPECT_EQ(capture.lines().filter(purpose).size(), 1);
  EXPECT_FALSE(hasBuiltinPicture(purpose));
  EXPECT_TRUE(builtinPictureData(purpose).isEmpty());
}

TEST(BuiltinPicturesTest, PathsAreNotPurposes) {
  for (const char* purpose : {"../images/logo", "images/logo", ""})
    EXPECT_FALSE(hasBuiltinPicture(QString::fromLatin1(purpose))) << purpose;
  // Entries run from 0 to 4, so 5 is the first index past the end.
  EXPECT_FALSE(hasBuiltinPicture(navItemPicturePurpose(5, false, false)));
}

}  // namespace
