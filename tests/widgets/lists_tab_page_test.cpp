/*
 * Drives a tab page view and its bar on a fake clock, and checks that pages, indicator and
 * controller agree. The fixture ties a view to a controller of four tabs and records which pages
 * get built. Its tests move the controller by tap, swipe, mouse drag or a direct call, then
 * advance the clock, which also delivers posted events, and read positions back. Later tests use
 * bars alone, one of them painted into an image to find where the label's strokes end. The unit
 * scale is shared by all tests, so whoever sets it puts it back to 1.0.
 */
#include <gtest/gtest.h>

#include <QtCore/QPointer>
#include <QtGui/QImage>
#include <QtTest/QTest>
#include <QtWidgets/QLineEdit>
#include <memory>

#include "app/core/category_tabs.h"
#include "app/core/clock.h"
#include "app/core/units.h"
#include "app/widgets/layout/drag_gesture.h"
#include "app/widgets/lists/refresh_list.h"
#include "app/widgets/lists/tab_page_view.h"
#include "tests/widgets/lists_support.h"

namespace {

// Four tabs over 400 x 600, each page a tall list, built only when asked for.
class TabPageViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Units::setScale(0.5);
    controller = std::make_shared<TabController>(4);
    view.resize(400, 600);
    // The index is noted on each request, so `built` gives the order of building and would show a
    // page built twice.
    view.setPageBuilder([this](int i) {
      built.push_back(i);
      auto* list = new RefreshList();
      list->setContent(new lists::Block(3000));
      return list;
    });
    view.setTabs({"推荐", "写作", "绘画", "视频"}, controller);
    view.show();
    QCoreApplication::sendPostedEvents();
  }
  void TearDown() override { Units::setScale(1.0); }

  int areaWidth() const { return view.pageArea()->width(); }
  // An unbuilt page gives a position no layout would produce, so a comparison with an expected
  // position fails instead of dereferencing null.
  int pageX(int i) const { return view.page(i) ? view.page(i)->x() : -99999; }
  double indicatorCentre() const { return view.tabBar()->indicatorRect().center().x(); }
  double tabCentre(int i) const { return view.tabBar()->tabRect(i).center().x(); }
  void advance(int ms) { lists::advance(clock, ms); }

  // Declared first, so it is constructed before the controller and the view and destroyed after
  // them.
  FakeClock clock;
  std::shared_ptr<TabController> controller;
  TabPageView view;
  std::vector<int> built;
};

TEST_F(TabPageViewTest, OnlyTheShownPageIsBuiltAtFirst) {
  EXPECT_EQ(built, std::vector<int>{0});
  EXPECT_EQ(pageX(0), 0);
  EXPECT_EQ(view.page(0)->width(), areaWidth());
}

TEST_F(TabPageViewTest, TapOnATabAnimatesTheControllerAndThePages) {
  QTest::mouseClick(view.tabBar(), Qt::LeftButton, {}, view.tabBar()->tabRect(2).center());
  EXPECT_EQ(controller->index(), 2) << "the index changes at once";
  EXPECT_TRUE(controller->indexIsChanging());
  // 96 ms falls inside the animation, so the value lies strictly between the tabs; the 200 ms
  // added further down carry it to rest.
  advance(96);
  EXPECT_GT(controller->animationValue(), 0);
  EXPECT_LT(controller->animationValue(), 2);
  EXPECT_GT(indicatorCentre(), tabCentre(0));
  EXPECT_LT(indicatorCentre(), tabCentre(2)) << "the indicator moves with the animation";
  // A jump over a tab slides the old page out beside the new one.
  EXPECT_LT(pageX(0), 0);
  EXPECT_GT(pageX(2), 0);
  // The indices differ by two but the pages lie one width apart: tab 1 gets no room in the slide.
  EXPECT_EQ(pageX(2) - pageX(0), areaWidth());
  advance(200);
  EXPECT_TRUE(controller->isAtRest());
  EXPECT_EQ(pageX(2), 0);
  EXPECT_FALSE(view.page(0)->isVisible());
  EXPECT_EQ(built, (std::vector<int>{0, 2})) << "the page between is never built";
  EXPECT_NEAR(indicatorCentre(), tabCentre(2), 1.0);
}

TEST_F(TabPageViewTest, SwipeFollowsTheDragAndSettles) {
  // A negative distance leads to the next page. In an area 400 wide this is -120: the value
  // becomes 0.3, page 0 stands at -120 and page 1 at 280, edge to edge.
  view.swipeBy(-areaWidth() * 0.3);
  EXPECT_EQ(controller->index(), 0) << "the index stays while the finger holds";
  EXPECT_NEAR(controller->animationValue(), 0.3, 1e-9);
  EXPECT_EQ(pageX(0), -qRound(areaWidth() * 0.3));
  EXPECT_EQ(pageX(1), areaWidth() - qRound(areaWidth() * 0.3)) << "the next page is built beside";
  view.releaseSwipe();
  advance(400);
  EXPECT_EQ(controller->index(), 0) << "short of half way it snaps back";
  EXPECT_EQ(controller->animationValue(), 0);
  EXPECT_EQ(pageX(0), 0);

  int changes = 0;
  Lifetime listener;
  // Counts notifications, not index changes: one turn gives two, the first on release and the
  // second when the animation ends.
  controller->addListener(listener, [&] { ++changes; });
  view.swipeBy(-areaWidth() * 0.6);
  view.releaseSwipe();
  EXPECT_EQ(controller->index(), 1) << "past half way it turns, the index at once";
  EXPECT_EQ(changes, 1);
  advance(400);
  EXPECT_EQ(changes, 2) << "and again when the animation has come to rest";
  EXPECT_TRUE(controller->isAtRest());
  EXPECT_EQ(pageX(1), 0);

  view.swipeBy(-areaWidth() * 0.2);
  // The velocity has the sign of the swipe. The distance of 0.2 alone would snap back, as 0.3 did
  // above.
  view.releaseSwipe(-1500);  // a flick
  advance(400);
  EXPECT_EQ(controller->index(), 2) << "a flick turns short of half way";
}

TEST_F(TabPageViewTest, NoSwipePastTheEnds) {
  view.swipeBy(areaWidth() * 0.8);  // towards a page before the first
  // The drag asks for a value of -0.8, which is held at 0, so the release has nothing to animate
  // back.
  EXPECT_EQ(controller->animationValue(), 0);
  view.releaseSwipe();
  advance(400);
  EXPECT_EQ(controller->index(), 0);
}

TEST_F(TabPageViewTest, ViewFollowsTheControllerWhoeverMovesIt) {
  controller->setIndex(3);  // a screen's logic
  // `setIndex` jumps without animation: delivering the posted events is enough, and the clock
  // stays where it is.
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(pageX(3), 0);
  EXPECT_NEAR(indicatorCentre(), tabCentre(3), 1.0);

  // A new controller (new tabs from the back end) replaces the pages.
  auto next = std::make_shared<TabController>(2, 1);
  view.setTabs({"甲", "乙"}, next);
  // Replaced pages go by deferred delete, which a plain `sendPostedEvents` outside an event loop
  // leaves queued.
  lists::flushDeletes();
  EXPECT_EQ(view.builtPageCount(), 1);
  EXPECT_EQ(pageX(1), 0);
  controller->setIndex(0);  // the old controller drives nothing any more
  EXPECT_EQ(pageX(1), 0);
}

TEST_F(TabPageViewTest, WithoutKeepAliveLeftPagesAreDisposed) {
  view.setKeepAlive(false);
  // The guarded pointer turns null only when the widget is really destroyed, so a page merely
  // hidden or detached would fail the check below.
  QPointer<QWidget> first = view.page(0);
  controller->animateTo(1);
  advance(400);
  lists::flushDeletes();
  EXPECT_TRUE(first.isNull());
  EXPECT_EQ(view.builtPageCount(), 1);
  controller->animateTo(0);
  advance(400);
  EXPECT_NE(view.page(0), nullptr) << "built anew when shown again";
}

TEST_F(TabPageViewTest, MouseDragsGoToTheirAxis) {
  auto* list = static_cast<RefreshList*>(view.page(0));
  QWidget* inside = list->content();
  // Across the list: the pages turn.
  lists::mouseDrag(inside, QPoint(300, 300), QPoint(40, 305));
  advance(400);
  EXPECT_EQ(controller->index(), 1);
  EXPECT_EQ(list->scrollOffset(), 0) << "the list did not scroll";

  controller->setIndex(0);
  QCoreApplication::sendPostedEvents();
  // Along the list: it scrolls and the pages stay.
  lists::mouseDrag(inside, QPoint(200, 500), QPoint(205, 200));
  EXPECT_EQ(controller->index(), 0);
  EXPECT_NEAR(list->scrollOffset(), 300, 1.0);

  // Widgets that drag by themselves keep their drags: a text field selecting, a marked box.
  auto* field = new QLineEdit(inside);
  field->setGeometry(0, 400, 400, 40);
  field->show();
  auto* box = new QWidget(inside);
  box->setGeometry(0, 500, 400, 100);
  // The drags below start on the child, so the mark has to hold for widgets inside the marked one
  // too.
  setOwnsDrag(box);
  auto* boxChild = new QWidget(box);
  boxChild->setGeometry(0, 0, 400, 100);
  box->show();
  lists::mouseDrag(field, QPoint(20, 20), QPoint(300, 25));
  lists::mouseDrag(boxChild, QPoint(20, 50), QPoint(25, 5));
  lists::mouseDrag(boxChild, QPoint(20, 50), QPoint(300, 55));
  EXPECT_NEAR(list->scrollOffset(), 300, 1.0);
  EXPECT_EQ(controller->index(), 0);
}

// A bar of labels wider than itself: a mouse drag moves the labels and taps no tab; a bar
// that fits keeps still and leaves the drag to what lies around it.
TEST(TabBarDragTest, ADragMovesTheLabelsOfAWideBarOnly) {
  Units::setScale(0.5);
  FakeClock clock;
  auto controller = std::make_shared<TabController>(10);
  TabBarView bar;
  bar.setTabs({"推荐", "写作", "绘画", "视频", "音乐", "办公", "学习", "生活", "翻译", "编程"}, controller);
  bar.resize(300, 44);
  bar.show();
  QCoreApplication::sendPostedEvents();
  int taps = 0;
  Lifetime life;
  bar.onTap(life, [&](int) { ++taps; });
  ASSERT_EQ(bar.scrollX(), 0);
  lists::mouseDrag(&bar, QPoint(250, 20), QPoint(100, 22));
  EXPECT_NEAR(bar.scrollX(), 150, 1.0) << "the labels follow the mouse";
  EXPECT_EQ(taps, 0) << "a drag is not a tap";
  EXPECT_EQ(controller->index(), 0);
  // 200 px back from an offset of 150 would give -50; the bar stops at 0.
  lists::mouseDrag(&bar, QPoint(50, 20), QPoint(250, 22));
  EXPECT_EQ(bar.scrollX(), 0) << "no further than the first label";
  QTest::mouseClick(&bar, Qt::LeftButton, {}, bar.tabRect(1).center());
  EXPECT_EQ(taps, 1) << "a tap still taps";

  TabBarView narrow;
  narrow.setTabs({"推荐", "写作"}, std::make_shared<TabController>(2));
  narrow.resize(300, 44);
  narrow.show();
  lists::mouseDrag(&narrow, QPoint(250, 20), QPoint(100, 22));
  EXPECT_EQ(narrow.scrollX(), 0);
  Units::setScale(1.0);
}

}  // namespace

namespace {

// The lowest row of `img` inside `area` holding a pixel far from white: where the text's strokes end.
int lowestInkRow(const QImage& img, const QRect& area) {
  for (int y = area.bottom(); y >= area.top(); --y)
    for (int x = area.left(); x <= area.right(); ++x) {
      const QColor c = img.pixelColor(x, y);
      // Ink is a channel sum under 600: a pale antialiased grey of 210 each (630) is passed over.
      // Scanning upwards, the first hit is the lowest row; -1 means no ink at all.
      if (c.red() + c.green() + c.blue() < 3 * 200) return y;
    }
  return -1;
}

}  // namespace

TEST(TabBarIndicator, AnUnderlineStaysBelowTheSelectedLabel) {
  struct Case {
    const char* name;
    double height, font, indicatorHeight, indicatorBottom;
    double laidOut;  // the height it is laid out at, as a share of the style's
  };
  const Case cases[] = {
      {"chat tabs", 88, 34, 10, 28, 1},
      {"painting styles", 56, 28, 8, 6, 1},
      {"a bar laid out lower than its style", 88, 34, 10, 28, 0.7},
  };
  for (double scale : {0.49, 0.66, 1.0}) {
    Units::setScale(scale);
    for (const Case& c : cases) {
      TabBarView bar;
      TabBarStyle style;
      style.height = c.height;
      style.fontSize = style.selectedFontSize = c.font;
      style.indicatorWidth = 0;
      style.indicatorHeight = c.indicatorHeight;
      style.indicatorBottom = c.indicatorBottom;
      // A transparent underline leaves only the label's strokes in the image; its place is read
      // from `indicatorRect` instead.
      style.indicator = ColorPair{QColor(0, 0, 0, 0), QColor(0, 0, 0, 0)};
      style.selectedText = ColorPair{QColor(Qt::black), QColor(Qt::black)};
      bar.setStyle(style);
      bar.setTabs({"对话", "智能体"}, std::make_shared<TabController>(2));
      // The size hint is taken after style and tabs are set; a share of 0.7 squeezes the bar below
      // the height its style asks for.
      bar.resize(400, int(bar.sizeHint().height() * c.laidOut));
      QImage img(bar.size(), QImage::Format_RGB32);
      img.fill(Qt::white);
      bar.render(&img);
      // Tab 0 is the selected one. The intersection keeps the scan within the image, where pixels
      // can be read.
      const int inkBottom = lowestInkRow(img, bar.tabRect(0).intersected(img.rect()));
      ASSERT_GE(inkBottom, 0) << c.name;
      const QRectF ind = bar.indicatorRect();
      // One pixel of tolerance for rounding: with ink down to row 30, an underline starting at 29
      // still passes.
      EXPECT_GE(ind.top(), inkBottom - 1) << c.name << " at scale " << scale << ": the underline from " << ind.top()
                                          << " covers the label down to " << inkBottom;
      EXPECT_LE(ind.bottom(), bar.height() + 0.5) << c.name << " at scale " << scale;
    }
  }
  Units::setScale(1.0);
}
