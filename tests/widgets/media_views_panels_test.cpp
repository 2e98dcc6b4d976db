// The frosted panel's backdrop blur, the text magnifier's placement, the video view dialog,
// and the gallery viewer with its preview sheet.

#include <gtest/gtest.h>

#include <QtCore/QFile>
#include <QtGui/QPainter>
#include <QtGui/QWheelEvent>
#include <QtTest/QTest>
#include <QtWidgets/QLineEdit>
#include <cmath>

#include "app/core/page.h"
#include "app/core/router.h"
#include "app/core/units.h"
#include "app/widgets/effects/frosted_panel.h"
#include "app/widgets/media/gallery.h"
#include "app/widgets/media/image_chooser.h"
#include "app/widgets/media/image_preview.h"
#include "app/widgets/media/video_preview.h"
#include "app/widgets/media/video_view_dialog.h"
#include "app/widgets/text/text_magnifier.h"
#include "media_views_support.h"

using namespace media_views;

namespace {

// Red on the left half, blue on the right.
class TwoColours : public QWidget {
 protected:
  // The right half takes width() - width() / 2, so an odd width leaves no unpainted column. At the
  // 200 pixels used below, the border lies at x = 100.
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(QRect(0, 0, width() / 2, height()), Qt::red);
    p.fillRect(QRect(width() / 2, 0, width() - width() / 2, height()), Qt::blue);
  }
};

// Fills its whole area with one flat colour, so a single pixel read from a grab tells whether this
// widget was painted there.
class Square : public QWidget {
 public:
  explicit Square(QColor c, QWidget* parent) : QWidget(parent), c_(c) {}

 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), c_); }

 private:
  QColor c_;
};

// The panel starts at x = 50 of the backdrop, so panel x is backdrop x minus 50: the red and blue
// border at backdrop x = 100 is panel x = 50, and the pixels 48 and 52 lie on either side of it.
TEST(MediaViewsPanels, FrostedPanelBlursWhatLiesBehindIt) {
  TwoColours backdrop;
  backdrop.resize(200, 100);
  // Qt stacks siblings in the order they are made, later ones on top. The order green square,
  // panel, yellow square is therefore what puts one behind the panel and the other above it.
  auto* under = new Square(Qt::green, &backdrop);  // a sibling under the panel
  under->setGeometry(140, 80, 50, 20);
  // With no blur and a fully transparent tint the panel shows the backdrop's pixels unchanged,
  // which is what lets the first checks compare exact colours.
  auto* panel = new FrostedPanel({.blur = 0, .tint = QColor(0, 0, 0, 0)}, nullptr, &backdrop);
  panel->setGeometry(50, 0, 100, 100);
  auto* over = new Square(Qt::yellow, &backdrop);  // a sibling above it is not behind it
  over->setGeometry(60, 0, 10, 10);
  backdrop.show();

  const QImage sharp = panel->grab().toImage();
  EXPECT_EQ(QColor(sharp.pixel(48, 50)), QColor(Qt::red)) << "without blur it shows what is behind";
  EXPECT_EQ(QColor(sharp.pixel(52, 50)), QColor(Qt::blue));
  // Panel (15, 5) is backdrop (65, 5), inside the yellow square's 60 to 69 by 0 to 9. Red here
  // means the panel draws only the siblings below it.
  EXPECT_EQ(QColor(sharp.pixel(15, 5)), QColor(Qt::red)) << "the yellow square lies above, not behind";
  EXPECT_EQ(QColor(sharp.pixel(95, 90)), QColor(Qt::green)) << "the green square lies behind";

  panel->setBlur(10);
  const QImage blurred = panel->grab().toImage();
  // This pixel sits on the border, where an even mix gives about 127 of each colour; the limit of
  // 70 leaves room for the blur's exact shape.
  const QColor edge = blurred.pixel(50, 50);
  EXPECT_GT(edge.red(), 70) << "the two colours mix at the border";
  EXPECT_GT(edge.blue(), 70);
  // Close to the panel's own left edge and 48 pixels from the border, red must still dominate: the
  // blur may not wash out areas far from an edge.
  const QColor left = blurred.pixel(2, 30);
  EXPECT_GT(left.red(), 150);
  EXPECT_LT(left.blue(), 110);

  panel->setBlur(0);
  panel->setTint(QColor(0, 0, 0, 0x61));
  const QColor tinted = panel->grab().toImage().pixel(10, 50);
  // The tint is black with alpha 0x61 = 97, so red falls from 255 to 255 * (1 - 97 / 255) = 158,
  // give or take 3 for rounding.
  EXPECT_NEAR(tinted.red(), 255 * (1 - 0x61 / 255.0), 3) << "the tint lies over the backdrop";
}

TEST(MediaViewsPanels, GaussianBlurKeepsFlatColoursAndSpreadsEdges) {
  QImage img(40, 10, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::white);
  // A blur of 30 reaches far past a picture only 10 pixels high. White must stay pure white, so
  // nothing dark or transparent may bleed in from outside the picture.
  const QImage flat = gaussianBlur(img, 30);
  EXPECT_EQ(flat.size(), img.size());
  EXPECT_EQ(QColor(flat.pixel(20, 5)), QColor(Qt::white));
  // Black starts at x = 20, which makes x = 19 the last white column. After the blur it must be
  // grey, neither still white nor fully black.
  for (int x = 20; x < 40; ++x)
    for (int y = 0; y < 10; ++y) img.setPixel(x, y, qRgb(0, 0, 0));
  const QImage soft = gaussianBlur(img, 3);
  EXPECT_GT(qRed(soft.pixel(19, 5)), 60);
  EXPECT_LT(qRed(soft.pixel(19, 5)), 200);
  EXPECT_EQ(gaussianBlur(img, 0), img);
}

TEST(MediaViewsPanels, MagnifierPlacementTable) {
  const QRectF line(100, 200, 300, 20);
  struct Row {
    const char* name;
    QPointF pointer;
    std::optional<QPointF> topLeft;
  };
  // The loupe is 120 wide, so its left is the pointer's x, held within the line's 100 to 400,
  // minus 60: 50 gives 100 - 60 = 40, and 500 gives 400 - 60 = 340. A NaN x counts as the line's
  // end. In the last two rows "the top" is the loupe's own top at 130: a pointer at 230 is exactly
  // 100 below it and still shows, 231 hides it.
  const std::vector<Row> rows = {
      {"left of the line's start: centred over the start", {50, 210}, QPointF(40, 130)},
      {"over the line", {250, 210}, QPointF(190, 130)},
      {"right of the line's end", {500, 210}, QPointF(340, 130)},
      {"no x at all", {std::nan(""), 210}, QPointF(340, 130)},
      {"just 100 below the top", {250, 230}, QPointF(190, 130)},
      {"more than 100 below the top: hidden", {250, 231}, std::nullopt},
  };
  for (const Row& row : rows) {
    MagnifierInfo info;
    info.globalGesturePosition = row.pointer;
    info.currentLineBoundaries = line;
    EXPECT_EQ(magnifierPosition(info), row.topLeft) << row.name;
  }
  const TextMagnifierConfig config = textMagnifierConfig();
  EXPECT_EQ(config.size, QSizeF(120, 55));
  EXPECT_TRUE(config.shouldDisplayHandlesInMagnifier);
}

TEST(MediaViewsPanels, MagnifierShowsWhileTheCaretIsDragged) {
  QWidget window;
  window.resize(400, 300);
  auto* field = new QLineEdit(QStringLiteral("一段可以选择的提示词 a prompt to select"), &window);
  field->setGeometry(20, 150, 360, 30);
  installTextMagnifier(field);
  window.show();
  // Searched anew on each call, because the loupe exists only during the drag and a kept list
  // would hold stale pointers.
  auto loupes = [&] { return descendants<AppTextMagnifier>(&window); };

  QTest::mousePress(field, Qt::LeftButton, {}, QPoint(10, 15));
  // A move changes no button itself, hence NoButton, but reports the left one as held; that is how
  // Qt describes a drag as opposed to a hover.
  QMouseEvent move(QEvent::MouseMove, QPointF(120, 15), field->mapToGlobal(QPointF(120, 15)), Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(field, &move);
  ASSERT_EQ(loupes().size(), 1);
  AppTextMagnifier* loupe = loupes().first();
  ASSERT_TRUE(loupe->position());
  // The loupe is 55 high and the pointer is at window y 150 + 15 = 165, so the loupe's bottom edge
  // must end above the pointer.
  EXPECT_LT(loupe->position()->y() + 55, 150 + 15) << "above the line";
  EXPECT_FALSE(loupe->grab().isNull());
  QTest::mouseRelease(field, Qt::LeftButton, {}, QPoint(120, 15));
  // No events are pumped after the release, so the loupe must leave the widget tree at once; one
  // merely scheduled for deletion would still be found under the window.
  EXPECT_TRUE(loupes().isEmpty());
}

TEST(MediaViewsPanels, VideoViewDialogButtons) {
  // At scale 1 the sizes expected below are plain pixels. The scale is global, so it is set here
  // and not taken from an earlier test.
  Units::setScale(1);
  FakeVideoPlugin fake;
  {
    // The braces matter: with QString() in their place this line would declare a function, not a
    // dialog.
    VideoViewDialog empty(QString{});
    empty.resize(400, 300);
    empty.show();
    EXPECT_EQ(empty.preview(), nullptr) << "an empty address shows only the black page";
    EXPECT_EQ(empty.closeButton(), nullptr);
    EXPECT_EQ(QColor(empty.grab().toImage().pixel(200, 150)), QColor(Qt::black));
  }
  {
    VideoViewDialog noSave(QStringLiteral("https://cdn.example.com/a.mp4"));
    noSave.resize(400, 300);
    noSave.show();
    ASSERT_NE(noSave.preview(), nullptr);
    EXPECT_EQ(noSave.saveButton(), nullptr);
    ASSERT_NE(noSave.closeButton(), nullptr);
    // The button keeps 20 from the left and bottom edges: its top is 300 - 20 - 41 = 239. The save
    // button below mirrors it on the right, at x = 400 - 20 - 58 = 322.
    EXPECT_EQ(noSave.closeButton()->geometry(), QRect(20, 300 - 20 - 41, 58, 41));
    const VideoPreviewOptions& o = noSave.preview()->options();
    EXPECT_TRUE(o.autoplay);
    EXPECT_FALSE(o.looping);
    EXPECT_EQ(o.width, 768);
    EXPECT_EQ(o.height, 512);
    EXPECT_EQ(o.initDelayMs, 300);
    EXPECT_EQ(o.progressBottom, 80.0);
  }
  QStringList saved;
  // The save callback is what brings the save button into being; the dialog above was made without
  // one and has none. A click hands the callback the dialog's address.
  VideoViewDialog withSave(QStringLiteral("https://cdn.example.com/b.mp4"), [&](const QString& u) { saved << u; });
  withSave.resize(400, 300);
  withSave.show();
  ASSERT_NE(withSave.saveButton(), nullptr);
  EXPECT_EQ(withSave.saveButton()->geometry(), QRect(400 - 20 - 58, 300 - 20 - 41, 58, 41));
  withSave.saveButton()->click();
  EXPECT_EQ(saved, QStringList{"https://cdn.example.com/b.mp4"});
}

// Gives each test two small picture files and their providers. One is lying (40 x 30) and one
// standing (30 x 40), so a saved copy can be told apart by its size alone.
class MediaViewsGallery : public ::testing::Test {
 protected:
  // A failed ASSERT in SetUp keeps googletest from running the test body, so no test works with a
  // missing picture.
  void SetUp() override {
    ASSERT_TRUE(writePicture(temp.path("a.png"), QSize(40, 30), Qt::red));
    ASSERT_TRUE(writePicture(temp.path("b.png"), QSize(30, 40), Qt::blue));
    pictures = {imageProviderForFile(LocalFile::own(temp.path("a.png"))),
                imageProviderForFile(LocalFile::own(temp.path("b.png")))};
  }
  // One wheel notch is 120 units of angle delta in Qt; negative notches turn the other way and
  // zoom out. The event goes straight to the widget, aimed at its middle.
  static void wheel(QWidget* w, int notches) {
    const QPointF at(w->width() / 2.0, w->height() / 2.0);
    QWheelEvent e(at, w->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(w, &e);
  }
  TempFolder temp;
  QList<ImageProvider> pictures;
};

TEST_F(MediaViewsGallery, ZoomsFromOneToFiveAndSavesTheShownPicture) {
  QList<ImageProvider> savedPictures;
  ImageGalleryOptions o;
  o.urls = pictures;
  o.showIndex = true;
  o.onSave = [&](const ImageProvider& p) { savedPictures << p; };
  ImageGalleryViewer viewer(o);
  viewer.resize(400, 300);
  viewer.show();
  EXPECT_EQ(viewer.title(), "1/2");
  ZoomablePicture* first = viewer.page(0);
  // The fitted size is measured only once the picture has loaded, since all later zoom checks
  // compare against it.
  ASSERT_TRUE(pumpUntil([&] { return first->view()->state() == PictureState::loaded; }));
  EXPECT_EQ(first->scale(), 1);
  const QSize fitted = first->view()->size();

  wheel(first, 3);
  // Each notch multiplies the scale by 1.25, also when one event carries several: 1.25 cubed is
  // about 1.953.
  EXPECT_NEAR(first->scale(), std::pow(1.25, 3), 1e-9);
  EXPECT_GT(first->view()->width(), fitted.width());
  wheel(first, 30);
  // Thirty more notches would go far beyond 5, so the scale must stop at exactly 5. The width gets
  // a small tolerance because widgets have whole pixels.
  EXPECT_EQ(first->scale(), 5) << "no further than five times the fitted size";
  EXPECT_NEAR(double(first->view()->width()) / fitted.width(), 5, 0.02);
  wheel(first, -40);
  EXPECT_EQ(first->scale(), 1) << "no smaller than the fitted size";
  EXPECT_EQ(first->view()->size(), fitted);

  pumpFor(50);  // past the first frame, when the viewer settles on its first page
  // Dragging 200 of the 400 pixels to the left turns the page. The index and title change with the
  // release, while the slide itself still needs time, hence the wait before x is checked.
  mouseDrag(&viewer, QPoint(300, 150), QPoint(100, 150));
  EXPECT_EQ(viewer.currentIndex(), 1);
  EXPECT_EQ(viewer.title(), "2/2");
  pumpFor(350);
  EXPECT_EQ(viewer.page(1)->x(), 0) << "the second page slid into place";

  ASSERT_NE(viewer.saveButton(), nullptr);
  viewer.saveButton()->click();
  ASSERT_EQ(savedPictures.size(), 1);
  EXPECT_EQ(savedPictures.first(), pictures[1]);

  mouseDrag(&viewer, QPoint(100, 150), QPoint(350, 150));
  EXPECT_EQ(viewer.currentIndex(), 0);
}

TEST_F(MediaViewsGallery, TitleTableAndOnePicture) {
  EXPECT_EQ(ImageGalleryViewer::titleFor(0, 2, true), "1/2");
  EXPECT_EQ(ImageGalleryViewer::titleFor(1, 2, true), "2/2");
  EXPECT_EQ(ImageGalleryViewer::titleFor(2, 2, true), "1/2") << "past the count shows 1";
  EXPECT_EQ(ImageGalleryViewer::titleFor(0, 1, false), "");

  ImageGalleryOptions o;
  o.urls = {pictures[0]};
  ImageGalleryViewer one(o);
  one.resize(400, 300);
  EXPECT_EQ(one.title(), "");
  EXPECT_EQ(one.saveButton(), nullptr) << "without a save action only the close button shows";
  ASSERT_NE(one.closeButton(), nullptr);
  // The drag is driven directly, without mouse events; the viewer is never shown here.
  one.dragBy(-300);
  one.releaseDrag();
  EXPECT_EQ(one.currentIndex(), 0) << "swiping one picture does nothing";
}

TEST_F(MediaViewsGallery, PreviewSheetSavesAndClosesOnSuccess) {
  Units::setScale(1);
  QWidget window;
  window.resize(500, 400);
  window.show();
  RouteTable table;
  // The home page makes the router's depth 1 and an open viewer makes it 2, so the depth tells
  // below whether the viewer has closed.
  table.add("/home", [](const RouteArgs&) { return new Page(); }, Transition::none);
  Router router(&window, table);
  setRouter(&router);
  router.toNamed("/home");

  const QString target = temp.path("saved.png");
  QString suggested;
  // Stands in for the system's save dialog: it answers getSavePath with the target at once and
  // notes the suggested file name. It captures locals by reference, so it must not stay registered
  // after the test.
  tavrin::ChannelRegistry::instance().setMethodHandler(
      "file_selector", [&](const QString& method, const QVariant& args, tavrin::MethodResult result) {
        suggested = args.toMap().value("suggestedName").toString();
        result(method == "getSavePath" ? tavrin::ChannelReply::success(target) : tavrin::ChannelReply::notImplemented());
      });

  showImagePreview(pictures, true);
  ASSERT_TRUE(pumpUntil([] { return openImagePreview() != nullptr; }));
  ImageGalleryViewer* viewer = openImagePreview();
  EXPECT_EQ(viewer->title(), "1/2");
  pumpFor(300);
  ASSERT_NE(viewer->saveButton(), nullptr);
  viewer->saveButton()->click();
  ASSERT_TRUE(pumpUntil([&] { return QFile::exists(target); }));
  EXPECT_TRUE(suggested.endsWith(".png")) << suggested.toStdString();
  EXPECT_TRUE(pumpUntil([&] { return router.depth() == 1; })) << "saved, the viewer closes";
  // 40 x 30 is the size of a.png, the picture shown first; b.png would give 30 x 40.
  EXPECT_EQ(QImage(target).size(), QSize(40, 30));

  // Cancelled in the save dialog: the viewer stays.
  tavrin::ChannelRegistry::instance().setMethodHandler(
      "file_selector", [](const QString&, const QVariant&, tavrin::MethodResult result) {
        // A success reply with an empty value is how a cancelled dialog is reported, as opposed to
        // an error.
        result(tavrin::ChannelReply::success(QVariant()));
      });
  showImagePreview(QList<ImageProvider>{pictures[0]}, true);
  ASSERT_TRUE(pumpUntil([&] { return router.depth() == 2; }));
  pumpFor(300);
  EXPECT_EQ(openImagePreview()->title(), "") << "one picture shows no position";
  openImagePreview()->saveButton()->click();
  // Nothing is expected to happen, so there is no condition to wait for; the test gives a wrong
  // close time to show and then checks the depth.
  pumpFor(300);
  EXPECT_EQ(router.depth(), 2);

  // The handler and the router pointer are global while the router is a local of this test, so
  // both are cleared before it is destroyed.
  tavrin::ChannelRegistry::instance().setMethodHandler("file_selector", {});
  setRouter(nullptr);
}

}  // namespace
