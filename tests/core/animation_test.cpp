/*
 * Checks the curve, ticker and animation controller on a clock that moves only when a test calls
 * advance(). The frame step is 16 ms, so the expected values follow from counting whole frames: a
 * run samples its progress at 16, 32, 48 ms and so on, and ends on the first frame at or past its
 * duration. Each FakeClock is declared before the ticker or controllers that run on it, so it
 * outlives them. Status and value listeners are tied to a Lifetime, and releasing that detaches
 * them.
 */
#include <gtest/gtest.h>

#include "app/core/animation.h"
#include "app/core/clock.h"
#include "app/core/router.h"

namespace {

// Reference values of the main frame's curve, computed by hand in Python: each segment's
// cubic x(s) = t was solved with Cardano's formula (cmath), then y(s) evaluated.
//   segment 1: (0,0) (0.056,0.024) (0.108,0.3085) (0.198,0.541)
//   segment 2: (0.198,0.541) (0.3655,1.0) (0.5465,0.989) (1,1)
//   f(0.1) = 0.23829278029560247, f(0.5) = 0.9421532023274879
//   flipped(0.5) = 1 - f(0.5) = 0.05784679767251211; flipped(0.802) = 1 - 0.541 = 0.459
//   Cubic(0.35, 0.91, 0.33, 0.97) at 64/260: 0.61678221148125745
TEST(CurveTest, MainFrameCurveMatchesHandComputedPoints) {
  const Curve& nav = Router::navFrameCurve();
  // A flipped curve is 1 - f(1 - t), the same shape run from the other end. At t = 0.802 it reads
  // f(0.198) = 0.541, the join of the two segments, and gives 0.459.
  const Curve back = nav.flipped();
  struct Row {
    const char* name;
    const Curve* curve;
    double t;
    double expected;
  };
  const Row rows[] = {
      {"start", &nav, 0.0, 0.0},
      {"end", &nav, 1.0, 1.0},
      {"join point", &nav, 0.198, 0.541},
      {"first segment", &nav, 0.1, 0.23829278029560247},
      {"second segment", &nav, 0.5, 0.9421532023274879},
      {"flipped, middle", &back, 0.5, 0.05784679767251211},
      {"flipped, at the mirrored join", &back, 0.802, 0.459},
      {"flipped, start", &back, 0.0, 0.0},
      {"flipped, end", &back, 1.0, 1.0},
  };
  for (const Row& r : rows) EXPECT_NEAR(r.curve->transform(r.t), r.expected, 1e-9) << r.name;

  EXPECT_NEAR(Curve::cubic(0.35, 0.91, 0.33, 0.97).transform(64.0 / 260), 0.61678221148125745,
              1e-9);
  EXPECT_NEAR(Curve::easeInOut().transform(0.5), 0.5, 1e-9);  // symmetric control points
  EXPECT_DOUBLE_EQ(Curve::linear().transform(2.0), 1.0);      // clamped
}

// The 50 ms after start() hold three whole frames; the fourth would be due at 64 ms. The 100 ms
// that passed before start() must not show up in the reported times.
TEST(TickerTest, TicksEveryFrameWithTheTimeSinceStart) {
  FakeClock clock;
  QList<qint64> ticks;
  Ticker ticker([&](qint64 ms) { ticks << ms; });
  clock.advance(100);  // not started
  ticker.start();
  clock.advance(50);
  EXPECT_EQ(ticks, (QList<qint64>{16, 32, 48}));
  ticker.stop();
  clock.advance(100);
  EXPECT_EQ(ticks.size(), 3);
  // A stopped ticker has to take its timer off the clock as well, not merely ignore later ticks.
  EXPECT_EQ(clock.pendingTimers(), 0);
}

TEST(AnimationControllerTest, RunsForwardAndBackOnTheClock) {
  FakeClock clock;
  AnimationController a(260);
  Lifetime owner;
  QList<AnimationStatus> statuses;
  int values = 0;
  a.onStatus(owner, [&](AnimationStatus s) { statuses << s; });
  a.onValue(owner, [&] { ++values; });

  a.forward();
  EXPECT_EQ(a.status(), AnimationStatus::forward);
  // 128 ms is eight frames, so the value listener has run eight times and the progress is 128/260.
  clock.advance(128);
  EXPECT_NEAR(a.value(), 128.0 / 260, 1e-12);
  EXPECT_EQ(values, 8);
  // The 260 ms run ends on its 17th frame, at 272 ms. The value is held at exactly 1.0 there, not
  // 272/260.
  clock.advance(200);
  EXPECT_DOUBLE_EQ(a.value(), 1.0);
  EXPECT_TRUE(a.isCompleted());
  EXPECT_FALSE(a.isAnimating());

  a.reverse();
  clock.advance(64);
  EXPECT_NEAR(a.value(), 1 - 64.0 / 260, 1e-12);
  // Turning round midway takes only the share of the duration the distance needs.
  a.forward();
  // The value stands 64/260 below the top, so the way back up takes 64 ms. Three frames (48 ms)
  // leave it running and the fourth completes it.
  clock.advance(48);
  EXPECT_EQ(a.status(), AnimationStatus::forward);
  clock.advance(16);
  EXPECT_TRUE(a.isCompleted());
  a.reverse();
  clock.advance(300);
  EXPECT_TRUE(a.isDismissed());
  EXPECT_EQ(statuses,
            (QList<AnimationStatus>{AnimationStatus::forward, AnimationStatus::completed,
                                    AnimationStatus::reverse, AnimationStatus::forward,
                                    AnimationStatus::completed, AnimationStatus::reverse,
                                    AnimationStatus::dismissed}));
  owner.release();
  // The controller still runs without its listeners; the status list just stays at the seven
  // entries recorded so far.
  a.forward();
  clock.advance(300);
  EXPECT_EQ(statuses.size(), 7);
}

TEST(AnimationControllerTest, CurvedValueKeepsTheDirectionOfTheRunUntilItEnds) {
  FakeClock clock;
  AnimationController a(100);
  // The curve must not be symmetric: a symmetric one equals its own flipped form, and the checks
  // below could not tell which of the two is in use.
  const Curve easeIn = Curve::cubic(0.42, 0, 1, 1);
  a.setCurve(easeIn, easeIn.flipped());
  a.forward();
  clock.advance(48);
  const double v = a.value();
  EXPECT_DOUBLE_EQ(a.curvedValue(), easeIn.transform(v));
  a.reverse();  // no jump: still the forward curve until the run reaches a bound
  EXPECT_DOUBLE_EQ(a.curvedValue(), easeIn.transform(v));
  clock.advance(200);
  EXPECT_TRUE(a.isDismissed());
  a.forward(1.0);  // from the upper bound: completed at once, then backwards
  a.reverse();
  // Two frames of a 100 ms run bring the value from 1 down to 0.68. This run began at a bound, so
  // the reverse curve applies from its start.
  clock.advance(32);
  EXPECT_DOUBLE_EQ(a.curvedValue(), easeIn.flipped().transform(a.value()));
}

TEST(AnimationControllerTest, AnimateToBoundsRepeatAndStop) {
  FakeClock clock;
  AnimationController tabs(200);
  tabs.setBounds(0, 3);  // a tab controller's value runs over tab indexes
  tabs.animateTo(2);
  clock.advance(400);
  EXPECT_DOUBLE_EQ(tabs.value(), 2.0);
  EXPECT_FALSE(tabs.isAnimating());
  // The 100 ms are for this move, whatever share of the 0 to 3 range it covers. Three frames in,
  // the value has gone 0.48 of the way from 2 to 1. The status is reverse because the target lies
  // below the start.
  tabs.animateTo(1, 100, Curve::linear());
  clock.advance(48);
  EXPECT_NEAR(tabs.value(), 2 - 0.48, 1e-12);
  EXPECT_EQ(tabs.status(), AnimationStatus::reverse);
  tabs.stop();
  clock.advance(100);
  EXPECT_NEAR(tabs.value(), 2 - 0.48, 1e-12);

  AnimationController spinner(100);
  spinner.repeat();
  // Ten frames make 160 ms; the whole period drops out and 60 of 100 ms remain.
  clock.advance(160);
  EXPECT_NEAR(spinner.value(), 0.6, 1e-12);  // 1.6 periods in
  EXPECT_TRUE(spinner.isAnimating());
  spinner.stop();
  EXPECT_EQ(clock.pendingTimers(), 0);
}

TEST(AnimationControllerTest, MayBeDestroyedByItsOwnListener) {
  FakeClock clock;
  auto a = std::make_unique<AnimationController>(50);
  Lifetime owner;
  bool ended = false;
  // The listener deletes the controller while that controller is still notifying it, so the
  // controller may not touch its members after the call. The closure must also outlive the
  // deletion, since ended is reached through its captures afterwards.
  a->onStatus(owner, [&](AnimationStatus s) {
    if (s == AnimationStatus::completed) {
      a.reset();
      ended = true;
    }
  });
  a->forward();
  clock.advance(100);
  EXPECT_TRUE(ended);
  EXPECT_EQ(clock.pendingTimers(), 0);

  // A run that has nowhere to go ends inside the call.
  a = std::make_unique<AnimationController>(50);
  a->onStatus(owner, [&](AnimationStatus s) {
    if (s == AnimationStatus::dismissed) a.reset();
  });
  a->forward();
  clock.advance(16);
  // Setting the lower bound reports dismissed from inside setValue(), so the controller is already
  // gone when the call returns. The frame before it moves the value off 0 first.
  a->setValue(0);
  EXPECT_EQ(a, nullptr);
}

}  // namespace
