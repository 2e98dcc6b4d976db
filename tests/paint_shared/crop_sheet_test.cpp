// The crop sheet: its start, its ratio tiles, free, 1:1 and 16:9 crops at most 1024 on the
// shorter side, the reset action's 400 ms check, what it deletes (only the app's own
// temporary pictures) and a failed crop that tells the user and keeps the sheet open.

#include <QtCore/QCoreApplication>
#include <QtCore/QFileInfo>
#include <QtCore/QPointer>
#include <QtWidgets/QAbstractButton>
#include <QtTest/QTest>
#include <cmath>

#include "app/core/log.h"
#include "app/core/translations.h"
#include "app/widgets/media/image_crop_editor.h"
#include "app/widgets/media/image_crop_sheet.h"
#include "tests/paint_shared/sheet_fixture.h"

using namespace paint_shared_test;

namespace {

// Runs the crop sheet through the router, from opening it to the caller's answer. The fixture
// opens a sheet with two callbacks: one records the ratio and JPEG handed over and returns a
// chosen answer, the other supplies the next picked file. The tests click buttons or move the
// editor, then let the event loop run until the expected state appears. The reset delay is stepped
// by hand on the fixture's clock.
struct CropCall {
  int count = 0;
  QString ratio;
  std::optional<QByteArray> jpeg;
};

// Walks the router's stack and skips routes that are leaving, so a sheet on its way out already
// counts as closed. Null when no router is installed or no sheet is open; the caller does not own
// the pointer.
ImageCropSheet* openCropSheet() {
  if (!installedRouter()) return nullptr;
  for (const RouteInfo& r : router().stack())
    if (r.modal && !r.leaving && r.widget)
      if (auto* s = descendant<ImageCropSheet>(r.widget)) return s;
  return nullptr;
}

}  // namespace

class CropSheetTest : public SheetTest {
 protected:
  // Opens the sheet on `file` and waits until its picture shows.
  ImageCropSheet* open(const QString& file, QStringList ratios, std::optional<bool> answer = true) {
    // The answer decides what becomes of the sheet: true closes it, false leaves it open for
    // another try. Captures live in the lambda object and not in the coroutine's frame, so that
    // object has to last as long as the coroutine reads them.
    CropDoneAction done = [this, answer](QString ratio, std::optional<QByteArray> jpeg)
        -> Task<std::optional<bool>> {
      ++calls.count;
      calls.ratio = ratio;
      calls.jpeg = jpeg;
      co_return answer;
    };
    PickAgainAction again = [this]() -> Task<std::optional<LocalFile>> {
      // An empty path plays the user who backs out of picking.
      if (nextPick.isEmpty()) co_return std::nullopt;
      co_return LocalFile::picked(nextPick);
    };
    closed = showImageCropSheet(LocalFile::picked(file), done, again, ratios);
    // Waits for the decoded picture as well as the end of the transition, so a test with a picture
    // that cannot be decoded opens its sheet without this helper.
    settle([] {
      ImageCropSheet* s = openCropSheet();
      return s && s->editor()->hasPicture() && !router().isTransitioning();
    });
    return openCropSheet();
  }
  // The route can go while the task is still waiting for the caller, so both are checked.
  bool waitClosed() { return settle([&] { return closed.isDone() && !openCropSheet(); }); }

  CropCall calls;
  QString nextPick;
  Task<> closed;
};

TEST_F(CropSheetTest, StartsOnTheFirstRatioAndDrawsItsTiles) {
  LogCapture logs;
  ImageCropSheet* sheet = open(writePicture(userFile("a.png"), QSize(1200, 800)), {"0:0", "1:1"});
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->state().selectedRatio.get(), "0:0");
  EXPECT_EQ(sheet->state().aspectRatio, 0.0);
  EXPECT_EQ(sheet->editor()->settings().aspectRatio, 0.0) << "no fixed ratio";
  EXPECT_TRUE(logs.contains("ImageCropper ratio: 0"));
  EXPECT_TRUE(logs.contains("ImageCropper size: 0:0, ratio: 0.0, w: 1080.0, h: 1080.0"));
  ASSERT_EQ(sheet->ratioTiles().size(), 2);
  EXPECT_EQ(sheet->ratioTiles()[0]->text(), QStringLiteral("自由"));
  EXPECT_EQ(sheet->ratioTiles()[1]->text(), QStringLiteral("1:1"));
  EXPECT_EQ(sheet->resetButton(), nullptr);
  EXPECT_EQ(sheet->geometry().size(), window()->size()) << "a full-height page";

  struct Frame {
    const char* ratio;
    QSizeF size;
  } frames[] = {{"16:9", {32.0 * 16 / 9, 32}}, {"9:16", {32, 32.0 * 16 / 9}}, {"4:3", {40.0 * 4 / 3, 40}},
                {"3:4", {40, 40.0 * 4 / 3}},   {"1:1", {50, 50}},               {"0:0", {50, 50}},
                {"21:9", {32.0 * 21 / 9, 32}}};
  for (const Frame& f : frames) {
    // The shorter side is fixed per ratio and the longer one follows: 16:9 gives 32 * 16 / 9 =
    // 56.9 by 32, and 4:3 gives 53.3 by 40. Square and free tiles are 50 by 50.
    const QSizeF s = ImageCropSheet::ratioFrameSize(f.ratio);
    EXPECT_NEAR(s.width(), f.size.width(), 1e-9) << f.ratio;
    EXPECT_NEAR(s.height(), f.size.height(), 1e-9) << f.ratio;
  }
}

TEST_F(CropSheetTest, FreeSquareAndWideCropsAreAtMost1024OnTheShorterSide) {
  struct Case {
    const char* name;
    QStringList ratios;
    double aspect;  // of the result; 0: free
  } cases[] = {
      {"free", {"0:0", "1:1"}, 0},
      {"1:1", {"1:1", "16:9"}, 1},
      {"16:9", {"16:9", "1:1"}, 16.0 / 9},
  };
  const QString user = writePicture(userFile("big.png"), QSize(3000, 2000));
  for (const Case& c : cases) {
    calls = {};
    ImageCropSheet* sheet = open(user, c.ratios);
    ASSERT_NE(sheet, nullptr) << c.name;
    ASSERT_EQ(sheet->ratioTiles().size(), c.ratios.size()) << c.name;
    EXPECT_EQ(sheet->ratioTiles()[0]->text(), ImageCropSheet::ratioLabel(c.ratios[0])) << c.name;
    ImageCropEditor* editor = sheet->editor();
    if (c.aspect == 0) {
      // A free crop takes any shape: pull the bottom-right corner up and left.
      editor->dragCorner(2, QPointF(-120, -40));
    }
    // Read before confirming, as the editor goes away with the sheet.
    const QRectF cropOnScreen = editor->cropRectOnScreen();
    const QImage shown = grabPicture(sheet, QStringLiteral("crop_sheet_%1.png").arg(c.name).replace(':', '_'));
    // The outside of the crop is darkened over the picture; the inside is not.
    const QPoint inside = cropOnScreen.center().toPoint();
    const QRectF picture = editor->pictureRectOnScreen();
    // Probes only where the crop leaves a band above it. In this 3:2 picture the 16:9 crop does;
    // the square leaves its bands at the sides, and the free crop was pulled from the bottom
    // right, so its top stays on the picture's edge.
    if (cropOnScreen.top() - picture.top() > 4) {
      const QPoint outside(inside.x(), int(picture.top() + 2));
      // The rectangles are in editor coordinates and the grab is in sheet coordinates, hence the
      // added editor position.
      const QColor in = shown.pixelColor(inside + editor->pos()), out = shown.pixelColor(outside + editor->pos());
      EXPECT_LT(out.lightness(), in.lightness() * 0.6) << c.name << " outside is darkened";
    }
    QTest::mouseClick(sheet->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(waitClosed()) << c.name;
    ASSERT_EQ(calls.count, 1) << c.name;
    EXPECT_EQ(calls.ratio, c.ratios.first()) << c.name;
    ASSERT_TRUE(calls.jpeg) << c.name;
    const QImage jpeg = QImage::fromData(*calls.jpeg, "JPEG");
    ASSERT_FALSE(jpeg.isNull()) << c.name;
    EXPECT_LE(std::min(jpeg.width(), jpeg.height()), 1024) << c.name;
    EXPECT_GE(std::min(jpeg.width(), jpeg.height()), 1000) << c.name << " a big crop is scaled to the limit";
    const double aspect = double(jpeg.width()) / jpeg.height();
    if (c.aspect > 0)
      EXPECT_NEAR(aspect, c.aspect, 0.01) << c.name;
    else
      EXPECT_NEAR(aspect, cropOnScreen.width() / cropOnScreen.height(), 0.02) << c.name;
    EXPECT_TRUE(QFileInfo::exists(user)) << c.name << ": the user's own picture is never deleted";
  }
}

TEST_F(CropSheetTest, OnlyTheAppsTemporaryPicturesAreDeleted) {
  const QString temp = writePicture(tempFile("123_crop.png"), QSize(800, 600));
  const QString user = writePicture(userFile("mine.png"), QSize(800, 600));
  nextPick = user;
  ImageCropSheet* sheet = open(temp, {"1:1"});
  ASSERT_NE(sheet, nullptr);
  sheet->changePicture();
  // The first picture already satisfies hasPicture, so the new path has to show as well.
  ASSERT_TRUE(settle([&] { return sheet->state().pictureFile == user && sheet->editor()->hasPicture(); }));
  EXPECT_FALSE(QFileInfo::exists(temp)) << "the replaced temporary picture goes";
  QTest::mouseClick(sheet->confirmButton(), Qt::LeftButton);
  ASSERT_TRUE(waitClosed());
  EXPECT_EQ(calls.count, 1);
  EXPECT_TRUE(QFileInfo::exists(user)) << "the user's picture stays after the crop";
}

TEST_F(CropSheetTest, AFailedCropShowsTheFailureAndKeepsTheSheetOpen) {
  const QString broken = userFile("broken.png");
  {
    // The inner block closes the file, which puts the bytes on disk before the sheet reads them.
    QFile f(broken);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a picture at all");
  }
  LogCapture logs;
  CropDoneAction done = [this](QString, std::optional<QByteArray>) -> Task<std::optional<bool>> {
    ++calls.count;
    co_return true;
  };
  closed = showImageCropSheet(LocalFile::picked(broken), done, {}, {"1:1"});
  ASSERT_TRUE(settle([] { return openCropSheet() && !router().isTransitioning(); }));
  ImageCropSheet* sheet = openCropSheet();
  // A condition that is never true just runs the event loop for the given time, here so that
  // decoding can fail before the click.
  settle([] { return false; }, 100);
  QTest::mouseClick(sheet->confirmButton(), Qt::LeftButton);
  ASSERT_TRUE(settle([&] { return !toastText().isEmpty(); }));
  EXPECT_EQ(toastText(), tr_("image_cropper_fail"));
  EXPECT_TRUE(logs.contains("图片裁剪失败: 未获取到裁剪对象"));
  EXPECT_EQ(calls.count, 0) << "nothing is handed over";
  settle([] { return false; }, 300);
  EXPECT_EQ(openCropSheet(), sheet) << "the sheet stays open";
  EXPECT_FALSE(closed.isDone());
  EXPECT_TRUE(QFileInfo::exists(broken));
  EXPECT_FALSE(sheet->isCropping()) << "a second try is possible";
}

TEST_F(CropSheetTest, TheCallersNoKeepsTheSheetOpen) {
  ImageCropSheet* sheet = open(writePicture(userFile("b.png"), QSize(900, 900)), {"1:1"}, false);
  ASSERT_NE(sheet, nullptr);
  QTest::mouseClick(sheet->confirmButton(), Qt::LeftButton);
  QTest::mouseClick(sheet->confirmButton(), Qt::LeftButton);  // a double tap cuts once
  ASSERT_TRUE(settle([&] { return calls.count >= 1 && !sheet->isCropping(); }));
  settle([] { return false; }, 200);
  EXPECT_EQ(calls.count, 1);
  // Once the answer is in, the user may confirm again.
  QTest::mouseClick(sheet->confirmButton(), Qt::LeftButton);
  ASSERT_TRUE(settle([&] { return calls.count == 2 && !sheet->isCropping(); }));
  settle([] { return false; }, 300);
  EXPECT_EQ(openCropSheet(), sheet);
  EXPECT_TRUE(toastText().isEmpty()) << "not a failure";
}

TEST_F(CropSheetTest, ResetShowsFourHundredMillisecondsAfterAnEditOfTwoPixelsOrMore) {
  // A 2:1 picture is wider than the 16:9 crop, which leaves room at both sides for the small
  // horizontal pans below.
  ImageCropSheet* sheet = open(writePicture(userFile("c.png"), QSize(2000, 1000)), {"16:9", "1:1"});
  ASSERT_NE(sheet, nullptr);
  // Before any reset the initial rectangle is empty, so any change shows the action.
  sheet->editor()->pan(QPointF(-1, 0));
  clock.advance(399);
  EXPECT_EQ(sheet->resetButton(), nullptr);
  clock.advance(1);
  ASSERT_NE(sheet->resetButton(), nullptr);

  QTest::mouseClick(sheet->resetButton(), Qt::LeftButton);
  // The initial rectangle may be recorded some time after the click, so the test waits for it;
  // later edits are measured against it.
  ASSERT_TRUE(settle([&] { return !sheet->state().initialRect.isEmpty(); }));
  EXPECT_EQ(sheet->resetButton(), nullptr);
  settle([] { return false; }, 500);
  EXPECT_EQ(sheet->resetButton(), nullptr) << "the reset rectangle is the initial one";

  // Picture pixels per screen pixel: the picture is 2000 wide.
  const double perPx = 2000.0 / sheet->editor()->pictureRectOnScreen().width();
  // Dividing by the scale turns picture pixels into screen pixels, so this moves the crop by 1.5
  // in the picture, under the limit of 2.
  sheet->editor()->pan(QPointF(-1.5 / perPx, 0));
  clock.advance(400);
  EXPECT_EQ(sheet->resetButton(), nullptr) << "1.5 picture pixels";
  // The distance adds up from the recorded rectangle and not from the last edit: 1.5 + 1.0 = 2.5
  // passes the limit.
  sheet->editor()->pan(QPointF(-1.0 / perPx, 0));
  clock.advance(400);
  EXPECT_NE(sheet->resetButton(), nullptr) << "2.5 picture pixels";

  // A ratio tap lays the crop out afresh and records it.
  QTest::mouseClick(sheet->ratioTiles()[1], Qt::LeftButton);
  ASSERT_TRUE(settle([&] { return sheet->state().selectedRatio.get() == "1:1" && sheet->resetButton() == nullptr; }));
  const std::optional<QRectF> r = sheet->editor()->cropRectInImage();
  ASSERT_TRUE(r);
  EXPECT_NEAR(r->width(), r->height(), 1.0);
  settle([] { return false; }, 200);
  // Compared exactly, as the record must be the very rectangle the editor now reports.
  EXPECT_EQ(sheet->state().initialRect, *sheet->editor()->cropRectInImage());
}

TEST_F(CropSheetTest, TheLoadingOverlayGoesWithTheSheetWhileTheCallerStillWaits) {
  const auto loadingShown = [] {
    for (const Overlay& o : overlayHost()->openOverlays())
      if (o.layer() == OverlayLayer::Loading) return true;
    return false;
  };
  // A submission from the callback closes every route, the sheet with them, and then waits
  // on the work page it opened: its answer comes only when that page goes.
  Completer<bool> workPageClosed;
  // The completer is captured by copy and completed later through the outer one, so copies have to
  // share one state.
  CropDoneAction submits = [this, workPageClosed](QString, std::optional<QByteArray>) -> Task<std::optional<bool>> {
    ++calls.count;
    router().closeAll([](const RouteInfo& r) { return r.name == QLatin1String("/home"); });
    // Nothing captured is read after this wait, so the late resume does not depend on the lambda's
    // captures.
    co_await workPageClosed.task();
    co_return false;
  };
  closed = showImageCropSheet(LocalFile::picked(writePicture(userFile("d.png"), QSize(600, 600))), submits, {},
                              {"1:1"});
  ASSERT_TRUE(settle([] {
    ImageCropSheet* s = openCropSheet();
    return s && s->editor()->hasPicture() && !router().isTransitioning();
  }));
  QTest::mouseClick(openCropSheet()->confirmButton(), Qt::LeftButton);
  ASSERT_TRUE(settle([&] { return calls.count == 1 && !router().isTransitioning(); }));
  // Objects retired with deleteLater are not destroyed by a nested loop, so pending deletions are
  // delivered here before the overlay is checked.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // as the outer loop would
  EXPECT_EQ(openCropSheet(), nullptr);
  EXPECT_TRUE(settle([&] { return !loadingShown(); }, 1000)) << "the overlay must not stay over the next page";

  // The late answer takes down nothing that another step showed meanwhile.
  const std::function<void()> other = showLoading();
  workPageClosed.complete(true);
  settle([] { return false; }, 200);
  EXPECT_TRUE(loadingShown());
  other();
}
