// The painting list: the tip line, pull-to-refresh back to page 1, load-more (an empty page
// gives "no more", a failed one leaves the footer idle and asks for the same page again), a
// work deleted in its detail page leaving the grid without a reload, the wide layout's six
// columns, and the embedded form the mine page builds.

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QJsonArray>
#include <QtTest/QTest>
#include <atomic>
#include <mutex>

#include "app/core/event_bus.h"
#include "app/core/registry.h"
#include "app/core/units.h"
#include "app/features/account/mine_page.h"
#include "app/features/painting/paint_detail_logic.h"
#include "app/features/painting/paint_detail_page.h"
#include "app/features/painting/paint_list_logic.h"
#include "app/features/painting/paint_list_page.h"
#include "app/features/works/pic_card.h"
#include "app/shell/app_logic.h"
#include "app/shell/app_routes.h"
#include "app/state/events.h"
#include "app/widgets/lists/masonry_grid.h"
#include "app/widgets/lists/refresh_list.h"
#include "app/widgets/media/net_image_view.h"
#include "tests/painting_detail/paint_fixture.h"

using namespace paint_test;
using localbackend::Reply;
using localbackend::Request;
using works_tips::TipPiece;

namespace {

// Every work gets the same status and time, so tests tell works apart by id. With an empty base
// they carry no works_url, and without withTips the data has no tips key at all, which is how the
// empty-list test gets a hidden tip line.
Reply pageOf(const QStringList& ids, bool withTips = true, const std::string& base = {}) {
  QJsonArray list;
  for (const QString& id : ids) {
    QJsonObject o = work(id, QStringLiteral("2"));
    // pictures the local back end draws
    if (!base.empty())
      o.insert(QStringLiteral("works_url"), QString::fromStdString(base) + "drawn/" + id + ".png");
    o.insert(QStringLiteral("title"), QStringLiteral("作品 ") + id);
    o.insert(QStringLiteral("create_time"), QStringLiteral("2026-12-16 20:11"));
    list.append(o);
  }
  QJsonObject data;
  data.insert(QStringLiteral("list"), list);
  if (withTips) {
    QJsonObject tips;
    tips.insert(QStringLiteral("content"), QStringLiteral("作品保存#value#天，请及时下载"));
    tips.insert(QStringLiteral("value"), QStringLiteral("30"));
    tips.insert(QStringLiteral("value_color"), QStringLiteral("#1973F9"));
    data.insert(QStringLiteral("tips"), tips);
  }
  return Reply::ok(data);
}

// Content is split at each # and a piece that is exactly "value" becomes the tip's value in its
// own colour, while the others stay grey. So a#values#value gives a, values and 7, and a leading #
// still yields an empty first piece. Empty content gives no pieces rather than one empty piece.
TEST(PaintListTips, SplitAtHash) {
  const QColor grey(136, 136, 136);
  struct Row {
    const char* name;
    ListTips tips;
    QList<TipPiece> expected;
  };
  const Row rows[] = {
      {"three pieces, value in the middle",
       {QStringLiteral("作品保存#value#天"), QStringLiteral("30"), QStringLiteral("#FF0000")},
       {{QStringLiteral("作品保存"), grey}, {QStringLiteral("30"), QColor(255, 0, 0)},
        {QStringLiteral("天"), grey}}},
      {"no hash", {QStringLiteral("作品保存30天"), QString(), QString()},
       {{QStringLiteral("作品保存30天"), grey}}},
      {"only exact \"value\" is replaced",
       {QStringLiteral("a#values#value"), QStringLiteral("7"), QStringLiteral("#00FF00")},
       {{QStringLiteral("a"), grey}, {QStringLiteral("values"), grey},
        {QStringLiteral("7"), QColor(0, 255, 0)}}},
      {"unreadable colour falls back to grey",
       {QStringLiteral("#value"), QStringLiteral("9"), QStringLiteral("#zz")},
       {{QString(), grey}, {QStringLiteral("9"), grey}}},
      {"empty content shows nothing", {QString(), QStringLiteral("1"), QString()}, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(works_tips::tipPieces(row.tips), row.expected);
  }
}

// Serves list replies by call number, opens the list page over the fixture's router and reads back
// what was asked and what the list holds. Call serve before openList, because openList waits for
// the first page's answer.
class PaintListTest : public PaintFixture {
 protected:
  // "/paintList" pushed on the router; its first page loaded. The list asks for no page of
  // its own unless `ownPages` (a short page does not fill the window): these tests serve one
  // answer for any page and ask for the pages themselves.
  AiPaintListPage* openList(bool wide = false, bool ownPages = false) {
    makeRouter(1200, 800);
    // Set before the push, so the page is built with the layout the test wants.
    AppLogic::ensureRegistered()->state.isWideLayout = wide;
    router->toNamed(QStringLiteral("/paintList"));
    auto* page = dynamic_cast<AiPaintListPage*>(router->top().widget);
    // Switched off before the clock first moves, so a short first page cannot pull in page 2 and
    // upset the request counts.
    if (page && !ownPages) page->list()->setLoadMoreEnabled(false);
    advance(300, 20);
    // Looked up again after 300 ms of clock time. The checks here are EXPECT because ASSERT needs
    // a void function, so callers must test the returned page for null themselves.
    page = dynamic_cast<AiPaintListPage*>(router->top().widget);
    EXPECT_TRUE(page);
    EXPECT_TRUE(waitAnswered("/draw/works", 1));
    pumpFor(30);
    return page;
  }
  // Pages in the order the requests arrived, failed ones included. The number is read as a string;
  // a JSON number would come back here as an empty string.
  QStringList pagesAsked() const {
    QStringList pages;
    for (const auto& r : backend.requestsTo("/draw/works"))
      pages << r.bodyObject().value(QStringLiteral("page")).toString();
    return pages;
  }
  static QStringList ids(const AiPaintListLogic& list) {
    QStringList out;
    for (const auto& w : list.state.items) out << w.works_id;
    return out;
  }
  // The reply is chosen by how many requests have come, starting at 1, and not by the page asked
  // for, so a retry of page 2 gets the next answer in line.
  void serve(std::function<Reply(int call)> fn) {
    // Shared by pointer because std::function copies the handler, and atomic because handlers run
    // outside the test's thread: the gated reply in the scrolling test blocks while the test keeps
    // pumping.
    auto calls = std::make_shared<std::atomic<int>>(0);
    backend.on("/draw/works", [calls, fn](const Request&) { return fn(++*calls); });
  }
};

TEST_F(PaintListTest, TipLineAndFirstPage) {
  serve([](int) { return pageOf({"a", "b", "c"}); });
  AiPaintListPage* page = openList();
  ASSERT_TRUE(page);
  EXPECT_FALSE(page->isEmbedded());
  EXPECT_EQ(ids(*page->logic()), QStringList({"a", "b", "c"}));
  EXPECT_FALSE(page->tipLine()->isHidden());
  ASSERT_EQ(page->tipLine()->pieces().size(), 3);
  EXPECT_EQ(page->tipLine()->pieces().at(1).text, "30");
  EXPECT_EQ(page->tipLine()->pieces().at(1).color, QColor(0x19, 0x73, 0xF9));
  EXPECT_TRUE(page->emptyView()->isHidden());
  EXPECT_EQ(page->grid()->itemCount(), 3);
  EXPECT_EQ(page->columns(), 2);
}

TEST_F(PaintListTest, PullToRefreshGoesBackToPageOne) {
  // Calls 1 to 3 answer pages 1 to 3, and the fourth answers the reload with an id not seen
  // before, so old items left behind would show.
  serve([](int call) {
    if (call == 1) return pageOf({"a", "b"});
    if (call == 2) return pageOf({"c", "d"});
    if (call == 3) return pageOf({"e"});
    return pageOf({"a2"});
  });
  AiPaintListPage* page = openList();
  ASSERT_TRUE(page);
  auto logic = page->logic();
  logic->loadMoreWorks();
  ASSERT_TRUE(waitAnswered("/draw/works", 2));
  logic->loadMoreWorks();
  ASSERT_TRUE(waitAnswered("/draw/works", 3));
  EXPECT_EQ(ids(*logic), QStringList({"a", "b", "c", "d", "e"}));
  EXPECT_EQ(page->grid()->itemCount(), 5);

  // the pull itself, through the list on screen
  page->list()->dragBy(RefreshList::kHeaderHeightPx * 2);
  page->list()->releaseDrag();
  ASSERT_TRUE(waitAnswered("/draw/works", 4));
  advance(1000, 20);
  EXPECT_EQ(pagesAsked(), QStringList({"1", "2", "3", "1"}));
  EXPECT_EQ(ids(*logic), QStringList({"a2"})) << "only the first page again";
  EXPECT_EQ(page->grid()->itemCount(), 1);
  // The cursor holds the page to ask for next: page 1 has just loaded, so it is 2 and not the 4
  // reached before the pull.
  EXPECT_EQ(logic->state.cursor.page, 2);
}

TEST_F(PaintListTest, LoadMoreEndsWithAnEmptyPageOnly) {
  // Request by request: page 1 loads, page 2 fails, page 2 is asked again and loads, page 3 comes
  // back empty. The cursor moves on only after a success, and a page with a single work does not
  // end the list.
  serve([](int call) {
    if (call == 1) return pageOf({"a", "b"});
    if (call == 2) return Reply::failure(10005, "busy");
    if (call == 3) return pageOf({"c"});
    if (call == 4) return pageOf({});
    return pageOf({"z"});
  });
  AiPaintListPage* page = openList();
  ASSERT_TRUE(page);
  auto logic = page->logic();
  RefreshController& footer = *logic->state.refresher;

  logic->loadMoreWorks();
  ASSERT_TRUE(waitAnswered("/draw/works", 2));
  EXPECT_EQ(footer.footerState(), LoadFooterState::idle) << "a failed page is not the end";
  EXPECT_EQ(ids(*logic), QStringList({"a", "b"}));

  logic->loadMoreWorks();
  ASSERT_TRUE(waitAnswered("/draw/works", 3));
  EXPECT_EQ(footer.footerState(), LoadFooterState::idle);
  EXPECT_EQ(ids(*logic), QStringList({"a", "b", "c"}));

  logic->loadMoreWorks();
  ASSERT_TRUE(waitAnswered("/draw/works", 4));
  EXPECT_EQ(footer.footerState(), LoadFooterState::noMore);
  EXPECT_EQ(ids(*logic), QStringList({"a", "b", "c"})) << "an empty page changes nothing";
  EXPECT_EQ(pagesAsked(), QStringList({"1", "2", "2", "3"})) << "the failed page is asked again";

  logic->refreshWorks();
  // Checked with no pumping in between, so the reset must happen inside refreshWorks and not when
  // the reply lands.
  EXPECT_EQ(footer.footerState(), LoadFooterState::idle) << "a refresh resets no-more";
  ASSERT_TRUE(waitAnswered("/draw/works", 5));
}

TEST_F(PaintListTest, ScrollingToTheEndLoadsTheNextPageOnce) {
  QStringList many;
  // Twelve cards make the content taller than the window; with nothing to scroll there would be no
  // end to reach.
  for (int i = 0; i < 12; ++i) many << QStringLiteral("w%1").arg(i);
  auto gate = std::make_shared<localbackend::Gate>();
  serve([many, gate](int call) {
    // The second reply is held until the test opens the gate, which keeps page 2 on its way for as
    // long as the repeat scroll needs.
    if (call == 2) gate->wait(std::atomic<bool>(false));
    return call == 1 ? pageOf(many) : pageOf({"x"});
  });
  AiPaintListPage* page = openList(false, true);
  ASSERT_TRUE(page);
  advance(100, 20);
  RefreshList* list = page->list();
  ASSERT_GT(list->maxScrollOffset(), 0);
  list->jumpTo(list->maxScrollOffset());
  advance(100, 20);
  // Counts requests received, since waitAnswered would wait for the reply the gate is holding
  // back.
  ASSERT_TRUE(pumpUntil([&] { return backend.requestCount("/draw/works") == 2; }));
  // at the end again while that page is on its way: no second request
  list->jumpTo(0);
  list->jumpTo(list->maxScrollOffset());
  // advance still returns here, because settlePolls watches works-info requests and not the held
  // list page.
  advance(100, 20);
  EXPECT_EQ(backend.requestCount("/draw/works"), 2u);
  gate->open();
  ASSERT_TRUE(waitAnswered("/draw/works", 2));
  advance(100, 20);
  EXPECT_EQ(pagesAsked(), QStringList({"1", "2"}));
  // The 12 from page 1 plus x, so the second visit to the end added nothing twice.
  EXPECT_EQ(page->logic()->state.items.size(), 13);
}

TEST_F(PaintListTest, EmptyListShowsTheEmptyView) {
  serve([](int) { return pageOf({}, false); });
  AiPaintListPage* page = openList();
  ASSERT_TRUE(page);
  EXPECT_FALSE(page->emptyView()->isHidden());
  EXPECT_TRUE(page->tipLine()->isHidden());
  // An answer without works still counts as the first load.
  EXPECT_FALSE(page->logic()->state.cursor.firstLoad);
}

TEST_F(PaintListTest, DeletedInItsDetailLeavesWithoutAReload) {
  serve([](int) { return pageOf({"a", "b", "c"}); });
  // Echoes the id it was asked for, so the detail shows the work whose card was clicked.
  backend.on("/draw/worksInfo", [](const Request& r) {
    return infoReply(work(r.bodyObject().value(QStringLiteral("works_id")).toString(), "2"));
  });
  backend.on("/draw/delWorks", [](const Request&) { return Reply::ok(); });
  AiPaintListPage* page = openList();
  ASSERT_TRUE(page);
  advance(100, 20);
  auto* card = dynamic_cast<PicCard*>(page->grid()->itemWidget(1));
  ASSERT_TRUE(card);
  EXPECT_EQ(card->work().works_id, "b");
  QTest::mouseClick(card, Qt::LeftButton, {}, card->pictureRect().center().toPoint());
  advance(300, 20);
  ASSERT_EQ(router->currentRouteName(), "/paintDetail");
  auto* detail = dynamic_cast<AiPaintDetailPage*>(router->top().widget);
  ASSERT_TRUE(detail);
  ASSERT_TRUE(waitAnswered("/draw/worksInfo", 1));
  detail->logic()->deleteWork();
  ASSERT_TRUE(waitAnswered("/draw/delWorks", 1));
  advance(400, 20);
  EXPECT_EQ(router->currentRouteName(), "/paintList");
  EXPECT_EQ(ids(*page->logic()), QStringList({"a", "c"}));
  EXPECT_EQ(page->grid()->itemCount(), 2);
  // Still the one request from openList, so b was taken out of the items already held.
  EXPECT_EQ(backend.requestCount("/draw/works"), 1u) << "no reload";
}

TEST_F(PaintListTest, DeletedInADetailOpenedElsewhereLeavesTheListToo) {
  serve([](int) { return pageOf({"a", "b", "c"}); });
  backend.on("/draw/worksInfo", [](const Request& r) {
    return infoReply(work(r.bodyObject().value(QStringLiteral("works_id")).toString(), "2"));
  });
  backend.on("/draw/delWorks", [](const Request&) { return Reply::ok(); });
  AiPaintListPage* page = openList();
  ASSERT_TRUE(page);
  advance(100, 20);
  // The detail comes from a creation, not from this list's card.
  RouteArgs args;
  // The work travels in the route arguments and no card takes part, so the deletion has to reach
  // the list without help from a card that opened the detail.
  args.insert(QStringLiteral("artinfo"), QVariant::fromValue(PaintWorksInfo::fromJson(work("b", "2"))));
  router->toNamed(QStringLiteral("/paintDetail"), args);
  advance(300, 20);
  auto* detail = dynamic_cast<AiPaintDetailPage*>(router->top().widget);
  ASSERT_TRUE(detail);
  ASSERT_TRUE(waitAnswered("/draw/worksInfo", 1));
  detail->logic()->deleteWork();
  ASSERT_TRUE(waitAnswered("/draw/delWorks", 1));
  advance(400, 20);
  EXPECT_EQ(ids(*page->logic()), QStringList({"a", "c"}));
  EXPECT_EQ(page->grid()->itemCount(), 2);
  EXPECT_EQ(backend.requestCount("/draw/works"), 1u) << "no reload";
}

// Deleted on another device: the first card or detail whose poll hears that the work is gone
// takes it out of the list, and the card stops.
TEST_F(PaintListTest, AWorkGoneElsewhereLeavesTheListWhenItsCardOrDetailHearsSo) {
  serve([](int) {
    // Built by hand, since pageOf gives every work status 2 and no waiting time, and b and c must
    // have a countdown running.
    QJsonArray list;
    list.append(work("a", "2"));
    list.append(work("b", "1", "60"));
    list.append(work("c", "1", "60"));
    QJsonObject data;
    data.insert(QStringLiteral("list"), list);
    return Reply::ok(data);
  });
  backend.on("/draw/worksInfo", [](const Request& r) {
    const QString id = r.bodyObject().value(QStringLiteral("works_id")).toString();
    // Info succeeds for a alone. The list still names b and c, so only a request about the single
    // work can reveal that it is gone.
    return id == QLatin1String("a") ? infoReply(work(id, "2")) : Reply::failure(12002, "作品不存在");
  });
  AiPaintListPage* page = openList();
  ASSERT_TRUE(page);
  advance(100, 20);
  auto* card = dynamic_cast<PicCard*>(page->grid()->itemWidget(1));
  ASSERT_TRUE(card);
  // Holding the logic keeps it readable after the grid has dropped the card, so its countdown can
  // be checked below.
  std::shared_ptr<PicCardLogic> b = card->logic();
  ASSERT_EQ(b->state.work.works_id, "b");
  // The card's quiet poll on its sixth tick.
  advance(6000, 100);
  ASSERT_TRUE(pumpUntil([&] { return ids(*page->logic()) == QStringList({"a", "c"}); }))
      << ids(*page->logic()).join(',').toStdString();
  EXPECT_FALSE(b->isCounting());

  RouteArgs args;
  // Carries the same status and waiting time as the list's copy, so the detail starts out not
  // knowing that c is gone.
  args.insert(QStringLiteral("artinfo"), QVariant::fromValue(PaintWorksInfo::fromJson(work("c", "1", "60"))));
  router->toNamed(QStringLiteral("/paintDetail"), args);
  ASSERT_TRUE(pumpUntil([&] { return ids(*page->logic()) == QStringList({"a"}); }))
      << ids(*page->logic()).join(',').toStdString();
  advance(400, 20);
  EXPECT_EQ(page->grid()->itemCount(), 1);
  EXPECT_EQ(backend.requestCount("/draw/works"), 1u) << "no reload";
}

TEST_F(PaintListTest, RemovedCardStopsCountingAtOnce) {
  backend.on("/draw/works", [](const Request&) {
    QJsonArray list;
    list.append(work("a", "2"));
    list.append(work("b", "1", "60"));
    QJsonObject data;
    data.insert(QStringLiteral("list"), list);
    return Reply::ok(data);
  });
  AiPaintListPage* page = openList();
  ASSERT_TRUE(page);
  advance(100, 20);
  auto* card = dynamic_cast<PicCard*>(page->grid()->itemWidget(1));
  ASSERT_TRUE(card);
  // This pointer keeps the logic alive past its card, so isCounting below shows whether the
  // countdown was really stopped and not merely freed.
  std::shared_ptr<PicCardLogic> counting = card->logic();
  ASSERT_TRUE(counting->isCounting());
  page->logic()->removeItem(page->logic()->state.items.at(1).works_id);
  EXPECT_EQ(page->grid()->itemCount(), 1);
  // the grid lets go of its cards on the event loop's next turn (the tests pump no loop of
  // their own, so that turn is taken here)
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(counting->isCounting()) << "the card of a removed work stops ticking";
  // Read after the removal, so earlier polls do not count. The 15 seconds that follow reach well
  // past the sixth tick, at 6 seconds, when a counting card would poll.
  const size_t polls = backend.requestCount("/draw/worksInfo");
  advance(15000, 500);
  EXPECT_EQ(backend.requestCount("/draw/worksInfo"), polls);
}

TEST_F(PaintListTest, WideLayoutHasSixColumns) {
  QStringList many;
  for (int i = 0; i < 14; ++i) many << QStringLiteral("w%1").arg(i);
  const std::string base = backend.baseUrl();
  // The back end's own base URL goes into works_url so that the pictures can load; the wait and
  // the screenshot below need them.
  serve([many, base](int) { return pageOf(many, true, base); });
  AiPaintListPage* page = openList(true);
  ASSERT_TRUE(page);
  advance(100, 20);
  EXPECT_EQ(page->columns(), 6);
  EXPECT_EQ(page->grid()->columns(), 6);
  const double w = page->grid()->width();
  // Two side margins of 30 units and five gaps of 22 come off the width, and six columns share the
  // rest. At one pixel per unit, a grid 1200 wide would give (1200 - 60 - 110) / 6, about 171.67.
  const double expected = (w - 2 * su(30) - 5 * su(22)) / 6;
  EXPECT_NEAR(page->grid()->columnWidth(), expected, 0.01);
  // six cards side by side in the first row
  QSet<int> columns;
  // A set drops repeats, so six entries mean the first six cards lie in six different columns.
  for (int i = 0; i < 6; ++i) columns.insert(page->grid()->itemColumn(i));
  EXPECT_EQ(columns.size(), 6);
  // Pictures arrive after the cards are laid out, so the card is looked up afresh on each try, and
  // its view or image may still be null.
  ASSERT_TRUE(pumpUntil([&] {
    auto* card = dynamic_cast<PicCard*>(page->grid()->itemWidget(0));
    return card && card->pictureView() && !card->pictureView()->image().isNull();
  }, 5000));
  pumpFor(100);
  grabTo(window.get(), QStringLiteral("list_wide"));
}

TEST_F(PaintListTest, TheMineTabEventReloadsFromPageOne) {
  serve([](int call) { return call == 1 ? pageOf({"a"}) : pageOf({"new", "a"}); });
  AiPaintListPage* page = openList();
  ASSERT_TRUE(page);
  // A reload asks for page 1 again, where load-more would ask for page 2. The second answer
  // repeats a, so appending it would leave a, new, a.
  appEventBus().fire(MineWorksTabEvent{MineWorksTab::paintings});
  ASSERT_TRUE(waitAnswered("/draw/works", 2));
  EXPECT_EQ(pagesAsked(), QStringList({"1", "1"}));
  EXPECT_EQ(ids(*page->logic()), QStringList({"new", "a"}));
}

TEST_F(PaintListTest, EmbeddedFormFromTheRouteTable) {
  serve([](int) { return pageOf({"a"}); });
  makeRouter();
  const RouteSpec* spec = appRoutes().find(QStringLiteral("/paintList"));
  ASSERT_TRUE(spec);
  const RouteArgs embedded{{QStringLiteral("embedded"), true}};
  // Built straight from the route table and not handed to the router, so the test owns this page
  // and must dispose and delete it itself.
  Page* built = spec->build(embedded);
  auto* page = dynamic_cast<AiPaintListPage*>(built);
  ASSERT_TRUE(page);
  EXPECT_TRUE(page->isEmbedded());
  // a pushed "/paintList" beside it has a controller of its own
  router->toNamed(QStringLiteral("/paintList"));
  advance(300, 20);
  auto* pushed = dynamic_cast<AiPaintListPage*>(router->top().widget);
  ASSERT_TRUE(pushed);
  EXPECT_NE(pushed->logic(), page->logic());
  page->dispose();
  delete page;
}

// The mine page's paintings sub-tab is this list, built from the route table in its embedded
// form.
TEST_F(PaintListTest, TheMinePagesPaintingsTab) {
  const std::string base = backend.baseUrl();
  serve([base](int) { return pageOf({"a", "b", "c", "d"}, true, base); });
  makeRouter();
  auto* mine = new MinePage(1, RouteArgs(), nullptr, window.get());
  // Nothing here lays out the window's children, so the page is given the window's size by hand.
  mine->resize(window->size());
  mine->show();
  advance(100, 20);
  auto* list = dynamic_cast<AiPaintListPage*>(mine->subTabBody(1));
  ASSERT_TRUE(list) << "sub-tab 1 is the painting list";
  EXPECT_TRUE(list->isEmbedded());
  ASSERT_TRUE(waitAnswered("/draw/works", 1));
  advance(100, 20);
  EXPECT_EQ(ids(*list->logic()), QStringList({"a", "b", "c", "d"}));
  // The result is not checked, unlike in the wide-layout test: the picture matters only to the
  // screenshot, and a late one does not fail the test.
  pumpUntil([&] {
    auto* card = dynamic_cast<PicCard*>(list->grid()->itemWidget(0));
    return card && card->pictureView() && !card->pictureView()->image().isNull();
  }, 5000);
  pumpFor(100);
  grabTo(window.get(), QStringLiteral("mine_paintings_tab"));
  // Done while the router, client and clock are still up. Deleting the page also takes it off the
  // window's list of children, so TearDown does not delete it a second time.
  mine->dispose();
  delete mine;
}

}  // namespace
