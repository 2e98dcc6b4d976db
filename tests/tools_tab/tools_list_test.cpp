// The tools tab against the local back end in the real frame: the first category at start, which
// categories are asked again when chosen, failed tabs, tab-change refreshes, overlapping answers
// of two tabs, the controller's life with "/nav", and records that cannot be read.

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtTest/QTest>

#include "app/core/category_tabs.h"
#include "app/core/event_bus.h"
#include "app/core/log.h"
#include "app/shell/restart_scope.h"
#include "app/state/events.h"
#include "app/widgets/lists/refresh_list.h"
#include "app/widgets/lists/tab_page_view.h"
#include "tests/backend/tools_studio.h"
#include "tests/tools_tab/tools_fixture.h"

namespace {

using localbackend::Gate;
using localbackend::Reply;
using localbackend::Request;
using localbackend::ToolsStudio;

class ToolsListTest : public ToolsFixture {
 protected:
  void selectTab(int index) {
    logic()->state.tabs.tabController()->animateTo(index);
    settle(TabController::kAnimationMs + 50);
    pumpFor(50);
    settle(16);
  }
  // The list answers of the categories in `held` wait for their gate.
  std::map<QString, std::shared_ptr<Gate>> holdLists(const QStringList& held) {
    std::map<QString, std::shared_ptr<Gate>> gates;
    for (const QString& id : held) gates[id] = std::make_shared<Gate>();
    const std::string base = backend_.baseUrl();
    backend_.on(kList, [gates, base](const Request& r) {
      Reply reply = *ToolsStudio::answer(r, base);
      auto it = gates.find(r.bodyObject().value("category_id").toString());
      if (it != gates.end()) reply.gate = it->second;
      return reply;
    });
    return gates;
  }
  void fireTab(TabType tab) { appEventBus().fire(TabChangeEvent{0, tab, std::nullopt}); }
  // Long enough for a requested refresh to scroll, run and show its result.
  void settleRefresh() {
    settle(RefreshList::kRequestDelayMs + RefreshList::kRequestScrollMs + 50);
    pumpFor(50);
    settle(RefreshList::kCompletedShowMs + 100);
  }
  QStringList titlesOf(const QString& id) const {
    QStringList t;
    for (const ToolInfo& tool : logic()->toolsOf(id)) t << tool.title;
    return t;
  }
};

TEST_F(ToolsListTest, StartShowsTheFirstCategorysToolsLeavingOutTheNamelessCategoryAndTheBadRecord) {
  ToolsListPage* p = openTab();
  ASSERT_TRUE(p);
  QStringList ids;
  for (const CategoryItem& c : logic()->state.tabs.categories()) ids << c.categoryId;
  EXPECT_EQ(ids, QStringList({"1", "2", "3"})) << "the category without a name is left out";
  EXPECT_EQ(p->tabs()->tabBar()->titles(), QStringList({"写作", "办公", "营销"}));
  EXPECT_EQ(logic()->selectedCategoryId(), "1");
  ASSERT_EQ(lists().size(), 1u);
  EXPECT_EQ(lists().at(0).bodyObject().value("category_id").toString(), "1");
  EXPECT_EQ(logic()->toolsOf("1").size(), 7) << "the record whose title is a number is skipped";
  for (const char* id : {"1", "2", "3"}) EXPECT_TRUE(logic()->state.refreshers.value(QLatin1String(id))) << id;

  // A card opens the form page with its tool.
  ASSERT_TRUE(p->cardAt(1));
  QTest::mouseClick(p->cardAt(1), Qt::LeftButton, {}, QPoint(40, 80));
  settle(48);
  ASSERT_FALSE(pushed_.empty());
  EXPECT_EQ(pushed_.back().route, "/toolEntry");
  EXPECT_EQ(pushed_.back().args.value("tool_info").value<ToolInfo>(), logic()->toolsOf("1").at(1));
}

TEST_F(ToolsListTest, AFilledCategoryIsNotAskedAgainAndAnEmptyOneIsAskedEachTime) {
  openTab();
  selectTab(1);
  ASSERT_TRUE(pumpUntil([&] { return logic()->toolsOf("2").size() == 6; }));
  selectTab(2);
  answered(kList, 3);
  selectTab(0);
  selectTab(1);
  selectTab(2);
  answered(kList, 4);
  pumpFor(100);
  EXPECT_EQ(listsOf("1"), 1u);
  EXPECT_EQ(listsOf("2"), 1u);
  EXPECT_EQ(listsOf("3"), 2u) << "the empty category is asked each time it is chosen";
  EXPECT_TRUE(logic()->toolsOf("3").isEmpty());
}

TEST_F(ToolsListTest, FailedTabsShowNoTabsLogTheBotsLineAndStillAskTheListWithAnEmptyId) {
  LogCapture logs;
  backend_.on(kTabs, [](const Request&) { return Reply::failure(10500, "服务繁忙"); });
  openTab(false);
  answered(kTabs, 1);
  answered(kList, 1);
  EXPECT_TRUE(logs.contains("BotsLogic _fetchTabsData error "));
  EXPECT_TRUE(logic()->state.tabs.categories().isEmpty());
  EXPECT_TRUE(page()->tabs()->tabBar()->titles().isEmpty());
  EXPECT_EQ(lists().at(0).bodyObject().value("category_id").toString(), "");
  EXPECT_TRUE(logic()->state.tabs.items.isEmpty()) << "the answer finds no list to go to";
}

TEST_F(ToolsListTest, AToolsTabEventWhileItShowsScrollsUpAndReloadsTheShownCategoryOtherwiseOnlyMarksIt) {
  window_->resize(1200, 430);  // the grid taller than its list, so it can scroll
  openTab();
  logic()->state.tabs.tabController()->setIndex(2);  // a swipe that has settled on "3"
  answered(kList, 2);
  logic()->state.tabs.tabController()->setIndex(0);
  settle(32);
  RefreshList* list = page()->listOf("1");
  ASSERT_TRUE(list);
  list->jumpTo(40);
  ASSERT_GT(list->scrollOffset(), 0);

  fireTab(TabType::tools);
  fireTab(TabType::tools);  // while the first refresh runs: nothing more
  settleRefresh();
  answered(kList, 3);
  settleRefresh();
  EXPECT_EQ(listsOf("1"), 2u) << "one reload for two events";
  EXPECT_LE(list->scrollOffset(), 0.5) << "scrolled back to the top";
  EXPECT_FALSE(logic()->state.tabs.refreshing);

  // Another tab, then the tools tab: it only shows again.
  fireTab(TabType::chat);
  fireTab(TabType::tools);
  settleRefresh();
  pumpFor(100);
  EXPECT_EQ(lists().size(), 3u);

  // After a swipe to the third category, the event reloads that one.
  logic()->state.tabs.tabController()->setIndex(2);
  settle(32);
  fireTab(TabType::tools);
  settleRefresh();
  answered(kList, 4);
  EXPECT_EQ(lists().back().bodyObject().value("category_id").toString(), "3");
}

TEST_F(ToolsListTest, TwoHeldAnswersOfDifferentTabsLandUnderTheIdsTheyAskedFor) {
  openTab();
  auto gates = holdLists({"2", "3"});
  selectTab(1);
  selectTab(2);
  ASSERT_TRUE(pumpUntil([&] { return lists().size() == 3; }));
  // The later request answers first, the earlier one while "3" is selected.
  gates["3"]->open();
  answered(kList, 2);
  gates["2"]->open();
  answered(kList, 3);
  ASSERT_TRUE(pumpUntil([&] { return logic()->toolsOf("2").size() == 6; }));
  EXPECT_TRUE(logic()->toolsOf("3").isEmpty()) << titlesOf("3").join(",").toStdString();
  EXPECT_EQ(titlesOf("1").size(), 7);
}

TEST_F(ToolsListTest, TheControllerOutlivesItsTabBodyAndGoesWithNav) {
  openTab();
  const std::weak_ptr<ToolsListLogic> first = logic();
  // Another tab disposes the body; coming back builds a new one over the same controller.
  dex_->state.pageController->jumpToPage(0);
  settle(32);
  flushDeletes();
  dex_->state.pageController->jumpToPage(kToolsTab);
  settle(32);
  ASSERT_TRUE(page());
  EXPECT_EQ(page()->logic(), first.lock());
  EXPECT_EQ(backend_.requestCount(kTabs), 1u);

  restartApp();
  settle(32);
  flushDeletes();
  if (auto old = first.lock()) EXPECT_TRUE(old->isClosed());
  const size_t before = lists().size();
  LogCapture logs;
  fireTab(TabType::tools);
  fireTab(TabType::tools);
  settleRefresh();
  pumpFor(100);
  EXPECT_EQ(lists().size(), before);
  EXPECT_FALSE(logs.contains("ToolsList eventbus changetab")) << "an old controller still listens";
}

TEST(ToolInfoTest, ARecordFromAToolIdAloneWritesTheNineKeysWithIndexZero) {
  const QJsonObject o = ToolInfo::fromJson(QJsonObject{{"tool_id", "7"}}).toJson();
  EXPECT_EQ(o.keys().size(), 9);
  for (const QString& key : ToolInfo::keys()) {
    ASSERT_TRUE(o.value(key).isString()) << key.toStdString();
    const QString want = key == "index" ? "0" : key == "tool_id" ? "7" : "";
    EXPECT_EQ(o.value(key).toString(), want) << key.toStdString();
  }
}

}  // namespace
