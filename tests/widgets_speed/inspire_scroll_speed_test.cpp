// The inspiration tab's grid with 2,000 cards scrolled offscreen through its top, its middle and
// its end, a jump between them as a dragged scroll bar makes: frame times, how many cards exist
// at once, and the page at rest (no timer of its own pending, the process idle).

#include <gtest/gtest.h>

#include <QtCore/QElapsedTimer>
#include <QtCore/QEventLoop>
#include <QtCore/QJsonArray>
#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <vector>

#include "app/core/units.h"
#include "app/features/inspiration/inspire_card.h"
#include "app/features/inspiration/inspire_home_logic.h"
#include "app/features/inspiration/inspire_home_page.h"
#include "app/shell/app_logic.h"
#include "app/widgets/lists/masonry_grid.h"
#include "app/widgets/lists/refresh_list.h"
#include "tests/backend/local_backend.h"
#include "tests/support/local_client.h"
#include "tests/support/pump.h"
#include "tests/support/cpu_time.h"

namespace {

double percentileOf(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, size_t(p * (v.size() - 1) + 0.5))];
}

TEST(InspireScrollSpeed, TwoThousandCardsScrollWithinTheFrameBudgetAndRestIdle) {
  localbackend::LocalBackend backend;
  ASSERT_TRUE(testsupport::connectClient(backend, testsupport::Login::none));
  backend.setTokenCheck(false);
  backend.on("/tweetExplore/explore", [](const localbackend::Request& r) {
    QJsonArray list;
    if (r.bodyObject().value("page").toInt() == 1)
      for (int i = 0; i < 2000; ++i)
        list.append(QJsonObject{{"explore_id", QString::number(i)},
                                {"title", QStringLiteral("灵感 %1").arg(i)},
                                {"media", i % 3 == 1 ? "video" : "image"},
                                {"image_size", QStringLiteral("[%1,%2]").arg(600).arg(500 + i * 7919 % 600)},
                                {"avg_color", "#5A7D9A"},
                                {"viewed", "1.2w"},
                                {"activity", i % 4 == 2 ? "1" : "0"}});
    return localbackend::Reply::ok(QJsonObject{{"explore", list}});
  });
  Units::setScale(Units::scaleFor(1200, 800));
  AppLogic::ensureRegistered()->state.isWideLayout = true;
  {
    InspireHomePage page;
    page.resize(1138, 800);
    page.show();
    ASSERT_TRUE(pumpUntil([&] { return page.logic()->currentCategoryItems().size() == 2000; }, 20000));
    pumpFor(100);
    RefreshList* list = page.listOf("1");
    MasonryGrid* grid = page.gridOf("1");
    ASSERT_NE(list, nullptr);
    ASSERT_GT(list->maxScrollOffset(), 50000);

    std::vector<double> frames;
    std::vector<double> cpuFrames;
    int worstExcess = 0;
    // A frame costs what it costs wherever it is in the grid: three stretches of 150 frames, not
    // the 5,000 of the whole, measure it, and the jumps between them check the cards dropped.
    const double end = list->maxScrollOffset();
    constexpr double kStretch = 6000;
    std::vector<double> offsets;
    for (double from : {0.0, std::floor(end / 2), end - kStretch})
      for (double y = from; y < from + kStretch && y <= end; y += 40) offsets.push_back(y);
    offsets.push_back(end);
    for (double y : offsets) {
      QElapsedTimer t;
      t.start();
      const double cpuStart = testsupport::threadCpuMs();
      list->jumpTo(y);
      page.repaint();
      QApplication::processEvents();
      frames.push_back(t.nsecsElapsed() / 1e6);
      cpuFrames.push_back(testsupport::threadCpuMs() - cpuStart);
      // The cards in view, and at most one row of cells more.
      int inView = 0;
      for (int i : grid->builtIndexes()) {
        const QRectF r = grid->itemRect(i);
        inView += r.bottom() > list->scrollOffset() && r.top() < list->scrollOffset() + list->height();
      }
      worstExcess = std::max(worstExcess, int(grid->builtIndexes().size()) - inView);
    }
    const double median = percentileOf(frames, 0.5);
    const double p95 = percentileOf(frames, 0.95);
    const double cpuMedian = percentileOf(cpuFrames, 0.5);
    std::printf(
        "inspire scroll: %zu frames, median %.2f ms (%.2f ms of the thread's time), p95 %.2f ms, at most %d cards "
        "beyond the view\n",
        frames.size(), median, cpuMedian, p95, worstExcess);
    ::testing::Test::RecordProperty("median_ms", QString::number(median, 'f', 2).toStdString());
    EXPECT_LT(cpuMedian, 8.0) << "the frame budget, in the work a frame does";
    EXPECT_LE(worstExcess, grid->columns()) << "the viewport plus a row of cells";

    // At rest: the scroll's end has run its visible check, which ends its own timer.
    pumpFor(InspireHomePage::kScrollRestMs + 3 * InspireHomePage::kVisibleCheckMs);
    EXPECT_FALSE(page.isVisibleCheckPending());
    EXPECT_FALSE(page.isHoverPending());
    // The event loop waits for work as the program's does (pumping would cost its own CPU).
    const std::clock_t cpu = std::clock();
    QElapsedTimer wall;
    wall.start();
    QEventLoop idle;
    QTimer::singleShot(1000, &idle, &QEventLoop::quit);
    idle.exec();
    const double busy = double(std::clock() - cpu) / CLOCKS_PER_SEC * 1000.0 / double(wall.elapsed());
    std::printf("inspire at rest: %.2f %% of a core\n", busy * 100);
    EXPECT_LT(busy, 0.02);
  }
  testsupport::disconnectClient(backend);
}

}  // namespace
