#include "app/features/segmentation/segmentation_steps.h"

#include <QtGui/QImage>
#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <unordered_set>

namespace {

struct Sample {
  int lo = 0;
  int hi = 0;
  double frac = 0;
};

// Where output index i of `outCount` falls between the mask's cells 0..maxCell.
std::vector<Sample> samplesAlong(int outCount, int maxCell) {
  std::vector<Sample> samples(static_cast<size_t>(outCount));
  for (int i = 0; i < outCount; ++i) {
    const double s = double(int64_t(maxCell) * i) / double(outCount - 1);
    const int lo = int(std::floor(s));
    samples[size_t(i)] = {lo, std::clamp(lo + 1, 0, maxCell), s - lo};
  }
  return samples;
}

void checkMaskSizes(const MaskView& mask, int width, int height) {
  if (width < 2 || height < 2)
    throw std::invalid_argument("picture of " + std::to_string(width) + " x " + std::to_string(height) +
                                " pixels is too small for the mask");
  if (!mask.values || mask.rows < 2 || mask.cols < 2 || mask.stride < 1)
    throw std::invalid_argument("mask of " + std::to_string(mask.rows) + " x " + std::to_string(mask.cols) +
                                " cells is too small");
}

// Calls keep(x, y) for every selected pixel in row order.
template <typename Keep>
void forEachSelected(const MaskView& mask, int width, int height, Keep&& keep) {
  checkMaskSizes(mask, width, height);
  const std::vector<Sample> ys = samplesAlong(height, mask.rows - 1);
  const std::vector<Sample> xs = samplesAlong(width, mask.cols - 1);
  for (int y = 0; y < height; ++y) {
    const Sample& sy = ys[size_t(y)];
    for (int x = 0; x < width; ++x) {
      const Sample& sx = xs[size_t(x)];
      const double top = mask.at(sy.lo, sx.lo) * (1 - sx.frac) + mask.at(sy.lo, sx.hi) * sx.frac;
      const double bottom = mask.at(sy.hi, sx.lo) * (1 - sx.frac) + mask.at(sy.hi, sx.hi) * sx.frac;
      const double value = top * (1 - sy.frac) + bottom * sy.frac;
      // Fully inside only: the value as an 8-bit level must be 255.
      if (int(std::clamp(value, 0.0, 1.0) * 255) == 255) keep(x, y);
    }
  }
}

int64_t cellKey(const QPointF& p) {
  return int64_t(std::floor(p.x() / 3)) * 1000000 + int64_t(std::floor(p.y() / 3));
}

}  // namespace

QImage resizeForModel(const QImage& picture) {
  if (picture.isNull()) return {};
  const QImage source = picture.convertToFormat(QImage::Format_RGBA8888);
  QImage out(kModelSide, kModelSide, QImage::Format_RGBA8888);
  const double colStep = double(source.width()) / kModelSide;
  const double rowStep = double(source.height()) / kModelSide;
  std::vector<int> columns(kModelSide);
  for (int x = 0; x < kModelSide; ++x) columns[size_t(x)] = int(colStep * x);
  for (int y = 0; y < kModelSide; ++y) {
    const auto* src = reinterpret_cast<const uint32_t*>(source.constScanLine(int(rowStep * y)));
    auto* dst = reinterpret_cast<uint32_t*>(out.scanLine(y));
    for (int x = 0; x < kModelSide; ++x) dst[x] = src[columns[size_t(x)]];
  }
  return out;
}

std::vector<float> imageToTensorData(const QImage& picture) {
  if (picture.isNull()) throw std::runtime_error("Failed to get image ByteData");
  const QImage rgba = picture.convertToFormat(QImage::Format_RGBA8888);
  const size_t count = size_t(rgba.width()) * size_t(rgba.height());
  std::vector<float> data(3 * count, 0.0f);
  size_t i = 0;
  for (int y = 0; y < rgba.height(); ++y) {
    const uchar* px = rgba.constScanLine(y);
    for (int x = 0; x < rgba.width(); ++x, ++i, px += 4) {
      data[i] = float(px[0] / 255.0);
      data[count + i] = float(px[1] / 255.0);
      data[2 * count + i] = float(px[2] / 255.0);
    }
  }
  return data;
}

PointList toModelSpace(const PointList& displayPoints, int pixelWidth, int pixelHeight, double displayWidth) {
  if (pixelWidth <= 0 || pixelHeight <= 0 || !(displayWidth > 0) || !std::isfinite(displayWidth))
    throw std::invalid_argument("picture of " + std::to_string(pixelWidth) + " x " + std::to_string(pixelHeight) +
                                " pixels shown " + std::to_string(displayWidth) + " wide cannot be mapped");
  const double displayHeight = double(pixelHeight) * displayWidth / pixelWidth;
  PointList out;
  out.reserve(displayPoints.size());
  for (const QPointF& p : displayPoints)
    out.emplace_back(p.x() / (displayWidth / kModelSide), p.y() / (displayHeight / kModelSide));
  return out;
}

int bestScoreIndex(const float* scores, int count) {
  int best = -1;
  for (int i = 0; i < count; ++i)
    if (!std::isnan(scores[i]) && (best < 0 || scores[i] > scores[best])) best = i;
  return best;
}

PointList maskToPoints(const MaskView& mask, int width, int height) {
  PointList out;
  forEachSelected(mask, width, height, [&](int x, int y) { out.emplace_back(x, y); });
  return out;
}

PointList thinPointsToGrid(const PointList& points) {
  if (points.empty()) return points;
  std::unordered_set<int64_t> seen;
  PointList out;
  for (const QPointF& p : points)
    if (seen.insert(cellKey(p)).second) out.push_back(p);
  return out;
}

SelectedPoints selectMaskPoints(const MaskView& mask, int width, int height, double pixelsPerDisplayUnit) {
  if (!(pixelsPerDisplayUnit > 0) || !std::isfinite(pixelsPerDisplayUnit))
    throw std::invalid_argument("display scale " + std::to_string(pixelsPerDisplayUnit) + " is not positive");
  SelectedPoints result;
  std::unordered_set<int64_t> seen;
  forEachSelected(mask, width, height, [&](int x, int y) {
    ++result.before;
    const QPointF p(x / pixelsPerDisplayUnit, y / pixelsPerDisplayUnit);
    if (seen.insert(cellKey(p)).second) result.thinned.push_back(p);
  });
  return result;
}
