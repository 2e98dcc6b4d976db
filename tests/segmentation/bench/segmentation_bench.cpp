// Speed of the lasso's mask conversion, of one fixture lasso and of unpacking a large archive
// entry through the 1 MiB writer; reported.
#include <benchmark/benchmark.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtWidgets/QApplication>
#include <cmath>

#include "app/features/segmentation/edge_sam_service.h"
#include "app/features/segmentation/model_archive.h"
#include "tests/segmentation/fixture/fixture.h"

namespace {

template <typename T>
T awaitTask(Task<T> task) {
  while (!task.isDone()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
  return task.result();
}

void MaskToThinnedPoints(benchmark::State& state) {
  // A disc over most of a 256 × 256 mask, onto a 4000 × 3000 picture shown 400 wide.
  std::vector<float> mask(256 * 256);
  for (int r = 0; r < 256; ++r)
    for (int c = 0; c < 256; ++c) mask[size_t(r * 256 + c)] = std::hypot(r - 128, c - 128) < 110 ? 1.0f : 0.0f;
  int64_t kept = 0;
  for (auto _ : state) {
    const SelectedPoints p = selectMaskPoints({mask.data(), 256, 256}, 4000, 3000, 10.0);
    kept = int64_t(p.thinned.size());
    benchmark::DoNotOptimize(kept);
  }
  state.counters["thinned"] = double(kept);
}
BENCHMARK(MaskToThinnedPoints)->Unit(benchmark::kMillisecond);

void FixtureLasso(benchmark::State& state) {
  SegmentationSandbox box;
  box.placeModels(fixtureModel("encoder"), fixtureModel("decoder"));
  EdgeSamService& service = EdgeSamService::instance();
  awaitTask(service.ensureInitialized());
  const std::optional<EdgeSamEncoding> e = awaitTask(service.encodeImage(writePicture(box.scratch(), 800, 600)));
  if (!e) {
    state.SkipWithError("the fixture picture did not encode");
    return;
  }
  const PointList corners = {{100, 75}, {300, 75}, {100, 225}, {300, 225}};
  for (auto _ : state) {
    const std::optional<PointList> points = awaitTask(service.segmentBox(e->embeddings, e->pixelSize, 400, corners));
    if (!points) state.SkipWithError("the lasso gave no points");
  }
}
// The lasso runs on the session's threads while this one waits: timed on the wall clock, which
// also bounds the run (the waiting thread's CPU took a second of lassos, the runtime's threads
// spinning on every core).
BENCHMARK(FixtureLasso)->Unit(benchmark::kMillisecond)->UseRealTime();

void Unpack64MB(benchmark::State& state) {
  SegmentationSandbox box;
  const QString zip = QDir(box.scratch()).filePath("large.zip");
  QByteArray bytes(64 << 20, '\0');
  for (qsizetype i = 0; i < bytes.size(); ++i) bytes[i] = char((i * 2654435761u) >> 13);
  if (!writeZip(zip, {{"large.onnx", bytes}}, "vindera", ZipCipher::aes256)) {
    state.SkipWithError("could not write the archive");
    return;
  }
  const QString out = QDir(box.scratch()).filePath("out");
  QDir().mkpath(out);
  for (auto _ : state) {
    const ArchiveUnpackResult r = unpackArchive(zip, out, unpackOptions());
    if (!r.ok) state.SkipWithError(r.error.toStdString().c_str());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * bytes.size());
}
BENCHMARK(Unpack64MB)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
