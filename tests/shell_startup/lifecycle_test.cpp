// The application lifecycle taken from the window: focus, minimising, restoring and closing
// drive the states, which the root's observer records in AppState and posts on the bus.

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include "app/core/event_bus.h"
#include "app/core/lifetime.h"
#include "app/shell/lifecycle.h"
#include "app/state/app_state.h"
#include "app/state/events.h"

namespace {

// Changes focus and window state on two real widgets, lets Qt deliver the resulting events, and
// compares the states that come out on the event bus. The watched window feeds AppLifecycle, whose
// observer under `root` updates the AppState and posts the event that the fixture collects.
// AppLifecycle is shared by the process, so it is reset around each test. Events are processed
// several times because handling one can post others.
void pump() {
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

class LifecycleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    AppLifecycle::instance().reset();
    window.resize(400, 300);
    other.resize(200, 100);
    window.show();
    other.show();
    pump();
    // Watching starts after the windows have been shown and their events handled, so opening them
    // adds no states to the first step.
    AppLifecycle::instance().watch(&window);
    observeAppLifecycle(root, state);
    appEventBus().on<AppLifecycleEvent>(root, [this](const AppLifecycleEvent& e) { posted << e.state; });
  }
  void TearDown() override { AppLifecycle::instance().reset(); }

  // The states posted by `step`, with the ones it repeated dropped.
  QStringList after(const std::function<void()>& step) {
    // Cleared before the step, so the result holds only what this step caused.
    posted.clear();
    step();
    pump();
    return posted;
  }

  QWidget window;
  QWidget other;
  AppState state;
  Lifetime root;
  QStringList posted;
};

TEST_F(LifecycleTest, WindowChangesBecomeLifecycleStates) {
  // The rows depend on their order: each starts from the state the one before left. Losing the
  // focus while minimised posts nothing, because the window is already paused.
  struct Step {
    const char* name;
    std::function<void()> act;
    QStringList states;
  } steps[] = {
      {"active", [&] { QApplication::setActiveWindow(&window); }, {"resumed"}},
      {"focus lost", [&] { QApplication::setActiveWindow(&other); }, {"inactive"}},
      {"focus back", [&] { QApplication::setActiveWindow(&window); }, {"resumed"}},
      {"minimised", [&] { window.showMinimized(); }, {"hidden", "paused"}},
      {"another window gets the focus", [&] { QApplication::setActiveWindow(&other); }, {}},
      {"restored", [&] { window.showNormal(); }, {"resumed"}},
      {"closed", [&] { window.close(); }, {"detached"}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    EXPECT_EQ(after(s.act), s.states) << posted.join(' ').toStdString();
    if (!s.states.isEmpty()) {
      ASSERT_TRUE(state.lifecycleState.has_value());
      // Of several states the last one stays recorded: minimising posts "hidden" and then
      // "paused", and "paused" remains.
      EXPECT_EQ(*state.lifecycleState, s.states.last());
    }
  }
}

TEST_F(LifecycleTest, ObserversLeaveTheListWithTheirOwner) {
  // Taken as a baseline because the root's observer is already in the list.
  const int before = AppLifecycle::instance().observerCount();
  {
    Lifetime page;
    int heard = 0;
    AppLifecycle::instance().observe(page, [&](AppLifecycleState) { ++heard; });
    EXPECT_EQ(AppLifecycle::instance().observerCount(), before + 1);
    AppLifecycle::instance().report(AppLifecycleState::paused);
    EXPECT_EQ(heard, 1);
    AppLifecycle::instance().report(AppLifecycleState::paused);  // the same state again
    EXPECT_EQ(heard, 1);
  }
  EXPECT_EQ(AppLifecycle::instance().observerCount(), before);
  // Ends the recording, so the state remains at the "paused" reported inside the block above.
  root.release();
  AppLifecycle::instance().report(AppLifecycleState::resumed);
  EXPECT_EQ(*state.lifecycleState, QStringLiteral("paused")) << "the root no longer records";
}

TEST(LifecycleNames, InThePlatformsOrder) {
  const QStringList names{"detached", "resumed", "inactive", "hidden", "paused"};
  // Casting 0 to 4 ties each name to its enumerator's value, so reordering the enum fails here.
  for (int i = 0; i < names.size(); ++i)
    EXPECT_EQ(lifecycleStateName(AppLifecycleState(i)), names[i]);
  EXPECT_EQ(onExitRequested(), QStringLiteral("exit"));
}

}  // namespace
