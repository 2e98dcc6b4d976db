// The pager: closing, prefetching, asking the opener for more, turning by wheel, trackpad and
// keys, and the keys still closing it after its description sheet.

#include <QtTest/QTest>
#include <QtWidgets/QApplication>

#include "app/features/inspiration/inspire_detail_logic.h"
#include "app/features/inspiration/inspire_pager_item.h"
#include <algorithm>
#include <iostream>
#include "app/widgets/controls/app_bar.h"
#include "tests/inspire_pager/pager_fixture.h"

namespace {

class InspirePager : public PagerFixture {};

// With no items there is no page to take input, so both ways out have to work from the pager
// itself. The second round opens a new pager on the route the first one returned to.
TEST_F(InspirePager, AnEmptyListStillClosesByBackAndByEscape) {
  for (bool escape : {false, true}) {
    SCOPED_TRACE(escape ? "escape" : "back button");
    InspirePagerPage* pager = openPager({});
    ASSERT_NE(pager, nullptr);
    EXPECT_TRUE(pager->builtPages().isEmpty());
    if (escape) key(pager, Qt::Key_Escape);
    else QTest::mouseClick(pager->backButton(), Qt::LeftButton);
    settle(32);
    EXPECT_FALSE(pagerOpen());
  }
}

// The same items serve both halves, so the first opening, at index 5, must leave 0 to 4 untouched.
// Opening at 0 then loads item 1 alone, and the turn to 1 loads 2 and 3 but not 4.
TEST_F(InspirePager, PrefetchesTheTwoItemsAheadAndNothingPastTheEnd) {
  const QList<ExploreItemPtr> items = makeItems(6);
  InspirePagerPage* last = openPager(items, 5);
  // One frame past the delay, so a prefetch that was going to start has started before the states
  // are read.
  settle(InspirePagerLogic::kPrefetchDelayMs + 16);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(items[i]->loadState, ViewStateCode::none()) << i;
  last->close();
  settle(32);

  InspirePagerPage* pager = openPager(items, 0);
  settle(InspirePagerLogic::kPrefetchDelayMs + 16);
  EXPECT_NE(items[1]->loadState, ViewStateCode::none());  // the opening's one ahead
  EXPECT_EQ(items[2]->loadState, ViewStateCode::none());
  pager->logic()->onPageChanged(1);
  settle(InspirePagerLogic::kPrefetchDelayMs + 16);
  EXPECT_NE(items[2]->loadState, ViewStateCode::none());
  EXPECT_NE(items[3]->loadState, ViewStateCode::none());
  EXPECT_EQ(items[4]->loadState, ViewStateCode::none());
}

// The opener's load-more: counted, answered by hand.
struct PagerOpener {
  QList<ExploreItemPtr> items;
  int asked = 0;
  QList<int> turned;
  std::function<void(const QList<ExploreItemPtr>&)> answer;
  // Both callbacks capture `this`, so the opener has to outlive the logic that reads these
  // arguments and must not be moved or copied in between. The tests declare it before the logic
  // for that reason.
  RouteArgs args() {
    RouteArgs a;
    a.insert(QStringLiteral("load_more"), QVariant::fromValue(ExploreLoadMore([this](auto done) {
               ++asked;
               answer = done;
             })));
    a.insert(QStringLiteral("turn_page"), QVariant::fromValue(ExploreTurnPage([this](int i) { turned << i; })));
    return a;
  }
};

TEST_F(InspirePager, AsksForMoreOnceNearTheEndUntilAnswered) {
  PagerOpener opener;
  opener.items = makeItems(10);
  auto logic = std::make_shared<InspirePagerLogic>();
  RouteArgs args = opener.args();
  args.insert(QStringLiteral("list_data"), QVariant::fromValue(opener.items));
  args.insert(QStringLiteral("initial_page"), 6);
  logic->readArgs(args);
  // The first request stays open because `answer` has not been called, so the further turns
  // towards the end add no second one.
  for (int i : {7, 8, 9}) logic->onPageChanged(i);
  EXPECT_EQ(opener.asked, 1);
  for (int i : {8, 7, 6}) logic->onPageChanged(i);  // backward never asks
  EXPECT_EQ(opener.asked, 1);
  EXPECT_EQ(opener.turned, (QList<int>{7, 8, 9, 8, 7, 6}));
  // The unchanged list as the answer: the next forward turn near the end asks again.
  opener.answer(opener.items);
  EXPECT_EQ(logic->state.viewState, ViewStateCode::finished());
  // The last index was 6, so this is a forward turn. Index 7 of 10, with two items after it, is
  // already near enough to ask.
  logic->onPageChanged(7);
  EXPECT_EQ(opener.asked, 2);
  // A longer answer grows the pages; the old ones stay where they were.
  QList<ExploreItemPtr> longer = opener.items + makeItems(4);
  // The answer is the whole list and not just the additions: 10 old items and 4 new ones make 14.
  opener.answer(longer);
  EXPECT_EQ(logic->state.items.size(), 14);
  EXPECT_EQ(logic->state.items.at(7), opener.items.at(7));

  // A list of three is walked to its last page without a request, so being near the end is not
  // enough for a list this short.
  PagerOpener small;
  auto three = std::make_shared<InspirePagerLogic>();
  RouteArgs a3 = small.args();
  a3.insert(QStringLiteral("list_data"), QVariant::fromValue(makeItems(3)));
  three->readArgs(a3);
  for (int i : {1, 2}) three->onPageChanged(i);
  EXPECT_EQ(small.asked, 0);
}

TEST_F(InspirePager, AnOpenerRefillingItsListShiftsNoPage) {
  QList<ExploreItemPtr> opener = makeItems(5);
  InspirePagerPage* pager = openPager(opener, 2);
  // Kept before the removals, after which the opener's index 2 holds p4. The pager's index 2 must
  // still be p2, in its state and in the page it built.
  const ExploreItemPtr shown = opener.at(2);
  opener.removeFirst();  // the favourites list after an uncollect
  opener.removeFirst();
  settle(32);
  ASSERT_EQ(pager->logic()->state.items.size(), 5);
  EXPECT_EQ(pager->logic()->state.items.at(2), shown);
  ASSERT_NE(pager->pageAt(2), nullptr);
  EXPECT_EQ(pager->pageAt(2)->item(), shown);
}

TEST_F(InspirePager, AWheelBurstTurnsOnePageUntilItRests) {
  InspirePagerPage* pager = openPager(makeItems(5));
  // Thirteen events, 50 ms apart, span 600 ms. The gaps have to stay shorter than kWheelRestMs, or
  // the burst would count as several and turn more than one page.
  wheel(pager, -120);
  for (int t = 0; t < 12; ++t) {
    settle(50);
    wheel(pager, -120);
  }
  settle(InspirePagerPage::kTurnMs);
  EXPECT_EQ(pager->logic()->state.currentIndex, 1);
  EXPECT_DOUBLE_EQ(pager->position(), 1);
  // The rest is counted from the last event, so it has to pass in full before another notch is
  // accepted.
  settle(InspirePagerPage::kWheelRestMs + 16);
  wheel(pager, -120);
  settle(InspirePagerPage::kTurnMs + 16);
  EXPECT_EQ(pager->logic()->state.currentIndex, 2);
  // A zero vertical delta counts as backward.
  settle(InspirePagerPage::kWheelRestMs + 16);
  wheel(pager, 0);
  settle(InspirePagerPage::kTurnMs + 16);
  EXPECT_EQ(pager->logic()->state.currentIndex, 1);
}

TEST_F(InspirePager, ATrackpadGestureTurnsOnePage) {
  InspirePagerPage* pager = openPager(makeItems(5));
  // Begin and End carry a zero delta, which on a plain wheel would turn backward; inside a gesture
  // they must not. The six updates add up to -180, more than a notch, and still turn one page. The
  // second round shows that a new gesture is free to turn again.
  for (int gesture = 1; gesture <= 2; ++gesture) {
    wheel(pager, 0, Qt::ScrollBegin);
    for (int i = 0; i < 6; ++i) wheel(pager, -30, Qt::ScrollUpdate, -15);
    wheel(pager, 0, Qt::ScrollEnd);
    settle(InspirePagerPage::kTurnMs + 16);
    EXPECT_EQ(pager->logic()->state.currentIndex, gesture);
  }
}

// The two ends differ: backward at index 0 leaves the pager open, while forward on the last page
// pops the route. The filled result shows that the opener's wait ended too.
TEST_F(InspirePager, ForwardOnTheLastPageClosesOnceBackwardOnTheFirstStays) {
  InspirePagerPage* first = openPager(makeItems(2), 0);
  wheel(first, 120);
  settle(InspirePagerPage::kTurnMs + 16);
  EXPECT_TRUE(pagerOpen());
  EXPECT_EQ(first->logic()->state.currentIndex, 0);
  first->close();
  settle(32);

  InspirePagerPage* last = openPager(makeItems(2), 1);
  wheel(last, -120);
  settle(InspirePagerPage::kTurnMs + 16);
  EXPECT_FALSE(pagerOpen());
  ASSERT_TRUE(pagerResult_->has_value());
}

TEST_F(InspirePager, EscapeAndArrowLeftCloseOnlyWithNothingAbove) {
  InspirePagerPage* pager = openPager(makeItems(2));
  // The modal makes the depth 3: home, pager, modal. The key is sent to the pager although it is
  // covered, so the pager itself has to notice that it is not on top.
  router_->pushModal([] { return new QWidget(); });
  settle(32);
  key(pager, Qt::Key_Left);
  settle(32);
  EXPECT_EQ(router_->depth(), 3);
  router_->back();
  settle(32);
  key(pager, Qt::Key_Left);
  settle(32);
  EXPECT_FALSE(pagerOpen());
}

// A tap in the description sheet leaves the keyboard with no one; when the sheet closes the
// pager has it again, so the keys that close it work without a click on the page first.
TEST_F(InspirePager, TheKeysCloseThePagerAgainAfterItsDescriptionSheet) {
  // Qt reports a focus widget only in an active window, so without this hasFocus() would be false
  // however the pager handles the keyboard.
  window_->activateWindow();
  QApplication::setActiveWindow(window_.get());
  // Where a key goes: the widget with the keyboard, else the window itself.
  const auto pressKey = [&](int k) {
    QWidget* target = QApplication::focusWidget();
    QTest::keyClick(target ? target : window_.get(), Qt::Key(k));
  };
  for (int k : {int(Qt::Key_Left), int(Qt::Key_Escape)}) {
    SCOPED_TRACE(k == Qt::Key_Left ? "Left" : "Escape");
    InspirePagerPage* pager = openPager(makeItems(2));
    ASSERT_NE(pager, nullptr);
    ASSERT_TRUE(pager->hasFocus());
    InspirePagerItem* item = pager->pageAt(0);
    ASSERT_NE(item, nullptr);
    item->openDescriptionSheet();
    settle(32);
    ASSERT_EQ(router_->depth(), 3) << "the sheet is open";
    QWidget* sheet = router_->top().widget;
    ASSERT_NE(sheet, nullptr);
    // The click takes the focus away but must leave the sheet open. If it closed the sheet, the
    // back() below would pop the pager, and the depth would be 1 instead of 2.
    QTest::mouseClick(sheet, Qt::LeftButton, {}, QPoint(sheet->width() / 2, sheet->height() - 2));
    EXPECT_FALSE(pager->hasFocus());
    router_->back();  // the sheet's own close
    settle(32);
    ASSERT_EQ(router_->depth(), 2);
    EXPECT_TRUE(pager->hasFocus());
    pressKey(k);
    settle(32);
    EXPECT_FALSE(pagerOpen());
    // One key press must lead to one close request, even though the key can travel through several
    // widgets.
    EXPECT_EQ(pager->closeRequests(), 1);
    // Reached with the pager open only after a failed expectation; closing it lets the next key
    // start from the home again.
    if (pagerOpen()) pager->close();
    settle(32);
  }
}

// Controllers are registered by type and tag, so two pagers open at once need different tags.
// Otherwise disposing of one would remove the other's controller, which the last line checks after
// b is gone.
TEST_F(InspirePager, TwoPagersKeepSeparateControllers) {
  RouteArgs args;
  args.insert(QStringLiteral("list_data"), QVariant::fromValue(makeItems(2)));
  auto a = std::make_unique<InspirePagerPage>(args);
  {
    auto b = std::make_unique<InspirePagerPage>(args);
    EXPECT_NE(a->tag(), b->tag());
    EXPECT_NE(a->logic(), b->logic());
    EXPECT_EQ(registry().find<InspirePagerLogic>(a->tag()), a->logic());
    EXPECT_EQ(registry().find<InspirePagerLogic>(b->tag()), b->logic());
    b->dispose();
    EXPECT_FALSE(registry().isRegistered<InspirePagerLogic>(b->tag()));
  }
  EXPECT_TRUE(registry().isRegistered<InspirePagerLogic>(a->tag()));
}

}  // namespace

namespace {

// Speed: live video players and page controllers over many turns (reported, and bounded).
TEST_F(InspirePager, AHundredTurnsKeepAtMostThreePlayersAndNoClosedPagesController) {
  QList<ExploreItemPtr> items = makeItems(12, "video");
  for (const ExploreItemPtr& item : items) item->loadState = ViewStateCode::finished();
  InspirePagerPage* pager = openPager(items);
  int maxLive = 0;
  for (int turn = 0; turn < 100; ++turn) {
    // Ten turns forward, ten back: the index runs from 0 to 10 and returns. With 12 items the last
    // index, 11, is never reached, where one more forward turn would close the pager.
    const bool forward = (turn / 10) % 2 == 0;
    wheel(pager, forward ? -120 : 120);
    // Long enough on each page for its video to start.
    settle(InspirePagerPage::kTurnMs + InspirePagerItem::kStartDelayMs + 32);
    pumpFor(1);
    // Players still alive are those created less those disposed of, read after each turn so that a
    // peak in the middle of the run counts too.
    const int live = int(video_.named("create").size() - video_.named("dispose").size());
    maxLive = std::max(maxLive, live);
  }
  std::cout << "[ speed ] most live video players over 100 turns: " << maxLive << "\n";
  EXPECT_LE(maxLive, 3);
  const QList<InspirePagerItem*> pages = pager->builtPages();
  // Checked in both directions: a built page must have its controller, and an item without a page
  // must not. This catches a controller left behind as well as one removed too early.
  for (const ExploreItemPtr& item : items) {
    const bool built = std::any_of(pages.begin(), pages.end(),
                                   [&](InspirePagerItem* p) { return p->item() == item; });
    EXPECT_EQ(registry().isRegistered<InspireDetailLogic>(inspireDetailTag(item->explore_id)), built)
        << item->explore_id.toStdString();
  }
}

}  // namespace
