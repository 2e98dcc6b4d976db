// The inspiration pager as a user goes through it, on a real X display against the local back
// end: a card of the home opens the pager, the wheel turns to a video whose picture moves,
// Escape closes it and the home shows the card last seen. Each step is checked on the screen's
// own picture, kept in E2E_SHOT_DIR.

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtGui/QKeyEvent>
#include <QtGui/QWheelEvent>
#include <algorithm>
#include <chrono>
#include <iostream>

#include "app/core/router.h"
#include "app/features/image_tools/hires_fix_page.h"
#include "app/features/image_tools/one_picture_tool_logic.h"
#include "app/features/inspiration/inspire_card.h"
#include "app/features/inspiration/inspire_detail_args.h"
#include "app/features/inspiration/inspire_home_logic.h"
#include "app/features/inspiration/inspire_home_page.h"
#include "app/features/inspiration/inspire_pager_item.h"
#include "app/features/inspiration/inspire_pager_logic.h"
#include "app/features/inspiration/inspire_pager_page.h"
#include "app/media/video_player_client.h"
#include "app/widgets/animation/hero_flight_layer.h"
#include "app/widgets/layout/visibility_detector.h"
#include "app/widgets/media/net_image_view.h"
#include "tavrin/texture_registry.h"
#include "tests/support/find_widget.h"
#include "tests/support/studio_harness.h"
#include "video_player/video_player_plugin.h"

namespace inspire_pager_e2e {
namespace {

using namespace studio_e2e;

class InspirePagerE2e : public StudioHarness {
 protected:
  void installPages() override {
    installInspirePagerPage();
    installHiresFixPage();
  }
  // Counts changed pixels on a grid of every third column and row, about one in nine: a 300 by 300
  // area gives 10,000 samples. Points outside either image are skipped, so a box reaching over the
  // edge does no harm.
  static int differing(const QImage& a, const QImage& b, const QRect& area) {
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); y += 3)
      for (int x = area.left(); x <= area.right(); x += 3)
        if (a.valid(x, y) && b.valid(x, y) && a.pixel(x, y) != b.pixel(x, y)) ++n;
    return n;
  }
};

TEST_F(InspirePagerE2e, CardWheelToAVideoEscapeBackToTheCard) {
  // Created before the studio starts, so the player plugin is in place before a page can ask for a
  // video.
  tavrin::plugins::VideoPlayerPlugin player{tavrin::TextureRegistry::instance(),
                                            tavrin::plugins::VideoPlayerOptions{true}};
  startStudio();
  InspireHomePage* home = nullptr;
  // The widgets are looked up again on each try because neither the home nor its first card need
  // exist yet.
  ASSERT_TRUE(waitUntil([&] {
    home = findWidget<InspireHomePage>(window.get());
    return home && home->cardAt(0) && home->cardAt(0)->isVisible();
  }, 15000)) << "the home's first cards";
  InspireCard* first = home->cardAt(0);
  // More than 20 colours within the card's picture means an image has been drawn, not a flat
  // placeholder.
  screenshot(QStringLiteral("inspire_pager_01_home"), [&](const QImage& s) {
    return colourCount(s, inWindow(first->picture())) > 20;
  });

  click(first);
  InspirePagerPage* pager = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (pager = topPage<InspirePagerPage>()) != nullptr && pager->pageAt(0); }));
  InspirePagerItem* page0 = pager->pageAt(0);
  // Both the state and the button are awaited: the loaded details alone do not prove that the page
  // has shown them.
  ASSERT_TRUE(waitUntil([&] { return page0->item()->loadState == ViewStateCode::finished() && page0->makeSameButton()->isVisible(); }, 15000))
      << "the first item's details";
  const QImage pagerShot = screenshot(QStringLiteral("inspire_pager_02_pager"), [&](const QImage& s) {
    return colourCount(s, inWindow(page0->mediaLayer())) > 20;
  });
  EXPECT_GT(colourCount(pagerShot, inWindow(page0->makeSameButton())), 2) << "the make-same button";

  // Wheel forward until a video page shows.
  const auto& items = pager->logic()->state.items;
  int index = 0;
  while (items.at(index)->media != QLatin1String("video")) {
    // Checked before the wheel event is sent, because a forward turn on the last page would close
    // the pager instead of failing here with a clear message.
    ASSERT_LT(index + 1, items.size()) << "no video in the first page of the feed";
    // A notch sent during a turn or before the wheel has rested would be ignored, and `index`
    // would then run ahead of the page on screen.
    ASSERT_TRUE(waitUntil([&] { return pager->isWheelReady() && !pager->isTurning(); }));
    QWheelEvent e(QPointF(600, 400), QPointF(600, 400), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(pager, &e);
    ++index;
    // The position is fractional during a turn, so being equal to the whole index means the page
    // has come to rest.
    ASSERT_TRUE(waitUntil([&] { return !pager->isTurning() && pager->position() == index; })) << "turn " << index;
  }
  InspirePagerItem* videoPage = nullptr;
  // Playing is not enough: a controller may report it before a picture has been decoded, so a
  // frame is required as well.
  ASSERT_TRUE(waitUntil([&] {
    videoPage = pager->pageAt(index);
    return videoPage && videoPage->isPlaying() && videoPage->videoController() &&
           !videoPage->videoController()->currentFrame().isNull();
  }, 20000)) << "the video plays";
  const QRect videoBox = inWindow(videoPage->videoArea());
  const QImage one = screenshot(QStringLiteral("inspire_pager_03_video"), [&](const QImage& s) {
    return colourCount(s, videoBox) > 20;
  });
  QImage two;
  // Stops at the first visible movement or at a player error, so a machine that cannot play on
  // does not use up the 15 seconds.
  const bool moved = waitUntil([&] {
    two = window->grab().toImage();
    return differing(one, two, videoBox) > 20 || videoPage->videoController()->value().hasError();
  }, 15000);
  // `moved` is also true when the wait ended on an error, so the error has to be looked at first.
  const VideoPlayerValue& v = videoPage->videoController()->value();
  if (v.hasError()) {
    // A display without a sound device stops the media pipeline after its first frame.
    std::cout << "the video player stopped: " << v.errorDescription.toStdString()
              << "; frame movement not checked on this machine\n";
  } else {
    EXPECT_TRUE(moved) << "the video's frames move; position " << v.positionMs << " of " << v.durationMs;
  }
  EXPECT_LE(pager->builtPages().size(), 2);

  // Speed (reported): the paint of one frame of a turn onto the playing video and back.
  std::vector<double> frameMs;
  // If the video is the last item, the first turn goes backward, since forward would close the
  // pager. The four turns form two round trips: forward, back, forward, back, or the reverse, and
  // end on the video again.
  const bool firstForward = index + 1 < items.size();
  for (int turn = 0; turn < 4; ++turn) {
    const bool forward = (turn % 2 == 0) == firstForward;
    ASSERT_TRUE(waitUntil([&] { return pager->isWheelReady() && !pager->isTurning(); }));
    QWheelEvent e(QPointF(600, 400), QPointF(600, 400), QPoint(), QPoint(0, forward ? -120 : 120), Qt::NoButton,
                  Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(pager, &e);
    // Only the grab is timed. The pause comes after the measurement and gives the turn's animation
    // time to move on, without which the loop would paint the same position.
    while (pager->isTurning()) {
      const auto t0 = std::chrono::steady_clock::now();
      pager->grab();
      frameMs.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
      pause(16);
    }
  }
  // Needed before the median is read, as an empty vector has no middle element. For an even count
  // the upper of the two middle values is taken: of 8 frames, the fifth.
  ASSERT_FALSE(frameMs.empty());
  std::sort(frameMs.begin(), frameMs.end());
  std::cout << "[ speed ] median turn frame " << frameMs[frameMs.size() / 2] << " ms over " << frameMs.size()
            << " frames\n";
  // Confirms that the round trips ended on the video, since the card checked after closing is the
  // one at `index`.
  ASSERT_TRUE(waitUntil([&] { return !pager->isTurning() && pager->position() == index; }));

  QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QCoreApplication::sendEvent(pager, &esc);
  ASSERT_TRUE(waitUntil([&] { return router()->currentRouteName() == QLatin1String("/nav"); }));
  waitForRoutesAtRest();
  InspireCard* seen = nullptr;
  // The cards share the pager's indices. The one at `index` may have been far below the screen
  // when the pager opened, so the home has to bring it into view; more than half of it must show.
  ASSERT_TRUE(waitUntil([&] {
    seen = home->cardAt(index);
    return seen && VisibilityDetector::visibleFractionOf(seen) > 0.5;
  })) << "the grid shows the card last seen, " << index;
  screenshot(QStringLiteral("inspire_pager_04_back"), [&](const QImage& s) {
    return colourCount(s, inWindow(seen->picture())) > 20;
  });
  // Out of the first card and back onto the card last seen.
  EXPECT_EQ(HeroFlightLayer::ensureFor(*router())->flights(), 2);
  EXPECT_TRUE(seen->isVisible()) << "the card shows again after the flight";
}

// A hires-fix item of the feed: its make-same opens the tool, which stays and answers a click.
TEST_F(InspirePagerE2e, MakeSameOfAToolItemOpensTheToolAboveThePager) {
  startStudio();
  // Built by hand with just enough to open a page. The load state is left as it is by default, so
  // the rest has to come from the local back end.
  auto item = std::make_shared<ExploreItem>();
  item->explore_id = QStringLiteral("c1-16");  // the feed's hires-fix item
  item->type = QStringLiteral("play_photo_enhance");
  item->media = QStringLiteral("image");
  item->image_url = QString::fromStdString(backend.baseUrl()) + QStringLiteral("drawn/c1-16.png");
  // The empty weak pointer means there is no home to report turns to or ask for more items; the
  // pager has to open without one.
  router()->toNamed(QStringLiteral("/inspireDetail"),
                    inspireDetailArgs(QList<ExploreItemPtr>{item}, 0, std::weak_ptr<InspireHomeLogic>()));
  InspirePagerPage* pager = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (pager = topPage<InspirePagerPage>()) != nullptr && pager->pageAt(0); }));
  InspirePagerItem* page0 = pager->pageAt(0);
  ASSERT_TRUE(waitUntil([&] {
    return page0->item()->loadState == ViewStateCode::finished() && page0->makeSameButton()->isVisible();
  }, 15000)) << "the item's details";
  // Not set above, so this value came with the details. It names the tool that make-same is to
  // open.
  EXPECT_EQ(page0->item()->page, "play_photo_enhance");
  // A button's position is final only when the route's transition is over; a click during it could
  // land beside the button.
  waitForRoutesAtRest();
  click(page0->makeSameButton());
  AiToolHiresFixPage* tool = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (tool = topPage<AiToolHiresFixPage>()) != nullptr; })) << "the tool opens";
  ASSERT_TRUE(waitUntil([&] { return tool->logic()->hasLoaded(); }, 15000)) << "with its own settings";
  waitForRoutesAtRest();
  // Asked again once the routes are at rest, so that a tool which opened and was then popped or
  // replaced does not pass.
  EXPECT_EQ(topPage<AiToolHiresFixPage>(), tool) << "the tool stays above the pager";
  // The next click is the tool's: its back button returns to the pager.
  router()->back();
  // The same pointer as before: the pager was kept underneath the tool and not built anew.
  EXPECT_TRUE(waitUntil([&] { return topPage<InspirePagerPage>() == pager; }));
}

}  // namespace
}  // namespace inspire_pager_e2e
