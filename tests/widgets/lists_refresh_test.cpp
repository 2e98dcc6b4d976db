#include <gtest/gtest.h>

#include <QtCore/QPointer>
#include <QtGui/QWheelEvent>
#include <QtTest/QTest>
#include <QtWidgets/QVBoxLayout>
#include <cmath>
#include <memory>
#include <stdexcept>

#include "app/core/category_tabs.h"
#include "app/core/clock.h"
#include "app/core/log.h"
#include "app/core/spring_simulation.h"
#include "app/widgets/lists/refresh_list.h"
#include "tests/widgets/lists_support.h"

using lists::Block;

namespace {

// A 400 x 600 list in a shown window, on a fake clock, with counting handlers.
class RefreshListTest : public ::testing::Test {
 protected:
  void SetUp() override { build(2000); }

  void build(int contentHeight) {
    window = std::make_unique<QWidget>();
    window->resize(400, 600);
    list = new RefreshList(window.get());
    list->setGeometry(0, 0, 400, 600);
    content = new Block(contentHeight);
    list->setContent(content);
    list->onRefresh([this]() -> Task<> {
      ++refreshes;
      co_return;
    });
    list->onLoadMore([this]() -> Task<> {
      ++loads;
      co_return;
    });
    window->show();
    QCoreApplication::sendPostedEvents();
  }

  // A pull of the content, in mouse pixels, in small steps as a hand would.
  // Positive pulls down, negative up.
  void pull(double px) {
    const double step = px < 0 ? -10 : 10;
    for (double left = px; std::abs(left) > 1e-9; left -= step)
      list->dragBy(std::abs(left) < 10 ? left : step);
  }
  void tapFooter() {
    QTest::mouseClick(list->footerWidget(), Qt::LeftButton);
    lists::posted();
  }
  void frames(int n) { lists::frames(clock, n); }
  void advance(int ms) { lists::advance(clock, ms); }
  int contentTop() const { return content->y(); }

  FakeClock clock;
  std::unique_ptr<QWidget> window;
  RefreshList* list = nullptr;
  Block* content = nullptr;
  int refreshes = 0;
  int loads = 0;
};

TEST_F(RefreshListTest, PullPastTheHeaderRefreshesShowsTheResultThenHides) {
  pull(80);
  EXPECT_EQ(list->headerState(), RefreshHeaderState::idle) << "not pulled past 60 px yet";
  pull(400);
  ASSERT_LE(list->scrollOffset(), -RefreshList::kHeaderHeightPx);
  EXPECT_EQ(list->headerState(), RefreshHeaderState::canRefresh);
  EXPECT_EQ(refreshes, 0) << "nothing runs before the release";

  list->releaseDrag();
  EXPECT_EQ(list->headerState(), RefreshHeaderState::refreshing);
  EXPECT_EQ(refreshes, 1);
  advance(1000);
  EXPECT_EQ(list->scrollOffset(), 0) << "springs back to hold the header";
  EXPECT_EQ(contentTop(), RefreshList::kHeaderHeightPx) << "the header shows above the content";

  list->finishRefresh();
  EXPECT_EQ(list->headerState(), RefreshHeaderState::completed);
  advance(RefreshList::kCompletedShowMs - 20);
  EXPECT_EQ(list->headerState(), RefreshHeaderState::completed) << "the result shows 600 ms";
  advance(1000);
  EXPECT_EQ(list->headerState(), RefreshHeaderState::idle);
  EXPECT_EQ(list->scrollOffset(), 0);
  EXPECT_EQ(contentTop(), 0) << "the header has gone again";
  EXPECT_EQ(refreshes, 1);
}

TEST_F(RefreshListTest, ShortPullSpringsBackOnTheBounceSpring) {
  EXPECT_EQ(RefreshList::kBounceSpring.mass, 1.0);
  EXPECT_EQ(RefreshList::kBounceSpring.stiffness, 364.71867768595047);
  EXPECT_EQ(RefreshList::kBounceSpring.damping, 35.2);
  pull(60);
  const double start = list->scrollOffset();
  ASSERT_LT(start, 0);
  ASSERT_GT(start, -RefreshList::kHeaderHeightPx);
  list->releaseDrag();
  const SpringSimulation expected(RefreshList::kBounceSpring, start, 0, 0);
  for (int tick = 1; tick <= 6; ++tick) {
    frames(1);
    EXPECT_NEAR(list->scrollOffset(), expected.x(tick * Clock::kFrameMs / 1000.0), 1e-6)
        << "frame " << tick;
  }
  advance(1000);
  EXPECT_EQ(list->scrollOffset(), 0);
  EXPECT_EQ(refreshes, 0);
  EXPECT_EQ(list->headerState(), RefreshHeaderState::idle);
}

// A wheel turned on at the top pulls the header; it lets go when the wheel stops.
TEST_F(RefreshListTest, WheelScrollsAndPullsAtTheTop) {
  auto wheel = [this](int notches) {
    for (int i = 0; i < std::abs(notches); ++i) {
      QWheelEvent e(QPointF(200, 300), list->mapToGlobal(QPointF(200, 300)), QPoint(),
                    QPoint(0, notches > 0 ? 120 : -120), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
      QApplication::sendEvent(list, &e);  // a sent wheel event stays with its receiver
    }
  };
  wheel(-3);
  EXPECT_EQ(list->scrollOffset(), 3 * RefreshList::kWheelStepPx);
  wheel(3);
  EXPECT_EQ(list->scrollOffset(), 0);
  wheel(2);
  EXPECT_LT(list->scrollOffset(), 0) << "pulled past the top";
  EXPECT_EQ(list->headerState(), RefreshHeaderState::idle);
  advance(1000);
  EXPECT_EQ(list->scrollOffset(), 0) << "a short pull springs back when the wheel stops";
  EXPECT_EQ(refreshes, 0);
  wheel(8);
  EXPECT_EQ(list->headerState(), RefreshHeaderState::canRefresh);
  advance(200);
  EXPECT_EQ(list->headerState(), RefreshHeaderState::refreshing);
  EXPECT_EQ(refreshes, 1);
}

TEST_F(RefreshListTest, RequestedRefreshWaits50msThenScrollsToTheTopAtConstantSpeed) {
  list->jumpTo(400);
  Task<bool> request = list->requestRefresh();
  advance(RefreshList::kRequestDelayMs - 1);
  EXPECT_EQ(list->scrollOffset(), 400) << "nothing moves in the first 50 ms";
  advance(1);

  std::vector<double> offsets;
  for (int i = 0; i < 28; ++i) {
    frames(1);
    offsets.push_back(list->scrollOffset());
  }
  // 400.0001 px over 500 ms: the same step every frame.
  const double step = 400.0001 * Clock::kFrameMs / RefreshList::kRequestScrollMs;
  for (size_t i = 1; i < offsets.size(); ++i)
    EXPECT_NEAR(offsets[i - 1] - offsets[i], step, 1e-6) << "frame " << i;
  EXPECT_EQ(refreshes, 0) << "the header waits for the scroll to end";
  EXPECT_EQ(list->headerState(), RefreshHeaderState::idle);

  frames(5);  // past 500 ms
  EXPECT_EQ(list->headerState(), RefreshHeaderState::refreshing);
  EXPECT_EQ(refreshes, 1);
  EXPECT_FALSE(request.isDone()) << "the request lasts as long as the refresh";
  advance(1000);
  EXPECT_EQ(list->scrollOffset(), 0);
  EXPECT_EQ(contentTop(), RefreshList::kHeaderHeightPx) << "the header slid into view";

  list->finishRefresh();
  ASSERT_TRUE(request.isDone());
  EXPECT_TRUE(request.result());
}

TEST_F(RefreshListTest, RequestWhileRefreshingCompletesAtOnce) {
  Task<bool> first = list->controller()->requestRefresh();
  Task<bool> duringScroll = list->controller()->requestRefresh();
  ASSERT_TRUE(duringScroll.isDone()) << "a refresh on its way counts as running";
  EXPECT_TRUE(duringScroll.result());
  advance(700);
  ASSERT_EQ(list->headerState(), RefreshHeaderState::refreshing);
  Task<bool> during = list->controller()->requestRefresh();
  ASSERT_TRUE(during.isDone());
  EXPECT_TRUE(during.result());
  EXPECT_EQ(refreshes, 1) << "no second refresh";
  EXPECT_FALSE(first.isDone());
  list->finishRefresh();
  EXPECT_TRUE(first.isDone());
}

TEST_F(RefreshListTest, RequestWithoutAViewCannotStart) {
  auto controller = std::make_shared<RefreshController>();
  Task<bool> request = controller->requestRefresh();
  ASSERT_TRUE(request.isDone());
  EXPECT_FALSE(request.result());

  // A list that goes before its requested refresh starts.
  list->setController(controller);
  Task<bool> pending = controller->requestRefresh();
  window.reset();
  ASSERT_TRUE(pending.isDone());
  EXPECT_FALSE(pending.result());
  EXPECT_FALSE(controller->hasView());
  advance(1000);
  EXPECT_EQ(controller->headerState(), RefreshHeaderState::idle);
}

TEST_F(RefreshListTest, LoadMoreRunsAtTheEndUntilNoMore) {
  ASSERT_TRUE(list->isFooterShown());
  list->jumpTo(1000);
  EXPECT_EQ(loads, 0) << "the end is not in view yet";
  list->jumpTo(list->maxScrollOffset());
  EXPECT_EQ(loads, 1);
  EXPECT_EQ(list->footerState(), LoadFooterState::loading);
  list->jumpTo(0);
  list->jumpTo(list->maxScrollOffset());
  EXPECT_EQ(loads, 1) << "one load at a time";

  content->setBlockHeight(3000);  // the page arrived
  QCoreApplication::sendPostedEvents();
  list->finishLoad();
  EXPECT_EQ(list->footerState(), LoadFooterState::idle);
  list->jumpTo(list->maxScrollOffset());
  EXPECT_EQ(loads, 2);
  EXPECT_NEAR(list->maxScrollOffset(), 3000 + RefreshList::kFooterHeightPx - 600, 1e-9);

  list->finishLoad(/*noMore=*/true);
  EXPECT_EQ(list->footerState(), LoadFooterState::noMore);
  list->jumpTo(0);
  list->jumpTo(list->maxScrollOffset());
  EXPECT_EQ(loads, 2) << "no more: the end loads nothing";
  EXPECT_TRUE(list->isFooterShown()) << "the footer shows its no-more state";
  EXPECT_EQ(RefreshTexts::chinese().noMore, QStringLiteral("没有更多了"));

  list->resetNoMore();  // a refresh from page 1
  EXPECT_EQ(list->footerState(), LoadFooterState::idle);
  list->finishRefresh();
  list->jumpTo(0);
  list->jumpTo(list->maxScrollOffset());
  EXPECT_EQ(loads, 3);
}

// Content that shrinks under a deep place leaves the list at its new end: a wheel turned
// down there moves nothing but still loads the next page; turned up, it loads nothing.
TEST_F(RefreshListTest, AWheelTurnedDownAtTheEndLoadsMore) {
  auto wheel = [this](int notches) {
    QWheelEvent e(QPointF(200, 300), list->mapToGlobal(QPointF(200, 300)), QPoint(), QPoint(0, notches * 120),
                  Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(list, &e);
  };
  list->jumpTo(list->maxScrollOffset());
  ASSERT_EQ(loads, 1);
  list->finishLoad();
  content->setBlockHeight(1000);  // the list shrank under its place
  QCoreApplication::sendPostedEvents();
  ASSERT_EQ(list->scrollOffset(), list->maxScrollOffset());
  ASSERT_EQ(list->footerState(), LoadFooterState::idle);
  const int before = loads;
  wheel(-1);
  EXPECT_EQ(loads, before + 1) << "a turn down at the end asks for the next page";
  list->finishLoad();
  wheel(1);
  EXPECT_EQ(loads, before + 1) << "a turn up loads nothing";
}

TEST_F(RefreshListTest, TheEndReachedWhileTheScreenReloadsLoadsNothing) {
  // A reload without the header (a tab event) runs from page 1: the next page is not yet known.
  list->controller()->resetNoMore();
  list->jumpTo(list->maxScrollOffset());
  EXPECT_EQ(loads, 0);
  list->finishRefresh();
  list->jumpTo(0);
  list->jumpTo(list->maxScrollOffset());
  EXPECT_EQ(loads, 1);
}

TEST_F(RefreshListTest, FooterHiddenWhileContentDoesNotFillTheView) {
  struct Row {
    const char* name;
    int contentHeight;
    bool footer;
  };
  const Row rows[] = {{"a few items", 300, false},
                      {"one pixel short", 599, false},
                      {"exactly the view", 600, true},
                      {"longer than the view", 900, true}};
  for (const Row& row : rows) {
    content->setBlockHeight(row.contentHeight);
    loads = 0;
    list->controller()->finishLoad();
    lists::posted();
    EXPECT_EQ(list->isFooterShown(), row.footer) << row.name;
    // Short content asks for the next page by itself, once: the pull adds none.
    EXPECT_EQ(loads, row.footer ? 0 : 1) << row.name;
    list->jumpTo(0);
    list->jumpTo(list->maxScrollOffset());
    pull(-200);  // a pull up at the end
    list->releaseDrag();
    advance(1000);
    EXPECT_EQ(loads, 1) << row.name;
    if (!row.footer) {
      EXPECT_EQ(list->maxScrollOffset(), 0) << row.name;
      EXPECT_EQ(list->scrollOffset(), 0) << row.name << ": bounced back";
    }
  }
}

// A list whose content does not fill its view has no footer to reach: it loads the next page
// by itself, one at a time, until the content fills the view or the list has no more.
TEST_F(RefreshListTest, ShortContentLoadsPagesByItselfUntilTheViewIsFull) {
  LogCapture logs;
  content->setBlockHeight(250);  // the first page
  lists::posted();
  EXPECT_EQ(loads, 1);
  EXPECT_EQ(list->footerState(), LoadFooterState::loading);
  EXPECT_FALSE(list->isFooterShown());
  EXPECT_TRUE(logs.contains("RefreshList loads the next page to fill its view (250 of 600)"));
  frames(10);
  EXPECT_EQ(loads, 1) << "one page at a time";

  content->setBlockHeight(500);  // page 2 arrived, still short
  list->finishLoad();
  lists::posted();
  EXPECT_EQ(loads, 2);
  content->setBlockHeight(750);  // page 3 fills the view
  list->finishLoad();
  lists::posted();
  frames(10);
  EXPECT_EQ(loads, 2) << "a full view loads at its end, as before";
  EXPECT_TRUE(list->isFooterShown());

  // The window grows past the content: the next page again.
  window->resize(400, 1000);
  list->setGeometry(0, 0, 400, 1000);
  lists::posted();
  EXPECT_EQ(loads, 3);
  EXPECT_FALSE(list->isFooterShown());

  // The last page: nothing more, whatever the view does.
  list->finishLoad(/*noMore=*/true);
  list->setGeometry(0, 0, 400, 1200);
  lists::posted();
  frames(10);
  EXPECT_EQ(loads, 3);
}

TEST_F(RefreshListTest, AFailedPageIsNotAskedForInALoopAndNoneWhileARefreshRuns) {
  content->setBlockHeight(250);
  lists::posted();
  ASSERT_EQ(loads, 1);
  list->controller()->failLoad();  // the page failed: the content is as it was
  lists::posted();
  frames(30);
  EXPECT_EQ(loads, 1) << "a failed page is not asked for again by itself at once";
  EXPECT_EQ(list->footerState(), LoadFooterState::idle);
  list->setGeometry(0, 0, 400, 700);  // the view changed: worth asking again
  lists::posted();
  EXPECT_EQ(loads, 2);
  // A page that came but left the height as it was (a grid row filled sideways): the next.
  list->finishLoad();
  lists::posted();
  EXPECT_EQ(loads, 3);
  list->controller()->failLoad();
  lists::posted();

  // A refresh runs: no page is loaded meanwhile, even as the content and view change.
  pull(500);
  list->releaseDrag();
  ASSERT_EQ(list->headerState(), RefreshHeaderState::refreshing);
  content->setBlockHeight(200);
  list->setGeometry(0, 0, 400, 800);
  lists::posted();
  frames(30);
  EXPECT_EQ(loads, 3) << "never while a refresh runs";
  list->finishRefresh();
  lists::posted();
  EXPECT_EQ(loads, 4) << "the refreshed first page is followed by the next";

  // A load the list did not start (a screen's first page) holds its own back too.
  list->controller()->failLoad();
  list->controller()->beginLoad();
  content->setBlockHeight(100);
  lists::posted();
  frames(10);
  EXPECT_EQ(loads, 4);
  list->finishLoad();
  lists::posted();
  EXPECT_EQ(loads, 5);

  // A reload the screen runs without the header (a tab event) holds them back as well.
  list->controller()->resetNoMore();
  list->finishLoad();
  content->setBlockHeight(150);
  lists::posted();
  frames(10);
  EXPECT_EQ(loads, 5) << "none while the screen reloads";
  list->finishRefresh();
  lists::posted();
  EXPECT_EQ(loads, 6);
}

// A screen rebuilds its rows into the content's layout, and Qt shows them a turn later. A look
// at the content already on its way meets them still hidden: it must count them, or rows that
// fill the view would read as the margins alone and ask for the next page (and, after a failed
// page, read as a change worth asking it again).
TEST_F(RefreshListTest, RebuiltRowsCountBeforeQtShowsThem) {
  auto* rows = new QWidget;
  auto* column = new QVBoxLayout(rows);
  column->setContentsMargins(0, 10, 0, 10);
  auto rebuild = [&] {
    while (QLayoutItem* item = column->takeAt(0)) {
      delete item->widget();
      delete item;
    }
    for (int i = 0; i < 8; ++i) column->addWidget(new Block(100));  // 800 high in a 600 view
  };
  list->setContent(rows);
  rebuild();
  lists::posted();
  frames(5);
  ASSERT_EQ(loads, 0);
  for (bool failed : {false, true}) {
    SCOPED_TRACE(failed ? "after a failed page" : "a full view");
    if (failed) list->controller()->failLoad();
    column->invalidate();
    QCoreApplication::sendPostedEvents(rows, QEvent::LayoutRequest);  // the list's look is on its way
    rebuild();
    lists::posted();
    frames(5);
    EXPECT_EQ(loads, 0);
    EXPECT_TRUE(list->isFooterShown());
  }
}

TEST_F(RefreshListTest, AScreensFailedFirstPageIsNotAskedForByTheList) {
  list->controller()->beginLoad();  // the screen's own first page
  content->setBlockHeight(250);     // say, a banner above an empty list
  lists::posted();
  EXPECT_EQ(loads, 0);
  endFirstLoad(*list->controller(), /*received=*/false);
  lists::posted();
  frames(10);
  EXPECT_EQ(loads, 0) << "a failed first page is not asked for again at once";
  content->setBlockHeight(300);  // something changed
  lists::posted();
  EXPECT_EQ(loads, 1);
}

TEST_F(RefreshListTest, AHiddenListLoadsWhenItShows) {
  list->hide();
  content->setBlockHeight(250);
  lists::posted();
  frames(5);
  EXPECT_EQ(loads, 0);
  list->show();
  lists::posted();
  EXPECT_EQ(loads, 1);
}

TEST_F(RefreshListTest, FailingHandlerEndsTheRefreshAndIsLogged) {
  LogCapture logs;
  list->onRefresh([]() -> Task<> {
    throw std::runtime_error("boom");
    co_return;
  });
  pull(500);
  list->releaseDrag();
  EXPECT_EQ(list->headerState(), RefreshHeaderState::failed);
  EXPECT_TRUE(logs.contains("RefreshList refresh error boom"));
  advance(2000);
  EXPECT_EQ(list->headerState(), RefreshHeaderState::idle);
  EXPECT_EQ(list->scrollOffset(), 0);
}

TEST_F(RefreshListTest, ControllerKeepsItsStatesAcrossViews) {
  auto controller = std::make_shared<RefreshController>();
  list->setController(controller);
  pull(500);
  list->releaseDrag();
  ASSERT_TRUE(controller->isRefreshing());
  // The page is rebuilt while the refresh runs: the new list shows the running refresh.
  window.reset();
  build(2000);
  list->setController(controller);
  advance(100);
  EXPECT_EQ(list->headerState(), RefreshHeaderState::refreshing);
  EXPECT_EQ(contentTop(), RefreshList::kHeaderHeightPx);
  controller->finishRefresh();
  advance(2000);
  EXPECT_EQ(controller->headerState(), RefreshHeaderState::idle);
  EXPECT_EQ(contentTop(), 0);
}

TEST_F(RefreshListTest, CategoryReselectionRefreshesTheShownList) {
  struct Item {};
  CategoryTabs<Item> tabs({.logPrefix = "ToolsListLogic",
                           .makeRefresher = [](const CategoryItem&) {
                             return std::make_shared<RefreshController>();
                           }});
  ASSERT_TRUE(tabs.applyTabs({CategoryItem{"7", "全部", 0}, CategoryItem{"8", "写作", 1}}));
  list->setController(std::static_pointer_cast<RefreshController>(tabs.refresher("7")));

  tabs.onMainTabChange(true);  // the tab chosen again while it shows
  EXPECT_TRUE(tabs.refreshing);
  advance(RefreshList::kRequestDelayMs + RefreshList::kRequestScrollMs + 2 * Clock::kFrameMs);
  EXPECT_EQ(refreshes, 1);
  tabs.onMainTabChange(true);
  advance(100);
  EXPECT_EQ(refreshes, 1) << "a tap while the reload runs does nothing more";
  list->finishRefresh();
  EXPECT_FALSE(tabs.refreshing);
}

// The closed forms against a plain numeric integration of m x'' = -k x - c x'.
// A strip as wide as its size hint.
class WideStrip : public QWidget {
 public:
  explicit WideStrip(int width) : width_(width) {}
  QSize sizeHint() const override { return {width_, 10}; }

 private:
  int width_;
};

TEST(RefreshListAcrossTest, AHorizontalStripScrollsSidewaysAndLoadsAtItsRightEnd) {
  FakeClock clock;
  QWidget window;
  window.resize(600, 400);
  auto* strip = new RefreshList(&window, Qt::Horizontal);
  strip->setGeometry(0, 0, 600, 320);
  strip->setRefreshEnabled(false);
  auto* content = new WideStrip(2000);
  strip->setContent(content);
  int loads = 0;
  strip->onLoadMore([&]() -> Task<> {
    ++loads;
    co_return;
  });
  window.show();
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(content->geometry(), QRect(0, 0, 2000, 320)) << "as wide as its hint, as high as the strip";
  EXPECT_TRUE(strip->isFooterShown());
  EXPECT_NEAR(strip->maxScrollOffset(), 2000 + 2 * RefreshList::kFooterHeightPx - 600, 1e-9);
  strip->dragBy(-300);  // dragged to the left
  strip->releaseDrag();
  EXPECT_EQ(content->x(), -300);
  EXPECT_EQ(loads, 0);
  QWheelEvent wheel(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, -120 * 30), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(strip, &wheel);  // a plain wheel turns the strip too
  EXPECT_EQ(strip->scrollOffset(), strip->maxScrollOffset());
  EXPECT_EQ(loads, 1);
  EXPECT_EQ(strip->footerState(), LoadFooterState::loading);

  auto* shortStrip = new RefreshList(&window, Qt::Horizontal);
  shortStrip->setGeometry(0, 0, 600, 320);
  shortStrip->setContent(new WideStrip(400));
  QCoreApplication::sendPostedEvents();
  EXPECT_FALSE(shortStrip->isFooterShown()) << "a strip that does not fill the view has no footer";
}

TEST(SpringSimulationTest, FollowsTheEquationOfMotion) {
  struct Row {
    const char* name;
    SpringDescription spring;
    double start;
    double velocity;
  };
  const Row rows[] = {
      {"list bounce (slightly under-damped)", RefreshList::kBounceSpring, -120, 0},
      {"list bounce thrown", RefreshList::kBounceSpring, 300, -2000},
      {"critical", {1, 100, 20}, 50, 0},
      {"over-damped", {0.5, 100, 15.556}, 200, 400},
  };
  for (const Row& row : rows) {
    const SpringSimulation sim(row.spring, row.start, 0, row.velocity);
    double x = row.start, v = row.velocity;
    const double h = 1e-5;
    auto acc = [&](double px, double pv) {
      return (-row.spring.stiffness * px - row.spring.damping * pv) / row.spring.mass;
    };
    for (int step = 1; step <= 60000; ++step) {  // 0.6 s, RK4
      const double k1x = v, k1v = acc(x, v);
      const double k2x = v + h / 2 * k1v, k2v = acc(x + h / 2 * k1x, v + h / 2 * k1v);
      const double k3x = v + h / 2 * k2v, k3v = acc(x + h / 2 * k2x, v + h / 2 * k2v);
      const double k4x = v + h * k3v, k4v = acc(x + h * k3x, v + h * k3v);
      x += h / 6 * (k1x + 2 * k2x + 2 * k3x + k4x);
      v += h / 6 * (k1v + 2 * k2v + 2 * k3v + k4v);
      if (step % 5000 == 0) {
        const double t = step * h;
        EXPECT_NEAR(sim.x(t), x, 1e-6) << row.name << " at " << t;
        EXPECT_NEAR(sim.dx(t), v, 1e-4) << row.name << " at " << t;
      }
    }
  }
  const SpringSimulation bounce(RefreshList::kBounceSpring, -120, 0, 0);
  EXPECT_FALSE(bounce.isDone(0.1));
  EXPECT_TRUE(bounce.isDone(0.8)) << "a pull springs back well within a second";
}

// A failed page: the footer names the failure below content of any length, and a tap on it
// (only then) asks for the page again; a refresh starts over without it.
TEST_F(RefreshListTest, AFailedPageIsShownBelowAnyContentAndATapAsksAgain) {
  struct Case {
    const char* name;
    int contentHeight;
  };
  for (const Case c : {Case{"short content", 250}, Case{"a full view", 2000}}) {
    SCOPED_TRACE(c.name);
    loads = 0;
    build(c.contentHeight);
    if (c.contentHeight > 600) {
      list->jumpTo(list->maxScrollOffset());  // the end: the list asks for the next page
      lists::posted();
    }
    ASSERT_EQ(loads, 1);
    ASSERT_EQ(list->footerState(), LoadFooterState::loading);
    // Nothing to tap while a page is on its way.
    EXPECT_FALSE(list->retryLoad());

    list->controller()->failLoad();
    lists::posted();
    lists::frames(clock, 20);
    EXPECT_EQ(loads, 1) << "not asked for again by itself";
    EXPECT_EQ(list->footerState(), LoadFooterState::idle);
    EXPECT_TRUE(list->controller()->showsLoadFailure());
    EXPECT_TRUE(list->isFooterShown());
    ASSERT_TRUE(list->footerWidget()->isVisible());
    EXPECT_EQ(list->footerText(), "加载失败，点击重试");
    EXPECT_GE(list->footerWidget()->geometry().top(), content->geometry().bottom()) << "under the content";

    tapFooter();
    EXPECT_EQ(loads, 2);
    EXPECT_EQ(list->footerState(), LoadFooterState::loading);
    EXPECT_EQ(list->footerText(), "正在加载…");
    tapFooter();
    EXPECT_EQ(loads, 2) << "a tap on the busy footer asks nothing";

    list->finishLoad();
    lists::posted();
    EXPECT_FALSE(list->controller()->showsLoadFailure());
    EXPECT_NE(list->footerText(), "加载失败，点击重试");
  }
}

TEST_F(RefreshListTest, ARefreshLeavesTheFailureBehindAndItsOwnFailureIsNamed) {
  build(250);
  ASSERT_EQ(loads, 1);
  list->controller()->failLoad();
  lists::posted();
  ASSERT_TRUE(list->controller()->showsLoadFailure());

  // A pull-down at the top of short content asks for no page; the refresh starts over.
  for (int i = 0; i < 30; ++i) list->dragBy(10);
  EXPECT_EQ(loads, 1);
  list->releaseDrag();
  ASSERT_EQ(list->headerState(), RefreshHeaderState::refreshing);
  EXPECT_EQ(list->headerText(), "正在刷新…");
  EXPECT_FALSE(list->controller()->showsLoadFailure());
  EXPECT_FALSE(list->retryLoad());
  list->finishRefresh(false);
  EXPECT_EQ(list->headerText(), "刷新失败");

  // The English texts.
  list->setTexts(RefreshTexts::english());
  EXPECT_EQ(list->headerText(), "Refresh failed");
  list->controller()->failLoad();
  EXPECT_EQ(list->footerText(), "Load failed, tap to retry");
}

}  // namespace
