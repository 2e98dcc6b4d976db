// The inspiration tab's paging against the local back end: the start, seeds and refreshes,
// categories loading once their tab rests, load-more into the category it was asked for, one
// load-more at a time per category and one a refresh overtook, the pages that end a category
// and those that do not, and answers that cannot be read.

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <atomic>

#include "app/core/category_tabs.h"
#include "app/core/event_bus.h"
#include "app/core/log.h"
#include "app/state/events.h"
#include "app/widgets/lists/empty_view.h"
#include "app/widgets/lists/refresh_list.h"
#include "tests/backend/explore_studio.h"
#include "tests/inspire_home/inspire_fixture.h"

namespace {

using localbackend::ExploreStudio;
using localbackend::Gate;
using localbackend::Reply;
using localbackend::Request;

class InspireLogicTest : public InspireFixture {
 protected:
  // The category `id`'s answers held until the gate opens; the others as usual.
  std::shared_ptr<Gate> holdCategory(const QString& id, int fromPage = 1) {
    auto gate = std::make_shared<Gate>();
    const std::string base = backend_.baseUrl();
    backend_.on(kExplore, [gate, id, fromPage, base](const Request& r) {
      Reply reply = *ExploreStudio::answer(r, base);
      const QJsonObject body = r.bodyObject();
      if (body.value("category_id").toString() == id && body.value("page").toInt() >= fromPage)
        reply.gate = gate;
      return reply;
    });
    return gate;
  }

  void selectTab(int index) {
    logic()->state.tabs.tabController()->animateTo(index);
    settle(TabController::kAnimationMs + 50);
  }

  RefreshController& refresher(const QString& id) { return *logic()->state.refreshers.value(id); }
  QList<ExploreItemPtr> itemsOf(const QString& id) const { return logic()->state.tabs.items.value(id); }
  size_t explorePagesOf(const QString& id) const {
    size_t n = 0;
    for (const auto& r : explores()) n += r.bodyObject().value("category_id").toString() == id;
    return n;
  }
};

TEST_F(InspireLogicTest, StartAsksCategoriesAfter200MsAndTheFirstPageOnlyAfterThem) {
  open(1200, 800, false);
  settle(150);
  EXPECT_EQ(backend_.requestCount(kCategory), 0u) << "categories before 200 ms";
  settle(60);
  answered(kCategory, 1);
  answered(kExplore, 1);
  const QJsonObject first = exploreBody(0);
  EXPECT_EQ(first.value("category_id").toString(), "1");
  EXPECT_TRUE(first.value("page").isDouble());
  EXPECT_EQ(first.value("page").toInt(), 1);
  ASSERT_TRUE(first.value("page_seed").isDouble());
  const int seed = first.value("page_seed").toInt();
  EXPECT_GE(seed, 0);
  EXPECT_LT(seed, 999999);
  ASSERT_TRUE(pumpUntil([&] { return itemsOf("1").size() == ExploreStudio::kPageSize; }));
  EXPECT_TRUE(itemsOf("1").first()->heroTag.startsWith("inspire-home-1-"));

  // Page 2 carries page 1's seed.
  waitFor(logic()->loadMore());
  EXPECT_EQ(exploreBody(1).value("page").toInt(), 2);
  EXPECT_EQ(exploreBody(1).value("page_seed").toInt(), seed);
  EXPECT_EQ(itemsOf("1").size(), 2 * ExploreStudio::kPageSize);
}

TEST_F(InspireLogicTest, NoCategoriesMeansNoPageIsAsked) {
  backend_.on(kCategory, [](const Request&) { return Reply::ok(QJsonObject{{"category", QJsonArray()}}); });
  open(1200, 800, false);
  settle(InspireHomeLogic::kStartDelayMs + 20);
  answered(kCategory, 1);
  pumpFor(200);
  EXPECT_EQ(backend_.requestCount(kExplore), 0u);
  EXPECT_TRUE(logic()->state.tabs.categories().isEmpty());
}

TEST_F(InspireLogicTest, ARefreshStartsOverWithANewSeedClearsNoMoreAndReplacesTheList) {
  open();
  const int seed = exploreBody(0).value("page_seed").toInt();
  // 36 items: pages 2 and 3 fill, page 4 is empty and ends the category.
  for (int i = 0; i < 3; ++i) waitFor(logic()->loadMore());
  EXPECT_EQ(itemsOf("1").size(), 36);
  EXPECT_EQ(refresher("1").footerState(), LoadFooterState::noMore);
  const ExploreItemPtr oldFirst = itemsOf("1").first();

  waitFor(logic()->onRefresh());
  const QJsonObject body = explores().back().bodyObject();
  EXPECT_EQ(body.value("page").toInt(), 1);
  EXPECT_NE(body.value("page_seed").toInt(), seed);
  EXPECT_EQ(refresher("1").footerState(), LoadFooterState::idle);
  ASSERT_EQ(itemsOf("1").size(), ExploreStudio::kPageSize);
  EXPECT_NE(itemsOf("1").first(), oldFirst) << "the list was replaced";
  // The next page goes on from the refresh with its seed.
  waitFor(logic()->loadMore());
  EXPECT_EQ(explores().back().bodyObject().value("page").toInt(), 2);
  EXPECT_EQ(explores().back().bodyObject().value("page_seed").toInt(), body.value("page_seed").toInt());
}

TEST_F(InspireLogicTest, ChoosingTheTabWhileItShowsRefreshesOnceAtATime) {
  open();
  const int seed = exploreBody(0).value("page_seed").toInt();
  appEventBus().fire(TabChangeEvent{2, TabType::inspire, std::nullopt});
  appEventBus().fire(TabChangeEvent{2, TabType::inspire, std::nullopt});
  settle(RefreshList::kRequestDelayMs + RefreshList::kRequestScrollMs + 50);
  answered(kExplore, 2);
  settle(RefreshList::kCompletedShowMs + 100);
  pumpFor(100);
  ASSERT_EQ(explores().size(), 2u) << "one refresh for two events";
  EXPECT_EQ(exploreBody(1).value("page").toInt(), 1);
  EXPECT_NE(exploreBody(1).value("page_seed").toInt(), seed);
  // Another tab and back only shows it.
  appEventBus().fire(TabChangeEvent{0, TabType::chat, std::nullopt});
  appEventBus().fire(TabChangeEvent{2, TabType::inspire, std::nullopt});
  settle(RefreshList::kRequestDelayMs + RefreshList::kRequestScrollMs + 50);
  pumpFor(100);
  EXPECT_EQ(explores().size(), 2u);
}

TEST_F(InspireLogicTest, ACategoryLoadsOnceItsTabRestsAndNeverTwice) {
  open();
  std::shared_ptr<Gate> gate = holdCategory("2");
  logic()->state.tabs.tabController()->animateTo(1);
  settle(50);
  EXPECT_EQ(explorePagesOf("2"), 0u) << "asked while the tab still moved";
  settle(TabController::kAnimationMs);
  ASSERT_TRUE(pumpUntil([&] { return backend_.requestCount(kExplore) == 2; }));
  EXPECT_EQ(logic()->currentCategoryId(), "2");
  // Away and back while its first page is on its way: no second request.
  selectTab(0);
  selectTab(1);
  pumpFor(150);
  EXPECT_EQ(explorePagesOf("2"), 1u);
  gate->open();
  ASSERT_TRUE(pumpUntil([&] { return itemsOf("2").size() == ExploreStudio::kPageSize; }));
  // Back once more: it has cards, so nothing is asked again; category 1 kept its own.
  selectTab(0);
  selectTab(1);
  pumpFor(100);
  EXPECT_EQ(explorePagesOf("2"), 1u);
  EXPECT_EQ(explorePagesOf("1"), 1u);
}

TEST_F(InspireLogicTest, ACategoryWithAnEmptyFirstPageShowsTheEmptyBlockAndReloadsWhenChosenAgain) {
  open();
  selectTab(2);
  ASSERT_TRUE(pumpUntil([&] { return explorePagesOf("3") == 1; }));
  answered(kExplore, 2);
  settle(32);
  EXPECT_TRUE(itemsOf("3").isEmpty());
  ASSERT_NE(page_->emptyViewOf("3"), nullptr);
  EXPECT_TRUE(page_->emptyViewOf("3")->isVisible());
  EXPECT_FALSE(page_->emptyViewOf("1")->isVisible());
  selectTab(0);
  selectTab(2);
  EXPECT_TRUE(pumpUntil([&] { return explorePagesOf("3") == 2; })) << "chosen again, it reloads";
}

TEST_F(InspireLogicTest, LoadMoreFillsTheCategoryItWasAskedForAfterASwitchInFlight) {
  open();
  std::shared_ptr<Gate> gate = holdCategory("1", 2);
  QList<ExploreItemPtr> handed;
  bool called = false;
  Task<> load = logic()->loadMore([&](const QList<ExploreItemPtr>& all) {
    handed = all;
    called = true;
  });
  ASSERT_TRUE(pumpUntil([&] { return backend_.requestCount(kExplore) == 2; }));
  selectTab(1);  // category 2 loads its own first page meanwhile
  ASSERT_TRUE(pumpUntil([&] { return itemsOf("2").size() == ExploreStudio::kPageSize; }));
  gate->open();
  waitFor(std::move(load));
  EXPECT_EQ(itemsOf("1").size(), 2 * ExploreStudio::kPageSize);
  EXPECT_EQ(itemsOf("2").size(), ExploreStudio::kPageSize);
  ASSERT_TRUE(called);
  EXPECT_EQ(handed.size(), 2 * ExploreStudio::kPageSize) << "the callback gets the complete list";
  EXPECT_EQ(handed.first(), itemsOf("1").first()) << "the same items, by identity";
}

// The list's end or the pager asking for the page on its way: one request, one append, and the
// pager gets the list once the page is in. Another category loads its own page meanwhile.
TEST_F(InspireLogicTest, OneLoadMoreAtATimeInACategoryWhileAnotherLoadsItsOwn) {
  open();
  struct Case {
    const char* second;
    bool withCallback;
  };
  const Case cases[] = {{"the list's end", false}, {"the pager", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.second);
    backend_.off(kExplore);
    waitFor(logic()->onRefresh());  // page 1 again
    const size_t asked = explorePagesOf("1");
    std::shared_ptr<Gate> gate = holdCategory("1", 2);
    Task<> first = logic()->loadMore();
    ASSERT_TRUE(pumpUntil([&] { return explorePagesOf("1") == asked + 1; }));
    QList<ExploreItemPtr> handed;
    bool called = false;
    Task<> second = c.withCallback ? logic()->loadMore([&](const QList<ExploreItemPtr>& all) {
      handed = all;
      called = true;
    })
                                   : logic()->loadMore();
    EXPECT_FALSE(called) << "not before the page is in";
    gate->open();
    waitFor(std::move(first));
    waitFor(std::move(second));
    EXPECT_EQ(explorePagesOf("1"), asked + 1) << "page 2 asked once";
    EXPECT_EQ(itemsOf("1").size(), 2 * ExploreStudio::kPageSize) << "and added once";
    EXPECT_EQ(logic()->state.tabs.pages.value("1"), 3);
    EXPECT_EQ(refresher("1").footerState(), LoadFooterState::idle);
    if (c.withCallback) {
      ASSERT_TRUE(called);
      EXPECT_EQ(handed, itemsOf("1"));
    }
  }

  // Category 1's page 3 on its way does not hold category 2's page 2 back.
  const size_t asked = explorePagesOf("1");
  std::shared_ptr<Gate> gate = holdCategory("1", 3);
  Task<> held = logic()->loadMore();
  ASSERT_TRUE(pumpUntil([&] { return explorePagesOf("1") == asked + 1; }));
  selectTab(1);
  ASSERT_TRUE(pumpUntil([&] { return itemsOf("2").size() == ExploreStudio::kPageSize; }));
  waitFor(logic()->loadMore());
  EXPECT_EQ(itemsOf("2").size(), 2 * ExploreStudio::kPageSize);
  gate->open();
  waitFor(std::move(held));
  EXPECT_EQ(itemsOf("1").size(), 3 * ExploreStudio::kPageSize);
}

// A refresh that overtakes a load-more: the refreshed list stays without the old list's page,
// its paging goes on from page 2, and the pager gets the list as it is.
TEST_F(InspireLogicTest, ARefreshOvertakingALoadMoreKeepsItsPageOut) {
  open();
  std::shared_ptr<Gate> gate = holdCategory("1", 2);
  QList<ExploreItemPtr> handed;
  bool called = false;
  Task<> stale = logic()->loadMore([&](const QList<ExploreItemPtr>& all) {
    handed = all;
    called = true;
  });
  ASSERT_TRUE(pumpUntil([&] { return explorePagesOf("1") == 2; }));
  waitFor(logic()->onRefresh());
  const QList<ExploreItemPtr> refreshed = itemsOf("1");
  ASSERT_EQ(refreshed.size(), ExploreStudio::kPageSize);
  gate->open();
  waitFor(std::move(stale));
  EXPECT_EQ(itemsOf("1"), refreshed) << "the old list's page stays out";
  EXPECT_EQ(logic()->state.tabs.pages.value("1"), 2);
  EXPECT_EQ(refresher("1").footerState(), LoadFooterState::idle);
  ASSERT_TRUE(called);
  EXPECT_EQ(handed, refreshed);
  backend_.off(kExplore);
  waitFor(logic()->loadMore());
  EXPECT_EQ(explores().back().bodyObject().value("page").toInt(), 2) << "the paging goes on from the refreshed list";
  EXPECT_EQ(explores().back().bodyObject().value("page_seed").toInt(), logic()->state.pageSeeds.value("1")) << "with its seed";
}

// The pager asking while the category's first page is on its way is answered at once with the
// list as it stands, so it can ask again; it is not left waiting for good.
TEST_F(InspireLogicTest, ThePagerAskingWhileTheFirstPageLoadsIsAnswered) {
  open();
  std::shared_ptr<Gate> gate = holdCategory("1", 1);
  Task<> refresh = logic()->onRefresh();
  ASSERT_TRUE(pumpUntil([&] { return logic()->state.firstPageLoading.contains("1"); }));
  const size_t asked = explores().size();
  bool called = false;
  waitFor(logic()->loadMore([&](const QList<ExploreItemPtr>&) { called = true; }));
  EXPECT_TRUE(called);
  EXPECT_EQ(explores().size(), asked) << "no page asked before the first is in";
  gate->open();
  waitFor(std::move(refresh));
}

TEST_F(InspireLogicTest, OnlyAReadEmptyPageEndsACategoryAndAFailedPageKeepsItsNumber) {
  open();
  struct Case {
    const char* name;
    Reply reply;
    bool endsCategory;
  };
  const Case cases[] = {
      {"failed answer", Reply::failure(10005, "busy"), false},
      {"data not a map", Reply::ok(QJsonValue("text")), false},
      {"explore absent", Reply::ok(QJsonObject{{"list", QJsonArray()}}), false},
      {"explore not a list", Reply::ok(QJsonObject{{"explore", 5}}), false},
      {"empty page read", Reply::ok(QJsonObject{{"explore", QJsonArray()}}), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    waitFor(logic()->onRefresh());  // page 1 again, footer idle
    const Reply reply = c.reply;
    backend_.on(kExplore, [reply](const Request&) { return reply; });
    waitFor(logic()->loadMore());
    EXPECT_EQ(explores().back().bodyObject().value("page").toInt(), 2);
    EXPECT_EQ(refresher("1").footerState(), c.endsCategory ? LoadFooterState::noMore : LoadFooterState::idle);
    EXPECT_EQ(itemsOf("1").size(), ExploreStudio::kPageSize) << "the list stays";
    backend_.off(kExplore);
    waitFor(logic()->loadMore());
    // A failed page is asked for again; after a read one the next follows.
    EXPECT_EQ(explores().back().bodyObject().value("page").toInt(), c.endsCategory ? 3 : 2);
  }
}

TEST_F(InspireLogicTest, AMalformedElementIsSkippedAndLoggedAndTheRestStays) {
  open();
  const QJsonObject good{{"explore_id", "g1"}, {"title", "好"}, {"media", "image"}};
  const QJsonObject alsoGood{{"explore_id", "g2"}, {"media", "video"}};
  // Two cards do not fill the view, so the list may ask for the next page on its own: that one
  // is empty and ends the category.
  backend_.on(kExplore, [=](const Request& r) {
    if (r.bodyObject().value("page").toInt() > 1) return Reply::ok(QJsonObject{{"explore", QJsonArray()}});
    return Reply::ok(QJsonObject{
        {"explore", QJsonArray{good, 5, QJsonObject{{"explore_id", "bad"}, {"title", 7}}, alsoGood}}});
  });
  LogCapture logs;
  waitFor(logic()->onRefresh());
  ASSERT_EQ(itemsOf("1").size(), 2);
  EXPECT_EQ(itemsOf("1").at(0)->explore_id, "g1");
  EXPECT_EQ(itemsOf("1").at(1)->explore_id, "g2");
  int errors = 0;
  for (const QString& line : logs.lines()) errors += line.startsWith("灵感 _fetchListData error ");
  EXPECT_EQ(errors, 2);
}

TEST_F(InspireLogicTest, CategoryAnswersThatCannotBeReadChangeNothingOrOnlyTheirOwnEntry) {
  struct Case {
    const char* name;
    QJsonValue data;
    QStringList tabs;  // the tab bar afterwards
    size_t pages;      // first pages asked
  };
  const QJsonObject one{{"category_id", "1"}, {"name", "推荐"}};
  const QJsonObject two{{"category_id", "2"}, {"name", "视频"}};
  const Case cases[] = {
      {"category not a list", QJsonObject{{"category", "x"}}, {}, 0},
      {"data not a map", QJsonValue(3), {}, 0},
      {"a non-map element", QJsonObject{{"category", QJsonArray{7, one}}}, {"推荐"}, 1},
      {"a number for a text", QJsonObject{{"category", QJsonArray{QJsonObject{{"name", 5}}, two}}}, {"视频"}, 1},
      {"an empty name ends the tabs there", QJsonObject{{"category", QJsonArray{QJsonObject{{"category_id", "9"}}, one}}},
       {"", "推荐"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    backend_.clearRequests();
    const QJsonValue data = c.data;
    backend_.on(kCategory, [data](const Request&) { return Reply::ok(data); });
    open(1200, 800, false);
    settle(InspireHomeLogic::kStartDelayMs + 20);
    answered(kCategory, 1);
    pumpFor(150);
    settle(32);
    QStringList names;
    for (const CategoryItem& item : logic()->state.tabs.categories()) names << item.name;
    EXPECT_EQ(names, c.tabs);
    EXPECT_EQ(backend_.requestCount(kExplore), c.pages);
    page_.reset();
    flushDeletes();
  }
}

}  // namespace
