// Repainting the canvas with a 40,000-point lasso and 50 brush strokes, against the same
// canvas without the points: the points are drawn once into a cached picture, so a repaint
// with them costs about as much as one without.
#include <benchmark/benchmark.h>

#include <QtWidgets/QApplication>

#include "tests/bench/budget.h"
#include "tests/selection_canvas/canvas_harness.h"
#include "tests/support/user_folders.h"

namespace {

void repaint(benchmark::State& state, bool withPoints) {
  CanvasHarness h;
  if (!h.load(h.picture())) {
    state.SkipWithError("the picture was not placed");
    return;
  }
  auto step = std::make_shared<CanvasStep>();
  for (int i = 0; i < 50; ++i) {
    auto s = std::make_shared<CanvasStroke>();
    s->path.moveTo(20 + i * 12, 20);
    for (int k = 1; k <= 20; ++k) s->path.lineTo(20 + i * 12 + (k % 2) * 8, 20 + k * 22);
    s->width = 24;
    s->untouched = false;
    step->strokes.push_back(s);
  }
  if (withPoints) {
    // 200 × 200 points 3 units apart: the thinned selection of a 600 × 600 region.
    auto lasso = std::make_shared<CanvasStroke>();
    lasso->lasso = true;
    lasso->untouched = false;
    lasso->path.addRect(10, 10, 600, 460);
    std::vector<QPointF> points;
    points.reserve(40000);
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 200; ++x) points.emplace_back(10 + x * 3.0, 10 + y * 2.3);
    lasso->points = std::move(points);
    step->strokes.push_back(lasso);
  }
  h.inputs.step = step;
  h.canvas->setInputs(h.inputs);
  QImage frame(h.canvas->size(), QImage::Format_ARGB32_Premultiplied);
  h.canvas->render(&frame);  // the cached pictures are made here, once
  for (auto _ : state) {
    h.canvas->render(&frame);
    benchmark::DoNotOptimize(frame.constBits());
  }
  state.counters["cacheBuilds"] = h.canvas->pointsCacheBuilds();
}

void RepaintStrokesOnly(benchmark::State& state) { repaint(state, false); }
void RepaintStrokesAndLasso(benchmark::State& state) { repaint(state, true); }
BENCHMARK(RepaintStrokesOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(RepaintStrokesAndLasso)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  useFreshUserFolders();
  QApplication app(argc, argv);
  // Without the cache, drawing the points on every repaint costs several times the strokes.
  return runWithSpeedGoals(argc, argv, {{"RepaintStrokesAndLasso", 20e6, "RepaintStrokesOnly", 3.0}});
}
