// The crop editor's gestures: a corner keeps a fixed ratio, the crop stays on the picture,
// zoom and pan never leave a gap inside the crop, and reset lays everything out afresh.

#include <gtest/gtest.h>

#include <QtCore/QBuffer>
#include <QtGui/QImage>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>

#include "app/core/units.h"
#include "app/widgets/media/image_crop_editor.h"
#include "tests/paint_shared/qt_print.h"

namespace {

// Drives a crop editor widget directly and compares the rectangles it reports on the screen and in
// the picture. The fixture puts a 2000 x 1000 picture, made in memory, into a 600 x 500 widget and
// counts the change callbacks. The tests then set a ratio, drag corners, zoom, pan or send mouse
// events, and check that the picture still covers the crop.
QByteArray png(QSize size) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(Qt::gray);
  QByteArray out;
  QBuffer b(&out);
  b.open(QIODevice::WriteOnly);
  image.save(&b, "PNG");
  return out;
}

// The slack of a millionth of a pixel absorbs rounding, since a crop pushed to the limit shares an
// edge with the picture.
bool covers(const QRectF& picture, const QRectF& crop) {
  const double e = 1e-6;
  return picture.left() <= crop.left() + e && picture.top() <= crop.top() + e &&
         picture.right() >= crop.right() - e && picture.bottom() >= crop.bottom() - e;
}

struct Editor : ::testing::Test {
  void SetUp() override {
    Units::setScale(1.0);
    editor.resize(600, 500);
    ImageCropEditor::Settings s;
    s.padding = QMarginsF(40, 40, 40, 40);
    editor.setSettings(s);
    editor.setPictureBytes(png(QSize(2000, 1000)));
    editor.setOnChanged([this] { ++changes; });
  }
  ImageCropEditor editor;
  int changes = 0;
};

}  // namespace

TEST_F(Editor, LaysTheCropOutInsideThePicture) {
  // Padding leaves 520 x 420. A 2:1 picture fits at 520 x 260 and the spare 160 of height is
  // split, so the top is 40 + 80 = 120.
  EXPECT_EQ(editor.pictureRectOnScreen(), QRectF(40, 120, 520, 260)) << "fitted inside the padding";
  EXPECT_EQ(editor.cropRectOnScreen(), editor.pictureRectOnScreen()) << "a free crop starts on the whole picture";
  EXPECT_EQ(*editor.cropRectInImage(), QRectF(0, 0, 2000, 1000));
  editor.setAspectRatio(1.0);
  EXPECT_NEAR(editor.cropRectOnScreen().width(), 260, 1e-9);
  EXPECT_EQ(editor.cropRectOnScreen().center(), editor.pictureRectOnScreen().center());
  EXPECT_EQ(changes, 0) << "laying out is not an edit";
}

TEST_F(Editor, CornersKeepAFixedRatioAndStayOnThePicture) {
  struct Case {
    const char* name;
    double aspect;
    // Corners count clockwise: 0 top left, 1 top right, 2 bottom right, 3 bottom left.
    int corner;
    QPointF delta;
  } cases[] = {
      {"16:9 bottom-right in", 16.0 / 9, 2, {-100, -10}},
      {"16:9 top-left out", 16.0 / 9, 0, {-500, -500}},
      {"1:1 top-right far out", 1.0, 1, {900, -900}},
      {"free bottom-left", 0, 3, {30, -60}},
      {"free collapsed", 0, 2, {-1000, -1000}},
  };
  for (const Case& c : cases) {
    editor.setAspectRatio(c.aspect);
    // Undoes the drag of the case before, so the delta applies to a freshly laid out crop.
    editor.reset();
    editor.dragCorner(c.corner, c.delta);
    const QRectF crop = editor.cropRectOnScreen();
    if (c.aspect > 0) EXPECT_NEAR(crop.width() / crop.height(), c.aspect, 1e-6) << c.name;
    EXPECT_TRUE(covers(editor.pictureRectOnScreen(), crop)) << c.name;
    // The collapsing drag of -1000 is longer than either side of the crop, yet width and height
    // must stay above zero.
    EXPECT_GT(crop.width(), 0) << c.name;
    EXPECT_GT(crop.height(), 0) << c.name;
  }
  EXPECT_EQ(changes, 2 * 5) << "a reset and a drag each report a change";
}

TEST_F(Editor, ZoomAndPanNeverLeaveAGap) {
  editor.setAspectRatio(1.0);
  // A factor of 0.2 would shrink the picture to 104 wide, less than the 260 of the square crop, so
  // the editor has to stop earlier.
  editor.zoomBy(0.2, QPointF(300, 250));
  EXPECT_TRUE(covers(editor.pictureRectOnScreen(), editor.cropRectOnScreen())) << "zoomed out past the crop";
  editor.zoomBy(1000, QPointF(300, 250));
  EXPECT_NEAR(editor.pictureRectOnScreen().width(), 520 * 10, 1e-6) << "at most 10 times the fitted size";
  editor.pan(QPointF(100000, 0));
  EXPECT_TRUE(covers(editor.pictureRectOnScreen(), editor.cropRectOnScreen())) << "panned far right";
  const std::optional<QRectF> r = editor.cropRectInImage();
  ASSERT_TRUE(r);
  EXPECT_NEAR(r->left(), 0, 1e-6) << "the crop sits on the picture's left edge";
  // The crop is still 260 on screen while the picture is 5200 wide, so it spans 100 of the 2000
  // picture pixels.
  EXPECT_NEAR(r->width(), 260.0 / 5200 * 2000, 1e-6);

  // The mouse: a drag inside pans, the wheel zooms.
  editor.reset();
  const QRectF before = editor.pictureRectOnScreen();
  editor.show();
  // An angle delta of 120 is one wheel notch, expected to enlarge the picture by a tenth.
  QWheelEvent wheel(QPointF(300, 250), editor.mapToGlobal(QPointF(300, 250)), QPoint(), QPoint(0, 120),
                    Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(&editor, &wheel);
  EXPECT_NEAR(editor.pictureRectOnScreen().width(), before.width() * 1.1, 1e-6);
  QTest::mousePress(&editor, Qt::LeftButton, {}, QPoint(300, 250));
  QTest::mouseMove(&editor, QPoint(320, 250));
  QTest::mouseRelease(&editor, Qt::LeftButton, {}, QPoint(320, 250));
  EXPECT_TRUE(covers(editor.pictureRectOnScreen(), editor.cropRectOnScreen()));
}
