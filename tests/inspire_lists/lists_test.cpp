// The favourites and the example list against the local back end: their first loads and
// empty blocks, the works-tab reload, the items the pager uncollected, paging that keeps a
// failed page and ends only on a read empty page, one load at a time (a pager's waiting for
// it), turning to a card, the example list closing with what the pager's make-same handed
// back, and answers that cannot be read.

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>

#include "app/backend/api_result.h"
#include "app/backend/dio_api.h"
#include "app/core/event_bus.h"
#include "app/core/log.h"
#include "app/core/translations.h"
#include "app/features/inspiration/inspire_card.h"
#include "app/features/inspiration/inspire_favorites_logic.h"
#include "app/features/inspiration/inspire_favorites_view.h"
#include "app/features/inspiration/inspire_feed_grid.h"
#include "app/features/inspiration/inspire_list_logic.h"
#include "app/features/inspiration/inspire_list_page.h"
#include "app/features/inspiration/inspire_pager_item.h"
#include "app/state/events.h"
#include "app/widgets/controls/app_bar.h"
#include "app/widgets/lists/empty_view.h"
#include "app/widgets/lists/masonry_grid.h"
#include "app/widgets/lists/refresh_list.h"
#include "app/widgets/lists/scroll_controller.h"
#include "tests/backend/inspire_lists_studio.h"
#include "tests/inspire_pager/pager_fixture.h"

namespace {

using localbackend::Gate;
using localbackend::Reply;
using localbackend::Request;

constexpr const char* kCollectPath = "/tweetExplore/collect";
constexpr const char* kExamples = "/tweet/explore";

// A complete item with its values as text, even the size and the flags. is_collect is "0" on
// purpose: a list that shows such an item as collected must have set that itself.
QJsonObject feedItem(const QString& id, const QString& params = QStringLiteral("{}")) {
  return QJsonObject{{"explore_id", id},           {"type", "text2image"},
                     {"title", QStringLiteral("示例 ") + id}, {"media", "image"},
                     {"image_url", "http://127.0.0.1:1/p.png"}, {"image_size", "[720,960]"},
                     {"params", params},           {"use_params", "1"},
                     {"is_collect", "0"}};
}

// The ids are the prefix plus a running number, so feedPage("p1-", 12) holds p1-0 to p1-11.
// Different prefixes keep the pages of one list apart.
QJsonArray feedPage(const QString& prefix, int count) {
  QJsonArray list;
  for (int i = 0; i < count; ++i) list.append(feedItem(prefix + QString::number(i)));
  return list;
}

// Adds the two lists to the pager fixture. The favourites are a view the test owns and shows
// directly, while the example list is a route that is pushed and hands back a result. Both open
// the fixture's pager from a card.
class InspireListsTest : public PagerFixture {
 protected:
  // The path that lists the collected items. It is not kCollect, which takes the change of a
  // single item; the tests count requests to the two separately.
  static constexpr const char* kCollectList = kCollectPath;
  // Starts from the base table, so the pager's routes stay available. The list has no transition,
  // so the short settle after a push is not spent on an animation.
  RouteTable routes() override {
    RouteTable table = PagerFixture::routes();
    table.add("/inspireList", [](const RouteArgs& a) -> Page* { return new InspireListPage(a); }, Transition::none);
    return table;
  }
  // The view has to go before the base fixture is torn down. As a member it would otherwise live
  // until the test object is destroyed, after the things it works with.
  void TearDown() override {
    favourites_.reset();
    flushDeletes();
    PagerFixture::TearDown();
  }

  // Pages of `perPage` items, then an empty one.
  void serve(const char* path, const char* key, int pages, int perPage = 12) {
    // The handler outlives this call, so it captures by value; path and key stay plain pointers
    // and need strings that last, such as literals. The page number arrives as text. With `pages`
    // at 1, page 1 is full and page 2 is an empty list, which ends the paging.
    backend_.on(path, [=](const Request& r) {
      const int page = r.bodyObject().value("page").toString().toInt();
      return Reply::ok(QJsonObject{{key, page <= pages ? feedPage(QStringLiteral("p%1-").arg(page), perPage) : QJsonArray()}});
    });
  }

  // With `loaded` false it returns after one frame, before the delayed first request, so a test
  // can look at the state in between. Otherwise it waits out the delay and the first answer.
  InspireFavoritesView* openFavourites(bool loaded = true) {
    favourites_ = std::make_unique<InspireFavoritesView>(RouteArgs{{"embedded", true}});
    favourites_->resize(1200, 800);
    favourites_->show();
    settle(16);
    if (loaded) {
      settle(InspireFavoritesLogic::kStartDelayMs);
      answered(kCollectList, 1);
    }
    return favourites_.get();
  }
  InspireFavoritesLogic* favLogic() const { return favourites_->logic().get(); }

  // "/inspireList" pushed with `args`; its pending result.
  Task<QVariant> pushList(const RouteArgs& args) {
    // The task completes when the list closes, so a test can keep it and check both that it is
    // still pending and what it finally holds.
    Task<QVariant> result = router_->toNamed(QStringLiteral("/inspireList"), args);
    settle(16);
    return result;
  }
  // Null whenever something else is on top, including the pager opened from this list. A test that
  // needs the list later has to keep the pointer.
  InspireListPage* listPage() const { return dynamic_cast<InspireListPage*>(router_->top().widget); }
  static RouteArgs moduleArgs(const QString& type) {
    ModuleInfo m;
    m.type = type;
    m.title = QStringLiteral("AI绘画");
    return RouteArgs{{"module_info", QVariant::fromValue(m)}};
  }

  static QString emptyTitle(InspireFeedGrid* feed) {
    auto* empty = dynamic_cast<EmptyView*>(feed->emptyView());
    return empty && empty->isVisible() && empty->title() ? *empty->title() : QStringLiteral("<none>");
  }
  // `i` counts the requests to this path from 0, in order of arrival. The request must have come
  // in already.
  QString bodyPage(const char* path, size_t i) const {
    return backend_.requestsTo(path).at(i).bodyObject().value("page").toString();
  }

  InspirePagerPage* pagerPage() const { return dynamic_cast<InspirePagerPage*>(router_->top().widget); }
  // The pager's page at `index` once its details arrived and its buttons show.
  InspirePagerItem* shownPage(InspirePagerPage* pager, int index) {
    settle(InspirePagerItem::kStartDelayMs + 16);
    InspirePagerItem* page = nullptr;
    // Each round lets a frame pass and looks the page up again, because neither the page nor its
    // buttons need exist at first. When the time runs out the caller gets null.
    const bool shown = pumpUntil([&] {
      settle(16);
      page = pager->pageAt(index);
      return page && page->makeSameButton()->isVisible() && page->collectButton()->isVisible();
    });
    return shown ? page : nullptr;
  }

  // Owned by the test and not by the router, hence the reset in TearDown.
  std::unique_ptr<InspireFavoritesView> favourites_;
};

// ---- favourites

TEST_F(InspireListsTest, FavouritesSayLoadingUntilTheFirstAnswerThenNoFavourites) {
  backend_.on(kCollectList, [](const Request&) { return Reply::ok(QJsonObject{{"collect", QJsonArray()}}); });
  openFavourites(false);
  EXPECT_EQ(emptyTitle(favourites_->feed()), tr_("global_empty_title"));
  // Opening already took 16 ms, so this ends at 196 of the 200 ms; the 40 ms after it pass the
  // mark.
  settle(InspireFavoritesLogic::kStartDelayMs - 20);
  EXPECT_EQ(backend_.requestCount(kCollectList), 0u) << "page 1 waits 200 ms";
  settle(40);
  answered(kCollectList, 1);
  EXPECT_EQ(bodyPage(kCollectList, 0), "1") << "the page goes as text";
  EXPECT_EQ(emptyTitle(favourites_->feed()), tr_("global_empty_favorite_title"));
}

TEST_F(InspireListsTest, FavouritesAreMarkedCollectedWithTheirTwoHyphenTagAndSkipMalformedOnes) {
  // One page, then the end (the list asks for page 2 by itself: its first page is short).
  backend_.on(kCollectList, [](const Request& r) {
    if (r.bodyObject().value("page").toString() != "1") return Reply::ok(QJsonObject{{"collect", QJsonArray()}});
    // Two good items around two bad ones: a number instead of a map, and a map whose id is a
    // number. A bad element costs one error line and the others still get in.
    return Reply::ok(QJsonObject{{"collect", QJsonArray{feedItem("a"), 7, QJsonObject{{"explore_id", 5}}, feedItem("b")}}});
  });
  LogCapture logs;
  openFavourites();
  const auto& items = favLogic()->state.items;
  ASSERT_EQ(items.size(), 2);
  EXPECT_EQ(items.at(0)->heroTag, "inspire-favorite--a");
  EXPECT_EQ(items.at(1)->is_collect, "1") << "every favourite reads as collected";
  int errors = 0;
  for (const QString& line : logs.lines()) errors += line.startsWith("收藏 _fetchListData error ");
  EXPECT_EQ(errors, 2);
  // Its short first page is followed by page 2, empty: the end.
  ASSERT_TRUE(pumpUntil([&] { return favLogic()->state.refresher->footerState() == LoadFooterState::noMore; }));
  // This is the page to ask for next. Pages 1 and 2 have been read, so it is 3: an empty page
  // moves it on too, as long as it could be read.
  EXPECT_EQ(favLogic()->state.page, 3);
  EXPECT_EQ(items.size(), 2);
}

TEST_F(InspireListsTest, AWorksTabEventFourReloadsPageOneOtherTabsAreIgnored) {
  serve(kCollectList, "collect", 3);
  openFavourites();
  // With two pages loaded, a reload of page 1 shows as a drop from 24 items to 12.
  waitFor(favLogic()->loadMore());
  ASSERT_EQ(favLogic()->state.items.size(), 24);
  const size_t before = backend_.requestCount(kCollectList);
  for (MineWorksTab tab : {MineWorksTab::videos, MineWorksTab::paintings, MineWorksTab::music, MineWorksTab::imageTools})
    appEventBus().fire(MineWorksTabEvent{tab});
  settle(32);
  EXPECT_EQ(backend_.requestCount(kCollectList), before) << "other works tabs reload nothing";
  appEventBus().fire(MineWorksTabEvent{MineWorksTab::favourites});
  answered(kCollectList, before + 1);
  // The saved count is also the index of the first request made after it.
  EXPECT_EQ(bodyPage(kCollectList, before), "1");
  // The back end having answered does not mean the list has taken the answer in yet, so the size
  // is polled.
  EXPECT_TRUE(pumpUntil([&] { return favLogic()->state.items.size() == 12; }));
  EXPECT_EQ(favLogic()->state.page, 2);
}

TEST_F(InspireListsTest, UncollectedInThePagerLeavesAtOnceBeforeTheReloadAnswers) {
  serve(kCollectList, "collect", 1, 4);
  openFavourites();
  ASSERT_TRUE(pumpUntil([&] { return favourites_->feed()->cardAt(1) != nullptr; }));
  QTest::mouseClick(favourites_->feed()->cardAt(1), Qt::LeftButton, {}, QPoint(10, 10));
  settle(32);
  InspirePagerPage* pager = pagerPage();
  ASSERT_NE(pager, nullptr);
  const auto& items = pager->logic()->state.items;
  ASSERT_EQ(items.size(), 4);
  EXPECT_EQ(items.at(1), favLogic()->state.items.at(1)) << "the pager edits the list's own items";
  EXPECT_EQ(pager->logic()->state.currentIndex, 1);
  // The favourites open the pager with isBack unset; the example list sets it, and make-same then
  // returns to the caller.
  EXPECT_FALSE(pager->logic()->state.isBack);
  InspirePagerItem* page = shownPage(pager, 1);
  ASSERT_NE(page, nullptr);

  // Uncollecting in the pager posts the works-tab event; the reload it starts is held.
  auto gate = std::make_shared<Gate>();
  // Page 1 only: two items leave the view short, and the next page the list then asks for by
  // itself must not add to what is counted.
  backend_.on(kCollectList, [gate](const Request& r) {
    // The gate is shared, so it holds each answer to this path until the test opens it.
    const bool first = r.bodyObject().value("page").toString().toInt() == 1;
    Reply reply = Reply::ok(QJsonObject{{"collect", first ? feedPage("fresh", 2) : QJsonArray()}});
    reply.gate = gate;
    return reply;
  });
  // Copied now, because the item at index 1 is another one after the removal.
  const QString gone = items.at(1)->explore_id;
  const size_t lists = backend_.requestCount(kCollectList);
  QTest::mouseClick(page->collectButton(), Qt::LeftButton);
  answered(kCollect, 1);
  // The item is still in its place and only its flag has changed, as both lists hold the same
  // object. It is closing the pager that drops it and takes the list from 4 items to 3.
  ASSERT_EQ(favLogic()->state.items.at(1)->is_collect, "0");
  ASSERT_TRUE(pumpUntil([&] { return backend_.requestCount(kCollectList) == lists + 1; })) << "the event reloads page 1";
  QTest::mouseClick(pager->backButton(), Qt::LeftButton);
  settle(32);
  ASSERT_EQ(favLogic()->state.items.size(), 3) << "gone before the reload has answered";
  for (const ExploreItemPtr& item : favLogic()->state.items) EXPECT_NE(item->explore_id, gone);
  // Lets the held reload through, whose two new items replace the three that were left.
  gate->open();
  EXPECT_TRUE(pumpUntil([&] { return favLogic()->state.items.size() == 2; })) << "then the reload's page 1";
}

TEST_F(InspireListsTest, AFailedPageIsAskedAgainAndOnlyAReadEmptyPageEndsTheList) {
  serve(kCollectList, "collect", 1);
  openFavourites();
  struct Case {
    const char* name;
    Reply reply;
    bool ends;
  };
  // The first four answers cannot be read as a page and must leave the footer idle, so that the
  // list can ask again. Only the last is a page that was read and found empty.
  const Case cases[] = {
      {"failed answer", Reply::failure(10005, "busy"), false},
      {"data not a map", Reply::ok(QJsonValue("text")), false},
      {"collect absent", Reply::ok(QJsonObject{{"example", QJsonArray()}}), false},
      {"collect not a list", Reply::ok(QJsonObject{{"collect", QJsonObject()}}), false},
      {"empty page read", Reply::ok(QJsonObject{{"collect", QJsonArray()}}), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    serve(kCollectList, "collect", 1);
    // Brings each round back to the same start, 12 items and page 2 next, since the round before
    // ended with an empty page read.
    waitFor(favLogic()->onRefresh());
    ASSERT_EQ(favLogic()->state.page, 2);
    const Reply reply = c.reply;
    backend_.on(kCollectList, [reply](const Request&) { return reply; });
    waitFor(favLogic()->loadMore());
    EXPECT_EQ(favLogic()->state.refresher->footerState(), c.ends ? LoadFooterState::noMore : LoadFooterState::idle);
    EXPECT_EQ(favLogic()->state.items.size(), 12) << "the list stays";
    serve(kCollectList, "collect", 1);
    // Called on the logic directly, the load sends a request even when the footer says there is no
    // more. That shows which page is next: still 2 after a failure, 3 after the empty page.
    waitFor(favLogic()->loadMore());
    EXPECT_EQ(backend_.requestsTo(kCollectList).back().bodyObject().value("page").toString(), c.ends ? "3" : "2")
        << "a failed page is asked for again";
  }
}

TEST_F(InspireListsTest, ALoadThatARefreshOvertookChangesNeitherTheItemsNorThePage) {
  serve(kCollectList, "collect", 3);
  openFavourites();
  auto gate = std::make_shared<Gate>();
  backend_.on(kCollectList, [gate](const Request&) {
    Reply reply = Reply::ok(QJsonObject{{"collect", feedPage("late", 12)}});
    reply.gate = gate;
    return reply;
  });
  Task<> load = favLogic()->loadMore();  // page 2, held
  // The held request must have gone out before the handler is replaced, or the old load would get
  // the new handler's immediate answer and nothing would be late.
  ASSERT_TRUE(pumpUntil([&] { return backend_.requestCount(kCollectList) == 2; }));
  serve(kCollectList, "collect", 3);
  waitFor(favLogic()->onRefresh());
  ASSERT_EQ(favLogic()->state.page, 2);
  gate->open();
  // Waiting for the old load makes sure its late answer has been dealt with, so the checks below
  // cannot pass merely because they ran too soon.
  waitFor(std::move(load));
  EXPECT_EQ(favLogic()->state.items.size(), 12) << "the old list's page is not appended";
  EXPECT_EQ(favLogic()->state.page, 2) << "nor does it move the new list's page";
  EXPECT_EQ(favLogic()->state.refresher->footerState(), LoadFooterState::idle);
}

// The list's end or the pager asking for the page on its way: one request, one append, and the
// pager gets the list once the page is in.
TEST_F(InspireListsTest, ALoadAskedWhileOneRunsSendsNothingAndThePagerGetsTheListAfterIt) {
  openFavourites();
  struct Case {
    const char* second;
    bool withCallback;
  };
  const Case cases[] = {{"the list's end", false}, {"the pager", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.second);
    serve(kCollectList, "collect", 3);
    // A refresh at the start of each round resets the list to 12 items with page 2 next, whatever
    // the last round added.
    waitFor(favLogic()->onRefresh());
    const size_t asked = backend_.requestCount(kCollectList);
    auto gate = std::make_shared<Gate>();
    backend_.on(kCollectList, [gate](const Request&) {
      Reply reply = Reply::ok(QJsonObject{{"collect", feedPage("more", 12)}});
      reply.gate = gate;
      return reply;
    });
    Task<> first = favLogic()->loadMore();
    ASSERT_TRUE(pumpUntil([&] { return backend_.requestCount(kCollectList) == asked + 1; }));
    QList<ExploreItemPtr> handed;
    bool called = false;
    // The callback writes to locals of this round by reference. Both tasks are waited for before
    // the round ends, so it cannot run after they are gone.
    Task<> second = c.withCallback ? favLogic()->loadMore([&](const QList<ExploreItemPtr>& all) {
      handed = all;
      called = true;
    })
                                   : favLogic()->loadMore();
    EXPECT_FALSE(called) << "not before the page is in";
    gate->open();
    waitFor(std::move(first));
    waitFor(std::move(second));
    EXPECT_EQ(backend_.requestCount(kCollectList), asked + 1) << "page 2 asked once";
    // 12 items from the refresh and 12 from page 2; adding the page twice would give 36.
    EXPECT_EQ(favLogic()->state.items.size(), 24) << "and added once";
    EXPECT_EQ(favLogic()->state.page, 3);
    if (c.withCallback) {
      ASSERT_TRUE(called);
      EXPECT_EQ(handed, favLogic()->state.items);
    }
  }
}

TEST_F(InspireListsTest, ReachingTheEndWhileALoadRunsStartsNoSecondLoad) {
  serve(kCollectList, "collect", 1);
  openFavourites();
  RefreshList* list = favourites_->feed()->list();
  // The list must be laid out and longer than the view, otherwise there is no end to scroll to.
  ASSERT_TRUE(pumpUntil([&] { return list->maxScrollOffset() > 0; }));
  auto gate = std::make_shared<Gate>();
  backend_.on(kCollectList, [gate](const Request&) {
    Reply reply = Reply::ok(QJsonObject{{"collect", feedPage("more", 12)}});
    reply.gate = gate;
    return reply;
  });
  const size_t before = backend_.requestCount(kCollectList);
  // Going back to the top makes each jump a new arrival at the end, so the list gets three chances
  // to start a load while the first is held.
  for (int i = 0; i < 3; ++i) {
    list->jumpTo(0);
    settle(32);
    list->jumpTo(list->maxScrollOffset());
    settle(64);
  }
  ASSERT_TRUE(pumpUntil([&] { return backend_.requestCount(kCollectList) == before + 1; }));
  // Leaves time for a second request to show up before the count is read again.
  pumpFor(30);
  EXPECT_EQ(backend_.requestCount(kCollectList), before + 1) << "one load while the footer loads";
  gate->open();
  EXPECT_TRUE(pumpUntil([&] { return favLogic()->state.items.size() == 24; }));
}

TEST_F(InspireListsTest, TurnPageAlignsTheCardTopAndIgnoresAnIndexOutsideTheList) {
  serve(kCollectList, "collect", 3);
  openFavourites();
  waitFor(favLogic()->loadMore());
  settle(32);
  RefreshList* list = favourites_->feed()->list();
  MasonryGrid* grid = favourites_->feed()->grid();
  int target = -1;
  // Only cards whose top can be scrolled to the view's top are considered. One further down would
  // be stopped by the end of the list and could not line up exactly.
  for (int i : grid->builtIndexes())
    if (grid->itemRect(i).top() > 0 && grid->itemRect(i).top() < list->maxScrollOffset()) target = std::max(target, i);
  ASSERT_GE(target, 0);
  favLogic()->turnPage(target);
  // Unlike the inspiration tab, which centres the card, this list lines up its top.
  EXPECT_NEAR(list->scrollOffset(), grid->itemRect(target).top(), 0.5) << "the card's top at the view's top";
  const double at = list->scrollOffset();
  for (int index : {-1, int(favLogic()->state.items.size())}) {
    favLogic()->turnPage(index);
    EXPECT_DOUBLE_EQ(list->scrollOffset(), at) << index;
  }
}

TEST_F(InspireListsTest, TheLocalBackEndsFavouritesFollowCollectAndTheDetailsSayWhatIsCollected) {
  openFavourites();
  // No handler is set in this test, so the answers come from the local back end with its own page
  // size.
  ASSERT_EQ(favLogic()->state.items.size(), localbackend::InspireListsStudio::kCollectPageSize);
  const QString first = favLogic()->state.items.first()->explore_id;
  waitFor(favLogic()->loadMore());
  waitFor(favLogic()->loadMore());
  EXPECT_EQ(favLogic()->state.refresher->footerState(), LoadFooterState::noMore) << "two pages, then an empty one";
  // Sends the request without going through any page, so the back end changes while the open list
  // knows nothing of it until the refresh.
  auto post = [&](const char* path, QJsonObject body) {
    return waitFor(DioApi::instance()->request(QString::fromLatin1(path), body));
  };
  EXPECT_EQ(post(kInfo, {{"explore_id", first}}).data.toObject().value("explore").toObject().value("is_collect").toString(), "1");
  ASSERT_TRUE(post(kCollect, {{"explore_id", first}, {"status", "0"}}).success);
  // This item was collected after the others, which is why it is expected at the head of the
  // refreshed list.
  ASSERT_TRUE(post(kCollect, {{"explore_id", "c2-2"}, {"status", "1"}}).success);
  waitFor(favLogic()->onRefresh());
  ASSERT_FALSE(favLogic()->state.items.isEmpty());
  EXPECT_EQ(favLogic()->state.items.first()->explore_id, "c2-2") << "the latest collected first";
  for (const ExploreItemPtr& item : favLogic()->state.items) EXPECT_NE(item->explore_id, first);
  EXPECT_EQ(post(kInfo, {{"explore_id", first}}).data.toObject().value("explore").toObject().value("is_collect").toString(), "0");
}

// ---- example list

TEST_F(InspireListsTest, AListPushedWithoutAModuleClosesAtOnceAndAsksNothing) {
  // One push without arguments and one whose module_info is a number: both count as having no
  // module.
  for (const RouteArgs& args : {RouteArgs(), RouteArgs{{"module_info", 5}}}) {
    Task<QVariant> result = pushList(args);
    // Waits well past the start delay, so that a request still sent by the closed list would be
    // counted below.
    settle(InspireListLogic::kStartDelayMs + 100);
    EXPECT_TRUE(result.isDone());
    EXPECT_EQ(router_->currentRouteName(), "/home");
  }
  EXPECT_EQ(backend_.requestCount(kExamples), 0u);
}

TEST_F(InspireListsTest, TheFirstRequestGoesOut200MsAfterThePushAndAnEmptyPageSaysNoExamples) {
  backend_.on(kExamples, [](const Request&) { return Reply::ok(QJsonObject{{"example", QJsonArray()}}); });
  pushList(moduleArgs("text2image"));
  ASSERT_NE(listPage(), nullptr);
  EXPECT_EQ(emptyTitle(listPage()->feed()), tr_("global_empty_title"));
  // The push already took 16 ms, which makes 186 of the 200 ms; 40 ms more pass the mark.
  settle(InspireListLogic::kStartDelayMs - 30);
  EXPECT_EQ(backend_.requestCount(kExamples), 0u);
  settle(40);
  answered(kExamples, 1);
  const QJsonObject body = backend_.requestsTo(kExamples).at(0).bodyObject();
  EXPECT_EQ(body.value("page").toString(), "1");
  EXPECT_EQ(body.value("type").toString(), "text2image");
  EXPECT_EQ(emptyTitle(listPage()->feed()), tr_("global_empty_demo_title"));
  EXPECT_EQ(listPage()->appBar()->titleText(), tr_("aicreate_appbar_action_demo"));
}

TEST_F(InspireListsTest, MakeSameInThePagerClosesTheListWithTheParamsTextAndBackLeavesItOpen) {
  struct Case {
    const char* name;
    const char* useParams;  // as the detail fetch answers it
    bool back;              // the pager's back button instead of make-same
  };
  const Case cases[] = {{"params text", "1", false}, {"empty text", "0", false}, {"back", "1", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Emptied each round, so that the check at its end speaks for this case alone.
    opened_.clear();
    const std::string base = backend_.baseUrl();
    const QString useParams = QString::fromLatin1(c.useParams);
    // The examples' own details, with the case's use_params.
    backend_.on(kInfo, [base, useParams](const Request& r) {
      // The local back end's own answer is built and only use_params is replaced, so the other
      // details stay consistent with the item. The address and the case's value are captured by
      // value, as the handler runs later.
      localbackend::InspireListsStudio studio;
      Reply reply = *studio.answer(r, base);
      QJsonObject data = reply.data.toObject();
      QJsonObject e = data.value("explore").toObject();
      e.insert("use_params", useParams);
      data.insert("explore", e);
      reply.data = data;
      return reply;
    });
    Task<QVariant> result = pushList(moduleArgs("text2image"));
    settle(InspireListLogic::kStartDelayMs + 20);
    ASSERT_TRUE(pumpUntil([&] { return listPage() && listPage()->feed()->cardAt(2); }));
    // Taken before the tap, because listPage() gives null once the pager is on top.
    InspireListPage* list = listPage();
    // A shared item rather than a reference into the list: it is compared with the result after
    // the list has closed.
    const ExploreItemPtr example = list->logic()->state.items.at(2);
    EXPECT_EQ(example->heroTag, "inspire-list-text2image-" + example->explore_id);
    QTest::mouseClick(list->feed()->cardAt(2), Qt::LeftButton, {}, QPoint(10, 10));
    settle(32);
    InspirePagerPage* pager = pagerPage();
    ASSERT_NE(pager, nullptr);
    EXPECT_TRUE(pager->logic()->state.isBack);
    InspirePagerItem* page = shownPage(pager, 2);
    ASSERT_NE(page, nullptr);
    // The two buttons have different types, and the cast gives both branches a common one.
    QTest::mouseClick(c.back ? static_cast<QWidget*>(pager->backButton()) : page->makeSameButton(), Qt::LeftButton);
    settle(32);
    if (c.back) {
      // The list's result must still be pending after the pager alone has closed. Only the second
      // step back closes the list, with an invalid value.
      EXPECT_FALSE(result.isDone());
      EXPECT_EQ(router_->currentRouteName(), "/inspireList") << "back from the pager leaves the list open";
      router_->back();
      settle(32);
      ASSERT_TRUE(result.isDone());
      EXPECT_FALSE(result.result().isValid()) << "going back hands nothing back";
      continue;
    }
    ASSERT_TRUE(pumpUntil([&] { return result.isDone(); }));
    const QVariantMap map = result.result().toMap();
    // Checked on its own, because a missing key would read as an empty text and look just like the
    // case with use_params "0".
    ASSERT_TRUE(map.contains("renew_data"));
    EXPECT_EQ(map.value("renew_data").toString(), useParams == "1" ? example->params : QString());
    // If the example had no params text, the cases with "1" and "0" would expect the same result
    // and prove nothing.
    EXPECT_FALSE(example->params.isEmpty());
    EXPECT_EQ(router_->currentRouteName(), "/home") << "pager and list closed";
    EXPECT_TRUE(opened_.empty()) << "nothing else opened";
  }
}

TEST_F(InspireListsTest, ExampleAnswersThatCannotBeReadLeaveAnEmptyListAndKeepThePage) {
  struct Case {
    const char* name;
    Reply reply;
    int items;
  };
  // In the third answer the text and the inner array are skipped and the one good item stays. The
  // others give no item at all.
  const Case cases[] = {
      {"example absent", Reply::ok(QJsonObject{{"collect", feedPage("x", 2)}}), 0},
      {"example not a list", Reply::ok(QJsonObject{{"example", "x"}}), 0},
      {"an element that is no map", Reply::ok(QJsonObject{{"example", QJsonArray{feedItem("ok"), "no", QJsonArray()}}}), 1},
      {"failed", Reply::failure(10005, "busy"), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Reply reply = c.reply;
    backend_.on(kExamples, [reply](const Request&) { return reply; });
    // Requests add up over the rounds, so each round counts from where it began.
    const size_t before = backend_.requestCount(kExamples);
    pushList(moduleArgs("sora"));
    // One answer serves every page here: the list asks for no page of its own.
    ASSERT_NE(listPage(), nullptr);
    listPage()->feed()->list()->setLoadMoreEnabled(false);
    settle(InspireListLogic::kStartDelayMs + 20);
    answered(kExamples, before + 1);
    ASSERT_NE(listPage(), nullptr);
    EXPECT_EQ(listPage()->logic()->state.items.size(), c.items);
    // Page 1 stays next when nothing could be read from the answer; one usable item is enough to
    // move on to page 2.
    EXPECT_EQ(listPage()->logic()->state.page, c.items > 0 ? 2 : 1);
    // Closes the list, so that the next round pushes its own from the home route again.
    router_->back();
    settle(32);
  }
}

}  // namespace
