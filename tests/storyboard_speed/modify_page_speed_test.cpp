// How long the storyboard editing page takes to its first frame with 200 shots: the page
// built, its shots laid out and the whole window painted once; the median of a few runs.

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "app/core/clock.h"
#include "app/core/units.h"
#include "app/features/storyboard/ai_video_modify_logic.h"
#include "app/features/storyboard/ai_video_modify_page.h"

namespace {

constexpr int kModifyShots = 200;
constexpr double kModifyGoalMs = 300;

}  // namespace

TEST(ModifyPageSpeed, FirstFrameWithTwoHundredShots) {
  FakeClock clock;
  Units::setScale(0.5);
  QList<FootagePtr> shots;
  for (int i = 1; i <= kModifyShots; ++i) {
    auto f = std::make_shared<Footage>();
    f->detail_id = QStringLiteral("d%1").arg(i);
    f->text_index = QString::number(i);
    f->text = QStringLiteral("第%1镜：夜幕降临，城市的灯光一盏盏亮起，街道上车水马龙。").arg(i);
    f->is_delete = i % 7 == 0 ? "1" : "0";
    f->is_modify = i % 5 == 0 ? "1" : "0";
    shots << f;
  }
  std::vector<double> runs;
  for (int run = 0; run < 5; ++run) {
    QWidget window;
    window.resize(750, 1400);
    QElapsedTimer t;
    t.start();
    auto* page = new AiVideoModifyPage(RouteArgs(), &window);
    page->resize(window.size());
    *page->logic()->state.footages = shots;
    page->logic()->update();
    (void)window.grab();
    runs.push_back(t.nsecsElapsed() / 1e6);
    ASSERT_EQ(page->shotBlockCount(), kModifyShots);
  }
  std::sort(runs.begin(), runs.end());
  const double median = runs[runs.size() / 2];
  std::printf("AiVideoModifyPage first frame with %d shots: median %.1f ms (goal %.0f ms)\n", kModifyShots, median,
              kModifyGoalMs);
  EXPECT_LT(median, kModifyGoalMs);
}
