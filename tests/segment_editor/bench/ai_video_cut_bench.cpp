// Speed of the segment editor: a 3000-character text split against 200 flagged words (goal
// 2 ms), and an editor of 200 segments from construction to its first painted frame (goal
// 300 ms). The split is measured against finding the same words with indexOf, the editor
// against laying the same texts out once (budget.h).

#include <benchmark/benchmark.h>

#include <QtCore/QCoreApplication>
#include <QtGui/QPixmap>
#include <QtGui/QTextLayout>
#include <QtWidgets/QApplication>
#include <memory>

#include "app/core/registry.h"
#include "app/core/text_split.h"
#include "app/core/units.h"
#include "app/features/storyboard/ai_video_cut_page.h"
#include "app/paint/interface_font.h"
#include "app/state/storyboard_records.h"
#include "tests/bench/budget.h"
#include "tests/support/cpu_budget.h"

namespace {

const QStringList& benchWords() {
  static const QStringList words = [] {
    QStringList w;
    for (int i = 0; i < 200; ++i) w << QStringLiteral("词%1号").arg(i);
    return w;
  }();
  return words;
}

const QString& benchText() {
  static const QString text = [] {
    QString t;
    int i = 0;
    while (t.size() < 3000) {
      t += QStringLiteral("今天我们讲第%1个故事，").arg(i);
      if (i % 7 == 0) t += benchWords()[(i * 13) % 200];
      ++i;
    }
    return t.left(3000);
  }();
  return text;
}

void SplitLongText(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(textSplite(benchText(), benchWords()));
}
BENCHMARK(SplitLongText)->Unit(benchmark::kMicrosecond)->MinWarmUpTime(0.05);

// The bare work: every word looked for once.
void FindWordsWithIndexOf(benchmark::State& state) {
  for (auto _ : state) {
    int hits = 0;
    for (const QString& w : benchWords())
      for (qsizetype at = benchText().indexOf(w); at >= 0; at = benchText().indexOf(w, at + w.size())) ++hits;
    benchmark::DoNotOptimize(hits);
  }
}
BENCHMARK(FindWordsWithIndexOf)->Unit(benchmark::kMicrosecond)->MinWarmUpTime(0.05);

CutSegmentsPtr benchCut() {
  auto cut = std::make_shared<CutSegments>();
  cut->title = QStringLiteral("一个很长的标题");
  cut->words = QStringList{QStringLiteral("第一"), QStringLiteral("最好")};
  for (int i = 0; i < 200; ++i) {
    const QString t = QStringLiteral("第%1段：这是最好的一段文字，讲述春天来了花开满城的故事，我们第一次见面。").arg(i);
    cut->text.append({t, t.size(), 150});
  }
  return cut;
}

void EditorFirstFrame(benchmark::State& state) {
  const CutSegmentsPtr cut = benchCut();
  for (auto _ : state) {
    RouteArgs args;
    args.insert(QStringLiteral("segments"), QVariant::fromValue(std::make_shared<CutSegments>(*cut)));
    std::unique_ptr<AiVideoCutPage> page;
    {
      Registry::RouteScope scope(0, args);
      page = std::make_unique<AiVideoCutPage>(args);
    }
    page->setAttribute(Qt::WA_DontShowOnScreen);
    page->resize(1000, 800);
    page->show();
    benchmark::DoNotOptimize(page->grab());
    state.PauseTiming();
    page.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    state.ResumeTiming();
  }
}
BENCHMARK(EditorFirstFrame)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.05);

// The bare work: the 200 texts laid out once at the cards' width.
void LayOutTexts(benchmark::State& state) {
  const CutSegmentsPtr cut = benchCut();
  QFont font;
  font.setPixelSize(14);
  for (auto _ : state) {
    for (const CutSegment& s : cut->text) {
      QTextLayout layout(s.text, font);
      layout.beginLayout();
      for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) line.setLineWidth(900);
      layout.endLayout();
      benchmark::DoNotOptimize(layout.boundingRect());
    }
  }
}
BENCHMARK(LayOutTexts)->Unit(benchmark::kMicrosecond)->MinWarmUpTime(0.05);

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  useInterfaceFont();
  Units::setScale(0.5);
  // Limits: over ten times the ratios seen (0.04, and 1.5 to 15 as the fonts' caches go). The
  // split's pieces are allocations, which AddressSanitizer makes about ten times dearer, while
  // the reference runs in Qt's uninstrumented indexOf: about four times the 0.54 to 0.65 seen
  // there.
  const double splitLimit = testsupport::kAddressSanitized ? 2.5 : 0.5;
  return runWithSpeedGoals(argc, argv,
                           {{"SplitLongText", 2e6, "FindWordsWithIndexOf", splitLimit},
                            {"EditorFirstFrame", 300e6, "LayOutTexts", 150}});
}
