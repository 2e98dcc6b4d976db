/*
 * Runs a carousel on a fake clock and checks its timed turns, dragging, controller moves, fixed
 * ends and dots. make() builds it with black pages and empties the list of recorded changes; the
 * tests then move the clock or the pages and read the index, the position and that list. The
 * position is a fraction while pages move and a whole number at rest. By default a turn starts
 * every 4000 ms and takes 300 ms.
 */
#include <gtest/gtest.h>

#include <QtGui/QImage>
#include <memory>
#include <vector>

#include "app/core/clock.h"
#include "app/core/units.h"
#include "app/widgets/lists/carousel.h"
#include "tests/widgets/lists_support.h"

namespace {

// A black page.
class BlackPage final : public QWidget {
 public:
  // On black, the grey value of a white dot is its opacity: 60 % reads as 0.6 x 255 = 153.
  BlackPage() {
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::black);
    setPalette(p);
  }
};

class CarouselTest : public ::testing::Test {
 protected:
  void SetUp() override { Units::setScale(1.0); }

  void make(int count, CarouselOptions options = {}) {
    carousel = std::make_unique<Carousel>(options);
    // The pixel positions in the dot checks and the drag distances count on this size.
    carousel->resize(750, 336);
    carousel->controller()->onPageChanged(life, [this](int i) { changes.push_back(i); });
    carousel->setItems(count, [](int) { return new BlackPage(); });
    carousel->show();
    // Drops whatever was reported during set-up, so `changes` holds only what the test causes.
    changes.clear();
  }
  void advance(int ms) { lists::advance(clock, ms); }

  FakeClock clock;
  Lifetime life;
  std::unique_ptr<Carousel> carousel;
  std::vector<int> changes;
};

TEST_F(CarouselTest, TurnsEveryIntervalAndLoopsForwardFromTheLastPage) {
  make(3);
  advance(3999);
  EXPECT_EQ(carousel->currentIndex(), 0);
  EXPECT_EQ(carousel->position(), 0);
  // The first ms completes the interval and starts the turn; the other 150 bring it half way.
  advance(1 + 150);
  EXPECT_GT(carousel->position(), 0) << "a 300 ms turn under way";
  EXPECT_LT(carousel->position(), 1);
  advance(200);
  EXPECT_EQ(carousel->position(), 1);
  advance(4000);
  EXPECT_EQ(carousel->currentIndex(), 2);

  // From the last page the next turn goes on forwards to the first.
  advance(3800);
  // 12150 ms have passed. Turns start at 4000, 8000 and 12000, counted from start to start, so the
  // third is half done and the position lies between 2 and 3.
  EXPECT_GT(carousel->position(), 2) << "moving on past the last page, not back";
  advance(300);
  EXPECT_EQ(carousel->currentIndex(), 0);
  EXPECT_EQ(carousel->position(), 0) << "back to the page's own place at rest";
  EXPECT_EQ(changes, (std::vector<int>{1, 2, 0}));
  EXPECT_EQ(carousel->controller()->index(), 0);
}

TEST_F(CarouselTest, SingleItemStandsStillWithoutDots) {
  make(1);
  advance(20000);
  EXPECT_EQ(carousel->position(), 0);
  EXPECT_TRUE(changes.empty());
  const QImage shot = carousel->grab().toImage();
  // The middle of the dot row, where a lone bar would be centred.
  EXPECT_EQ(QColor(shot.pixel(375, 336 - 13)), QColor(Qt::black)) << "no dots";
}

TEST_F(CarouselTest, StopAndStartTheClock) {
  make(3);
  carousel->stop();
  advance(10000);
  EXPECT_TRUE(changes.empty());
  carousel->start();
  // Covers a whole interval of 4000 and a turn of 300. Just one change follows, so the time spent
  // stopped is not made up.
  advance(4400);
  EXPECT_EQ(changes, std::vector<int>{1});
}

TEST_F(CarouselTest, HoldingThePagesPausesTheClock) {
  make(3);
  advance(3000);
  // A negative distance moves towards the next page: 100 of 750 is about 0.13 of a page.
  carousel->dragBy(-100);
  advance(5000);
  EXPECT_TRUE(changes.empty()) << "no turn while held";
  carousel->releaseDrag();  // short of half way: back to page 0
  advance(400);
  EXPECT_EQ(carousel->position(), 0);
  // 400 + 3500 = 3900 ms since the release, just short of an interval; the next 900 pass it and
  // finish the turn.
  advance(3500);
  EXPECT_TRUE(changes.empty()) << "the interval starts again at the release";
  advance(900);
  EXPECT_EQ(changes, std::vector<int>{1});

  // 500 of 750 is 0.67 of a page, so the release goes on instead of back.
  carousel->dragBy(-500);  // past half way to page 2
  carousel->releaseDrag();
  advance(400);
  EXPECT_EQ(carousel->currentIndex(), 2);
}

TEST_F(CarouselTest, ControllerMovesTheShortWayRound) {
  make(5);
  // Forwards would be four pages and backwards is one, so the position runs below 0 before it
  // rests at 4.
  carousel->controller()->animateToPage(4);
  advance(150);
  EXPECT_LT(carousel->position(), 0) << "0 to 4 of 5 goes one page back";
  advance(200);
  EXPECT_EQ(carousel->currentIndex(), 4);
  carousel->controller()->jumpToPage(2);
  // No time passes before this check: a jump takes effect at once, unlike animateToPage().
  EXPECT_EQ(carousel->position(), 2);
  EXPECT_EQ(carousel->controller()->index(), 2);
}

TEST_F(CarouselTest, WithoutLoopingTheEndsHold) {
  CarouselOptions options;
  options.loop = false;
  options.autoPlay = false;
  make(3, options);
  carousel->dragBy(300);  // towards a page before the first
  EXPECT_EQ(carousel->position(), 0);
  carousel->releaseDrag();
  carousel->controller()->animateToPage(2);
  advance(400);
  // Without looping, next() on the last page still returns to the first; only dragging past an end
  // is held.
  carousel->next();
  advance(400);
  EXPECT_EQ(carousel->currentIndex(), 0) << "the turn after the last goes back to the first";
  advance(20000);
  EXPECT_EQ(carousel->currentIndex(), 0) << "no clock";
}

// Dots at the bottom centre, 10 above the edge: a 22 x 6 white bar for the current page and
// 6 x 6 dots of 60 % white, 6 apart. Three pages: 22 + 2 x (6 + 6) = 46 wide, from x = 352.
TEST_F(CarouselTest, DotsShowTheCurrentPage) {
  make(3);
  const int y = 336 - 10 - 3;
  // Grabs anew at each call, so reads after the jump see the new dots. The fake clock stands
  // still, so no timed turn can move them in between.
  auto grey = [&](int x) { return qGray(carousel->grab().toImage().pixel(x, y)); };
  // At first the bar fills x 352 to 373 and the dots 380 to 385 and 392 to 397. After the jump the
  // first dot fills 352 to 357 and the bar 364 to 385.
  EXPECT_EQ(grey(353), 255);
  EXPECT_EQ(grey(370), 255) << "the bar is 22 wide";
  EXPECT_EQ(grey(377), 0) << "6 apart";
  EXPECT_NEAR(grey(383), 153, 2) << "the next dot at 60 %";
  EXPECT_NEAR(grey(395), 153, 2);
  EXPECT_EQ(grey(400), 0);
  carousel->jumpToPage(1);
  EXPECT_NEAR(grey(355), 153, 2) << "the first page is a dot now";
  EXPECT_EQ(grey(365), 255) << "the bar moved to the second place (from 364)";
  EXPECT_EQ(grey(380), 255);
}

}  // namespace
