/*
 * Drives small widgets with fake time and synthetic mouse events and checks their numbers:
 * animation values, geometry, reported changes and logged lines. The base fixture owns the clock
 * and sets the scale to 0.5; its two subclasses add a draggable box in an area and a queue of
 * scripted poll answers. A test builds a widget, moves the clock and reads the state back at once,
 * so times have to rise within a test. Several tests delete a widget while a timer or an answer is
 * pending, then run the clock on to show that no callback comes.
 */
#include <gtest/gtest.h>

#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <deque>
#include <stdexcept>

#include "app/core/animation.h"
#include "app/core/clock.h"
#include "app/core/log.h"
#include "app/core/task.h"
#include "app/core/units.h"
#include "app/paint/colors.h"
#include "app/paint/hero_flight.h"
#include "app/widgets/animation/creating_animation.h"
#include "app/widgets/animation/looping_animations.h"
#include "app/widgets/animation/sliding_panel.h"
#include "app/widgets/controls/app_checkbox.h"
#include "app/widgets/controls/confirm_switch.h"
#include "app/widgets/controls/example_button.h"
#include "app/widgets/controls/sliding_segmented_control.h"
#include "app/widgets/controls/timed_progress_bar.h"
#include "app/widgets/controls/toggle_switch.h"
#include "app/widgets/controls/type_tab_bar.h"
#include "app/widgets/effects/pulse_rings.h"
#include "app/widgets/layout/drag_move_box.h"
#include "app/widgets/layout/layout_reporter.h"
#include "app/widgets/lists/empty_view.h"
#include "app/widgets/media/sparkle_compare_view.h"
#include "app/widgets/text/code_block_frame.h"

namespace {

// Time on a FakeClock, half-size screen units (so a missing su() shows), light theme.
class SmallWidgetsTest : public ::testing::Test {
 protected:
  // The scale is shared by the whole process, so the value found here is put back in TearDown. The
  // theme is reset there too, since one test turns it dark.
  void SetUp() override {
    previousScale_ = Units::scale();
    Units::setScale(0.5);
  }
  void TearDown() override {
    Units::setScale(previousScale_);
    setDarkTheme(false);
  }
  // Moves the clock to `ms` after the test's start.
  void advanceTo(qint64 ms) { clock.advance(ms - clock.nowMs()); }

  // No widget is handed this clock, yet their timers and animations follow it. Times that are
  // multiples of 16 ms fall on a frame, so tests can ask for exact values there, while a time such
  // as 500 needs a tolerance.
  FakeClock clock;
  double previousScale_ = 1;
};

QWidget* fixedBox(int w, int h) {
  auto* box = new QWidget;
  box->setFixedSize(w, h);
  return box;
}

// A press or release carries the left button and a move carries none; buttons is the state after
// the event, so a drag passes LeftButton and a release NoButton. sendEvent goes straight to w and
// returns once the event is handled: no child is looked up, and the result can be read on the next
// line.
void sendMouse(QWidget* w, QEvent::Type type, QPointF local, Qt::MouseButtons buttons) {
  QMouseEvent e(type, local, w->mapToGlobal(local), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                buttons, Qt::NoModifier);
  QCoreApplication::sendEvent(w, &e);
}

// ---- sparkle compare view

TEST_F(SmallWidgetsTest, CompareViewSweepsPausesForTheDragAndResumes) {
  const Curve sweep = Curve::cubic(0.645, 0.045, 0.355, 1.0);
  SparkleCompareView view(new QWidget, new QWidget, 200, 100, 80);
  EXPECT_EQ(view.fraction.get(), 0.5) << "middle before the first sweep frame";
  advanceTo(500);
  // A sweep takes 2000 ms, so 500 ms is a quarter of the way.
  EXPECT_NEAR(view.controller().value(), 0.25, 0.01);
  EXPECT_NEAR(view.fraction.get(), sweep(view.controller().value()), 1e-9);
  // The handle is su(100) wide, 50 pixels at this scale, and centred on the divider: at fraction
  // 0.5 its left edge would be 100 - 25 = 75.
  EXPECT_EQ(view.dividerHandleGeometry().left(), qRound(view.fraction.get() * 200 - su(100) / 2));
  advanceTo(2500);
  EXPECT_EQ(view.controller().status(), AnimationStatus::reverse) << "forward and back";
  EXPECT_NEAR(view.controller().value(), 0.75, 0.01);

  view.panUpdate(50);
  view.panEnd();
  EXPECT_FALSE(view.isDragging()) << "moves without a start are ignored";
  view.panStart();
  const double held = view.fraction.get();
  advanceTo(3000);
  EXPECT_EQ(view.fraction.get(), held) << "the sweep pauses while dragging";
  // Deltas are pixels over a width of 200, and the fraction is clamped to 0..1. The overshoot is
  // forgotten: after the clamp at 0, 60 pixels give exactly 60 / 200 = 0.3.
  view.panUpdate(1000);
  EXPECT_EQ(view.fraction.get(), 1.0);
  view.panUpdate(-5000);
  EXPECT_EQ(view.fraction.get(), 0.0);
  view.panUpdate(60);
  EXPECT_DOUBLE_EQ(view.fraction.get(), 0.3);

  // On release the controller takes the dragged fraction as its linear value and the curve is
  // applied to it again, so the divider jumps from 0.3 to about 0.13.
  view.panEnd();
  EXPECT_NEAR(view.fraction.get(), sweep(0.3), 1e-9);
  EXPECT_NEAR(view.fraction.get(), 0.13, 0.01) << "the curved value of 0.3";
  advanceTo(3000 + 1420);  // 0.7 of 2 s to the right edge
  EXPECT_EQ(view.fraction.get(), 1.0);
  EXPECT_EQ(view.controller().status(), AnimationStatus::reverse);
  advanceTo(3000 + 1420 + 2020);  // back to the left edge, then the sweep resumes
  EXPECT_EQ(view.controller().status(), AnimationStatus::forward);
  EXPECT_LT(view.fraction.get(), 0.05);
  advanceTo(3000 + 1420 + 2020 + 1000);
  EXPECT_GT(view.fraction.get(), 0.4);
}

TEST_F(SmallWidgetsTest, CompareViewHandleIgnoresVerticalDrags) {
  SparkleCompareView view(new QWidget, new QWidget, 200, 100, 80);
  view.show();
  QWidget* handle = view.childAt(view.dividerHandleGeometry().center());
  ASSERT_NE(handle, nullptr);
  const QPointF c = QRectF(handle->rect()).center();
  sendMouse(handle, QEvent::MouseButtonPress, c, Qt::LeftButton);
  EXPECT_TRUE(view.isDragging());
  sendMouse(handle, QEvent::MouseMove, c + QPointF(0, 40), Qt::LeftButton);
  EXPECT_EQ(view.fraction.get(), 0.5);
  sendMouse(handle, QEvent::MouseMove, c + QPointF(20, 40), Qt::LeftButton);
  EXPECT_DOUBLE_EQ(view.fraction.get(), 0.6);
  sendMouse(handle, QEvent::MouseButtonRelease, c + QPointF(20, 40), Qt::NoButton);
  EXPECT_FALSE(view.isDragging());
}

// ---- confirm switch

TEST_F(SmallWidgetsTest, ConfirmSwitchFlipsAtOnceAndBackUnlessConfirmed) {
  // asked is the state passed to the callback and finally the state once the answer is in; both
  // use 1 for on and 0 for off.
  struct Row {
    const char* name;
    bool start;
    bool answer;
    int asked;
    int finally;
  };
  const Row rows[] = {
      {"off, refused: flips and flips back", false, false, 1, 0},
      {"off, confirmed: stays on", false, true, 1, 1},
      {"on, refused: back on", true, false, 0, 1},
  };
  for (const Row& r : rows) {
    std::vector<int> asked;
    Completer<bool> answer;
    ConfirmSwitch sw(r.start, [&](int c) {
      asked.push_back(c);
      return answer.task();
    });
    sw.tap();
    EXPECT_EQ(sw.checked(), r.start ? 0 : 1) << r.name << ": flips at once";
    EXPECT_EQ(asked, std::vector<int>{r.asked}) << r.name;
    // Completing the task resumes the waiting switch before this call returns, so the final state
    // can be read without moving the clock. A refusal restores the state from before the tap.
    answer.complete(r.answer);
    EXPECT_EQ(sw.checked(), r.finally) << r.name;
  }
}

TEST_F(SmallWidgetsTest, ConfirmSwitchKnobSlidesInAndSurvivesALateAnswer) {
  // A switch that starts on still slides over from the off position. The knob covers 16 pixels
  // evenly in 100 ms: 48 ms give 7.68, and 112 is the first frame past the end.
  ConfirmSwitch on(true, [](int) { return Task<bool>::ready(true); });
  EXPECT_EQ(on.knobOffset(), 0) << "starts at the left";
  advanceTo(48);
  EXPECT_NEAR(on.knobOffset(), 16 * 0.48, 0.01);
  advanceTo(112);
  EXPECT_EQ(on.knobOffset(), 16);

  Completer<bool> answer;
  auto* sw = new ConfirmSwitch(false, [&](int) { return answer.task(); });
  sw->tap();
  delete sw;
  answer.complete(false);  // the switch has gone: nothing to flip back
  SUCCEED();
}

// ---- drag-move box

class DragMoveBoxTest : public SmallWidgetsTest {
 protected:
  // A 40 x 20 box in a 300 x 200 area, its initial offset (10, 30): placed at (10, 40).
  DragMoveBox* makeBox(LockType lock) {
    // Replacing area_ destroys the area of an earlier call, so a box from that call must not be
    // used afterwards.
    area_ = std::make_unique<QWidget>();
    area_->resize(300, 200);
    child_ = fixedBox(40, 20);
    auto* box = new DragMoveBox(QStringLiteral("title"), child_, lock, QPointF(10, 30),
                                [this] { ++taps; }, [this](QPointF p) { moves << p; }, area_.get());
    area_->show();
    return box;
  }
  std::unique_ptr<QWidget> area_;
  QWidget* child_ = nullptr;
  QList<QPointF> moves;
  int taps = 0;
};

TEST_F(DragMoveBoxTest, PlacedAfterTheFirstLayoutFromTheInitialOffset) {
  LogCapture logs;
  DragMoveBox* box = makeBox(LockType::unknown);
  // The box size is unknown until the frame after the first layout, and without it neither the
  // start position nor the limits can be worked out.
  box->panUpdate({30, 0});
  EXPECT_TRUE(moves.isEmpty()) << "nothing moves before the size is known";
  advanceTo(16);
  ASSERT_TRUE(box->boxSize());
  EXPECT_EQ(*box->boxSize(), QSizeF(40, 20));
  EXPECT_EQ(box->shownOffset.get(), QPointF(10, 40));
  EXPECT_EQ(box->pos(), QPoint(10, 40));
  EXPECT_EQ(moves, QList<QPointF>{QPointF(10, 30)}) << "reported less half the height";
  EXPECT_TRUE(logs.contains(QStringLiteral("DragMoveBox build title")));
  EXPECT_TRUE(logs.contains(QStringLiteral("DragMoveBox _initOffset false title 30, 10")));
}

TEST_F(DragMoveBoxTest, LimitSnapPauseAndLocks) {
  // Deltas are relative to the position so far. afterMs passes before the next step, so it sets
  // the gap that a pause is measured against.
  struct Step {
    QPointF delta;
    int afterMs;  // clock advance after the step
  };
  struct Row {
    const char* name;
    LockType lock;
    std::vector<Step> steps;
    QPointF shown;
  };
  // Traced from the start at (10, 40): the far limits are 300 - 40 = 260 and 200 - 20 = 180; (-7,
  // -37) ends at (3, 3), near enough to snap to 0; (-4, 0) ends at x 6 and stays. A zero delta
  // starts an 80 ms pause in which moves add up unseen, so 20 and later 1 show as 10 + 21 = 31.
  const Row rows[] = {
      {"past the right and bottom edges: stops at them", LockType::unknown, {{{1000, 1000}, 0}}, {260, 180}},
      {"past the top left: stops at 0", LockType::unknown, {{{1000, 1000}, 0}, {{-5000, -5000}, 0}}, {0, 0}},
      {"3 px from home on both axes: snaps", LockType::unknown, {{{-7, -37}, 0}}, {0, 0}},
      {"6 px from home: stays", LockType::unknown, {{{-4, 0}, 0}}, {6, 40}},
      {"still pointer pauses; moves meanwhile count but do not show",
       LockType::unknown, {{{0, 0}, 0}, {{20, 0}, 0}}, {10, 40}},
      {"after 80 ms the next move shows them", LockType::unknown, {{{0, 0}, 0}, {{20, 0}, 80}, {{1, 0}, 0}}, {31, 40}},
      {"79 ms is still paused", LockType::unknown, {{{0, 0}, 79}, {{20, 0}, 0}}, {10, 40}},
      {"lockX moves only vertically", LockType::lockX, {{{30, 30}, 0}}, {10, 70}},
      {"lockY moves only horizontally", LockType::lockY, {{{30, 30}, 0}}, {40, 40}},
      {"lockAll does not move", LockType::lockAll, {{{30, 30}, 0}}, {10, 40}},
  };
  for (const Row& r : rows) {
    moves.clear();
    DragMoveBox* box = makeBox(r.lock);
    // The first frame places the box; steps taken before it would be dropped.
    clock.advance(16);
    for (const Step& s : r.steps) {
      box->panUpdate(s.delta);
      clock.advance(s.afterMs);
    }
    EXPECT_EQ(box->shownOffset.get(), r.shown) << r.name;
    // moves is not empty here even under lockAll, because the first placement reports (10, 30).
    EXPECT_EQ(moves.last(), r.shown - QPointF(0, 10)) << r.name;
    clock.advance(200);
  }
}

TEST_F(DragMoveBoxTest, MouseDragTapsAndRelayoutPlacesAgainWithinLimits) {
  DragMoveBox* box = makeBox(LockType::unknown);
  clock.advance(16);
  sendMouse(box, QEvent::MouseButtonPress, {5, 5}, Qt::LeftButton);
  EXPECT_EQ(taps, 1);
  sendMouse(box, QEvent::MouseMove, {25, 5}, Qt::LeftButton);
  EXPECT_EQ(box->shownOffset.get(), QPointF(30, 40));
  sendMouse(box, QEvent::MouseButtonRelease, {25, 5}, Qt::NoButton);
  // A taller child: placed again from the initial offset, now limited to the area.
  child_->setFixedSize(40, 150);
  // The new fixed size posts a layout request, which has to be delivered before the frame that
  // places the box again.
  QApplication::processEvents();
  clock.advance(16);
  EXPECT_EQ(box->shownOffset.get(), QPointF(10, 50)) << "30 + 75 limited to 200 - 150";
  // The report takes off half of the new height: 50 - 75 = -25. The earlier drag to x 30 is
  // dropped.
  EXPECT_EQ(moves.last(), QPointF(10, -25));
}

// ---- timed progress bar

TEST_F(SmallWidgetsTest, TimedProgressFixedRun) {
  int ended = 0;
  TimedProgressAnimation bar(400, Qt::red, Qt::white, [&] { ++ended; });
  EXPECT_EQ(bar.percentText(), QStringLiteral("0%"));
  EXPECT_DOUBLE_EQ(bar.tagRect().left(), bar.barRect().left() - su(42.5));
  struct Row {
    int atMs;
    const char* text;
    int ended;
  };
  // The run has three parts: 60% evenly in 3000 ms, the other 40% in 500 ms, then a 300 ms wait
  // before the callback. At 1504 ms, 0.6 * 1504 / 3000 is 0.30; at 3256 ms, 0.6 + 0.4 * 256 / 500
  // is 0.80.
  const Row rows[] = {
      {1504, "30%", 0}, {3000, "60%", 0},  {3256, "80%", 0},  {3512, "100%", 0},
      {3799, "100%", 0}, {3800, "100%", 1}, {9000, "100%", 1},
  };
  for (const Row& r : rows) {
    advanceTo(r.atMs);
    EXPECT_EQ(bar.percentText(), QString::fromLatin1(r.text)) << "at " << r.atMs;
    EXPECT_EQ(ended, r.ended) << "at " << r.atMs;
  }
  EXPECT_DOUBLE_EQ(bar.tagRect().left(), bar.barRect().right() - su(42.5));
}

TEST_F(SmallWidgetsTest, TimedProgressDisposedBeforeItsEndNeverCallsBack) {
  // One time in each part of the run, the last a millisecond before the callback is due. The clock
  // is not reset between them, hence relative steps rather than advanceTo.
  for (int disposeAt : {2000, 3400, 3799}) {
    int ended = 0;
    const qint64 start = clock.nowMs();
    auto* bar = new TimedProgressAnimation(400, Qt::red, Qt::white, [&] { ++ended; });
    clock.advance(disposeAt);
    delete bar;
    clock.advance(5000);
    EXPECT_EQ(ended, 0) << "disposed at " << disposeAt << " (from " << start << ")";
  }
}

// The co_return is not reached, but it makes this a coroutine, so the exception is held in the
// task and surfaces where the poll awaits it. Without it the throw would leave the call itself.
Task<std::optional<int>> failingCheck() {
  throw std::runtime_error("network down");
  co_return std::nullopt;
}

// Scripts a status poll: a check takes the next entry of answers and counts itself in checks.
// Answers have to be queued before the poll that needs them, while a pending one stays open until
// the test completes it.
class PollingTest : public SmallWidgetsTest {
 protected:
  enum class Kind { status, nothing, fails, pending };
  struct Answer {
    Kind kind;
    int status = 0;
  };
  TimedProgressAnimation::StatusCheck check() {
    return [this]() -> Task<std::optional<int>> {
      ++checks;
      // An empty queue answers nothing, so extra polls do no harm but still show in checks.
      const Answer a = answers.empty() ? Answer{Kind::nothing} : answers.front();
      if (!answers.empty()) answers.pop_front();
      switch (a.kind) {
        case Kind::status: return Task<std::optional<int>>::ready(a.status);
        case Kind::nothing: return Task<std::optional<int>>::ready(std::nullopt);
        case Kind::fails: return failingCheck();
        case Kind::pending: return pending.task();
      }
      return Task<std::optional<int>>::ready(std::nullopt);
    };
  }
  std::deque<Answer> answers;
  Completer<std::optional<int>> pending;
  int checks = 0;
  int ended = 0;
};

TEST_F(PollingTest, InProgressRestartsTwentySecondRunsAndDoneCompletes) {
  LogCapture logs;
  // Polls come every 3000 ms: in progress at 3000, nothing at 6000, a failure at 9000, nothing at
  // 12000 and done at 15000.
  answers = {{Kind::status, 0}, {Kind::nothing}, {Kind::fails}, {Kind::nothing}, {Kind::status, 2}};
  TimedProgressAnimation bar(400, Qt::red, Qt::white, check(), [&] { ++ended; });
  ASSERT_TRUE(bar.isPolling());
  advanceTo(3000);
  EXPECT_EQ(checks, 1);
  EXPECT_TRUE(logs.contains(QStringLiteral("检测状态 checkStatus: 0")));
  EXPECT_TRUE(logs.contains(QStringLiteral("检测状态 lastProgress: 0.6, 0.4")));
  advanceTo(13000);  // nothing and a failed check change nothing
  EXPECT_NEAR(bar.progress.get(), 0.8, 0.002) << "halfway from 0.6 to 1 after 10 s";
  advanceTo(15000);
  EXPECT_EQ(checks, 5);
  // The last stretch takes 500 ms from wherever the slow run stood, here 0.6 + 0.4 * 12 / 20 =
  // 0.84.
  advanceTo(15512);
  EXPECT_EQ(bar.percentText(), QStringLiteral("100%"));
  EXPECT_EQ(ended, 0);
  advanceTo(15800);
  EXPECT_EQ(ended, 1) << "1.3 s after the answer";
  advanceTo(30000);
  EXPECT_EQ(checks, 5) << "no polls after done";
  EXPECT_EQ(ended, 1);
}

TEST_F(PollingTest, FailedJobStopsPollingWhereTheBarStands) {
  answers = {{Kind::status, 3}};
  TimedProgressAnimation bar(400, Qt::red, Qt::white, check(), [&] { ++ended; });
  advanceTo(3000);
  // Read after the poll at 3000 has brought the failure. Polls at 6000, 9000 and 12000 would
  // follow if polling went on.
  const double stood = bar.progress.get();
  advanceTo(12000);
  EXPECT_EQ(checks, 1);
  EXPECT_EQ(bar.progress.get(), stood);
  EXPECT_EQ(ended, 0);
}

TEST_F(PollingTest, DisposedWhileCheckingOrFinishingNeverCallsBack) {
  answers = {{Kind::pending}};
  auto* bar = new TimedProgressAnimation(400, Qt::red, Qt::white, check(), [&] { ++ended; });
  advanceTo(3000);
  // The check is still open when the bar goes, so its answer arrives with no bar left to finish.
  delete bar;
  pending.complete(2);
  advanceTo(6000);
  EXPECT_EQ(ended, 0);

  answers = {{Kind::status, 2}};
  bar = new TimedProgressAnimation(400, Qt::red, Qt::white, check(), [&] { ++ended; });
  advanceTo(9000 + 400);  // done at 9000, the callback would come at 9800
  delete bar;
  advanceTo(12000);
  EXPECT_EQ(ended, 0);
}

// ---- layout reporter, code block, panel

TEST_F(SmallWidgetsTest, LayoutReporterCallsAfterTheFrameOfEachLayout) {
  QList<QSize> seen;
  LayoutReporter box(new QWidget, [&](QWidget* w) { seen << w->size(); });
  box.show();
  clock.advance(16);
  seen.clear();
  for (int w : {100, 120, 140}) {
    const qsizetype before = seen.size();
    // A visible widget handles a resize at once, yet the report waits for the frame, when the new
    // layout is done.
    box.resize(w, 30);
    EXPECT_EQ(seen.size(), before) << "not before the frame";
    clock.advance(16);
    EXPECT_EQ(seen.size(), before + 1);
  }
  EXPECT_EQ(seen, (QList<QSize>{{100, 30}, {120, 30}, {140, 30}}));
}

TEST_F(SmallWidgetsTest, CodeBlockCopiesAndShowsTheCheckForTwoSeconds) {
  CodeBlockWrapper block(new QLabel(QStringLiteral("print(1)")), QStringLiteral("print(1)"),
                         QStringLiteral("python"));
  block.resize(300, 100);
  block.show();
  EXPECT_EQ(block.icon(), CodeBlockWrapper::Icon::copy);
  EXPECT_EQ(block.copyButton()->geometry(), QRect(300 - 5 - 25, 0, 25, 25));
  block.copyCode();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("print(1)"));
  EXPECT_EQ(block.icon(), CodeBlockWrapper::Icon::copied);
  // The first copy's wait ends at 2000 and the second's at 3000. A new copy does not restart the
  // running wait, so the check goes one second after the second copy.
  advanceTo(1000);
  block.copyCode();  // a second wait; the first to end brings the copy icon back
  advanceTo(1999);
  EXPECT_EQ(block.icon(), CodeBlockWrapper::Icon::copied);
  advanceTo(2000);
  EXPECT_EQ(block.icon(), CodeBlockWrapper::Icon::copy);

  CodeBlockWrapper unnamed(new QLabel(QStringLiteral("x")), QStringLiteral("x"), QString());
  unnamed.resize(300, 100);
  unnamed.show();
  ASSERT_NE(unnamed.childAt(5, 5), nullptr);
  EXPECT_EQ(unnamed.childAt(5, 5)->height(), CodeBlockWrapper::kHeaderHeight)
      << "an empty language still shows the 25 high bar";

  auto* gone = new CodeBlockWrapper(nullptr, QStringLiteral("x"), QString());
  gone->copyCode();
  delete gone;
  clock.advance(3000);  // its wait outlives it and does nothing
}

TEST_F(SmallWidgetsTest, AnimatedPanelGrowsOpenAndSlidesUp) {
  AnimatedPanel panel(fixedBox(200, 50));
  EXPECT_EQ(panel.sizeHint().height(), 0) << "hidden at start";
  EXPECT_TRUE(panel.child()->isHidden());
  panel.start();
  advanceTo(96);
  // The height grows evenly over 200 ms: 50 * 96 / 200 = 24.
  EXPECT_NEAR(panel.sizeHint().height(), 24, 1);
  EXPECT_GT(panel.childTop(), 0) << "still sliding up";
  advanceTo(208);
  EXPECT_EQ(panel.sizeHint().height(), 50);
  EXPECT_EQ(panel.childTop(), 0);
  panel.replay();
  advanceTo(420);
  EXPECT_EQ(panel.sizeHint().height(), 0);
  EXPECT_DOUBLE_EQ(panel.childTop(), 2 * 50 - 25) << "two child-heights down, centred window";
}

// ---- switches

TEST_F(SmallWidgetsTest, ToggleSwitchSlidesInAndEveryTapToggles) {
  QList<int> changes;
  ToggleSwitch sw(1, [&](int i) { changes << i; }, {{0, "提示词"}, {1, "歌词"}});
  EXPECT_EQ(sw.itemWidth(), su(160));
  // Two items of 80 + 2 give a width of 164, and su(78) gives 39; the 2 is not scaled.
  EXPECT_EQ(sw.size(), QSize(qRound((su(160) + 2) * 2), qRound(su(78))));
  EXPECT_EQ(sw.knobOffset(), 0) << "slides in from the left";
  advanceTo(112);
  EXPECT_EQ(sw.knobOffset(), su(160));
  // A tap on the selected label still toggles: the whole box reacts.
  sendMouse(&sw, QEvent::MouseButtonPress, sw.knobRect().center(), Qt::LeftButton);
  sendMouse(&sw, QEvent::MouseButtonRelease, sw.knobRect().center(), Qt::NoButton);
  EXPECT_EQ(sw.index(), 0);
  sw.switchTo(0);
  EXPECT_EQ(changes, (QList<int>{0, 0})) << "onChange also without a change";
}

TEST_F(SmallWidgetsTest, SegmentedSwitchAndTypeTabBar) {
  QList<int> changes;
  SegmentedSwitch seg(0, [&](int i) { changes << i; }, {{0, "模板"}, {1, "专业"}}, 120);
  advanceTo(112);
  EXPECT_EQ(seg.underlineRect().center().x(), seg.optionRect(0).center().x());
  seg.tapOption(0);
  EXPECT_EQ(changes, QList<int>{0}) << "tapping the selected option still reports";
  seg.setIndex(1);
  EXPECT_EQ(changes.size(), 1) << "setIndex does not report";
  advanceTo(224);
  EXPECT_EQ(seg.underlineRect().center().x(), seg.optionRect(1).center().x());

  changes.clear();
  TypeTabBar tabs(0, [&](int i) { changes << i; }, {{0, "真人"}, {1, "中间"}, {2, "动漫"}});
  tabs.resize(600, tabs.height());
  EXPECT_EQ(tabs.height(), qRound(su(110)));
  EXPECT_FALSE(tabs.rightSelected());
  // Three items share two halves: tab 1 stands for the last item, so 2 is reported and the middle
  // one cannot be reached here.
  tabs.tapTab(1);
  EXPECT_EQ(changes, QList<int>{2}) << "the last item stands on the right";
  EXPECT_TRUE(tabs.rightSelected());
  const QPainterPath left = TypeTabBar::tabShape(false, {600, 110});
  EXPECT_TRUE(left.contains(QPointF(100, 50)));
  EXPECT_FALSE(left.contains(QPointF(500, 50)));
}

TEST_F(SmallWidgetsTest, SlidingSegmentedControlMetricsChecksAndDrag) {
  SlidingSegmentConfig config;
  config.height = 72;
  config.width = 220;
  config.innerPadding = 2;
  config.border = {2, 2, 2, 2, Qt::gray};
  config.radius = 10;
  config.thumbColors = {Qt::white};
  QList<int> changes;
  SlidingSegmentedControl three({new QLabel("a"), new QLabel("b"), new QLabel("c")},
                                [&](int i) { changes << i; }, config);
  // Border and inner padding come off both sides: 72 - 4 - 4 = 64 high, and 220 - 4 - 4 = 212
  // wide, shared by three segments.
  EXPECT_EQ(three.itemHeight(), 64);
  EXPECT_DOUBLE_EQ(three.itemWidth(), 212.0 / 3);

  // With three segments this setting is refused: the constructor logs the message in red and also
  // throws it.
  config.isAllContainerTap = true;
  LogCapture logs;
  try {
    SlidingSegmentedControl bad({new QLabel("a"), new QLabel("b"), new QLabel("c")}, nullptr, config);
    ADD_FAILURE() << "expected a configuration error";
  } catch (const std::invalid_argument& e) {
    EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith("The \"isAllContainerTap\" parameter"));
  }
  EXPECT_TRUE(logs.contains(QStringLiteral("\x1B[31mThe \"isAllContainerTap\"")));

  config.isAllContainerTap = false;
  config.width = 400;
  SlidingSegmentedControl four({new QLabel("1"), new QLabel("2"), new QLabel("3"), new QLabel("4")},
                               [&](int i) { changes << i; }, config);
  changes.clear();
  const QPointF start = four.segmentRect(0).center();
  sendMouse(&four, QEvent::MouseButtonPress, start, Qt::LeftButton);
  // A segment is (400 - 8) / 4 = 98 wide, so the 60 pixels of this drag would not cross even one.
  // The selection still goes up by one per event, and the last three events change nothing.
  for (int step = 1; step <= 6; ++step)
    sendMouse(&four, QEvent::MouseMove, start + QPointF(10 * step, 0), Qt::LeftButton);
  sendMouse(&four, QEvent::MouseButtonRelease, start + QPointF(60, 0), Qt::NoButton);
  EXPECT_EQ(changes, (QList<int>{1, 2, 3})) << "one step per drag event, stops at the last";
  advanceTo(272);
  EXPECT_EQ(four.thumbRect(), four.segmentRect(3));
}

// ---- looping animations and rings

TEST_F(SmallWidgetsTest, LoopingWrappersRepeat) {
  SpinningView eased(fixedBox(20, 20), 1000);
  SpinningView even(fixedBox(20, 20), 1000, Curve::linear());
  PulsingView pulse(fixedBox(20, 20), 1.0, 1.1);
  SwayingView sway(fixedBox(20, 20), QMarginsF(0, 0, 0, 0), QMarginsF(10, 0, 0, 0));
  // 256, 400, 800 and 1200 are multiples of 16 ms, so frames land on them exactly and 1e-9 is
  // enough.
  advanceTo(256);
  EXPECT_NEAR(even.turns(), 0.256, 1e-9);
  EXPECT_NEAR(eased.turns(), Curve::easeInOut()(0.256), 1e-9);
  EXPECT_LT(eased.turns(), even.turns()) << "eases in within the turn";
  advanceTo(400);
  // The pulse takes 400 ms each way and the sway 800, so at 1200 ms the pulse is at its top again
  // and the sway is halfway back.
  EXPECT_NEAR(pulse.scale(), 1.1, 1e-9);
  advanceTo(800);
  EXPECT_NEAR(pulse.scale(), 1.0, 1e-9) << "and shrinks back";
  EXPECT_NEAR(sway.insets().left(), 10, 1e-9);
  EXPECT_EQ(sway.child()->pos(), QPoint(10, 0));
  advanceTo(1200);
  EXPECT_NEAR(pulse.scale(), 1.1, 1e-9) << "without end";
  EXPECT_NEAR(even.turns(), 0.2, 1e-9) << "spins on from 0";
  EXPECT_NEAR(sway.insets().left(), 10 * Curve::easeInOut()(0.5), 1e-9);
}

TEST_F(SmallWidgetsTest, PulseRingsStartASecondApart) {
  PulseRings rings(fixedBox(30, 30), 100, 300, Qt::blue);
  clock.advance(0);
  EXPECT_TRUE(rings.isRingRunning(0));
  EXPECT_FALSE(rings.isRingRunning(1));
  advanceTo(1000);
  EXPECT_TRUE(rings.isRingRunning(1));
  // A ring takes 2000 ms to grow from 1 to 3 and fades meanwhile, so 1000 ms give scale 2 and
  // opacity 0.5.
  EXPECT_NEAR(rings.ringScale(0), 2.0, 0.02) << "halfway from 1 to 300 / 100";
  EXPECT_NEAR(rings.ringOpacity(0), 0.5, 0.01);

  auto* early = new PulseRings(nullptr, 100, 300, Qt::blue);
  clock.advance(500);
  delete early;
  clock.advance(1000);  // the second ring's start has gone with it
}

// ---- empty view, creating animation, hero flight, checkbox, example button

TEST_F(SmallWidgetsTest, EmptyViewPlacesTheIllustrationAndTitle) {
  EmptyView plain;
  plain.resize(plain.sizeHint());
  EXPECT_DOUBLE_EQ(plain.illustrationRect().top(), su(220));
  EXPECT_EQ(plain.illustrationRect().size(), QSizeF(su(277), su(191)));
  EXPECT_TRUE(plain.titleRect().isEmpty());

  EmptyView titled(QStringLiteral("暂无作品"), su(150));
  titled.resize(400, titled.sizeHint().height());
  EXPECT_DOUBLE_EQ(titled.illustrationRect().top(), su(150));
  EXPECT_DOUBLE_EQ(titled.titleRect().top(), titled.illustrationRect().bottom() + su(83));
  const QPoint probe = titled.illustrationRect().center().toPoint() + QPoint(0, 20);
  const QColor light = titled.grab().toImage().pixelColor(probe);
  // No setter of the widget is called between the two grabs, so the picture has to follow the
  // theme when it is painted.
  setDarkTheme(true);
  const QColor dark = titled.grab().toImage().pixelColor(probe);
  EXPECT_NE(light, dark) << "the dark illustration after a theme switch";
}

TEST_F(SmallWidgetsTest, CreatingAnimationAndDetailWidth) {
  std::unique_ptr<QWidget> mark(buildCreatingAnimation(su(122)));
  auto* spinner = dynamic_cast<SpinningView*>(mark.get());
  ASSERT_NE(spinner, nullptr);
  advanceTo(1100);
  EXPECT_NEAR(spinner->turns(), 0.5, 0.01) << "one turn per 2.2 s";
  EXPECT_DOUBLE_EQ(detailContentWidth(1000.0), 1000 - su(80));
}

TEST_F(SmallWidgetsTest, HeroFlightValues) {
  const HeroCenterRectTween tween(QRectF(0, 0, 400, 800), QRectF(500, 100, 100, 200));
  const QRectF half = tween.at(0.5);
  EXPECT_EQ(half.size(), QSizeF(400, 800)) << "keeps the page's size";
  // The centres are (200, 400) and (550, 200), so halfway is (375, 300); the size does not blend.
  EXPECT_EQ(half.center(), (QRectF(0, 0, 400, 800).center() + QPointF(550, 200)) / 2);

  LogCapture logs;
  const HeroFlightShuttle shuttle = HeroFlightShuttle::forWindowTopInset(0);
  EXPECT_DOUBLE_EQ(shuttle.pictureOffset(), su(108));
  EXPECT_DOUBLE_EQ(shuttle.cornerRadius(), su(24));
  struct Row {
    const char* name;
    QSizeF page;
    double scale;
  };
  // The page's width counts up to su(1024), which is 512 here: 400 gives 100 / 400 = 0.25, while
  // 1200 is capped and gives 100 / 512.
  const Row rows[] = {
      {"narrow window: the page's width", {400, 800}, 100.0 / 400},
      {"wide window: 1024 units", {1200, 800}, 100.0 / su(1024)},
  };
  for (const Row& r : rows) {
    const HeroFlight pop = shuttle.begin(HeroFlightDirection::pop, r.page, {100, 200});
    EXPECT_DOUBLE_EQ(pop.scale, r.scale) << r.name;
    // A pop runs from 1 down to 0, so frame 0 is the card and frame 1 the page. The content is
    // shifted up by the scaled picture offset, 54 * 0.25 = 13.5 in the first row.
    const HeroFlight::Frame end = pop.frameAt(0);
    EXPECT_EQ(end.box, QSizeF(100, 200)) << r.name << ": the card's size at the end";
    EXPECT_DOUBLE_EQ(end.contentTop, -su(108) * r.scale) << r.name;
    EXPECT_EQ(pop.frameAt(1).box, r.page) << r.name;
  }
  const HeroFlight push = shuttle.begin(HeroFlightDirection::push, {100, 200}, {400, 800});
  EXPECT_EQ(push.frameAt(0.3).widthFactor, 1);
  EXPECT_DOUBLE_EQ(push.frameAt(0.3).radius, su(24));
  EXPECT_TRUE(logs.contains(QStringLiteral("HeroFlightDirection.pop width to: Size(100, 200)")));
}

TEST_F(SmallWidgetsTest, AppCheckboxDefaultsTapsAndAnimation) {
  QList<std::optional<bool>> asked;
  AppCheckbox box(false, [&](std::optional<bool> v) { asked << v; });
  // These stay 18 and 1.5 at half scale: the defaults are logical pixels that do not pass through
  // su().
  EXPECT_EQ(box.painter().edgeSize(), 18);
  EXPECT_EQ(box.painter().strokeWidth(), 1.5);
  const QPointF c = QRectF(box.rect()).center();
  sendMouse(&box, QEvent::MouseButtonPress, c, Qt::LeftButton);
  sendMouse(&box, QEvent::MouseButtonRelease, c, Qt::NoButton);
  // The tap asks for true, but the value stays false until setValue is called.
  EXPECT_EQ(asked, (QList<std::optional<bool>>{true})) << "the owner decides";
  EXPECT_EQ(box.value(), false);
  box.setValue(true);
  advanceTo(112);
  EXPECT_NEAR(box.position().value(), 112.0 / AppCheckbox::kToggleMs, 1e-9);
  advanceTo(224);
  EXPECT_EQ(box.position().value(), 1);
  EXPECT_EQ(box.previousValue(), false);

  // The second argument allows the third state: false goes to true, true to none and none to
  // false. Without it true goes straight back to false.
  EXPECT_EQ(AppCheckbox::nextValue(false, true), true);
  EXPECT_EQ(AppCheckbox::nextValue(true, true), std::nullopt);
  EXPECT_EQ(AppCheckbox::nextValue(std::nullopt, true), false);
  EXPECT_EQ(AppCheckbox::nextValue(true, false), false);

  AppCheckbox off(true, nullptr);
  sendMouse(&off, QEvent::MouseButtonPress, c, Qt::LeftButton);
  sendMouse(&off, QEvent::MouseButtonRelease, c, Qt::NoButton);
  EXPECT_FALSE(off.isInteractive());
  EXPECT_EQ(off.cursor().shape(), Qt::ArrowCursor);
}

TEST_F(SmallWidgetsTest, DemoAppBarButtonWidthAndTap) {
  int taps = 0;
  DemoAppBarButton button([&] { ++taps; });
  button.resize(button.sizeHint());
  EXPECT_EQ(button.width(), qRound(su(200)));
  // The button is 100 wide and the ink 80, ending 5 short of the right edge, so the ink starts at
  // 15 and the tap below lands at x 55.
  EXPECT_DOUBLE_EQ(button.inkRect().right(), button.width() - su(10));
  EXPECT_DOUBLE_EQ(button.inkRect().width(), su(160));
  EXPECT_EQ(button.text(), QStringLiteral("作品示例"));
  sendMouse(&button, QEvent::MouseButtonPress, button.inkRect().center(), Qt::LeftButton);
  sendMouse(&button, QEvent::MouseButtonRelease, button.inkRect().center(), Qt::NoButton);
  EXPECT_EQ(taps, 1);
}

}  // namespace
