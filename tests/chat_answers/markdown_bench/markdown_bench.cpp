// Speed of the chat's markdown view, each against its goal (reported) and a reference measured
// in the same run (asserted as a ratio):
// - a 10,000-character answer (headings, lists, code, tables) rendered, laid out and its first
//   screen painted in a new view (goal 20 ms);
// - a 200,000-character answer streamed in 500 pieces, each piece rendered and painted (goal
//   16 ms a frame; the slowest frame is reported too);
// - a plain reply typed a character at a time: the last 1,000 characters of 200,000 cost at
//   most twice the first 1,000;
// - a 200 KB and a 3.5 MB table: the first frame (goal 300 ms), the longest turn of the event
//   loop while the rest is parsed (goal: a click answered within 100 ms) and the memory;
// - a corpus of every construct and the inputs parsers choke on, at one and four times their
//   size: four times the size costs about four times the time (goal: within a second).

#include <benchmark/benchmark.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtWidgets/QApplication>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <algorithm>
#include <memory>

#include "app/core/markdown/markdown_html.h"
#include "app/core/units.h"
#include "app/widgets/text/markdown_view.h"
#include "tests/bench/budget.h"
#include "tests/chat_answers/markdown_corpus.h"

namespace {

constexpr int kPieces = 500;

QString answerOf(qsizetype size) {
  QString t;
  int i = 0;
  while (t.size() < size) {
    t += QStringLiteral("## 第 %1 部分\n\n这是一段说明文字，带有 **粗体**、`行内代码` 和链接 https://example.com/%1 。\n\n").arg(i);
    t += QStringLiteral("- 第一点\n- 第二点\n  1. 细节一\n  2. 细节二\n\n");
    t += QStringLiteral("```python\ndef f%1(x):\n    return x * %1  # 注释\n```\n\n").arg(i);
    t += QStringLiteral("| 名称 | 数量 | 说明 |\n| --- | --- | --- |\n| 甲 | %1 | 第一项 |\n| 乙 | 2 | 第二项 |\n\n").arg(i);
    ++i;
  }
  return t.left(size);
}

const QString& answer() {
  static const QString text = answerOf(10000);
  return text;
}

const QString& longAnswer() {
  static const QString text = answerOf(200000);
  return text;
}

QString tableOf(qsizetype bytes) {
  QString t = QStringLiteral("| a | b | c |\n| --- | --- | --- |\n");
  for (int i = 0; t.size() < bytes; ++i) t += QStringLiteral("| a%1 | b | c |\n").arg(i);
  return t;
}

struct Pathology {
  const char* name;
  QString (*make)(int scale);
};

const Pathology kPathologies[] = {
    {"Corpus", [](int s) { return markdownCorpus().repeated(20 * s); }},
    {"DeepQuotes", [](int s) { return QString(2500 * s, QLatin1Char('>')) + QStringLiteral(" deep"); }},
    {"DeepLists", [](int s) { return QStringLiteral("- ").repeated(2500 * s) + QStringLiteral("deep"); }},
    {"EmphasisRun", [](int s) { return QStringLiteral("*a **b ").repeated(5000 * s); }},
    {"BracketRun", [](int s) { return QStringLiteral("[").repeated(10000 * s) + QStringLiteral("a") + QStringLiteral("]").repeated(10000 * s); }},
    {"LinkReferences",
     [](int s) {
       QString t;
       for (int i = 0; i < 2000 * s; ++i) t += QStringLiteral("[r%1] and ").arg(i);
       t += QStringLiteral("\n\n");
       for (int i = 0; i < 2000 * s; ++i) t += QStringLiteral("[r%1]: https://example.com/%1\n").arg(i);
       return t;
     }},
    {"TableRows", [](int s) { return tableOf(qsizetype(25000) * 14 * s); }},  // 100,000 rows at four
};

// A new view 600 pixels wide in a scroll area 800 high, shown; fonts loaded beforehand.
struct Shown {
  std::unique_ptr<QScrollArea> area;
  MarkdownView* view = nullptr;
};

Shown newShown() {
  Shown s;
  s.area = std::make_unique<QScrollArea>();
  s.area->setAttribute(Qt::WA_DontShowOnScreen);
  s.area->setWidgetResizable(true);
  s.area->resize(600, 800);
  s.view = new MarkdownView(QColor(0x22, 0x22, 0x22));
  s.area->setWidget(s.view);
  s.area->show();
  QCoreApplication::sendPostedEvents();
  return s;
}

// The posted layouts, then the visible part painted as the window would.
void frame(Shown& s) {
  QCoreApplication::sendPostedEvents();
  benchmark::DoNotOptimize(s.area->viewport()->grab());
}

void settle() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

double residentMb() {
  QFile f(QStringLiteral("/proc/self/statm"));
  if (!f.open(QIODevice::ReadOnly)) return 0;
  const QList<QByteArray> fields = f.readAll().split(' ');
  return fields.size() > 1 ? fields[1].toDouble() * 4096 / (1024 * 1024) : 0;
}

void RenderWholeAnswer(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    Shown s = newShown();
    state.ResumeTiming();
    s.view->setMarkdown(answer());
    frame(s);
    state.PauseTiming();
    s.area.reset();
    settle();
    state.ResumeTiming();
  }
}
BENCHMARK(RenderWholeAnswer)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.05);

// One iteration streams the whole of `text`: 500 frames, each after one more piece.
void streamInPieces(benchmark::State& state, const QString& text) {
  double slowest = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Shown s = newShown();
    state.ResumeTiming();
    for (int k = 1; k <= kPieces; ++k) {
      QElapsedTimer t;
      t.start();
      s.view->setMarkdown(text.left(text.size() * k / kPieces));
      frame(s);
      slowest = std::max(slowest, t.nsecsElapsed() / 1e6);
    }
    state.PauseTiming();
    s.area.reset();
    settle();
    state.ResumeTiming();
  }
  state.counters["slowest_frame_ms"] = slowest;
}
void StreamInPieces(benchmark::State& state) { streamInPieces(state, longAnswer()); }
BENCHMARK(StreamInPieces)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.05);

// 1,000 characters typed one at a time after `before` characters of the long answer.
void typeAfter(benchmark::State& state, qsizetype before) {
  const QString& text = longAnswer();
  for (auto _ : state) {
    state.PauseTiming();
    Shown s = newShown();
    s.view->setMarkdown(text.left(before));
    s.view->finishLayout();
    frame(s);
    s.area->verticalScrollBar()->setValue(s.area->verticalScrollBar()->maximum());
    state.ResumeTiming();
    for (qsizetype n = before + 1; n <= before + 1000; ++n) {
      s.view->setMarkdown(text.left(n));
      frame(s);
    }
    state.PauseTiming();
    s.area.reset();
    settle();
    state.ResumeTiming();
  }
}
void TypeFirst1000(benchmark::State& state) { typeAfter(state, 0); }
void TypeLast1000(benchmark::State& state) { typeAfter(state, longAnswer().size() - 1000); }
BENCHMARK(TypeFirst1000)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.05);
BENCHMARK(TypeLast1000)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.05);

// A table text: its first frame, then every turn of the event loop until it is all parsed
// and laid out (the slowest is how long a click can wait), and the memory at the end.
void showTable(benchmark::State& state, qsizetype bytes) {
  const QString text = tableOf(bytes);
  double slowestTurn = 0, memory = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Shown s = newShown();
    state.ResumeTiming();
    s.view->setMarkdown(text);
    frame(s);
    state.PauseTiming();
    for (int turns = 0; turns < 100000; ++turns) {
      QElapsedTimer t;
      t.start();
      QCoreApplication::processEvents();
      slowestTurn = std::max(slowestTurn, t.nsecsElapsed() / 1e6);
      if (s.view->settled()) break;
    }
    memory = std::max(memory, residentMb());
    s.area.reset();
    settle();
    state.ResumeTiming();
  }
  state.counters["slowest_turn_ms"] = slowestTurn;
  state.counters["resident_mb"] = memory;
}
void Table200KB(benchmark::State& state) { showTable(state, 200 * 1024); }
void Table3_5MB(benchmark::State& state) { showTable(state, 3584 * 1024); }
BENCHMARK(Table200KB)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.05);
BENCHMARK(Table3_5MB)->Unit(benchmark::kMillisecond)->Iterations(2);

// The 3.5 MB table streamed in 500 pieces: each frame.
void StreamTable3_5MB(benchmark::State& state) { streamInPieces(state, tableOf(3584 * 1024)); }
BENCHMARK(StreamTable3_5MB)->Unit(benchmark::kMillisecond)->Iterations(1);

// Parsed and laid out whole (every block measured), at one or four times the size.
void renderPathology(benchmark::State& state, const Pathology& p, int scale) {
  const QString text = p.make(scale);
  for (auto _ : state) {
    state.PauseTiming();
    Shown s = newShown();
    state.ResumeTiming();
    s.view->setMarkdown(text);
    s.view->finishLayout();
    frame(s);
    state.PauseTiming();
    s.area.reset();
    settle();
    state.ResumeTiming();
  }
}

// The bare work: the 10,000-character answer to HTML.
void ParseToHtml(benchmark::State& state) {
  const QByteArray utf8 = answer().toUtf8();
  for (auto _ : state) benchmark::DoNotOptimize(markdownToHtml(utf8));
}
BENCHMARK(ParseToHtml)->Unit(benchmark::kMicrosecond)->MinWarmUpTime(0.05);

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  Units::setScale(0.5);
  {
    Shown s = newShown();  // loads the fonts once
    s.view->setMarkdown(answer());
    frame(s);
  }
  settle();
  std::vector<SpeedGoal> goals = {
      {"RenderWholeAnswer", 20e6, "ParseToHtml", 200},
      {"StreamInPieces", 16e6, "ParseToHtml", 40000, double(kPieces)},
      // A character must cost less than the 40 ms between two typed ones.
      {"TypeLast1000", 1000 * 40e6, "TypeFirst1000", 2},
      {"Table200KB", 300e6, "ParseToHtml", 2000},
      {"Table3_5MB", 300e6, "ParseToHtml", 4000},
      {"StreamTable3_5MB", 16e6, "ParseToHtml", 40000, double(kPieces)},
  };
  for (const Pathology& p : kPathologies) {
    const std::string one = std::string("Linear") + p.name + "1x", four = std::string("Linear") + p.name + "4x";
    benchmark::RegisterBenchmark(one.c_str(), [&p](benchmark::State& s) { renderPathology(s, p, 1); })
        ->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.05);
    benchmark::RegisterBenchmark(four.c_str(), [&p](benchmark::State& s) { renderPathology(s, p, 4); })
        ->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.05);
    // Linear: four times the size in about four times the time (a square would be 16).
    goals.push_back({four, 1e9, one, 8});
  }
  return runWithSpeedGoals(argc, argv, goals);
}
