#include <gtest/gtest.h>

#include <QtGui/QKeyEvent>
#include <QtGui/QWindow>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QPushButton>

#include "app/core/action_guard.h"
#include "app/core/overlay_host.h"
#include "app/core/press_settle.h"
#include "tests/core/route_harness.h"

using namespace harness;

namespace {

// A page that is one button over its whole area, counting its clicks.
class ButtonPage : public Page {
 public:
  ButtonPage(const RouteArgs& args, std::function<void()> onClick) : Page(args) {
    button = new QPushButton(QStringLiteral("go"), this);
    QObject::connect(button, &QPushButton::clicked, this, [this, onClick] {
      ++clicks;
      if (onClick) onClick();
    });
  }
  void resizeEvent(QResizeEvent*) override { button->setGeometry(rect()); }
  QPushButton* button = nullptr;
  int clicks = 0;
};

// Mouse presses through the window, stamped on the events' own clock as the window system does.
struct Pointer {
  QWidget* window;
  int ts = 100000;
  void send(QEvent::Type type, Qt::MouseButtons state, int at) {
    QWindow* w = window->windowHandle();
    const QPointF pos(window->width() / 2.0, window->height() / 2.0);
    qt_handleMouseEvent(w, pos, w->mapToGlobal(pos), state, Qt::LeftButton, type, Qt::NoModifier, at);
    QCoreApplication::processEvents();
  }
  // A click `afterMs` after the last one's release.
  void click(int afterMs) {
    ts += afterMs;
    send(QEvent::MouseButtonPress, Qt::LeftButton, ts);
    ts += 30;
    send(QEvent::MouseButtonRelease, Qt::NoButton, ts);
  }
};

struct PressStudio : Studio {
  QPointer<ButtonPage> opener, opened;
  explicit PressStudio(Transition t, std::function<void()> onOpenerClick)
      : Studio(RouteTable()
                   .add("/opener",
                        [this, onOpenerClick](const RouteArgs& a) {
                          return opener = new ButtonPage(a, onOpenerClick);
                        },
                        Transition::none)
                   .add("/opened",
                        [this](const RouteArgs& a) { return opened = new ButtonPage(a, {}); }, t)) {
    host.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&host));
    router->toNamed("/opener");
    settle();
  }
};

}  // namespace

// The double of the click that pushed a page never reaches the new page, however the page
// comes in; a click well after it does.
TEST(PressSettleTest, TheDoubleOfTheClickThatPushedAPageIsNotTheNewPages) {
  for (Transition t : {Transition::none, Transition::fade, Transition::slideUp}) {
    SCOPED_TRACE(int(t));
    PressStudio s(t, [] { router().toNamed("/opened"); });
    Pointer p{&s.host};
    p.click(0);
    p.click(100);  // the double: a press 130 ms after the first
    s.settle();
    ASSERT_TRUE(s.opened);
    EXPECT_EQ(s.opener->clicks, 1);
    EXPECT_EQ(s.opened->clicks, 0) << "the second press of a double click landed on the new page";
    p.click(600);
    EXPECT_EQ(s.opened->clicks, 1) << "a press well after the change is the new page's";
  }
}

// A page on its way out takes no press while it fades; and the double of the click that closed
// it does not reach the page below.
TEST(PressSettleTest, ALeavingPageAndThePageBelowTakeNoDoubleOfTheClosingClick) {
  PressStudio s(Transition::fade, {});
  router().toNamed("/opened");
  s.settle();
  QObject::connect(s.opened->button, &QPushButton::clicked, [] { router().back(); });
  Pointer p{&s.host};
  p.click(0);
  s.clock.advance(50);  // the leaving page still shows over the one below
  ASSERT_TRUE(router().isTransitioning());
  ASSERT_TRUE(inputHeld(s.opened->button));
  p.click(100);
  s.clock.advance(50);
  p.click(100);  // a third press, still one nervous burst
  s.settle();
  EXPECT_FALSE(s.opened);
  EXPECT_EQ(s.opener->clicks, 0);
  p.click(600);
  EXPECT_EQ(s.opener->clicks, 1);
}

// The double of the click that opened a sheet does not land on its mask, which would close it.
TEST(PressSettleTest, TheDoubleOfTheClickThatOpenedASheetLeavesItOpen) {
  PressStudio s(Transition::none, [] {
    router().pushModal([] {
      auto* sheet = new QWidget;
      sheet->setFixedSize(40, 40);  // the press lands on the mask round it
      return sheet;
    });
  });
  Pointer p{&s.host};
  p.click(0);
  ASSERT_TRUE(router().top().modal);
  p.click(100);
  s.settle();
  EXPECT_TRUE(router().top().modal) << "the double click's second press closed the sheet";
  p.click(600);
  s.settle();
  EXPECT_FALSE(router().top().modal);
}

// A button that takes another role on its click drops the double meant for its old role, by
// mouse or by Space; one whose role stays takes both presses.
TEST(PressSettleTest, AButtonThatChangedItsRoleDropsTheDoubleOfItsOldRole) {
  struct Row {
    bool changesRole;
    bool byKey;
    int gapMs;
    int clicks;
  };
  const Row rows[] = {
      {true, false, 100, 1}, {true, true, 100, 1}, {true, false, 600, 2},
      {true, true, 600, 2},  {false, false, 100, 2}, {false, true, 100, 2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::Message() << row.changesRole << row.byKey << row.gapMs);
    QWidget window;
    window.resize(200, 100);
    auto* button = new QPushButton(QStringLiteral("send"), &window);
    button->setGeometry(window.rect());
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&] {
      ++clicks;
      if (row.changesRole) markPressesStale(button);
    });
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    button->setFocus();
    Pointer p{&window};
    ulong ts = 500000;
    for (int i = 0; i < 2; ++i) {
      if (!row.byKey) {
        p.ts = int(ts);
        p.click(0);
      } else {
        for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
          QKeyEvent key(type, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
          key.setTimestamp(type == QEvent::KeyPress ? ts : ts + 30);
          QApplication::sendEvent(button, &key);
        }
      }
      ts += ulong(row.gapMs) + 30;
    }
    EXPECT_EQ(clicks, row.clicks);
  }
}

// A dialog shown over the window by the first click keeps the double click's second press off
// its mask, which would close it.
TEST(PressSettleTest, TheDoubleOfTheClickThatOpenedADialogLeavesItOpen) {
  FakeClock clock;
  QWidget window;
  window.resize(400, 400);
  auto* button = new QPushButton(QStringLiteral("delete"), &window);
  button->setGeometry(window.rect());
  OverlayHost* host = OverlayHost::install(&window);
  Overlay dialog;
  QObject::connect(button, &QPushButton::clicked, [&] {
    auto* content = new QWidget;
    content->setFixedSize(40, 40);
    OverlayOptions options;
    options.closeOnMaskTap = true;
    dialog = host->open(content, options);
  });
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  Pointer p{&window};
  p.click(0);
  ASSERT_TRUE(dialog.isOpen());
  p.click(100);
  clock.advance(400);
  EXPECT_TRUE(dialog.isOpen()) << "the second press of the double click closed the dialog";
}

TEST(ActionGuardTest, OneRunAtATimeAndAHoldOutlivesItsGuard) {
  QList<bool> told;
  auto guard = std::make_unique<ActionGuard>([&](bool on) { told.append(on); });
  ActionGuard::Hold first = guard->tryStart();
  ASSERT_TRUE(first);
  EXPECT_TRUE(guard->isRunning());
  EXPECT_FALSE(guard->tryStart()) << "a second press while the first runs started again";
  ActionGuard::Hold moved = std::move(first);
  EXPECT_FALSE(first);
  EXPECT_TRUE(guard->isRunning());
  moved.release();
  EXPECT_FALSE(guard->isRunning());
  {
    ActionGuard::Hold again = guard->tryStart();
    EXPECT_TRUE(again);
  }
  EXPECT_FALSE(guard->isRunning()) << "a hold going out of scope ends the run";
  EXPECT_EQ(told, (QList<bool>{true, false, true, false}));
  // The controller closed while its request ran: the hold's end reaches nothing gone.
  ActionGuard::Hold late = guard->tryStart();
  guard.reset();
  late.release();
  EXPECT_EQ(told.size(), 5);
}

// A second caller that needs the run's outcome waits for its end, and may start the next run
// from there.
TEST(ActionGuardTest, WhenIdleEndsWithTheRunGoingAndAtOnceWithoutOne) {
  ActionGuard guard;
  Task<> idle = guard.whenIdle();
  EXPECT_TRUE(idle.isDone()) << "no run: nothing to wait for";
  ActionGuard::Hold run = guard.tryStart();
  int ended = 0;
  bool startedNext = false;
  auto waiter = [&]() -> Task<> {
    co_await guard.whenIdle();
    ++ended;
    ActionGuard::Hold next = guard.tryStart();
    startedNext = bool(next);
  };
  Task<> a = waiter(), b = waiter();
  EXPECT_EQ(ended, 0);
  run.release();
  EXPECT_EQ(ended, 2) << "every waiter is told";
  EXPECT_TRUE(startedNext) << "the guard was free when the waiters went on";
  EXPECT_FALSE(guard.isRunning());
}
