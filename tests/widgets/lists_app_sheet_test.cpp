/*
 * Opens bottom sheets over a white page in a real router and checks their place, barrier, corners,
 * dragging and result, then the wide button and the app bar's height. Animations run on a fake
 * clock: a test starts an action, calls settle() to pass 1000 ms, and then reads geometry, pixels
 * or the sheet's task. The router, registry, modal tracker, theme and unit scale are process-wide,
 * so the fixture sets or resets them around each test.
 */
#include <gtest/gtest.h>

#include <QtTest/QTest>
#include <memory>

#include "app/core/app_bar_metrics.h"
#include "app/core/clock.h"
#include "app/core/modal_tracker.h"
#include "app/core/page.h"
#include "app/core/registry.h"
#include "app/core/router.h"
#include "app/core/units.h"
#include "app/widgets/sheets/app_sheet.h"
#include "tests/widgets/lists_support.h"

namespace {

// White in both themes, so the grey seen through a barrier depends on the barrier alone.
class WhitePage final : public Page {
 public:
  explicit WhitePage(const RouteArgs& args) : Page(args) {
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);
  }
};

// A 400 x 800 page area with one page and the router over it.
class AppSheetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Units::setScale(0.5);
    registry().clear();
    ModalTracker::instance().reset();
    host.resize(400, 800);
    RouteTable table;
    table.add("/home", [](const RouteArgs& a) { return new WhitePage(a); }, Transition::none);
    router = std::make_unique<Router>(&host, std::move(table));
    // The router is made current before the first page opens, and that page must stand before a
    // sheet can be shown over it.
    setRouter(router.get());
    host.show();
    router->toNamed("/home");
    settle();
  }
  void TearDown() override {
    router.reset();
    setRouter(nullptr);
    lists::flushDeletes();
    registry().clear();
    setDarkTheme(false);
    Units::setScale(1.0);
  }
  void settle() { lists::advance(clock, 1000); }

  // Members are destroyed in reverse order, so the host outlives the router built on it and the
  // clock outlives both.
  FakeClock clock;
  QWidget host;
  std::unique_ptr<Router> router;
};

// Null when the top entry is not a sheet, so callers assert on it before use.
AppSheetFrame* topSheet() { return dynamic_cast<AppSheetFrame*>(router().top().widget); }

TEST_F(AppSheetTest, OpensAtItsContentsHeightAndResolvesWithTheClosingValue) {
  Task<QVariant> result = showAppSheet(new lists::Block(300));
  settle();
  AppSheetFrame* sheet = topSheet();
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->geometry(), QRect(0, 500, 400, 300)) << "full width, at the bottom, 300 high";
  // Showing the sheet does not finish the task; the router's back() does, and its argument becomes
  // the result.
  EXPECT_FALSE(result.isDone());
  ::router().back(QVariant(42));
  settle();
  ASSERT_TRUE(result.isDone());
  EXPECT_EQ(result.result(), QVariant(42));
}

TEST_F(AppSheetTest, BarrierDarkensByTheme) {
  struct Row {
    const char* name;
    bool dark;
    int grey;  // white under black at 26 % or 45 %
  };
  // Black with alpha a over white leaves 255 - a: 0x42 is 66, giving 189, and 0x73 is 115, giving
  // 140.
  const Row rows[] = {{"light", false, 255 - 0x42}, {"dark", true, 255 - 0x73}};
  for (const Row& row : rows) {
    setDarkTheme(row.dark);
    showAppSheet(new lists::Block(300)).then([] {});
    settle();
    const QImage shot = host.grab().toImage();
    // The sheet covers y 500 to 799, so y = 100 reads the darkened page and y = 790 the sheet
    // itself.
    EXPECT_NEAR(qGray(shot.pixel(200, 100)), row.grey, 2) << row.name;
    const QColor sheet = shot.pixel(200, 790);
    EXPECT_EQ(sheet, pickThemeColor(AppSheetFrame::kBackground)) << row.name;
    ::router().back();
    // The sheet must be gone before the next row, or two barriers would darken the page together.
    settle();
  }
}

TEST_F(AppSheetTest, RoundedTopCorners) {
  showAppSheet(new QWidget()).then([] {});  // no size hint: half the area
  settle();
  AppSheetFrame* sheet = topSheet();
  ASSERT_NE(sheet, nullptr);
  // In the light theme the sheet is white and the page behind it is greyed by the barrier, so a
  // pixel that is not white lies outside the rounded shape.
  const QImage shot = host.grab().toImage();
  const int top = sheet->y();
  const int r = int(su(AppSheetFrame::kCornerRadius));  // 30 px at this scale
  EXPECT_NE(QColor(shot.pixel(1, top + 1)), QColor(Qt::white)) << "the corner is cut off";
  EXPECT_EQ(QColor(shot.pixel(r, top + 1)), QColor(Qt::white)) << "the top edge past the arc";
  EXPECT_EQ(QColor(shot.pixel(1, top + r + 2)), QColor(Qt::white)) << "the side below the arc";
}

TEST_F(AppSheetTest, DragDownSpringsBackOrCloses) {
  Task<QVariant> result = showAppSheet(new lists::Block(300));
  settle();
  AppSheetFrame* sheet = topSheet();
  ASSERT_NE(sheet, nullptr);
  // Positive distances pull the sheet down; an upward pull from the open place is held at 0.
  sheet->dragBy(-50);
  EXPECT_EQ(sheet->dragOffset(), 0) << "it does not go higher than open";
  sheet->dragBy(90);
  EXPECT_EQ(sheet->y(), 590);
  sheet->releaseDrag();
  settle();
  EXPECT_EQ(sheet->dragOffset(), 0);
  EXPECT_EQ(sheet->y(), 500) << "sprang back open";
  EXPECT_FALSE(result.isDone());

  // The offset is 0 again after the spring back, so this counts from fully open. 150 of 300 closes
  // the sheet, where 90 did not.
  sheet->dragBy(150);  // half its height
  sheet->releaseDrag();
  settle();
  ASSERT_TRUE(result.isDone());
  // An invalid QVariant tells a dismissal from a sheet closed with a value such as 42.
  EXPECT_FALSE(result.result().isValid()) << "closed without a value";
}

TEST_F(AppSheetTest, WideButtonSizesAndTaps) {
  struct Row {
    const char* name;
    int windowWidth;
    int width;
  };
  // At scale 0.5: the window less 40 px, at most 512 px; always 53 px high.
  const Row rows[] = {{"narrow", 400, 360}, {"wide", 1200, 512}, {"just over", 553, 512}};
  // The cap comes after the margin: 553 - 40 = 513 is cut to 512, while 400 - 40 = 360 stays.
  for (const Row& row : rows) {
    QWidget window;
    window.resize(row.windowWidth, 300);
    WideButton button("立即制作", {}, false, &window);
    EXPECT_EQ(button.sizeHint(), QSize(row.width, 53)) << row.name;
  }

  QWidget window;
  window.resize(400, 300);
  int taps = 0;
  auto* button = new WideButton("知道了", [&] { ++taps; }, false, &window);
  button->setGeometry(20, 20, 360, 53);
  window.show();
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_EQ(taps, 1);
  // Near the left edge at half of the 53 px height, to read the fill and not the label.
  QColor shown = button->grab().toImage().pixel(4, 26);
  EXPECT_EQ(shown, kPrimaryColor) << "fully opaque while enabled";

  button->setDisabled(true);
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_EQ(taps, 1) << "a disabled button ignores taps";
  QImage img(button->size(), QImage::Format_ARGB32);
  img.fill(Qt::white);
  // DrawChildren alone leaves out the window background, so the white fill stays beneath the
  // half-clear button. Blue comes to 149 + 102 = 251 and red to 15 + 102 = 117.
  button->render(&img, QPoint(), QRegion(), QWidget::DrawChildren);  // over white
  shown = img.pixel(4, 26);
  EXPECT_NEAR(shown.blue(), int(0xF9 * 0.6 + 255 * 0.4), 2) << "drawn at 60 %";
  EXPECT_NEAR(shown.red(), int(0x19 * 0.6 + 255 * 0.4), 2);
}

TEST(AppBarMetricsTest, WithoutAStatusBarTheBarIs88UnitsHigh) {
  Units::setScale(0.5);
  EXPECT_EQ(statusBarInset(), 0);
  EXPECT_DOUBLE_EQ(appBarFullHeight(), 44);
  // The second half also leaves the scale at 1.0, as this test has no fixture to restore it.
  Units::setScale(1.0);
  EXPECT_DOUBLE_EQ(appBarFullHeight(), 88);
}

}  // namespace
