// Speed of the chat's markdown view: a 10,000-character answer (code, a table, lists) rendered
// and laid out whole in a new view (goal under 20 ms), the same answer until its first frame
// shows in a scroll area (reported), and the same answer streamed in 500 pieces with one render
// per piece, reported per frame (goal one 16 ms frame). Each is measured against cmark-gfm
// turning the same text into HTML (budget.h).

#include <benchmark/benchmark.h>

#include <QtCore/QCoreApplication>
#include <QtWidgets/QApplication>
#include <QtWidgets/QScrollArea>
#include <memory>

#include "app/core/units.h"
#include "app/widgets/markdown/markdown_html.h"
#include "app/widgets/markdown/markdown_view.h"
#include "tests/bench/budget.h"

namespace {

constexpr int kPieces = 500;

const QString& answer() {
  static const QString text = [] {
    QString t;
    int i = 0;
    while (t.size() < 10000) {
      t += QStringLiteral("## 第 %1 部分\n\n这是一段说明文字，带有 **粗体**、`行内代码` 和链接 https://example.com/%1 。\n\n").arg(i);
      t += QStringLiteral("- 第一点\n- 第二点\n  1. 细节一\n  2. 细节二\n\n");
      t += QStringLiteral("```python\ndef f%1(x):\n    return x * %1  # 注释\n```\n\n").arg(i);
      t += QStringLiteral("| 名称 | 数量 | 说明 |\n| --- | --- | --- |\n| 甲 | %1 | 第一项 |\n| 乙 | 2 | 第二项 |\n\n").arg(i);
      ++i;
    }
    return t.left(10000);
  }();
  return text;
}

// A shown view 600 pixels wide; the fonts are loaded before any figure is taken.
std::unique_ptr<MarkdownView> newView() {
  auto view = std::make_unique<MarkdownView>(QColor(0x22, 0x22, 0x22));
  view->setAttribute(Qt::WA_DontShowOnScreen);
  view->resize(600, 400);
  view->show();
  return view;
}

void renderInto(MarkdownView& view, const QString& text) {
  view.setMarkdown(text);
  benchmark::DoNotOptimize(view.sizeHint());
}

void settle() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

void RenderWholeAnswer(benchmark::State& state) {
  for (auto _ : state) {
    auto view = newView();
    renderInto(*view, answer());
    state.PauseTiming();
    view.reset();
    settle();
    state.ResumeTiming();
  }
}
BENCHMARK(RenderWholeAnswer)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.05);

// The same answer as it first shows in a scroll area 800 pixels high: rendered, laid out and
// its visible part painted by the posted events. Reported, not a goal.
void ShowWholeAnswer(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto area = std::make_unique<QScrollArea>();
    area->setAttribute(Qt::WA_DontShowOnScreen);
    area->setWidgetResizable(true);
    area->resize(600, 800);
    auto* view = new MarkdownView(QColor(0x22, 0x22, 0x22));
    area->setWidget(view);
    area->show();
    QCoreApplication::sendPostedEvents();
    state.ResumeTiming();
    view->setMarkdown(answer());
    // The posted show, layouts and the window's paint.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents();
    state.PauseTiming();
    area.reset();
    settle();
    state.ResumeTiming();
  }
}
BENCHMARK(ShowWholeAnswer)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.05);

// One iteration streams the whole answer: 500 renders, each after one more piece.
void StreamInPieces(benchmark::State& state) {
  const QString& text = answer();
  for (auto _ : state) {
    auto view = newView();
    for (int k = 1; k <= kPieces; ++k) {
      renderInto(*view, text.left(text.size() * k / kPieces));
      settle();
    }
    state.PauseTiming();
    view.reset();
    settle();
    state.ResumeTiming();
  }
}
BENCHMARK(StreamInPieces)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.05);

// The bare work: the same text to HTML.
void ParseToHtml(benchmark::State& state) {
  const QByteArray utf8 = answer().toUtf8();
  for (auto _ : state) benchmark::DoNotOptimize(markdownToHtml(utf8));
}
BENCHMARK(ParseToHtml)->Unit(benchmark::kMicrosecond)->MinWarmUpTime(0.05);

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  Units::setScale(0.5);
  renderInto(*newView(), answer());  // loads the fonts once
  settle();
  // Limits: about four times the ratios seen (440 to 710, and 2,000 a frame).
  return runWithSpeedGoals(argc, argv,
                           {{"RenderWholeAnswer", 20e6, "ParseToHtml", 2000},
                            {"StreamInPieces", 16e6, "ParseToHtml", 8000, double(kPieces)}});
}
