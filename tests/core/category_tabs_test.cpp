#include <gtest/gtest.h>

#include <QtCore/QJsonDocument>

#include "app/core/category_tabs.h"
#include "app/core/clock.h"
#include "app/core/json.h"
#include "app/core/log.h"

namespace {

// The list view's pull-to-refresh controller: its refresh runs until finish().
class FakeRefresher final : public RefreshTarget {
 public:
  bool attached = true;
  int requests = 0;
  Task<bool> requestRefresh() override {
    ++requests;
    if (!attached) return Task<bool>::ready(false);
    if (running_ && !running_->isCompleted()) return Task<bool>::ready(true);  // already runs
    running_.emplace();
    return running_->task();
  }
  void finish() { running_->complete(true); }

 private:
  std::optional<Completer<bool>> running_;
};

// A list screen's controller over the tabs: its reload fetches a category's first page, which
// answers 100 ms later.
class CategoryTabsTest : public ::testing::Test {
 protected:
  CategoryTabsTest()
      : tabs_({.logPrefix = "ToolsListLogic",
               .makeRefresher =
                   [this](const CategoryItem& c) {
                     auto r = std::make_shared<FakeRefresher>();
                     refreshers_[c.categoryId] = r;
                     return r;
                   },
               .prepareCategory = [this](const CategoryItem& c) { prepared_ << c.categoryId; },
               .reload =
                   [this](const CategoryItem& c) {
                     reloads_ << c.categoryId;
                     fetchFirstPage(c.categoryId);
                   },
               .update = [this] { ++updates_; }}) {}

  Task<> fetchFirstPage(QString id) {
    co_await delay(100);
    tabs_.setItems(id, {id + "-p1"});
  }

  static QList<CategoryItem> entries(const QList<std::pair<QString, QString>>& idsAndNames) {
    QList<CategoryItem> list;
    for (const auto& [id, name] : idsAndNames) list.append(CategoryItem{id, name, 99});
    return list;
  }
  TabController& tabController() { return *tabs_.tabController(); }

  FakeClock clock_;
  QHash<QString, std::shared_ptr<FakeRefresher>> refreshers_;
  QStringList prepared_;
  QStringList reloads_;
  int updates_ = 0;
  CategoryTabs<QString> tabs_;
};

TEST_F(CategoryTabsTest, SetUpGivesEachCategoryItsListStateAndSelectsTheFirst) {
  tabs_.pages["b"] = 3;  // kept from an earlier reply
  ASSERT_TRUE(tabs_.applyTabs(entries({{"a", "推荐"}, {"b", "写作"}, {"c", "职场"}})));

  QList<int> indexes;
  for (const CategoryItem& c : tabs_.categories()) indexes << c.index;
  EXPECT_EQ(indexes, (QList<int>{0, 1, 2}));  // positions in the reply, not the sent index
  EXPECT_EQ(tabController().length(), 3);
  EXPECT_EQ(prepared_, (QStringList{"a", "b", "c"}));
  for (const char* id : {"a", "b", "c"}) {
    EXPECT_TRUE(tabs_.refresher(id)) << id;
    EXPECT_TRUE(tabs_.items.contains(id)) << id;
  }
  EXPECT_EQ(tabs_.pages.value("a"), 1);
  EXPECT_EQ(tabs_.pages.value("b"), 3);
  EXPECT_EQ(tabs_.selectedTab.get(), (CategoryItem{"a", "推荐", 0}));
  EXPECT_EQ(tabs_.selectedCategoryId.get(), "a");
  EXPECT_EQ(updates_, 1);
  EXPECT_TRUE(reloads_.isEmpty());  // the start chain fetches the first category itself

  // A new reply replaces the controller; the old one no longer moves the selection.
  std::shared_ptr<TabController> old = tabs_.tabController();
  ASSERT_TRUE(tabs_.applyTabs(entries({{"a", "推荐"}, {"d", "新"}})));
  EXPECT_NE(tabs_.tabController(), old);
  const int updatesBefore = updates_;
  old->setIndex(2);
  EXPECT_EQ(tabs_.selectedCategoryId.get(), "a");
  EXPECT_EQ(updates_, updatesBefore);
  EXPECT_EQ(tabs_.pages.value("d"), 1);
}

TEST_F(CategoryTabsTest, ASwipeLoadsOnlyAtRestIntoThatCategorysOwnList) {
  ASSERT_TRUE(tabs_.applyTabs(entries({{"a", "推荐"}, {"b", "写作"}, {"c", "职场"}})));
  tabs_.setItems("a", {"a1", "a2"});  // the start chain's first page

  tabController().setOffset(0.4);  // dragging: nothing moves yet
  EXPECT_EQ(tabs_.selectedCategoryId.get(), "a");
  tabController().animateTo(1);
  EXPECT_EQ(tabs_.selectedCategoryId.get(), "b");  // the selection follows at once
  EXPECT_EQ(tabs_.selectedTab.get().index, 1);
  EXPECT_TRUE(reloads_.isEmpty());
  clock_.advance(100);
  EXPECT_TRUE(reloads_.isEmpty());  // still moving
  clock_.advance(150);
  EXPECT_EQ(reloads_, QStringList{"b"});
  clock_.advance(100);
  EXPECT_EQ(tabs_.items.value("b"), QStringList{"b-p1"});
  EXPECT_EQ(tabs_.items.value("a"), (QStringList{"a1", "a2"}));  // left as it was

  // Back to a category that has items: it only shows.
  tabController().animateTo(0);
  clock_.advance(250);
  EXPECT_EQ(reloads_, QStringList{"b"});
  EXPECT_EQ(tabs_.selectedCategoryId.get(), "a");

  // A swipe that settles without animation is at rest at once.
  tabController().setIndex(2);
  EXPECT_EQ(reloads_, (QStringList{"b", "c"}));
  clock_.advance(100);
  EXPECT_EQ(tabs_.items.value("c"), QStringList{"c-p1"});
  EXPECT_EQ(tabs_.items.value("b"), QStringList{"b-p1"});
}

TEST_F(CategoryTabsTest, ReselectingTheTabRefreshesOnceAndComingBackOnlyShows) {
  ASSERT_TRUE(tabs_.applyTabs(entries({{"a", "推荐"}, {"b", "写作"}})));
  FakeRefresher& a = *refreshers_["a"];

  tabs_.onMainTabChange(true);  // chosen again while it shows
  EXPECT_EQ(a.requests, 1);
  EXPECT_TRUE(tabs_.refreshing);
  tabs_.onMainTabChange(true);  // once more while that reload runs: nothing more
  EXPECT_EQ(a.requests, 1);
  a.finish();
  EXPECT_FALSE(tabs_.refreshing);

  tabs_.onMainTabChange(false);  // another tab
  EXPECT_FALSE(tabs_.tabCurrent);
  tabs_.onMainTabChange(true);  // coming back only shows it
  EXPECT_EQ(a.requests, 1);
  EXPECT_TRUE(tabs_.tabCurrent);
  tabs_.onMainTabChange(true);
  EXPECT_EQ(a.requests, 2);
  a.finish();

  tabController().setIndex(1);  // the visible category is the one that refreshes
  tabs_.onMainTabChange(true);
  EXPECT_EQ(refreshers_["b"]->requests, 1);
  EXPECT_EQ(a.requests, 2);
}

TEST_F(CategoryTabsTest, ARefreshThatCannotStartClearsTheFlag) {
  ASSERT_TRUE(tabs_.applyTabs(entries({{"a", "推荐"}})));
  refreshers_["a"]->attached = false;  // no list view attached
  LogCapture logs;
  tabs_.onMainTabChange(true);
  EXPECT_FALSE(tabs_.refreshing);
  EXPECT_TRUE(logs.contains("ToolsListLogic refresh cannot start a"));
  tabs_.onMainTabChange(true);  // later taps still work
  EXPECT_EQ(refreshers_["a"]->requests, 2);

  // A screen whose lists have no refresher at all behaves the same.
  CategoryTabs<int> bare({.logPrefix = "BotsLogic"});
  ASSERT_TRUE(bare.applyTabs(entries({{"x", "全部"}})));
  bare.onMainTabChange(true);
  EXPECT_FALSE(bare.refreshing);
}

TEST_F(CategoryTabsTest, AnEmptyReplyChangesNothingAndFetchesNothing) {
  EXPECT_FALSE(tabs_.applyTabs({}));
  EXPECT_TRUE(tabs_.categories().isEmpty());
  EXPECT_EQ(tabController().length(), 0);
  EXPECT_EQ(tabs_.selectedTab.get(), CategoryItem{});
  EXPECT_EQ(updates_, 0);
  tabController().animateTo(0);
  tabController().animateTo(1);  // a bar without tabs does not move
  clock_.advance(250);
  EXPECT_TRUE(reloads_.isEmpty());
  EXPECT_EQ(tabController().index(), 0);
}

TEST_F(CategoryTabsTest, AnEntryWithoutANameEndsTheSetUpWithoutFailingLater) {
  EXPECT_FALSE(tabs_.applyTabs(entries({{"a", "推荐"}, {"b", ""}, {"c", "职场"}})));
  EXPECT_EQ(tabController().length(), 3);  // the controller was made for every entry
  EXPECT_EQ(tabs_.categories().size(), 3);
  EXPECT_TRUE(tabs_.hasListState("a"));
  EXPECT_FALSE(tabs_.hasListState("b"));
  EXPECT_FALSE(tabs_.hasListState("c"));
  EXPECT_EQ(prepared_, QStringList{"a"});
  EXPECT_EQ(tabs_.selectedTab.get(), CategoryItem{});  // no tab selected
  EXPECT_EQ(updates_, 1);                               // the page still shows the new bar

  // Tabs without list state neither load nor fail.
  tabController().animateTo(2);
  clock_.advance(250);
  tabController().setIndex(1);
  EXPECT_TRUE(reloads_.isEmpty());
  EXPECT_EQ(tabs_.refresher("c"), nullptr);
  tabs_.onMainTabChange(true);
  EXPECT_FALSE(tabs_.refreshing);
}

TEST(TabControllerTest, ListenersHearTheChangeAndTheArrival) {
  FakeClock clock;
  TabController tabs(3, 1);
  EXPECT_EQ(tabs.index(), 1);
  EXPECT_EQ(tabs.animationValue(), 1);
  Lifetime owner;
  QList<std::pair<int, bool>> heard;  // index, at rest
  tabs.addListener(owner, [&] { heard.append({tabs.index(), tabs.isAtRest()}); });

  tabs.animateTo(2);
  EXPECT_TRUE(tabs.indexIsChanging());
  EXPECT_EQ(tabs.previousIndex(), 1);
  clock.advance(100);
  EXPECT_GT(tabs.animationValue(), 1);
  EXPECT_LT(tabs.animationValue(), 2);
  clock.advance(120);
  EXPECT_FALSE(tabs.indexIsChanging());
  EXPECT_EQ(heard, (QList<std::pair<int, bool>>{{2, false}, {2, true}}));

  tabs.animateTo(2);  // the current index: nothing
  tabs.animateTo(5);  // out of range: nothing
  tabs.setIndex(0);
  EXPECT_EQ(heard.size(), 3);
  EXPECT_EQ(heard.last(), (std::pair<int, bool>{0, true}));

  TabController single(1);
  single.animateTo(0);
  single.setIndex(1);
  EXPECT_EQ(single.index(), 0);
}

TEST(CategoryItemTest, ReadsJsonWithDefaults) {
  struct Case {
    const char* name;
    const char* json;
    CategoryItem expected;
  };
  const Case cases[] = {
      {"all keys", R"({"category_id":"7","name":"写作","index":2})", {"7", "写作", 2}},
      {"missing keys", R"({})", {"1", "", 0}},
      {"null keys", R"({"category_id":null,"name":null})", {"1", "", 0}},
  };
  for (const Case& c : cases) {
    const QJsonObject o = QJsonDocument::fromJson(c.json).object();
    EXPECT_EQ(CategoryItem::fromJson(o), c.expected) << c.name;
    EXPECT_EQ(CategoryItem::fromJson(c.expected.toJson()), c.expected) << c.name;
  }
  EXPECT_THROW(CategoryItem::fromJson(QJsonDocument::fromJson(R"({"category_id":7})").object()),
               JsonTypeError);
}

}  // namespace
