// The template pager: asking the tab for more, keeping the grid in step, the examples at start,
// the carousel's measures, which card plays, and the players kept while flipping through.

#include <QtCore/QJsonObject>
#include <iostream>

#include "app/core/log.h"
#include "app/core/prefs.h"
#include "app/core/units.h"
#include "app/features/lipsync_dance/dance_template_logic.h"
#include "app/features/lipsync_dance/dance_template_pager_logic.h"
#include "app/features/lipsync_dance/dance_template_pager_page.h"
#include "app/features/lipsync_dance/dance_template_tab.h"
#include "app/shell/app_logic.h"
#include "app/widgets/lists/carousel.h"
#include "app/widgets/lists/refresh_list.h"
#include "app/widgets/media/net_image_view.h"
#include "app/widgets/media/video_preview.h"
#include "tests/backend/dance_studio.h"
#include "tests/dance_templates/dance_fixture.h"
#include "tests/support/memory.h"

namespace {

using localbackend::DanceStudio;

// Moves the pager's carousel and follows what each change sets off: the current index, the
// turn_page call that keeps the grid in step and, near the end, the load_more call whose answer
// makes the carousel longer. Some tests open the pager alone on templates from the catalogue, with
// PagerHooks or nothing in the tab's place; others open it from a real tab, with which it shares
// one list. The tests wait for the state to reach the new index before they go on, because a
// change takes several frames.
class DancePagerTest : public DanceFixture {};

// A stand-in for the tab's two callbacks.
struct PagerHooks {
  int asks = 0;
  std::vector<int> turns;
  // The pager's callback is kept here unanswered, which holds the pager in its loading state until
  // the test calls it.
  std::function<void(const DanceTemplateList&)> pending;
  // Both callbacks point back to this object, so it has to outlive the pager opened with them.
  RouteArgs args() {
    RouteArgs a;
    a.insert(QStringLiteral("load_more"), QVariant::fromValue(DanceLoadMore{[this](std::function<void(const DanceTemplateList&)> done) {
      ++asks;
      pending = std::move(done);
    }}));
    a.insert(QStringLiteral("turn_page"), QVariant::fromValue(DanceTurnPage{[this](int i) { turns.push_back(i); }}));
    return a;
  }
};

TEST_F(DancePagerTest, AsksForMoreOnceNearTheEndGoingForwardOnly) {
  struct Case {
    const char* name;
    int count;
    int start;
    std::vector<int> turnsTo;
    int asks;
  };
  // Index 1 of four templates is already the third from the end, so a single step forward asks.
  // With ten templates the steps to 8 and 9 both lie in that zone, yet make one ask, because the
  // first is still unanswered. A list of three is too short to ask at all.
  const Case cases[] = {
      {"third-last, forward twice: one ask until the answer", 10, 7, {8, 9}, 1},
      {"backward from the last never asks", 10, 9, {8, 7}, 0},
      {"three templates never ask", 3, 0, {1, 2}, 0},
      {"four templates ask from the second", 4, 0, {1}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PagerHooks hooks;
    DanceTemplatePagerPage* page = openPagerOn(c.count, c.start, hooks.args());
    ASSERT_NE(page, nullptr);
    for (int i : c.turnsTo) {
      page->carousel()->animateToPage(i);
      // Each turn has to arrive before the next begins, or an index could be passed over and the
      // recorded turns would not match.
      ASSERT_TRUE(settleUntil([&] { return page->logic()->state.currentIndex == i; }));
    }
    advance(400);
    EXPECT_EQ(hooks.asks, c.asks);
    EXPECT_EQ(hooks.turns, c.turnsTo) << "every change keeps the grid in step";
    if (c.asks > 0) {
      EXPECT_EQ(page->logic()->state.loadState, kPagerLoading);
      // The answer: the list grows and the carousel counts the new templates.
      auto grown = std::make_shared<QList<DanceTemplate>>(*page->logic()->state.templates);
      for (int i = c.count; i < c.count + 5; ++i)
        grown->append(DanceTemplate::fromPageItem(DanceStudio::catalogueTemplate(i, backend.baseUrl())));
      // A guarded pointer becomes null when its card is deleted, so a card rebuilt at the same
      // address cannot pass for the old one.
      const QPointer<DanceTemplateCard> playing = page->card(page->logic()->state.currentIndex);
      ASSERT_NE(playing, nullptr);
      // The answer is a new list, not the one the pager held, so the pager must take over what it
      // is handed.
      hooks.pending(grown);
      advance(50);
      EXPECT_EQ(page->logic()->state.loadState, kPagerLoaded);
      EXPECT_EQ(page->card(page->logic()->state.currentIndex), playing.data()) << "the grown list keeps the card on show";
      EXPECT_EQ(page->carousel()->count(), c.count + 5);
      EXPECT_EQ(hooks.turns.back(), page->logic()->state.currentIndex);
    }
    // The pager is closed before this pass ends and its hooks go out of scope.
    router->back();
    ASSERT_TRUE(settleUntil([&] { return router->currentRouteName() == QLatin1String("/home"); }));
  }
}

TEST_F(DancePagerTest, FollowsTheTabsListAndKeepsItsGridInStep) {
  DanceTemplateTab* tab = openTab();
  ASSERT_NE(tab, nullptr);
  DanceTemplatePagerPage* page = openPagerAt(tab, 0);
  ASSERT_NE(page, nullptr);
  // The grid's pull-up appends to the shared list; the pager shows it at its next render.
  tab->logic()->loadMore();
  ASSERT_TRUE(settleUntil([&] { return tab->logic()->state.templates->size() == 20; }));
  EXPECT_EQ(page->logic()->state.templates->size(), 20);
  page->logic()->update();
  EXPECT_EQ(page->carousel()->count(), 20);

  LogCapture logs;
  page->carousel()->animateToPage(1);
  ASSERT_TRUE(settleUntil([&] { return page->logic()->state.currentIndex == 1; }));
  EXPECT_TRUE(logs.contains(QStringLiteral("视频舞蹈秀模板页面 滚动 1, ")));

  // Near the end of the list the pager asks the tab, whose answer grows the carousel.
  page->carousel()->jumpToPage(17);
  ASSERT_TRUE(settleUntil([&] { return page->logic()->state.loadState == kPagerLoaded; }));
  EXPECT_EQ(tab->logic()->state.templates->size(), 30);
  EXPECT_EQ(page->carousel()->count(), 30);
  // Page 2 was asked for by the grid and page 3 by the pager. Both go through the tab's one page
  // number, so no page is fetched twice.
  EXPECT_EQ(sentPages(), QStringList({"1", "2", "3"}));
}

TEST_F(DancePagerTest, TheFirstExampleIsChosenAtStart) {
  // Emptied first, so the address read back further down can only have been stored by this pager.
  Prefs::instance().setText(kDanceShowExampleKey, QString());
  DanceTemplateTab* tab = openTab();
  ASSERT_NE(tab, nullptr);
  DanceTemplatePagerPage* page = openPagerAt(tab, 0);
  ASSERT_NE(page, nullptr);
  const QString first = DanceStudio::examplePicture(0, backend.baseUrl());
  ASSERT_TRUE(settleUntil([&] { return page->logic()->state.pickedPicture.get().image == first; }));
  advance(400);
  EXPECT_EQ(page->logic()->state.submitData.image_url, first);
  EXPECT_EQ(Prefs::instance().getText(kDanceShowExampleKey), first);
  EXPECT_DOUBLE_EQ(page->exampleStripOffset(), 0);
  ASSERT_NE(page->exampleThumb(0), nullptr);
  EXPECT_NE(page->exampleThumb(2), nullptr);

  router->back();
  ASSERT_TRUE(settleUntil([&] { return top<DanceTemplateTab>() != nullptr; }));
  // The first pager stored its choice. It is cleared again so that the last check shows a pager
  // without examples stores nothing.
  Prefs::instance().setText(kDanceShowExampleKey, QString());
  DanceTemplatePagerPage* bare = openPagerOn(4, 0);
  ASSERT_NE(bare, nullptr);
  EXPECT_TRUE(bare->logic()->state.examples.isEmpty());
  advance(100);
  EXPECT_TRUE(bare->logic()->state.pickedPicture.get().image.isEmpty());
  EXPECT_TRUE(Prefs::instance().getText(kDanceShowExampleKey).isEmpty());
}

TEST_F(DancePagerTest, TallWideWindowCardsAre480PixelsHighAndNeighboursScaled) {
  AppLogic::ensureRegistered()->state.isWideLayout = true;
  resizeWindow(1400, 2000);
  DanceTemplatePagerPage* page = openPagerOn(6, 2);
  ASSERT_NE(page, nullptr);
  advance(50);
  EXPECT_DOUBLE_EQ(page->carouselHeight(), 480);
  // The width follows from the height by a fixed ratio: 0.56202 * 480 is about 269.77.
  EXPECT_NEAR(page->cardBox().width(), 0.562019758507135 * 480, 1e-6);
  Carousel* c = page->carousel();
  EXPECT_LE(c->width(), qRound(su(1200)));
  // The same fraction serves twice: as the share of the carousel's width one page takes, and as
  // the scale at which the neighbours are drawn. A change to the card's width therefore also
  // changes the neighbours' height.
  const double f = page->cardBox().width() / std::min(double(c->width()), su(900));
  EXPECT_NEAR(c->viewportFraction(), f, 1e-9);
  ASSERT_NE(c->item(2), nullptr);
  ASSERT_NE(c->item(3), nullptr);
  EXPECT_NEAR(c->item(2)->height(), 480, 1);
  EXPECT_NEAR(c->item(3)->height(), 480 * f, 1.5) << "a neighbour is drawn at the scale f";
  EXPECT_NEAR(c->item(2)->width(), c->width() * f, 1.5);

  AppLogic::ensureRegistered()->state.isWideLayout = false;
  resizeWindow(1200, 800);
  EXPECT_GT(page->carouselHeight(), 0);
}

TEST_F(DancePagerTest, OnlyTheCardOnShowPlaysAndAGoneCardLogs) {
  DanceTemplatePagerPage* page = openPagerOn(8, 0);
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(settleUntil([&] { return page->card(0) && page->card(0)->isVideoReady(); }));
  advance(600);
  // Cards far from the current one are not built and a card may have no video yet, so both are
  // checked before asking whether it plays.
  auto playing = [&](int i) { return page->card(i) && page->card(i)->video() && page->card(i)->video()->isPlaying(); };
  EXPECT_TRUE(playing(0));
  EXPECT_FALSE(playing(1));
  page->carousel()->animateToPage(1);
  ASSERT_TRUE(settleUntil([&] { return playing(1); }));
  EXPECT_FALSE(playing(0));
  EXPECT_FALSE(page->card(1)->cover()->isVisible()) << "the cover goes once the video is ready";

  LogCapture logs;
  // Going from 1 to 6 leaves card 1 well out of reach, so it is destroyed, and its log line is the
  // sign of that.
  page->carousel()->jumpToPage(6);
  ASSERT_TRUE(settleUntil([&] { return logs.contains(QStringLiteral("视频模板 销毁 舞蹈模板 1, http")); }));
}

TEST_F(DancePagerTest, FlippingThroughSixtyTemplatesKeepsAtMostThreePlayers) {
  DanceTemplateTab* tab = openTab();
  ASSERT_NE(tab, nullptr);
  DanceTemplatePagerPage* page = openPagerAt(tab, 0);
  ASSERT_NE(page, nullptr);
  // Starts the peak afresh, so the figure printed at the end covers the flipping and not the
  // opening.
  resetPeakResident();
  int most = 0;
  const int total = DanceStudio::kTemplatePages * DanceStudio::kTemplatesPerPage;
  for (int i = 1; i < total; ++i) {
    // The tab delivers ten templates at a time. Going on depends on the pager having asked for the
    // next page early enough, and this waits for it.
    ASSERT_TRUE(settleUntil([&] { return page->carousel()->count() > i; })) << i;
    page->carousel()->animateToPage(i);
    // Forty frames of 16 ms give each card 640 ms. Counting after every frame also catches an
    // extra player that exists only during a slide.
    for (int t = 0; t < 40; ++t) {
      advance(Clock::kFrameMs);
      most = std::max(most, livePlayers());
    }
    ASSERT_EQ(page->logic()->state.currentIndex, i);
  }
  EXPECT_LE(most, 3);
  // The upper limit alone would also hold if no player had ever been made, so this checks that at
  // least one was created per template.
  EXPECT_GE(int(video->named(QStringLiteral("create")).size()), total) << "every template played in turn";
  // Memory figures are printed and not checked, and are left out where they cannot be read.
  if (auto peak = peakResidentBytes()) std::cout << "peak resident while flipping: " << *peak / (1024 * 1024) << " MiB\n";
  if (auto now = residentBytes()) std::cout << "resident after flipping: " << *now / (1024 * 1024) << " MiB\n";
}

}  // namespace
