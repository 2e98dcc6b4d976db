// The Xingtu tasks as a user goes through them, on a real X display against the local back
// end: the task list filtered through a checkbox panel, a task's detail over its own picture
// (a checkerboard that the frosted backdrop must turn into an even, darker field), and the
// create dialog with the pressed tile's blue border. Each step is checked on the screen's own
// picture, which is kept in E2E_SHOT_DIR.

#include <gtest/gtest.h>

#include <QtGui/QGuiApplication>
#include <QtTest/QTest>
#include <algorithm>
#include <cmath>

#include "app/backend/dio_api.h"
#include "app/core/router.h"
#include "app/features/xingtu/xingtu_logic.h"
#include "app/features/xingtu/xingtu_page.h"
#include "app/features/xingtu/xingtu_task_detail_logic.h"
#include "app/features/xingtu/xingtu_task_detail_page.h"
#include "app/widgets/controls/xingtu_task_card.h"
#include "app/widgets/effects/frosted_panel.h"
#include "app/widgets/lists/refresh_list.h"
#include "app/widgets/media/net_image_view.h"
#include "tests/backend/xingtu_studio.h"
#include "tests/support/studio_harness.h"

namespace xingtu_e2e {
namespace {

using namespace studio_e2e;

class XingtuE2e : public StudioHarness {
 protected:
  void SetUp() override {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs a real X display";
    StudioHarness::SetUp();
  }
  static double lum(QRgb c) { return 0.299 * qRed(c) + 0.587 * qGreen(c) + 0.114 * qBlue(c); }
};

TEST_F(XingtuE2e, FilteredListThenDetailThenCreateDialog) {
  startStudio();
  router()->toNamed(QStringLiteral("/xingtuTask"));
  XingtuPage* page = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (page = topPage<XingtuPage>()) != nullptr; }));
  XingtuTaskListPage* list = page->taskList();
  // A first page that does not fill the window is followed by the next: the list at rest.
  auto atRest = [&] {
    const RefreshController& r = *list->logic()->state.refresher;
    return !r.isLoading() && !r.isReloading() && DioApi::requestsUnderWay(QStringLiteral("/tweetXiaoShuo/task")) == 0;
  };
  ASSERT_TRUE(waitUntil([&] { return list->cards().size() >= 3 && list->chip(1) && atRest(); }));
  waitForRoutesAtRest();

  // The industry panel: food and beauty, then confirm.
  click(list->chip(1));
  ASSERT_TRUE(waitUntil([&] { return list->optionChips().size() == 4; }));
  pause(200);
  click(list->optionChips().at(0));
  click(list->optionChips().at(1));
  const QImage panel = screenshot("xingtu_00_panel");
  EXPECT_GT(inked(panel, inWindow(list->confirmButton())), 20) << "the panel's confirm button shows";
  click(list->confirmButton());
  ASSERT_TRUE(waitUntil([&] {
    const auto r = backend.requestsTo("/tweetXiaoShuo/task");
    return r.size() >= 2 && r.back().bodyObject().value("filter").toString().contains("food");
  }));
  ASSERT_TRUE(waitUntil([&] { return !list->panel() && list->cards().size() >= 3 && atRest(); }));
  EXPECT_EQ(list->chipLabel(1), "美食,美妆");
  const QImage filtered = screenshot("xingtu_01_filtered");
  EXPECT_GT(inked(filtered, inWindow(list->cards().at(0))), 50) << "the first card shows";

  // The first task's detail over its blurred checkerboard.
  click(list->cards().at(0));
  XingtuTaskDetailPage* detail = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (detail = topPage<XingtuTaskDetailPage>()) != nullptr; }));
  ASSERT_TRUE(waitUntil([&] { return !detail->logic()->state.loading && detail->backdrop()->state() == PictureState::loaded; }, 15000));
  pause(300);
  detail->frost()->update();
  // Probes down the left margin, where only the backdrop shows, a checker square apart.
  // The 512 px picture covers the page.
  const int square = int(std::ceil(localbackend::XingtuStudio::kCheckerSquare *
                                   std::max(detail->width(), detail->height()) / 512.0));
  auto evenAndDark = [&](const QImage& img) {
    const int x = (inWindow(detail).left() + inWindow(detail->headerCard()).left()) / 2;
    for (int y = 200; y + square < img.height() - 200; y += square) {
      const double a = lum(img.pixel(x, y));
      const double b = lum(img.pixel(x, y + square));
      if (std::max(a, b) > 150) return false;
      if (std::abs(a - b) > 0.1 * std::max({a, b, 1.0})) return false;
    }
    return true;
  };
  const QImage shown = screenshot("xingtu_02_detail", evenAndDark);
  EXPECT_TRUE(evenAndDark(shown)) << "the checkerboard is not an even, darker field";
  EXPECT_GT(inked(shown, inWindow(detail->headerCard())), 100) << "the header card shows";

  // The create dialog, its videomix tile pressed.
  click(detail->createButton());
  QWidget* tile = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (tile = window->findChild<QWidget*>("xingtu_create_tile_videomix")) && tile->isVisible(); }));
  pause(400);
  const QPoint at = tile->mapTo(window.get(), tile->rect().center());
  QTest::mousePress(window->windowHandle(), Qt::LeftButton, {}, at);
  pause(100);
  const QRect t = inWindow(tile);
  auto blueBorder = [&](const QImage& img) {
    int blue = 0;
    for (int y = t.top() + t.height() / 3; y < t.bottom() - t.height() / 3; ++y)
      for (int x = t.left(); x < t.left() + 3; ++x) {
        const QRgb c = img.pixel(x, y);
        if (qBlue(c) > 200 && qRed(c) < 90 && qGreen(c) > 80 && qGreen(c) < 160) ++blue;
      }
    return blue > 3;
  };
  const QImage dialog = screenshot("xingtu_03_create_dialog", blueBorder);
  EXPECT_TRUE(blueBorder(dialog)) << "the pressed tile has no blue border";
  QTest::mouseRelease(window->windowHandle(), Qt::LeftButton, {}, at);
  ASSERT_TRUE(waitUntil([&] { return router()->currentRouteName() == "/aiVideoTextCreate"; }));
}

}  // namespace
}  // namespace xingtu_e2e
