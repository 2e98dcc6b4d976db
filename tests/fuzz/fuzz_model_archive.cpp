// The segmentation model's archive and its mask: a damaged or hostile zip (entry names,
// sizes, encryption) unpacked through libzip, and a decoder mask turned into prompt points.
//
// Input: a mode byte. Even: the rest is the archive, unpacked with the model's password into
// a folder of its own; nothing may appear beside that folder. Odd: a mask of rows × cols
// values (two bytes), a picture of width × height (two bytes), a scale byte, then the mask's
// values (one byte each, 0..2.55); the selected points lie inside the picture and the
// one-pass selection agrees with the steps it stands for.

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "app/features/segmentation/model_archive.h"
#include "app/features/segmentation/segmentation_steps.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

QTemporaryDir* archiveRoot() {
  static QTemporaryDir* dir = new QTemporaryDir;
  return dir;
}

void unpackOne(const QByteArray& archive) {
  const QString root = archiveRoot()->path();
  const QString zipPath = root + QStringLiteral("/model.zip");
  QFile file(zipPath);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return;
  file.write(archive);
  file.close();
  const QString sandbox = root + QStringLiteral("/box");
  QDir(sandbox).removeRecursively();
  QDir().mkpath(sandbox + QStringLiteral("/out"));
  ArchiveUnpackOptions options;
  options.password = QStringLiteral("fuzz-password");
  options.bufferBytes = 4096;
  const ArchiveUnpackResult result = unpackArchive(zipPath, sandbox + QStringLiteral("/out"), options);
  fuzz::require(result.ok || !result.error.isEmpty(), "a failure without a reason");
  const QStringList beside = QDir(sandbox).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
  fuzz::require(beside == QStringList{QStringLiteral("out")}, "an entry was written outside its folder");
  const QStringList inside = QDir(sandbox + QStringLiteral("/out")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
  fuzz::require(inside.isEmpty(), "an entry made a folder");
}

void maskOne(fuzz::Input& in) {
  const int rows = 2 + in.byte() % 40, cols = 2 + in.byte() % 40;
  const int width = 2 + in.byte() % 120, height = 2 + in.byte() % 120;
  const double scale = 0.25 + in.byte() / 32.0;
  std::vector<float> values(size_t(rows) * size_t(cols));
  for (float& v : values) v = in.byte() / 100.0f;
  const MaskView mask{values.data(), rows, cols, 1};
  const PointList points = maskToPoints(mask, width, height);
  for (const QPointF& p : points)
    fuzz::require(p.x() >= 0 && p.x() < width && p.y() >= 0 && p.y() < height, "a point outside the picture");
  PointList display;
  for (const QPointF& p : points) display.push_back(p / scale);
  const SelectedPoints selected = selectMaskPoints(mask, width, height, scale);
  fuzz::require(selected.before == int64_t(points.size()), "the one pass counts other points");
  fuzz::require(selected.thinned == thinPointsToGrid(display), "the one pass thins differently");
}

}  // namespace

TAVRIN_FUZZ_STARTS_QT(false)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  fuzz::Input in(bytes, size);
  if (in.byte() % 2 == 0)
    unpackOne(in.rest());
  else
    maskOne(in);
  return 0;
}
