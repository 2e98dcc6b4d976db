// The switch page of the AI-writing sheet: which tools get a tab, the tab bar or its gap, the
// pager that follows the tab bar only once its move ends, and the tab that goes when left.
#include <QtTest/QTest>
#include <QtWidgets/QLineEdit>

#include "app/core/category_tabs.h"
#include "app/core/log.h"
#include "app/widgets/forms/tool_form_fields.h"
#include "app/widgets/lists/tab_page_view.h"
#include "tests/prompt_tools/prompt_tools_fixture.h"

namespace prompttest {
namespace {

// Drives the switch page through the real sheet with mouse events and checks three things: what is
// on screen, which controllers are registered and which requests reached the back end. Animation
// time comes from the fixture's fake clock, so a test can stop halfway through a tab move, while
// forms load over the local back end and are waited for. The sheet's task is held in the fixture's
// `sheet`, so a test that opens several sheets closes each one and lets frames run before the
// next.
class PromptSwitchTest : public PromptToolsFixture {};

TEST_F(PromptSwitchTest, KeptToolsGiveTabsBarOrGap) {
  struct Row {
    const char* name;
    QList<ModuleInfo> tools;
    QStringList tabIds;
  };
  // Tools with id "0" get no tab. In the first row the ids 0, 12, 0, 15 leave tabs 12 and 15 with
  // indexes 0 and 1, not their places 1 and 3 in the list.
  const Row rows[] = {
      {"two kept of four", {tool("0"), tool("12", "故事"), tool("0"), tool("15", "画面")}, {"12", "15"}},
      {"one kept", {tool("0"), tool("15")}, {"15"}},
      {"none kept", {tool("0"), tool("0")}, {}},
      {"empty list", {}, {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    AVPSwitchPage* sw = openSheet(r.tools);
    ASSERT_TRUE(sw);
    const AVPSwitchState& s = sw->logic()->state;
    QStringList ids;
    for (int i = 0; i < s.tabs.size(); ++i) {
      ids.append(s.tabs[i].categoryId);
      EXPECT_EQ(s.tabs[i].index, i) << "indexes count kept tools only";
    }
    EXPECT_EQ(ids, r.tabIds);
    EXPECT_EQ(s.tools.size(), r.tabIds.size());
    if (r.tabIds.size() >= 2) {
      ASSERT_TRUE(sw->tabBar());
      EXPECT_TRUE(sw->tabBar()->isVisible());
      // The titles are fixed here because just one row keeps two tools; another row with two or
      // more tabs would need its titles in the table.
      EXPECT_EQ(sw->tabBar()->titles(), QStringList({"故事", "画面"}));
      EXPECT_EQ(sw->gap(), nullptr);
    } else {
      EXPECT_EQ(sw->tabBar(), nullptr);
      ASSERT_TRUE(sw->gap());
      EXPECT_EQ(sw->gap()->height(), suRounded(AVPSwitchPage::kNoTabsGap));
    }
    if (r.tabIds.isEmpty()) {
      EXPECT_EQ(sw->shownPage(), nullptr) << "an empty body";
    } else {
      ASSERT_TRUE(sw->shownPage());
      EXPECT_EQ(sw->shownPage()->logic()->state.tool.tool_id, r.tabIds.first());
      EXPECT_TRUE(sw->shownPage()->isVisible());
    }
    // The old page has to go before the next row: openSheet() takes any visible switch page under
    // the window, so one left open could be mistaken for the new one.
    MiSheet::close(sw);
    ASSERT_TRUE(sheetClosed());
    EXPECT_EQ(sheet->result(), "");
    settle(400);
    EXPECT_FALSE(registry().isRegistered<AVPSwitchLogic>()) << "the switch controller goes with its page";
    for (const QString& id : r.tabIds) EXPECT_FALSE(registry().isRegistered<AiVideoTextPromptLogic>(promptToolTag(id)));
  }
}

TEST_F(PromptSwitchTest, PagerFollowsTheTabOnceItsMoveEndsAndTheLeftTabGoes) {
  LogCapture logs;
  AVPSwitchPage* sw = openSheet({tool("0"), tool("12", "故事"), tool("0"), tool("15", "画面")});
  ASSERT_TRUE(sw && sw->shownPage());
  AiVideoTextPromptPage* first = sw->shownPage();
  // The form comes over the network, and field("story") below needs it loaded.
  ASSERT_TRUE(settleUntil([&] { return first->textFields().size() == 1; }));
  EXPECT_TRUE(registry().isRegistered<AiVideoTextPromptLogic>("#super-video-text-p:12"));
  // Something typed into tool 12: gone once the tab was left.
  first->logic()->field("story")->value->set(QStringLiteral("我写的"));

  // A drag over the pager moves nothing.
  QWidget* pager = sw->pager();
  const QPoint from = pager->rect().center();
  QTest::mousePress(pager, Qt::LeftButton, {}, from);
  // Twenty moves of 20 px to the left, a frame apart, each built with the left button held so that
  // it counts as a drag.
  for (int dx = 20; dx <= 400; dx += 20) {
    QMouseEvent move(QEvent::MouseMove, QPointF(from - QPoint(dx, 0)), pager->mapToGlobal(QPointF(from - QPoint(dx, 0))),
                     Qt::LeftButton, Qt::LeftButton, {});
    QCoreApplication::sendEvent(pager, &move);
    clock.advance(Clock::kFrameMs);
  }
  QTest::mouseRelease(pager, Qt::LeftButton, {}, from - QPoint(400, 0));
  // Time for a page move to play out, had the drag started one.
  settle(400);
  EXPECT_EQ(sw->logic()->state.tabController->index(), 0);
  EXPECT_EQ(sw->shownPage(), first);

  // A tap on the second tab: chosen at once, shown once the 200 ms move has ended.
  QTest::mouseClick(sw->tabBar(), Qt::LeftButton, {}, sw->tabBar()->tabRect(1).center());
  EXPECT_EQ(sw->logic()->state.selectedTab.get().categoryId, "15");
  EXPECT_TRUE(logs.contains("AVPSwitch logic tab toolId 15"));
  // Halfway through the 200 ms move: the choice has changed, but the old page and its controller
  // must still be there.
  clock.advance(100);
  EXPECT_EQ(sw->shownIndex(), 0) << "still moving";
  EXPECT_TRUE(registry().isRegistered<AiVideoTextPromptLogic>("#super-video-text-p:12"));
  ASSERT_TRUE(settleUntil([&] { return sw->shownIndex() == 1; }));
  EXPECT_GE(clock.nowMs(), 200);
  ASSERT_TRUE(sw->shownPage());
  EXPECT_EQ(sw->shownPage()->logic()->state.tool.tool_id, "15");
  // Counts the pager's own children rather than visible pages, so a left page that was merely
  // hidden would make this 2.
  int built = 0;
  for (QObject* o : sw->pager()->children()) built += dynamic_cast<AiVideoTextPromptPage*>(o) != nullptr;
  EXPECT_EQ(built, 1) << "only the shown tab is built";
  EXPECT_FALSE(registry().isRegistered<AiVideoTextPromptLogic>("#super-video-text-p:12"));

  AiVideoTextPromptPage* second = sw->shownPage();
  // The second tool's form must have arrived before the requests are counted below, so that the
  // one extra request can only come from going back to the first tab.
  ASSERT_TRUE(settleUntil([&] { return second->logic()->state.formVersion > 0; }));
  // Back to the first tab: its form loads again, empty.
  const size_t infos = requestsTo("/toolCollection/info");
  QTest::mouseClick(sw->tabBar(), Qt::LeftButton, {}, sw->tabBar()->tabRect(0).center());
  ASSERT_TRUE(settleUntil([&] { return sw->shownIndex() == 0 && sw->shownPage()->textFields().size() == 1; }));
  EXPECT_EQ(requestsTo("/toolCollection/info"), infos + 1);
  AiVideoTextPromptPage* again = sw->shownPage();
  EXPECT_TRUE(again->logic()->field("story")->value->get().isEmpty());
  EXPECT_TRUE(again->textFields().first()->text().isEmpty());
  // The new form is empty, so there is nothing to send yet.
  EXPECT_FALSE(again->logic()->state.submitEnabled.get());
}

// A tab tapped while the shown tool waits its 200 ms to send: that send never goes, whether
// the move ends on the new tab or the user comes straight back.
TEST_F(PromptSwitchTest, ATabTappedDuringTheWaitCancelsTheSendOfTheTabLeft) {
  for (bool comeBack : {false, true}) {
    SCOPED_TRACE(comeBack ? "back before the move ends" : "on to the other tab");
    LogCapture logs;
    // The two rounds share one back end; each counts its sends from zero.
    backend.clearRequests();
    AVPSwitchPage* sw = openSheet({tool("12", "故事"), tool("15", "画面")});
    ASSERT_TRUE(sw && sw->shownPage());
    AiVideoTextPromptPage* first = sw->shownPage();
    ASSERT_TRUE(settleUntil([&] { return first->textFields().size() == 1; }));
    first->logic()->field("story")->value->set(QStringLiteral("我写的"));
    first->logic()->submit();
    ASSERT_TRUE(settleUntil([&] { return first->logic()->state.generating.get(); }, 1000));
    // The wait must still be running here, or the tap below would have no pending send to cancel.
    ASSERT_TRUE(first->logic()->startPending());
    // The first tap lands 100 ms into the wait. Coming back 50 ms later is still inside both the
    // 200 ms wait and the 200 ms tab move.
    clock.advance(100);
    QTest::mouseClick(sw->tabBar(), Qt::LeftButton, {}, sw->tabBar()->tabRect(1).center());
    if (comeBack) {
      clock.advance(50);
      QTest::mouseClick(sw->tabBar(), Qt::LeftButton, {}, sw->tabBar()->tabRect(0).center());
    }
    // Long enough for the rest of the wait and for the tab move, so a send that was not cancelled
    // would show up below.
    settle(600);
    EXPECT_EQ(sw->shownIndex(), comeBack ? 0 : 1);
    EXPECT_FALSE(logs.contains("AiVideoTextPrompt logic submit 1 "));
    EXPECT_EQ(requestsTo("/toolCollection/send"), 0u);
    if (comeBack) {
      // The same page object, not a rebuilt one: the move never ended on the other tab, so the
      // typed text is kept too.
      ASSERT_EQ(sw->shownPage(), first);
      EXPECT_FALSE(first->logic()->state.generating.get()) << "the form is back, ready to send again";
      EXPECT_FALSE(first->logic()->state.resultShown.get());
      EXPECT_EQ(first->logic()->field("story")->value->get(), QStringLiteral("我写的"));
    }
    MiSheet::close(sw);
    ASSERT_TRUE(sheetClosed());
    settle(400);
  }
}

TEST_F(PromptSwitchTest, EmptyToolIdClosesTheSheetWithoutResult) {
  // Shown directly, not through openSheet(), which expects a visible switch page, while this sheet
  // closes by itself.
  sheet.emplace(PromptSheet::show(QStringLiteral("AI生成文案"), {tool("")}));
  ASSERT_TRUE(sheetClosed());
  EXPECT_EQ(sheet->result(), "");
  EXPECT_EQ(requestsTo("/toolCollection/info"), 0u);
}

}  // namespace
}  // namespace prompttest
