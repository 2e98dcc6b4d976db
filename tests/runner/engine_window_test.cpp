// EngineWindow: the engine's view as the window's content, the engine seeing messages first,
// and the engine's shutdown when the window goes.

#include <gtest/gtest.h>

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <optional>

#include "engine_window.h"
#include "runner_test_support.h"
#include "shim.h"
#include "tavrin/channels.h"
#include "tavrin/window_proc_delegate.h"

using win32shim::widgetFor;

namespace {

using tavrin::ChannelRegistry;

tavrin::EngineProject fakeProject() {
  tavrin::EngineProject project(L"data");
  project.setAppLibraryPath(QStringLiteral(RUNNER_FAKE_APP).toStdWString());
  return project;
}

// Valid only while the window has a controller. Closing the window resets it to null, so a test
// that needs the view afterwards keeps a QPointer to it.
QWidget* viewOf(const EngineWindow& window) {
  return static_cast<QWidget*>(window.controller()->viewNativeWindow());
}

class EngineWindowTest : public RunnerTest {
 protected:
  void TearDown() override {
    ChannelRegistry::instance().clear();
    RunnerTest::TearDown();
  }
};

TEST_F(EngineWindowTest, CreateHostsTheViewOverTheClientAreaBeforeTheEntryPointRuns) {
  bool entryRan = false;
  EngineWindow window(fakeProject());
  ASSERT_TRUE(window.create(L"Engine", Win32Window::Point(100, 100), Win32Window::Size(800, 600)));
  // Registering after create is early enough, because the entry point is only queued at this point
  // and reports once messages are dispatched.
  ChannelRegistry::instance().setMethodHandler(
      QStringLiteral("fake_app"), [&](const QString&, const QVariant&, tavrin::MethodResult r) {
        entryRan = true;
        r(tavrin::ChannelReply::success());
      });
  ASSERT_NE(window.controller(), nullptr);
  QWidget* view = viewOf(window);
  EXPECT_EQ(GetParent(reinterpret_cast<HWND>(view)), window.getHandle());
  // The view starts at the client area's origin and has its full size, so nothing of the host
  // window shows around it.
  EXPECT_EQ(view->geometry(), QRect(QPoint(0, 0), widgetFor(window.getHandle())->size()));
  EXPECT_FALSE(entryRan) << "the entry point waits for the message loop";

  dispatchPending();
  EXPECT_TRUE(entryRan);
}

TEST_F(EngineWindowTest, AMessageTheEngineHandlesNeverReachesTheBaseHandler) {
  EngineWindow window(fakeProject());
  ASSERT_TRUE(window.create(L"Engine", Win32Window::Point(100, 100), Win32Window::Size(800, 600)));
  QWidget* view = viewOf(window);
  const QSize before = view->size();
  tavrin::PluginRegistrar* registrar = tavrin::PluginRegistrar::fromRef(
      TavrinEngineGetPluginRegistrar(window.controller()->engine(), "window_manager"));
  // The delegate claims WM_SIZE, so its 42 must come back as the window's result and the base
  // handler must not run.
  const int id = tavrin::registerTopLevelWindowProcDelegate(
      *registrar, [](void*, uint32_t message, uintptr_t, intptr_t) -> std::optional<intptr_t> {
        if (message == WM_SIZE) return 42;
        return std::nullopt;
      });

  // The base handler would move the view over a 300 x 200 client area.
  EXPECT_EQ(SendMessageW(window.getHandle(), WM_SIZE, 0, MAKELPARAM(300, 200)), 42);
  EXPECT_EQ(view->size(), before);

  tavrin::unregisterTopLevelWindowProcDelegate(*registrar, id);
  // With the delegate gone the resize takes the normal path again, and the view follows the client
  // area to 500 x 400.
  SetWindowPos(window.getHandle(), nullptr, 0, 0, 500, 400, SWP_NOMOVE | SWP_NOZORDER);
  QCoreApplication::processEvents();
  EXPECT_EQ(view->size(), QSize(500, 400));
}

TEST_F(EngineWindowTest, FontChangeReloadsTheEngineFonts) {
  EngineWindow window(fakeProject());
  ASSERT_TRUE(window.create(L"Engine", Win32Window::Point(100, 100), Win32Window::Size(800, 600)));
  // Counts the event without consuming it, since the filter returns false. The counter is declared
  // after the window and so destroyed before it; Qt drops a filter object that has been destroyed.
  struct Counter : QObject {
    int fontChanges = 0;
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::ApplicationFontChange) ++fontChanges;
      return false;
    }
  } counter;
  viewOf(window)->installEventFilter(&counter);
  EXPECT_EQ(SendMessageW(window.getHandle(), WM_FONTCHANGE, 0, 0), 0);
  // SendMessageW returns after the handler has run, so the view must have received exactly one
  // event by now, without a loop turn.
  EXPECT_EQ(counter.fontChanges, 1);
}

TEST_F(EngineWindowTest, ClosingShutsTheEngineDownAndEndsTheLoopWithZero) {
  EngineWindow window(fakeProject());
  ASSERT_TRUE(window.create(L"Engine", Win32Window::Point(100, 100), Win32Window::Size(800, 600)));
  window.setQuitOnClose(true);
  // The handle and the view pointer are taken now because the controller is gone once the loop has
  // ended.
  const HWND handle = window.getHandle();
  QPointer<QWidget> view(viewOf(window));
  ChannelRegistry::instance().setMethodHandler(
      QStringLiteral("plugin"), [](const QString&, const QVariant&, tavrin::MethodResult r) {
        r(tavrin::ChannelReply::success());
      });
  // The close has to come from inside the loop, so it is queued to run on the first turn.
  QTimer::singleShot(0, [handle] { widgetFor(handle)->close(); });

  // A loop that never got its quit message would be stopped by the time limit and return 99, so 0
  // proves that closing the window ended it.
  EXPECT_EQ(runMessageLoop(), 0);
  EXPECT_EQ(window.controller(), nullptr);
  EXPECT_FALSE(view);
  EXPECT_FALSE(ChannelRegistry::instance().hasMethodHandler(QStringLiteral("plugin")));
  EXPECT_FALSE(IsWindow(handle));
}

}  // namespace
