// The program's exit codes: 1 when another instance runs (which comes back to normal and to
// the front) or when no window can be made, 0 after a normal run.

#include <gtest/gtest.h>

#include <QtWidgets/QWidget>

#include "runner_test_support.h"
#include "shim.h"
#include "win32_window.h"

using win32shim::widgetFor;

namespace {

int runEntry() { return wWinMain(GetModuleHandleW(nullptr), nullptr, GetCommandLineW(), SW_SHOWDEFAULT); }

class EntryTest : public RunnerTest {};

TEST_F(EntryTest, ASecondStartRestoresTheRunningWindowAndEndsWithOne) {
  struct Case {
    const char* name;
    int show;
  };
  for (const Case c : {Case{"minimised", SW_MINIMIZE}, Case{"maximised", SW_MAXIMIZE}}) {
    Win32Window running;
    ASSERT_TRUE(running.create(L"Tavrin", Win32Window::Point(10, 10), Win32Window::Size(400, 300)));
    ShowWindow(running.getHandle(), c.show);
    ASSERT_TRUE(IsIconic(running.getHandle()) || IsZoomed(running.getHandle())) << c.name;

    EXPECT_EQ(runEntry(), 1) << c.name;

    EXPECT_FALSE(IsIconic(running.getHandle())) << c.name;
    EXPECT_FALSE(IsZoomed(running.getHandle())) << c.name;
    EXPECT_TRUE(widgetFor(running.getHandle())->isVisible()) << c.name;
    EXPECT_EQ(FindWindowW(kWindowClassName, L"Tavrin"), running.getHandle())
        << c.name << ": no second window";
  }
}

TEST_F(EntryTest, AWindowThatCannotBeCreatedEndsWithOne) {
  TavrinShimFailNextWindowCreation();
  EXPECT_EQ(runEntry(), 1);
  EXPECT_EQ(FindWindowW(kWindowClassName, nullptr), nullptr);
}

TEST_F(EntryTest, ANormalRunEndsWithZeroWhenTheWindowIsClosed) {
  HWND seen = nullptr;
  RECT placed{};
  QTimer::singleShot(0, [&] {
    seen = FindWindowW(kWindowClassName, L"Tavrin");
    GetWindowRect(seen, &placed);
    if (QWidget* w = widgetFor(seen)) w->close();
  });
  StderrCapture err;  // no application library beside the test program

  EXPECT_EQ(runEntry(), 0);

  ASSERT_NE(seen, nullptr);
  // Centred in the primary screen's 1920 x 1040 work area at 96 DPI.
  EXPECT_EQ(placed.left, 360);
  EXPECT_EQ(placed.top, 120);
  EXPECT_EQ(placed.right - placed.left, 1200);
  EXPECT_EQ(placed.bottom - placed.top, 800);
  EXPECT_FALSE(IsWindow(seen));
  EXPECT_EQ(FindWindowW(kWindowClassName, nullptr), nullptr);
}

}  // namespace
