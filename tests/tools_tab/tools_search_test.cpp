// The tool search against the local back end: the recent words and their store, the busy
// indicator's delay, dropped searches, paging to its end and through a failed page, the back
// arrow, hot words that fail, the result columns; and answers and stored words that cannot be
// read, on both screens.

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QLineEdit>
#include <atomic>
#include <functional>

#include "app/backend/busy_indicator_timer.h"
#include "app/core/log.h"
#include "app/features/tools/ai_writer_search_logic.h"
#include "app/widgets/lists/refresh_list.h"
#include "tests/backend/tools_studio.h"
#include "tests/tools_tab/tools_fixture.h"

namespace {

using localbackend::Gate;
using localbackend::Reply;
using localbackend::Request;
using localbackend::ToolsStudio;

// Drives the tool search page and its logic through the router, against a local back end whose
// answers can be replaced path by path. The fixture opens the page, hands out its logic, runs a
// search to its end and reads back the requests that were posted. The table-driven suite near the
// end derives from it and swaps in malformed answers or stored words before any screen loads.
// Replacement answers and stored words have to be in place before the step that asks for them, and
// request counts are read before an action so that the wait after it is for a new request.
constexpr const char* kTabsPath = "/toolCollection/tabs";
constexpr const char* kListPath = "/toolCollection/list";
constexpr const char* kHotPath = "/toolCollection/hotSearch";
constexpr const char* kSearchPath = "/toolCollection/search";

class ToolsSearchTest : public ToolsFixture {
 protected:
  void SetUp() override {
    ToolsFixture::SetUp();
    hooks_.install();
    if (opensTabAtStart()) openTab();
  }
  // Asked from SetUp, when the object is fully built, so a derived fixture's override decides
  // whether the tab opens.
  virtual bool opensTabAtStart() const { return true; }

  // "/toolSearch" pushed over the frame, after its hot words. Its results list asks for no
  // page of its own (a page does not fill the window): these tests ask for the pages themselves.
  AiWriterSearchPage* openSearch() {
    // The count is taken before the push. On a second visit one hot-word request is already
    // recorded, so waiting for a fixed 1 would return at once; hot + 1 waits for this visit's own
    // answer.
    const size_t hot = backend_.requestCount(kHot);
    router_->toNamed(QStringLiteral("/toolSearch"));
    settle(48);
    answered(kHot, hot + 1);
    settle(16);
    auto* page = dynamic_cast<AiWriterSearchPage*>(router_->top().widget);
    if (page) page->resultList()->setLoadMoreEnabled(false);
    return page;
  }
  // A borrowed pointer, null when no search logic is registered. It is looked up afresh on each
  // call because closing the page and opening it again may leave an earlier pointer behind.
  AiWriterSearchLogic* searchLogic() const { return registry().tryFind<AiWriterSearchLogic>().get(); }
  void run(Task<> t) {
    waitFor(std::move(t));
    settle(16);
  }
  std::vector<localbackend::Request> searches() const { return backend_.requestsTo(kSearch); }
  // Needs at least one recorded search, since back() on an empty vector is undefined. A body
  // without "page" reads as 0.
  int lastPage() const { return searches().back().bodyObject().value("page").toInt(); }
  // Keeps every later search unanswered until the returned gate is opened. The reply is the
  // built-in one, made when the request comes in; only its delivery waits. The handler and the
  // caller share the gate, and both captures are copies because the handler runs after this
  // function has returned.
  std::shared_ptr<Gate> holdSearches() {
    auto gate = std::make_shared<Gate>();
    const std::string base = backend_.baseUrl();
    backend_.on(kSearch, [gate, base](const Request& r) {
      Reply reply = *ToolsStudio::answer(r, base);
      reply.gate = gate;
      return reply;
    });
    return gate;
  }

  HookRecorder hooks_;
};

TEST_F(ToolsSearchTest, RecentWordsKeepTheSixNewestWithoutRepeatsAndSurviveAFreshLoad) {
  ASSERT_TRUE(openSearch());
  struct Case {
    const char* name;
    QStringList searched;
    QStringList want;
  };
  // The first row goes a, then b a, then a b: the repeat is moved, not added. In the second, the
  // seventh word pushes out "1", the oldest.
  const std::vector<Case> cases = {
      {"a repeated word moves to the front", {"a", "b", "a"}, {"a", "b"}},
      {"seven words keep the six newest", {"1", "2", "3", "4", "5", "6", "7"}, {"7", "6", "5", "4", "3", "2"}},
      {"an empty word is not stored", {"a", ""}, {"a"}},
  };
  for (const Case& c : cases) {
    // Each row starts from an empty history, so its expected list holds nothing from the row
    // before.
    searchLogic()->clearSearchWords();
    for (const QString& w : c.searched) run(searchLogic()->search(w));
    EXPECT_EQ(searchLogic()->state.searchWords, c.want) << c.name;
    EXPECT_EQ(prefs().getTextList("TOOLS_SEARCH_WORDS"), c.want) << c.name << " (stored)";
  }
  // The table's last search is the empty word, so the newest request is the one to look at: an
  // empty word is left out of the history but still posted.
  EXPECT_EQ(searches().back().bodyObject().value("search").toString(), "") << "the empty word was searched";

  // A history chip moves its word to the front.
  searchLogic()->clearSearch();
  settle(16);
  auto* p = dynamic_cast<AiWriterSearchPage*>(router_->top().widget);
  ASSERT_TRUE(p);
  ASSERT_TRUE(p->historySection()->isVisible());
  // The table left "a" behind, so these two searches make the history c, b, a. The tap on "b"
  // below must then give b, c, a.
  run(searchLogic()->search("b"));
  run(searchLogic()->search("c"));
  searchLogic()->clearSearch();
  settle(16);
  QAbstractButton* chipB = nullptr;
  for (QAbstractButton* chip : p->historyChips())
    if (chip->text() == "b") chipB = chip;
  ASSERT_TRUE(chipB);
  QTest::mouseClick(chipB, Qt::LeftButton);
  // A click hands back no task to wait for, so the end of the search is read from the logic's
  // state.
  ASSERT_TRUE(pumpUntil([&] { return !searchLogic()->isSearching() && searchLogic()->state.resultsShown.get(); }));
  ASSERT_TRUE(searchLogic());
  EXPECT_EQ(searchLogic()->state.searchWords, QStringList({"b", "c", "a"}));

  // A fresh store load and a new visit read the same words.
  prefs().unload();
  // Unloading first drops the words held in memory, so what is read from here on comes from the
  // file.
  prefs().load(prefsFile());
  router_->back();
  settle(300);
  ASSERT_EQ(router_->currentRouteName(), "/nav");
  ASSERT_TRUE(openSearch());
  EXPECT_EQ(searchLogic()->state.searchWords, QStringList({"b", "c", "a"}));
}

TEST_F(ToolsSearchTest, TheBusyIndicatorShowsOnlyAfter300MsAndASearchAskedMeanwhileIsDropped) {
  ASSERT_TRUE(openSearch());
  std::shared_ptr<Gate> gate = holdSearches();
  Task<> first = searchLogic()->search("作文");
  // The first search must have reached the back end, and be held there, before the clock moves;
  // the second one is then asked while the first is still running.
  ASSERT_TRUE(pumpUntil([&] { return searches().size() == 1; }));
  const int shownBefore = hooks_.busyShown;
  clock_.advance(BusyIndicatorTimer::kDelayMs - 1);
  EXPECT_EQ(hooks_.busyShown, shownBefore) << "shown before 300 ms";
  Task<> dropped = searchLogic()->search("周报");
  // A dropped search returns a task that is already finished, so a caller waiting for it does not
  // hang.
  EXPECT_TRUE(dropped.isDone());
  clock_.advance(1);
  EXPECT_EQ(hooks_.busyShown, shownBefore + 1);
  gate->open();
  waitFor(std::move(first));
  // Gives a wrongly queued second search time to be posted, so that the count of 1 below means
  // something.
  pumpFor(50);
  EXPECT_EQ(searches().size(), 1u) << "the second search was dropped, not queued";
  EXPECT_EQ(searchLogic()->state.keyword.get(), "作文");
  EXPECT_FALSE(busyIndicatorTimer().isActive());
  EXPECT_GE(hooks_.busyDismissed, 1);
}

TEST_F(ToolsSearchTest, PagingEndsAtAnEmptyPageAFailedPageIsAskedAgainAndANewSearchResetsTheFooter) {
  AiWriterSearchPage* p = openSearch();
  ASSERT_TRUE(p);
  // Page 2 fails once.
  std::atomic<int> page2{0};
  const std::string base = backend_.baseUrl();
  backend_.on(kSearch, [&page2, base](const Request& r) {
    // The counter moves only for page 2, because && stops at other pages. The first request for
    // page 2 sees 0 and fails; the second sees 1 and gets the built-in answer.
    if (r.bodyObject().value("page").toInt() == 2 && page2++ == 0) return Reply::failure(10500, "服务繁忙");
    return *ToolsStudio::answer(r, base);
  });
  RefreshController& footer = *searchLogic()->state.refresher;
  run(searchLogic()->search("AI"));
  EXPECT_EQ(searchLogic()->state.results.size(), ToolsStudio::kPageSize);
  run(searchLogic()->loadMore());
  EXPECT_EQ(lastPage(), 2);
  EXPECT_EQ(footer.footerState(), LoadFooterState::idle) << "a failed page leaves the footer ready";
  run(searchLogic()->loadMore());
  // The page number goes up only after a page has been answered, so the retry posts 2 again and
  // not 3.
  EXPECT_EQ(lastPage(), 2) << "the failed page is asked again, not skipped";
  EXPECT_EQ(searchLogic()->state.results.size(), 13) << "the unreadable record of page 2 is skipped";
  run(searchLogic()->loadMore());
  EXPECT_EQ(lastPage(), 3);
  EXPECT_EQ(footer.footerState(), LoadFooterState::noMore);
  const size_t asked = searches().size();
  run(searchLogic()->loadMore());
  pumpFor(50);
  EXPECT_EQ(searches().size(), asked) << "a pull-up after the end posts nothing";

  // A new search has to undo both the page number and the noMore footer, otherwise its own further
  // pages could never be asked for.
  run(searchLogic()->search("翻译"));
  EXPECT_EQ(footer.footerState(), LoadFooterState::idle);
  EXPECT_EQ(lastPage(), 1);
  EXPECT_EQ(searchLogic()->state.results.size(), 1);
  settle(32);
  ASSERT_TRUE(p->cardAt(0));
  EXPECT_EQ(p->cardAt(0)->tool().title, "翻译助手");

  // A tap on a result opens the form page with the tool.
  QTest::mouseClick(p->cardAt(0), Qt::LeftButton, {}, QPoint(40, 80));
  settle(48);
  ASSERT_FALSE(pushed_.empty());
  EXPECT_EQ(pushed_.back().route, "/toolEntry");
  // Checked before value<ToolInfo>(), which would quietly give a default-made tool if the argument
  // held another type.
  ASSERT_TRUE(pushed_.back().args.value("tool_info").canConvert<ToolInfo>());
  EXPECT_EQ(pushed_.back().args.value("tool_info").value<ToolInfo>().title, "翻译助手");
}

TEST_F(ToolsSearchTest, TheBackArrowClearsTheTextFirstAndClosesOnTheSecondPress) {
  AiWriterSearchPage* p = openSearch();
  ASSERT_TRUE(p);
  QTest::keyClicks(p->field(), "AI");
  QTest::keyClick(p->field(), Qt::Key_Return);
  ASSERT_TRUE(pumpUntil([&] { return searchLogic()->state.resultsShown.get() && !searchLogic()->isSearching(); }));
  EXPECT_TRUE(p->clearButton()->isVisible());
  QTest::mouseClick(p->backButton(), Qt::LeftButton);
  settle(48);
  ASSERT_EQ(router_->currentRouteName(), "/toolSearch");
  EXPECT_EQ(p->field()->text(), "");
  EXPECT_FALSE(searchLogic()->state.resultsShown.get());
  EXPECT_TRUE(p->historySection()->isVisible()) << "the word just searched is kept";
  QTest::mouseClick(p->backButton(), Qt::LeftButton);
  settle(300);
  EXPECT_EQ(router_->currentRouteName(), "/nav");
}

TEST_F(ToolsSearchTest, FailedHotWordsLeaveOnlyTheHistory) {
  // The word and the failing answer are both set before the page opens, since opening it is what
  // reads the history and asks for hot words.
  prefs().setTextList("TOOLS_SEARCH_WORDS", {"周报"});
  backend_.on(kHot, [](const Request&) { return Reply::failure(10500, "服务繁忙"); });
  AiWriterSearchPage* p = openSearch();
  ASSERT_TRUE(p);
  settle(32);
  EXPECT_TRUE(p->historySection()->isVisible());
  EXPECT_FALSE(p->hotSection()->isVisible());
  ASSERT_EQ(p->historyChips().size(), 1);
  EXPECT_EQ(p->historyChips().first()->text(), "周报");
}

TEST(ToolsSearchColumnsTest, ColumnsFollowTheWindowWidth) {
  // The widths sit on both sides of each step: 1009 gives 4 columns and 1010 gives 5, 1199 still
  // gives 5 and 1200 gives 6.
  const std::vector<std::pair<int, int>> cases = {{1009, 4}, {1010, 5}, {1100, 5}, {1199, 5}, {1200, 6}};
  for (auto [width, columns] : cases)
    EXPECT_EQ(AiWriterSearchLogic::columnsFor(width, true), columns) << width << " px";
  EXPECT_EQ(AiWriterSearchLogic::columnsFor(1600, false), 2) << "the narrow layout";
}

// ---- answers and stored words that cannot be read

struct BadInput {
  // Becomes part of the test's name, so it must be unique and made of letters and digits.
  const char* name;
  const char* path;  // the path whose answer is replaced; null: only a stored value
  // Sent inside a successful reply: the request itself works and only the content is malformed.
  QJsonObject data;
  QString stored;    // TOOLS_SEARCH_WORDS as stored, when not empty
  std::function<void(AiWriterSearchLogic&, ToolsListLogic&)> check;
};

// The one readable record among broken ones. It shows that bad entries are dropped singly and the
// rest of the list is kept.
const QJsonObject kGoodTool{{"tool_id", "1"}, {"title", "好工具"}};

void expectNoTabs(AiWriterSearchLogic&, ToolsListLogic& list) { EXPECT_TRUE(list.state.tabs.categories().isEmpty()); }
void expectNoHistory(AiWriterSearchLogic& search, ToolsListLogic&) { EXPECT_TRUE(search.state.searchWords.isEmpty()); }

class ToolsBadInputTest : public ToolsSearchTest, public ::testing::WithParamInterface<BadInput> {
 protected:
  void beforeFrame() override {
    const BadInput& c = GetParam();
    if (c.path) {
      // Copied because the handler answers later, after this function has returned.
      const QJsonObject data = c.data;
      backend_.on(c.path, [data](const Request&) { return Reply::ok(data); });
    }
    if (!c.stored.isEmpty()) prefs().setText("TOOLS_SEARCH_WORDS", c.stored);
  }
  bool opensTabAtStart() const override { return false; }
};

TEST_P(ToolsBadInputTest, GivesItsPlainResult) {
  openTab(false);
  answered(kTabs, 1);
  // The list is asked for even in the rows whose tabs cannot be read, so this wait holds for the
  // whole table.
  answered(kList, 1);
  ASSERT_TRUE(openSearch());
  settle(16);
  GetParam().check(*searchLogic(), *logic());
}

INSTANTIATE_TEST_SUITE_P(
    Table, ToolsBadInputTest,
    ::testing::Values(
        BadInput{"TabsAsAMap", kTabsPath, {{"tabs", QJsonObject{{"category_id", "1"}, {"name", "写作"}}}}, {}, expectNoTabs},
        BadInput{"TabIndexAsText", kTabsPath,
                 {{"tabs", QJsonArray{QJsonObject{{"category_id", "1"}, {"name", "写作"}, {"index", "0"}}}}}, {}, expectNoTabs},
        BadInput{"ListTextsAsNumbersAndLists", kListPath,
                 {{"list", QJsonArray{QJsonObject{{"tool_id", 5}}, kGoodTool, QJsonObject{{"title", QJsonArray{"x"}}}, 7}}}, {},
                 [](AiWriterSearchLogic&, ToolsListLogic& list) {
                   // Of the four entries only kGoodTool is left: a numeric tool_id, a title that
                   // is a list and a bare 7 are each refused. The size is asserted first because
                   // first() needs a non-empty list.
                   ASSERT_EQ(list.toolsOf("1").size(), 1);
                   EXPECT_EQ(list.toolsOf("1").first().title, "好工具");
                 }},
        BadInput{"HotWordsNotAList", kHotPath, {{"words", "作文"}}, {},
                 [](AiWriterSearchLogic& search, ToolsListLogic&) { EXPECT_TRUE(search.state.hotWords.isEmpty()); }},
        BadInput{"SearchEntriesThatAreNotMaps", kSearchPath, {{"list", QJsonArray{"x", 3, kGoodTool, QJsonArray{}}}}, {},
                 [](AiWriterSearchLogic& search, ToolsListLogic&) {
                   waitFor(search.search("好"));
                   ASSERT_EQ(search.state.results.size(), 1);
                   EXPECT_EQ(search.state.results.first().title, "好工具");
                 }},
        BadInput{"StoredWordsAsAMap", nullptr, {}, R"({"a":1})", expectNoHistory},
        BadInput{"StoredWordsAsNumbers", nullptr, {}, "[1,2]", expectNoHistory},
        BadInput{"StoredWordsNotJson", nullptr, {}, "a,b", expectNoHistory}),
    [](const ::testing::TestParamInfo<BadInput>& info) { return std::string(info.param.name); });

}  // namespace
