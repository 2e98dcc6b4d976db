// The works-list base on screen: a pull-to-refresh list over a masonry grid of picture cards,
// driven by the user's gestures (first load, pull-to-refresh back to page 1, load-more, a
// failed load that asks for the same page again, "no more"), the reload on the works-tab
// event, recycled cards, and card controllers that go with the list's route.

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QJsonArray>
#include <QtTest/QTest>
#include <atomic>
#include <memory>
#include <set>

#include "app/core/event_bus.h"
#include "app/core/registry.h"
#include "app/core/router.h"
#include "app/core/units.h"
#include "app/shell/route_name_page.h"
#include "app/state/events.h"
#include "app/widgets/layout/visibility_detector.h"
#include "tests/support/local_client.h"
#include "tests/works_cards/works_fixture.h"
#include "tests/works_cards/works_list_page.h"

using namespace works_test;
using localbackend::Reply;
using localbackend::Request;

namespace {

constexpr int kPerPage = 30;

class WorksListViewTest : public WorksFixture {
 protected:
  void SetUp() override {
    WorksFixture::SetUp();
    window = std::make_unique<QWidget>();
    window->resize(1200, 800);
    Units::setScale(Units::scaleFor(1200, 800));
    // Pages 1..lastPage of done works, then empty pages; `fail` refuses the next call.
    backend.on("/draw/works", [this](const Request& r) {
      if (fail.exchange(false)) return Reply::failure(10005, "busy");
      const int page = r.bodyObject().value(QStringLiteral("page")).toString().toInt();
      QJsonArray list;
      if (page <= lastPage.load()) {
        for (int i = 0; i < kPerPage; ++i) {
          QJsonObject o;
          o.insert(QStringLiteral("works_id"), QStringLiteral("g%1-p%2-%3").arg(round.load()).arg(page).arg(i));
          o.insert(QStringLiteral("status"), QStringLiteral("2"));
          o.insert(QStringLiteral("title"), QStringLiteral("作品 %1").arg(i));
          o.insert(QStringLiteral("width"), QStringLiteral("1024"));
          o.insert(QStringLiteral("height"), QString::number(768 + (i % 5) * 256));
          list.append(o);
        }
      }
      QJsonObject data;
      data.insert(QStringLiteral("list"), list);
      return Reply::ok(data);
    });
  }
  void TearDown() override {
    router.reset();
    window.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    setRouter(nullptr);
    WorksFixture::TearDown();
  }

  TestPaintListPage* open() {
    auto* page = new TestPaintListPage(RouteArgs(), 5, window.get());
    page->setGeometry(window->rect());
    window->show();
    return page;
  }
  // Frames of the fake clock (at most a second ahead of real time) with real time between them
  // for the answers, until `done`.
  bool until(const std::function<bool()>& done, int limitMs = 10000) {
    return testsupport::settleInRealTime(*clock, done, limitMs);
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) {
      clock->advance(Clock::kFrameMs);
      pumpFor(1);
    }
  }
  QStringList pagesAsked() const {
    QStringList pages;
    for (const auto& r : backend.requestsTo("/draw/works"))
      pages << r.bodyObject().value(QStringLiteral("page")).toString();
    return pages;
  }
  static void pull(RefreshList* list, double px) {
    for (double left = px; left > 0; left -= 10) list->dragBy(std::min(10.0, left));
  }
  // Scrolls to the end, where the footer loads the next page, and waits for that load.
  bool loadMoreByScrolling(TestPaintListPage* page) {
    const size_t before = answered("/draw/works");
    // From a little above, as a hand would scroll again after a failed load.
    page->list()->jumpTo(page->list()->maxScrollOffset() - 300);
    frames(2);
    page->list()->jumpTo(page->list()->maxScrollOffset());
    return until([&] {
      return answered("/draw/works") > before &&
             page->list()->footerState() != LoadFooterState::loading;
    });
  }

  std::unique_ptr<QWidget> window;
  std::unique_ptr<Router> router;
  std::atomic<bool> fail{false};
  std::atomic<int> lastPage{3};
  std::atomic<int> round{1};
};

TEST_F(WorksListViewTest, GesturesDriveTheLoadsAndThePageNumber) {
  TestPaintListPage* page = open();
  const auto& logic = page->logic();
  ASSERT_TRUE(until([&] { return page->grid()->itemCount() == kPerPage && !page->cards().isEmpty(); }))
      << "first load";
  EXPECT_EQ(pagesAsked(), QStringList{"1"});
  EXPECT_EQ(logic->state.cursor.page, 2);
  ASSERT_FALSE(page->cards().isEmpty());
  EXPECT_LT(page->cards().size(), kPerPage) << "only cards near the view are built";

  // Reaching the end loads page 2; the grid only places the new cards.
  ASSERT_TRUE(loadMoreByScrolling(page));
  EXPECT_EQ(page->grid()->itemCount(), 2 * kPerPage);
  EXPECT_EQ(logic->state.items.at(kPerPage).works_id, "g1-p2-0");
  EXPECT_EQ(page->list()->footerState(), LoadFooterState::idle);

  // A refused load-more keeps the page number and the footer idle: the next one asks again.
  fail = true;
  ASSERT_TRUE(loadMoreByScrolling(page));
  EXPECT_EQ(logic->state.cursor.page, 3);
  EXPECT_EQ(page->list()->footerState(), LoadFooterState::idle);
  EXPECT_EQ(page->grid()->itemCount(), 2 * kPerPage);
  ASSERT_TRUE(loadMoreByScrolling(page));
  EXPECT_EQ(page->grid()->itemCount(), 3 * kPerPage);
  // Page 4 is empty: no more.
  ASSERT_TRUE(loadMoreByScrolling(page));
  EXPECT_EQ(page->list()->footerState(), LoadFooterState::noMore);
  EXPECT_EQ(pagesAsked(), (QStringList{"1", "2", "3", "3", "4"}));

  // A recycled card far down shows its own item and taps open that item.
  PicCard* far = nullptr;
  for (PicCard* c : page->cards())
    if (VisibilityDetector::visibleFractionOf(c) == 1.0) far = c;
  ASSERT_NE(far, nullptr);
  const QString farId = far->work().works_id;
  EXPECT_TRUE(farId.startsWith("g1-p3-") || farId.startsWith("g1-p2-")) << farId.toStdString();
  QTest::mouseClick(far, Qt::LeftButton, {}, far->pictureRect().center().toPoint());
  EXPECT_EQ(page->tapped, QStringList{farId});

  // Pull-to-refresh at the top: page 1 again, the list anew, "no more" left behind.
  round = 2;
  page->list()->jumpTo(0);
  pull(page->list(), 300);
  page->list()->releaseDrag();
  EXPECT_EQ(page->list()->headerState(), RefreshHeaderState::refreshing);
  ASSERT_TRUE(until([&] { return page->list()->headerState() == RefreshHeaderState::completed; }));
  EXPECT_EQ(pagesAsked().last(), "1");
  EXPECT_EQ(page->grid()->itemCount(), kPerPage);
  EXPECT_EQ(logic->state.items.first().works_id, "g2-p1-0");
  EXPECT_EQ(logic->state.cursor.page, 2);
  EXPECT_EQ(page->list()->footerState(), LoadFooterState::idle);
  frames(80);
  for (PicCard* c : page->cards())
    EXPECT_TRUE(c->work().works_id.startsWith("g2-p1-")) << c->work().works_id.toStdString();

  // A failed pull-to-refresh empties nothing but the page it read: the page number stays 1.
  fail = true;
  pull(page->list(), 300);
  page->list()->releaseDrag();
  ASSERT_TRUE(until([&] { return page->list()->headerState() == RefreshHeaderState::failed ||
                                 page->list()->headerState() == RefreshHeaderState::idle; }));
  EXPECT_EQ(logic->state.cursor.page, 1) << "the next load asks for page 1 again";
}

TEST_F(WorksListViewTest, TheWorksTabEventReloadsTheShownList) {
  TestPaintListPage* page = open();
  ASSERT_TRUE(until([&] { return page->grid()->itemCount() == kPerPage; }));
  ASSERT_TRUE(loadMoreByScrolling(page));
  ASSERT_EQ(page->grid()->itemCount(), 2 * kPerPage);

  round = 3;
  appEventBus().fire(MineWorksTabEvent{MineWorksTab::videos});
  frames(10);
  EXPECT_EQ(pagesAsked().size(), 2) << "another tab's event";
  appEventBus().fire(MineWorksTabEvent{MineWorksTab::paintings});
  ASSERT_TRUE(until([&] { return page->grid()->itemCount() == kPerPage; }));
  EXPECT_EQ(pagesAsked(), (QStringList{"1", "2", "1"}));
  EXPECT_EQ(page->logic()->state.items.first().works_id, "g3-p1-0");
  EXPECT_EQ(page->logic()->state.cursor.page, 2);
}

// Cards are built while the user scrolls, long after their route was built; their controllers
// still belong to that route and go with it.
TEST_F(WorksListViewTest, CardControllersGoWithTheListsRoute) {
  lastPage = 10;
  RouteTable table;
  table.add("/home", routeNamePageFactory("/home"), Transition::none)
      .add("/testList", [](const RouteArgs& a) -> Page* { return new TestPaintListPage(a); },
           Transition::none);
  router = std::make_unique<Router>(window.get(), std::move(table));
  setRouter(router.get());
  window->show();
  router->toNamed(QStringLiteral("/home"));
  frames(5);
  router->toNamed(QStringLiteral("/testList"));
  frames(5);
  auto* page = dynamic_cast<TestPaintListPage*>(router->stack().last().widget);
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(until([&] { return page->grid()->itemCount() == kPerPage; }));
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(loadMoreByScrolling(page));

  std::set<QString> tags;
  for (double y = 0; y <= page->list()->maxScrollOffset(); y += 300) {
    page->list()->jumpTo(y);
    for (PicCard* c : page->cards()) tags.insert(c->tag());
  }
  ASSERT_GT(tags.size(), 60u) << "cards were built while scrolling";
  for (const QString& tag : tags) ASSERT_TRUE(registry().isRegistered<PicCardLogic>(tag)) << tag.toStdString();

  router->back();
  frames(20);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(router->currentRouteName(), "/home");
  int left = 0;
  for (const QString& tag : tags) left += registry().isRegistered<PicCardLogic>(tag) ? 1 : 0;
  EXPECT_EQ(left, 0) << "card controllers outlived their list's route";
  EXPECT_FALSE(registry().isRegistered<TestPaintList>());
}

}  // namespace
