// Speed of a streamed tool answer: a 20,000-character markdown answer arriving in 2,000 pieces,
// each timed from its arrival to the answer view having painted it (the frame's render, the
// layout, the paint of the shown part). The median is reported against its goal of one 16 ms
// frame and asserted only in an optimised build, where the figure means something. It takes
// minutes in the test build, so it is disabled; run it with
//   writer_tests --gtest_also_run_disabled_tests --gtest_filter='WriterSpeed.*'

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <algorithm>
#include <iostream>
#include <memory>
#include <vector>

#include "app/backend/writer_stream.h"
#include "app/core/clock.h"
#include "app/core/units.h"
#include "app/widgets/text/markdown_view.h"
#include "app/widgets/text/writer_answer_view.h"

namespace {

constexpr int kPieces = 2000;
constexpr int kAnswerLength = 20000;

QString longAnswer() {
  QString t;
  for (int i = 0; t.size() < kAnswerLength; ++i) {
    t += QStringLiteral("## 第 %1 部分\n\n清晨的阳光洒在操场上，**柳枝**轻轻摇摆，同学们的笑声在校园里回荡。\n\n").arg(i);
    t += QStringLiteral("- 第一点：景物描写\n- 第二点：人物活动\n  1. 细节一\n  2. 细节二\n\n");
    t += QStringLiteral("| 时间 | 景色 |\n| --- | --- |\n| 清晨 | 薄雾 %1 |\n| 傍晚 | 晚霞 |\n\n").arg(i);
  }
  return t.left(kAnswerLength);
}

TEST(WriterSpeed, DISABLED_MedianPieceToPaint) {
  Units::setScale(0.5);
  FakeClock clock;
  auto stream = std::make_shared<WriterStream>();
  QScrollArea area;
  area.setWidgetResizable(true);
  area.resize(800, 700);
  auto* view = new WriterAnswerView(stream);
  area.setWidget(view);
  area.show();
  QCoreApplication::processEvents();

  const QString text = longAnswer();
  const int step = kAnswerLength / kPieces;
  std::vector<double> ms, renderMs, layoutMs, paintMs;
  ms.reserve(kPieces);
  for (int k = 0; k < kPieces; ++k) {
    QElapsedTimer timer;
    timer.start();
    // What the stream does with a piece, then the frame that renders the newest text.
    const QString piece = text.mid(k * step, step);
    stream->message.msg += piece;
    stream->answer.set(stream->answer.get() + piece);
    clock.advance(Clock::kFrameMs);
    const qint64 rendered = timer.nsecsElapsed();
    QCoreApplication::sendPostedEvents();
    area.verticalScrollBar()->setValue(area.verticalScrollBar()->maximum());
    const qint64 laidOut = timer.nsecsElapsed();
    area.viewport()->repaint();
    const qint64 painted = timer.nsecsElapsed();
    ms.push_back(double(painted) / 1e6);
    renderMs.push_back(double(rendered) / 1e6);
    layoutMs.push_back(double(laidOut - rendered) / 1e6);
    paintMs.push_back(double(painted - laidOut) / 1e6);
  }
  ASSERT_NE(view->markdown(), nullptr);
  EXPECT_EQ(view->markdown()->markdown(), text) << "every piece reached the view";
  EXPECT_LE(view->markdown()->renderCount(), kPieces);

  auto medianOf = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  std::vector<double> sorted = ms;
  std::sort(sorted.begin(), sorted.end());
  const double median = sorted[sorted.size() / 2];
  const double p90 = sorted[sorted.size() * 9 / 10];
  std::cout << "piece to paint over " << kPieces << " pieces of a " << kAnswerLength
            << "-character answer: median " << median << " ms, 90th percentile " << p90 << " ms, slowest "
            << sorted.back() << " ms (goal 16 ms); medians of the parts: render " << medianOf(renderMs)
            << " ms, layout " << medianOf(layoutMs) << " ms, paint " << medianOf(paintMs) << " ms\n";
  RecordProperty("median_piece_to_paint_ms", std::to_string(median));
#if defined(NDEBUG) && !defined(__SANITIZE_ADDRESS__)
  EXPECT_LT(median, 16.0);
#endif
}

}  // namespace
