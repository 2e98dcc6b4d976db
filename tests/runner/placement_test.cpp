// Where the start window goes: the origin arithmetic on work areas, and the scaling to the
// monitor's DPI that Win32Window::create applies.

#include <gtest/gtest.h>

#include "placement.h"
#include "runner_test_support.h"
#include "win32_window.h"

namespace {

struct OriginCase {
  const char* name;
  RECT workArea;
  int x;
  int y;
};

TEST(StartPlacement, OriginIsHalfTheFreeSpaceFromTheScreenOrigin) {
  // Each origin is (free width / 2, free height / 2) in integer arithmetic: (1920 - 1200) / 2 =
  // 360 and (1040 - 800) / 2 = 120. A negative result is kept and rounds toward zero: (999 - 1200)
  // / 2 = -201 / 2 = -100. Only the size of the work area counts, so the one from -1281 to 0 gives
  // 81 / 2 = 40.
  const OriginCase cases[] = {
      {"1920x1040 at the origin", {0, 0, 1920, 1040}, 360, 120},
      {"odd free width truncates", {0, 0, 1921, 1041}, 360, 120},
      {"narrower than the window", {0, 0, 1000, 700}, -100, -50},
      {"odd negative free space truncates toward zero", {0, 0, 999, 599}, -100, -100},
      {"task bar on top: top edge not added", {0, 40, 1920, 1080}, 360, 120},
      {"monitor left of the primary: left edge not added", {-1920, 0, 0, 1040}, 360, 120},
      {"negative origin, odd size", {-1281, -1025, 0, 0}, 40, 112},
  };
  for (const OriginCase& c : cases) {
    const Win32Window::Point origin = startOrigin(c.workArea, Win32Window::Size(1200, 800));
    EXPECT_EQ(origin.x, c.x) << c.name;
    EXPECT_EQ(origin.y, c.y) << c.name;
  }
}

TEST(StartPlacement, ScalingTruncatesTowardZero) {
  struct Case {
    int source;
    double scale;
    int expected;
  };
  // The fraction is cut off on both sides of zero: 801 * 1.75 = 1401.75 gives 1401, and -101 *
  // 1.25 = -126.25 gives -126, where rounding down would give -127.
  const Case cases[] = {
      {1200, 1.0, 1200}, {1200, 1.5, 1800}, {360, 1.5, 540},   {1201, 1.25, 1501},
      {-100, 1.5, -150}, {-101, 1.25, -126}, {801, 1.75, 1401},
  };
  for (const Case& c : cases)
    EXPECT_EQ(scaleToDpi(c.source, c.scale), c.expected) << c.source << " x " << c.scale;
}

class PlacedWindowTest : public RunnerTest {};

// A window whose origin lies on the 144 DPI screen is created with every value scaled by 1.5.
TEST_F(PlacedWindowTest, CreateScalesByTheMonitorNearestTheOrigin) {
  struct Case {
    const char* name;
    Win32Window::Point origin;
    RECT expected;
  };
  // On the second screen the origin and the size are both multiplied by 1.5: 2000 becomes 3000 and
  // 1200 becomes 1800, so the right edge is 4800.
  const Case cases[] = {
      {"96 DPI primary", Win32Window::Point(360, 120), {360, 120, 1560, 920}},
      {"144 DPI screen", Win32Window::Point(2000, 100), {3000, 150, 4800, 1350}},
  };
  for (const Case& c : cases) {
    Win32Window window;
    ASSERT_TRUE(window.create(L"Placed", c.origin, Win32Window::Size(1200, 800))) << c.name;
    RECT r{};
    ASSERT_TRUE(GetWindowRect(window.getHandle(), &r)) << c.name;
    EXPECT_EQ(r.left, c.expected.left) << c.name;
    EXPECT_EQ(r.top, c.expected.top) << c.name;
    EXPECT_EQ(r.right, c.expected.right) << c.name;
    EXPECT_EQ(r.bottom, c.expected.bottom) << c.name;
    // The test screens are set up without window frame margins, so the client area is as large as
    // the whole window.
    const RECT client = window.getClientArea();
    EXPECT_EQ(client.right - client.left, c.expected.right - c.expected.left) << c.name;
    EXPECT_EQ(client.bottom - client.top, c.expected.bottom - c.expected.top) << c.name;
  }
}

TEST_F(PlacedWindowTest, WorkAreaIsThePrimaryScreensInPixels) {
  RECT workArea{};
  // The work area equals the primary screen that the test program's main configures, 1920 x 1040.
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &workArea, 0));
  EXPECT_EQ(workArea.left, 0);
  EXPECT_EQ(workArea.top, 0);
  EXPECT_EQ(workArea.right, 1920);
  EXPECT_EQ(workArea.bottom, 1040);
}

}  // namespace
