// The inspiration tab's page: the card width, the credits pill, the visible check and its
// release of players, hover playback on the fake video player, the detail pager's route and
// its turn-page callback.

#include <QtCore/QJsonArray>
#include <QtGui/QEnterEvent>
#include <QtGui/QImage>
#include <QtTest/QTest>
#include <cmath>

#include "app/core/category_tabs.h"
#include "app/core/event_bus.h"
#include "app/core/log.h"
#include "app/features/inspiration/inspire_card.h"
#include "app/media/video_player_client.h"
#include "app/state/events.h"
#include "app/state/inspire_home_state.h"
#include "app/widgets/controls/app_bar.h"
#include "app/widgets/lists/masonry_grid.h"
#include "app/widgets/lists/refresh_list.h"
#include "app/widgets/lists/scroll_controller.h"
#include "app/widgets/media/net_image_view.h"
#include "tests/backend/explore_studio.h"
#include "tests/inspire_home/inspire_fixture.h"

namespace {

using localbackend::Reply;
using localbackend::Request;

// The helpers look up the current category on each call, so the grid, the list and the items a
// test reads belong together. One index serves them all: item i in items() is card i on the page
// and rectangle i in the grid.
class InspirePageTest : public InspireFixture {
 protected:
  MasonryGrid* grid() const { return page_->gridOf(logic()->currentCategoryId()); }
  RefreshList* list() const { return page_->listOf(logic()->currentCategoryId()); }
  QList<ExploreItemPtr> items() const { return logic()->currentCategoryItems(); }

  // The first built card whose item is (or is not) a video.
  int builtCard(bool video, int after = -1) const {
    // The copy is sorted so that "first" means the lowest index, whatever order the grid reports.
    // With `after` at -1 index 0 can match; passing an earlier result finds the next card of that
    // kind. -1 means there is none, so callers assert on the result.
    QList<int> built = grid()->builtIndexes();
    std::sort(built.begin(), built.end());
    for (int i : built)
      if (i > after && (items().at(i)->media == "video") == video) return i;
    return -1;
  }

  // Sends the enter or leave event straight to the card. No real pointer moves, so no leave
  // follows by itself: a test that needs one has to send it. The ASSERT returns from this helper
  // only, and the calling test runs on.
  void hover(int index, bool entering) {
    InspireCard* card = page_->cardAt(index);
    ASSERT_NE(card, nullptr) << "card " << index << " is not built";
    if (entering) {
      QEnterEvent e(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
      QCoreApplication::sendEvent(card, &e);
    } else {
      QEvent e(QEvent::Leave);
      QCoreApplication::sendEvent(card, &e);
    }
  }

  // Hovers a video card past the 600 ms and waits until it plays.
  void playIndex(int index) {
    hover(index, true);
    // This covers the hover delay with 20 ms to spare. The player starts over further turns of the
    // event loop, so the playing id is polled afterwards instead of read once.
    settle(InspireHomePage::kHoverPlayMs + 20);
    ASSERT_TRUE(pumpUntil([&] { return page_->playingId().get() == items().at(index)->explore_id; }, 5000));
  }

  // Counts what the fake player has recorded so far, not since the last call. A test with several
  // playbacks compares against running totals or against a count it saved before.
  int calls(const QString& method) const { return int(video_.named(method).size()); }
  // The ids keep the order of the calls, which lets a test skip earlier ones with mid() or take
  // the latest with last().
  QList<qint64> idsOf(const QString& method) const {
    QList<qint64> ids;
    for (const auto& c : video_.named(method)) ids << c.args.value("textureId").toLongLong();
    return ids;
  }
  // Each check is counted by its log line. Only the fixed beginning is matched, because the
  // category follows it.
  int checkLines(const LogCapture& logs) const {
    int n = 0;
    for (const QString& line : logs.lines()) n += line.startsWith("检可播放的数据信息 当前分类: ");
    return n;
  }
};

TEST_F(InspirePageTest, AThousandUnitsOfWidthGiveFourCardsOf218AndAHalfUnits) {
  for (const double inset : {0.0, 126.0}) {
    SCOPED_TRACE(inset);
    app_->state.contentLeftInset = inset;
    // Only the 1000 units go through su(); the inset is added in plain pixels, as the state holds
    // it. Both rounds therefore leave the same width for the cards. Four cards of 218.5 take 874
    // units and leave 126 for the spacing.
    open(int(std::lround(su(1000) + inset)), 800);
    // Within the rounding of the window to whole pixels.
    EXPECT_NEAR(page_->cardWidth(), su(218.5), 0.13);
    EXPECT_EQ(grid()->columns(), 4);
    // The page and its deferred deletions are finished before the next round changes the inset and
    // opens another page.
    page_.reset();
    flushDeletes();
  }
  // The inset lives in the app state and outlasts the page, so it is put back before the last
  // window opens. That part reads the width of the card widget in whole pixels, hence the wider
  // tolerance of 1.0.
  app_->state.contentLeftInset = 0;
  open(int(std::lround(su(1000))), 800);
  ASSERT_FALSE(grid()->builtIndexes().isEmpty());
  EXPECT_NEAR(page_->cardAt(0)->width(), su(218.5), 1.0);
}

TEST_F(InspirePageTest, TheCreditsPillFollowsTheAccountWithoutARebuild) {
  open();
  QWidget* pill = page_->appBar()->leadingView();
  ASSERT_NE(pill, nullptr);
  AccountInfo account = app_->state.accountInfo.get();
  account.credits = "1";
  // Sets a known balance before the first picture, so that the credits are the only account field
  // that differs between the two.
  app_->state.accountInfo.set(account);
  // Grabbing renders the pill, so the comparison is about what is drawn and not about a stored
  // text.
  const QImage before = pill->grab().toImage();
  account.credits = "88888";
  app_->state.accountInfo.set(account);
  EXPECT_EQ(page_->appBar()->leadingView(), pill) << "the same pill";
  EXPECT_NE(pill->grab().toImage(), before) << "redrawn with the new balance";
}

TEST_F(InspirePageTest, TheFirstVisibleCheckRunsAbout400MsAfterTheFirstFrame) {
  // The grid stays empty: the categories are held until the test ends.
  auto held = std::make_shared<localbackend::Gate>();
  backend_.on(kCategory, [held](const Request&) {
    Reply r = Reply::ok(QJsonObject{{"category", QJsonArray()}});
    r.gate = held;
    return r;
  });
  // The capture starts before the page opens, so that a check running too early would be counted
  // as well.
  LogCapture logs;
  open(1200, 800, false);
  ASSERT_TRUE(pumpUntil([&] { return page_->isReady(); }));
  // 380 ms lies just short of the expected 400 ms; the 40 ms that follow bring the total to 420
  // and take in the first check.
  settle(380);
  EXPECT_EQ(checkLines(logs), 0);
  settle(40);
  EXPECT_EQ(checkLines(logs), 1) << "200 ms delay plus one 200 ms tick";
  // While the grid is still empty the timer ticks on.
  settle(400);
  // 820 ms have passed by now, which takes in the checks at about 400, 600 and 800 ms.
  EXPECT_EQ(checkLines(logs), 3);
  EXPECT_TRUE(page_->isVisibleCheckPending());
}

TEST_F(InspirePageTest, AnEmptyCategoryKeepsTickingAndAnInactivePageSchedulesNone) {
  backend_.on(kExplore, [](const Request&) { return Reply::ok(QJsonObject{{"explore", QJsonArray()}}); });
  open(1200, 800, false);
  settle(InspireHomeLogic::kStartDelayMs);
  answered(kCategory, 1);
  answered(kExplore, 1);
  // The capture starts once both answers are in, so the lines counted belong to a category that is
  // loaded and empty, not to one still waiting for its items.
  LogCapture logs;
  // One check per 200 ms gives about five in this time. Asking for four leaves room for where the
  // first tick falls.
  settle(1000);
  EXPECT_GE(checkLines(logs), 4);
  EXPECT_TRUE(page_->isVisibleCheckPending());
  appEventBus().fire(TabChangeEvent{0, TabType::chat, std::nullopt});
  // The check is requested by hand after each tab event, so that the page's active state decides
  // whether one becomes pending.
  page_->scheduleVisibleCheck();
  EXPECT_FALSE(page_->isVisibleCheckPending()) << "no check while another tab shows";
  appEventBus().fire(TabChangeEvent{2, TabType::inspire, std::nullopt});
  page_->scheduleVisibleCheck();
  EXPECT_TRUE(page_->isVisibleCheckPending());
}

TEST_F(InspirePageTest, ACardWhoseTopIsTheOffsetIsVisibleOneEndingOnTheLowerEdgeIsNot) {
  open();
  settle(600);
  EXPECT_FALSE(page_->isVisibleCheckPending()) << "a check with cards ends its timer";
  // A second page of items makes the list long enough to scroll to the offsets tried below.
  waitFor(logic()->loadMore());
  settle(32);
  // A video card that each offset of the table can reach.
  const double h = list()->height();
  int v = -1;
  // The first condition keeps the offsets taken from the card's bottom above 0, the second keeps
  // those taken from its top within the scroll range. For a view 800 high, a card from 900 to 1200
  // gives the offsets 900, 400, 401 and 901.
  for (int i = 0; i < items().size() && v < 0; ++i) {
    const QRectF r = grid()->itemRect(i);
    if (items().at(i)->media == "video" && r.bottom() - h >= 1 && r.top() + 1 <= list()->maxScrollOffset()) v = i;
  }
  ASSERT_GE(v, 0);
  const QRectF box = grid()->itemRect(v);
  struct Case {
    const char* name;
    double offset;
    bool visible;
  };
  // The rule under test: a card counts when its top is at or below the offset and its bottom is
  // strictly above offset plus height. With a card from 900 to 1200 in a view 800 high, offset 400
  // puts the lower edge at 1200 and the card is out; 401 moves the edge to 1201 and it is in.
  const Case cases[] = {
      {"top on the offset", box.top(), true},
      {"bottom on the lower edge", box.bottom() - h, false},
      {"bottom one pixel above the lower edge", box.bottom() - h + 1, true},
      {"top one pixel above the view", box.top() + 1, false},
  };
  int checked = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.offset < 0 || c.offset > list()->maxScrollOffset()) continue;  // not reachable here
    ++checked;
    list()->jumpTo(c.offset);
    // A check after scrolling needs the scroll to rest and then its own delay, so both are waited
    // for, with 40 ms to spare.
    settle(InspireHomePage::kScrollRestMs + InspireHomePage::kVisibleCheckMs + 40);
    EXPECT_EQ(page_->visibleVideoCards().contains(v), c.visible);
  }
  // Keeps the skip above from hiding a case: if an offset was out of reach, the test fails instead
  // of passing with fewer cases.
  EXPECT_EQ(checked, 4);
}

TEST_F(InspirePageTest, ACheckReleasesThePlayersOfCardsThatLeftTheView) {
  open();
  settle(600);
  const int a = builtCard(true);
  ASSERT_GE(a, 0);
  ASSERT_TRUE(page_->visibleVideoCards().contains(a)) << "card " << a << " fully in view";
  playIndex(a);
  // The pointer leaves first, so playback is over before the scroll. The player stays with the
  // card all the same, which gives the check something to release.
  hover(a, false);
  settle(20);
  const QString id = items().at(a)->explore_id;
  ASSERT_TRUE(page_->cardPlayers().contains(id));
  // Captured from here on, so that the release line can only come from the scroll.
  LogCapture logs;
  // Scrolled until the card has left the view: its player goes, logged.
  list()->jumpTo(grid()->itemRect(a).bottom() + 10);
  settle(InspireHomePage::kScrollRestMs + InspireHomePage::kVisibleCheckMs + 40);
  EXPECT_FALSE(page_->cardPlayers().contains(id));
  EXPECT_TRUE(logs.contains("释放: " + id));
  EXPECT_EQ(calls("dispose"), 1);
}

TEST_F(InspirePageTest, HoverPlaysAfter600MsMutedOnceAndLeavingStopsAndRewinds) {
  open();
  settle(600);
  const int v = builtCard(true);
  const int image = builtCard(false);
  ASSERT_GE(v, 0);
  ASSERT_GE(image, 0);
  const QString id = items().at(v)->explore_id;

  // Out before 600 ms: nothing.
  hover(v, true);
  settle(500);
  hover(v, false);
  // Together with the 500 ms before, this passes the 600 ms mark, where a timer that the leave had
  // not stopped would fire.
  settle(300);
  EXPECT_EQ(calls("create"), 0);

  playIndex(v);
  EXPECT_EQ(calls("create"), 1);
  ASSERT_EQ(video_.named("setVolume").size(), 1);
  EXPECT_EQ(video_.named("setVolume").first().args.value("volume").toDouble(), 0.0);
  ASSERT_EQ(video_.named("setLooping").size(), 1);
  // Without looping the video reaches an end, which is the event sent further down.
  EXPECT_FALSE(video_.named("setLooping").first().args.value("looping").toBool());
  EXPECT_EQ(calls("play"), 1);
  EXPECT_TRUE(page_->cardAt(v)->showsVideo());
  // Kept to address the completed event to this player and to recognise its pause later.
  const qint64 texture = video_.lastId;

  // At its end it pauses and goes back to its start.
  video_.send(texture, {{"event", "completed"}});
  ASSERT_TRUE(pumpUntil([&] { return calls("seekTo") == 1; }));
  EXPECT_EQ(calls("pause"), 1);
  EXPECT_EQ(video_.named("seekTo").first().args.value("position").toLongLong(), 0);

  // Playing again, then leaving stops and rewinds it.
  hover(v, false);
  settle(20);
  playIndex(v);
  EXPECT_EQ(calls("create"), 1) << "the card keeps its player";
  hover(v, false);
  ASSERT_TRUE(pumpUntil([&] { return page_->playingId().get().isEmpty(); }));
  EXPECT_EQ(idsOf("pause").last(), texture);
  // The first seek came from the completed event, the second from the pointer leaving.
  EXPECT_EQ(calls("seekTo"), 2);
  EXPECT_FALSE(page_->cardAt(v)->showsVideo());

  // A picture card stops what plays and starts no timer.
  playIndex(v);
  // No leave is sent to the video card beforehand, so the stop has to come from entering the
  // picture card.
  hover(image, true);
  EXPECT_FALSE(page_->isHoverPending());
  ASSERT_TRUE(pumpUntil([&] { return page_->playingId().get().isEmpty(); }));
}

TEST_F(InspirePageTest, AnotherCardStartingStopsTheOneThatPlayed) {
  open();
  settle(600);
  const int a = builtCard(true);
  const int b = builtCard(true, a);
  // This covers both cards: without a first video card the second search starts from -1 again and
  // finds nothing either.
  ASSERT_GE(b, 0);
  playIndex(a);
  const qint64 first = video_.lastId;
  const int pausesBefore = calls("pause");
  // The pointer reaches the next card without a leave in between.
  playIndex(b);
  // Drops the pauses from before the second card, so that the first one left is the one its start
  // caused.
  const QList<qint64> paused = idsOf("pause").mid(pausesBefore);
  ASSERT_FALSE(paused.isEmpty());
  EXPECT_EQ(paused.first(), first) << "the card that played stops, not the one about to";
}

TEST_F(InspirePageTest, ReleasedPlayersAreMadeAgainAndSwipesTabsAndTheBackgroundStopPlayback) {
  open();
  settle(600);
  const int v = builtCard(true);
  ASSERT_GE(v, 0);
  playIndex(v);

  // The start of a swipe between categories releases every player.
  logic()->state.tabs.tabController()->setOffset(0.3);
  ASSERT_TRUE(pumpUntil([&] { return page_->cardPlayers().isEmpty(); }));
  EXPECT_EQ(calls("dispose"), 1);
  // Ends the swipe. The leave sent next makes the following enter a fresh hover on the card.
  logic()->state.tabs.tabController()->setOffset(0);
  settle(40);
  hover(v, false);
  playIndex(v);
  // One player from before the swipe and one made after it.
  EXPECT_EQ(calls("create"), 2) << "a released card gets a new player";

  // "paused" stops playback while the page is active only.
  appEventBus().fire(AppLifecycleEvent{"paused"});
  ASSERT_TRUE(pumpUntil([&] { return page_->playingId().get().isEmpty(); }));
  playIndex(v);
  appEventBus().fire(TabChangeEvent{0, TabType::chat, std::nullopt});
  ASSERT_TRUE(pumpUntil([&] { return page_->playingId().get().isEmpty(); }));
  EXPECT_FALSE(page_->isActive());
  // Saved once playback has stopped, so an unchanged count shows that the inactive page sent no
  // pause of its own for the event.
  const int pauses = calls("pause");
  appEventBus().fire(AppLifecycleEvent{"paused"});
  settle(20);
  EXPECT_EQ(calls("pause"), pauses);
  // A hover timer that fires while another tab shows plays nothing.
  hover(v, true);
  settle(InspireHomePage::kHoverPlayMs + 20);
  // The three plays belong to the three playIndex calls above; this hover adds none.
  EXPECT_EQ(calls("play"), 3);

  // Leaving the tab disposes the page and every player with it.
  page_->dispose();
  // One player went with the swipe, and the one made after it goes now.
  EXPECT_EQ(calls("dispose"), 2);
}

TEST_F(InspirePageTest, AddressesThatAreNotWebAddressesShowTheBrokenPictureAndPlayNothing) {
  // Each path also serves as the item's id, which keeps the three items apart.
  backend_.on(kExplore, [](const Request&) {
    QJsonArray list;
    for (const char* path : {"/etc/hosts", "file:///etc/hosts", "../x.mp4"})
      list.append(QJsonObject{{"explore_id", QString::fromLatin1(path)}, {"media", "video"},
                              {"image_url", QString::fromLatin1(path)}, {"video_url", QString::fromLatin1(path)},
                              {"image_size", "[1,1]"}});
    return Reply::ok(QJsonObject{{"explore", list}});
  });
  open();
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    ASSERT_NE(page_->cardAt(i), nullptr);
    EXPECT_TRUE(pumpUntil([&] { return page_->cardAt(i)->picture()->state() == PictureState::failed; }, 3000));
    // The items are marked as videos, so it is the address and not the media type that has to keep
    // a player from being made.
    hover(i, true);
    settle(InspireHomePage::kHoverPlayMs + 20);
    pumpFor(50);
    hover(i, false);
  }
  EXPECT_EQ(calls("create"), 0) << "no player is made for a text that is not a web address";
}

TEST_F(InspirePageTest, AHoverTimerThatOutlivesThePageDoesNothing) {
  open();
  settle(600);
  const int v = builtCard(true);
  ASSERT_GE(v, 0);
  hover(v, true);
  // Disposed while the hover delay is still running; the wait below then passes the moment the
  // timer would have fired.
  page_->dispose();
  settle(InspireHomePage::kHoverPlayMs + 20);
  EXPECT_EQ(calls("create"), 0);
}

TEST_F(InspirePageTest, ATapOpensTheDetailPagerWithTheListAndTwoCallbacks) {
  open();
  settle(600);
  const int v = builtCard(true);
  ASSERT_GE(v, 0);
  playIndex(v);
  QTest::mouseClick(page_->cardAt(v), Qt::LeftButton, {}, QPoint(10, 10));
  settle(32);
  ASSERT_FALSE(opened_.empty());
  const OpenedRoute& route = opened_.back();
  EXPECT_EQ(route.route, "/inspireDetail");
  const auto list = route.args.value("list_data").value<QList<ExploreItemPtr>>();
  ASSERT_EQ(list.size(), items().size());
  EXPECT_EQ(list.at(v), items().at(v)) << "the same items, by identity";
  // The pager opens at the card's index in the list it was handed, so the two arguments only make
  // sense together.
  EXPECT_EQ(route.args.value("initial_page").toInt(), v);
  EXPECT_FALSE(page_->isActive());
  ASSERT_TRUE(pumpUntil([&] { return page_->playingId().get().isEmpty(); })) << "opening stops playback";

  // load_more hands the pager the complete list.
  const auto loadMore = route.args.value("load_more").value<ExploreLoadMore>();
  ASSERT_TRUE(bool(loadMore));
  int handed = 0;
  loadMore([&](const QList<ExploreItemPtr>& all) { handed = int(all.size()); });
  // The list held one page when it was handed over and this load adds the second. The callback
  // gets both, not just the new items.
  ASSERT_TRUE(pumpUntil([&] { return handed == 2 * localbackend::ExploreStudio::kPageSize; }));
  // Only its presence is checked here; how a page turn moves the grid is tested separately below.
  const auto turnPage = route.args.value("turn_page").value<ExploreTurnPage>();
  ASSERT_TRUE(bool(turnPage));

  router_->back();
  settle(32);
  EXPECT_TRUE(page_->isActive()) << "active again once the pager closes";
}

TEST_F(InspirePageTest, TurnPageCentresTheCardClampsAndIgnoresWhatItCannotShow) {
  open(1200, 800);
  // Three pages in all make the list long enough to have cards that are not laid out and an end to
  // scroll to.
  for (int i = 0; i < 2; ++i) waitFor(logic()->loadMore());
  settle(32);
  std::shared_ptr<ScrollController> scroller = logic()->state.scrollers.value(logic()->currentCategoryId());
  const double h = list()->height();

  // A card in view is centred.
  const int c = builtCard(false, 4);
  ASSERT_GE(c, 0);
  const QRectF box = grid()->itemRect(c);
  logic()->turnPage(c);
  // A card from 900 to 1200 in a view 800 high has its centre at 1050 and asks for offset 650. A
  // centre at 150 would ask for -250 and is held at 0.
  const double centred = std::clamp(box.center().y() - h / 2, 0.0, list()->maxScrollOffset());
  EXPECT_NEAR(list()->scrollOffset(), centred, 0.5);

  // Bad indexes and cards that are not laid out leave the grid where it is.
  const double at = list()->scrollOffset();
  int notBuilt = -1;
  // Searched from the end, because the view is near the top and the last items are the ones
  // without a widget.
  for (int i = int(items().size()) - 1; i >= 0 && notBuilt < 0; --i)
    if (!grid()->itemWidget(i)) notBuilt = i;
  ASSERT_GE(notBuilt, 0);
  // The first two lie just outside the list at either end; the third is a valid index whose card
  // has no widget.
  for (int index : {-1, int(items().size()), notBuilt}) {
    logic()->turnPage(index);
    EXPECT_DOUBLE_EQ(list()->scrollOffset(), at) << index;
  }

  // Near the end the target is clamped to the furthest offset.
  list()->jumpTo(list()->maxScrollOffset());
  settle(32);
  QList<int> built = grid()->builtIndexes();
  const int last = *std::max_element(built.begin(), built.end());
  logic()->turnPage(last);
  EXPECT_LE(list()->scrollOffset(), list()->maxScrollOffset());
  EXPECT_GE(scroller->offset(), 0.0);
  // Near the top no offset above 0.
  list()->jumpTo(0);
  settle(32);
  // The first card's centre lies above the middle of the view, so centring it would take a
  // negative offset.
  logic()->turnPage(0);
  EXPECT_DOUBLE_EQ(list()->scrollOffset(), 0.0);
}

}  // namespace
