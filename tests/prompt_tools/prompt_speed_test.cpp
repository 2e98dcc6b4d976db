// Speed of a tool tab's growing answer: a 20,000-character markdown answer arriving in 500
// pieces, each timed from its arrival to the tab having painted it, scrolled to its end. The
// median is reported against one 16 ms frame and asserted only in an optimised build. It takes
// a while in the test build, so it is disabled; run it with
//   prompt_tools_tests --gtest_also_run_disabled_tests --gtest_filter='*Speed*'
#include <QtCore/QElapsedTimer>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <algorithm>
#include <iostream>
#include <vector>

#include "app/backend/writer_stream.h"
#include "app/widgets/text/markdown_view.h"
#include "app/widgets/text/writer_answer_view.h"
#include "tests/prompt_tools/prompt_tools_fixture.h"

namespace prompttest {
namespace {

constexpr int kSpeedPieces = 500;
constexpr int kSpeedLength = 20000;

QString speedAnswer() {
  QString t;
  for (int i = 0; t.size() < kSpeedLength; ++i) {
    t += QStringLiteral("## 第 %1 幕\n\n小猫踮着脚，**穿过**湿漉漉的街道，路灯把它的影子拉得很长很长。\n\n").arg(i);
    t += QStringLiteral("- 镜头一：雨夜街角\n- 镜头二：窗口的灯\n\n| 镜头 | 时长 |\n| --- | --- |\n| %1 | 3 秒 |\n\n").arg(i);
  }
  return t.left(kSpeedLength);
}

class PromptSpeedTest : public PromptToolsFixture {};

TEST_F(PromptSpeedTest, DISABLED_MedianPieceToPaintScrolledToTheEnd) {
  AiVideoTextPromptPage* page = openTool("1208");
  ASSERT_TRUE(page);
  AiVideoTextPromptLogic& l = *page->logic();
  WriterStream& stream = *l.state.writer;
  // An answer under way, as the stream leaves it after its first piece.
  l.state.cancelToken = CancelToken();
  l.state.generating.set(true);
  l.state.resultShown.set(true);
  stream.waiting.set(false);
  stream.changed.notify();
  settle();

  const QString text = speedAnswer();
  const int step = kSpeedLength / kSpeedPieces;
  QScrollBar* bar = page->scrollArea()->verticalScrollBar();
  std::vector<double> ms;
  int offEnd = 0;
  for (int k = 0; k < kSpeedPieces; ++k) {
    QElapsedTimer timer;
    timer.start();
    const QString piece = text.mid(k * step, step);
    stream.answer.set(stream.answer.get() + piece);
    clock.advance(Clock::kFrameMs);  // the frame that renders the newest text
    QCoreApplication::sendPostedEvents();
    l.scrollResultToEnd(piece);
    page->scrollArea()->viewport()->repaint();
    ms.push_back(double(timer.nsecsElapsed()) / 1e6);
    offEnd += bar->value() != bar->maximum();
  }
  ASSERT_TRUE(page->answerView()->markdown());
  EXPECT_EQ(page->answerView()->markdown()->markdown(), text) << "every piece reached the view";
  EXPECT_EQ(offEnd, 0) << "the view stays scrolled to the end";
  std::sort(ms.begin(), ms.end());
  const double median = ms[ms.size() / 2];
  std::cout << "piece to paint over " << kSpeedPieces << " pieces of a " << kSpeedLength
            << "-character answer in a tool tab: median " << median << " ms, 90th percentile "
            << ms[ms.size() * 9 / 10] << " ms, slowest " << ms.back() << " ms (goal 16 ms)\n";
  RecordProperty("median_piece_to_paint_ms", std::to_string(median));
#if defined(NDEBUG) && !defined(__SANITIZE_ADDRESS__)
  EXPECT_LT(median, 16.0);
#endif
}

}  // namespace
}  // namespace prompttest
