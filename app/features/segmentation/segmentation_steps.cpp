#include "app/features/segmentation/segmentation_steps.h"

#include <QtGui/QImage>
#include <algorithm>
#include <bit>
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

// The mask value of one pixel along a mask row, then between the two rows: kept apart so that
// columns sharing a row's values are tested once per output row.
double rowValue(const MaskView& mask, int row, const Sample& sx) {
  return mask.at(row, sx.lo) * (1 - sx.frac) + mask.at(row, sx.hi) * sx.frac;
}
bool isSelectedValue(double top, double bottom, const Sample& sy) {
  const double value = top * (1 - sy.frac) + bottom * sy.frac;
  // Fully inside only: the value as an 8-bit level must be 255. A model's NaN selects nothing
  // (its cast to an int would be undefined).
  if (std::isnan(value)) return false;
  return int(std::clamp(value, 0.0, 1.0) * 255) == 255;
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
      if (isSelectedValue(rowValue(mask, sy.lo, sx), rowValue(mask, sy.hi, sx), sy)) keep(x, y);
    }
  }
}

int64_t cellIndex(double displayCoordinate) { return int64_t(std::floor(displayCoordinate / 3)); }

int64_t cellKey(const QPointF& p) { return cellIndex(p.x()) * 1000000 + cellIndex(p.y()); }

// The mask resampled onto the picture, asked patch by patch: a patch is the output pixels that
// interpolate between the same four mask cells. Most patches lie wholly inside or outside the
// selection, so they are answered from their corners without touching their pixels.
class MaskPatches {
 public:
  enum Level : uint8_t { none, all, some };

  MaskPatches(const MaskView& mask, int width, int height)
      : mask_(mask), xs_(samplesAlong(width, mask.cols - 1)), ys_(samplesAlong(height, mask.rows - 1)),
        colStart_(startsOf(xs_, mask.cols)), rowStart_(startsOf(ys_, mask.rows)),
        levels_(size_t(mask.rows) * size_t(mask.cols), some) {
    for (int r = 0; r < mask.rows; ++r) {
      if (rowStart_[size_t(r)] == rowStart_[size_t(r) + 1]) continue;
      for (int c = 0; c < mask.cols; ++c)
        if (colStart_[size_t(c)] != colStart_[size_t(c) + 1]) levels_[size_t(r) * size_t(mask.cols) + size_t(c)] = levelOf(r, c);
    }
  }

  int patchColumn(int x) const { return xs_[size_t(x)].lo; }
  int patchRow(int y) const { return ys_[size_t(y)].lo; }
  int columnStart(int c) const { return colStart_[size_t(c)]; }
  int rowStart(int r) const { return rowStart_[size_t(r)]; }
  Level level(int r, int c) const { return levels_[size_t(r) * size_t(mask_.cols) + size_t(c)]; }

  bool selected(int x, int y) const {
    const Sample& sx = xs_[size_t(x)];
    const Sample& sy = ys_[size_t(y)];
    return isSelectedValue(rowValue(mask_, sy.lo, sx), rowValue(mask_, sy.hi, sx), sy);
  }

  // The first selected column of row y in [x0, x1), or -1. `mixed` tells whether any patch on
  // the way had to be looked at pixel by pixel (else the other rows of the patch row agree).
  int firstSelected(int y, int x0, int x1, bool& mixed) const {
    const int r = patchRow(y);
    for (int c = patchColumn(x0), last = patchColumn(x1 - 1); c <= last; ++c) {
      const int begin = std::max(x0, columnStart(c));
      const int end = std::min(x1, columnStart(c + 1));
      if (begin >= end) continue;
      switch (level(r, c)) {
        case none:
          break;
        case all:
          return begin;
        case some:
          mixed = true;
          for (int x = begin; x < end; ++x)
            if (selected(x, y)) return x;
          break;
      }
    }
    return -1;
  }

  // How many pixels of the picture are selected. Columns of a patch whose two row values are
  // the same (a uniform patch has few distinct pairs) are tested together.
  int64_t countSelected() const {
    int64_t count = 0;
    std::vector<Run> runs;
    for (int r = 0; r < mask_.rows; ++r) {
      const int y0 = rowStart(r), y1 = rowStart(r + 1);
      if (y0 == y1) continue;
      for (int c = 0; c < mask_.cols; ++c) {
        const int x0 = columnStart(c), x1 = columnStart(c + 1);
        if (x0 == x1) continue;
        const Level l = level(r, c);
        if (l == all) count += int64_t(x1 - x0) * (y1 - y0);
        if (l != some) continue;
        runs.clear();
        const Sample& sy = ys_[size_t(y0)];
        for (int x = x0; x < x1; ++x) {
          const Sample& sx = xs_[size_t(x)];
          const double top = rowValue(mask_, sy.lo, sx), bottom = rowValue(mask_, sy.hi, sx);
          if (!runs.empty() && sameBits(runs.back().top, top) && sameBits(runs.back().bottom, bottom))
            ++runs.back().columns;
          else
            runs.push_back({top, bottom, 1});
        }
        for (int y = y0; y < y1; ++y)
          for (const Run& run : runs)
            if (isSelectedValue(run.top, run.bottom, ys_[size_t(y)])) count += run.columns;
      }
    }
    return count;
  }

 private:
  struct Run {
    double top = 0;
    double bottom = 0;
    int columns = 0;
  };

  static bool sameBits(double a, double b) { return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b); }

  // starts[c]..starts[c + 1]: the output indices whose lower cell is c.
  static std::vector<int> startsOf(const std::vector<Sample>& samples, int cells) {
    std::vector<int> starts(size_t(cells) + 1, int(samples.size()));
    for (int i = int(samples.size()) - 1; i >= 0; --i) starts[size_t(samples[size_t(i)].lo)] = i;
    for (int c = cells - 1; c >= 0; --c) starts[size_t(c)] = std::min(starts[size_t(c)], starts[size_t(c) + 1]);
    return starts;
  }

  // A bilinear value lies between its corners but for rounding, which the margins cover; a
  // corner that is not finite leaves the patch to be tested pixel by pixel.
  Level levelOf(int r, int c) const {
    const int r1 = std::min(r + 1, mask_.rows - 1), c1 = std::min(c + 1, mask_.cols - 1);
    const double corners[] = {mask_.at(r, c), mask_.at(r, c1), mask_.at(r1, c), mask_.at(r1, c1)};
    double lo = corners[0], hi = corners[0], magnitude = 0;
    for (double v : corners) {
      if (!std::isfinite(v)) return some;
      lo = std::min(lo, v);
      hi = std::max(hi, v);
      magnitude = std::max(magnitude, std::abs(v));
    }
    if (lo > 1 + 1e-9) return all;
    if (hi < 1 - 1e-9 * (1 + magnitude)) return none;
    return some;
  }

  const MaskView& mask_;
  std::vector<Sample> xs_, ys_;
  std::vector<int> colStart_, rowStart_;
  std::vector<Level> levels_;
};

// Consecutive output indices that fall into the same thinning cell.
struct CellSpan {
  int begin = 0;
  int end = 0;
};
std::vector<CellSpan> cellSpans(int count, double pixelsPerDisplayUnit) {
  std::vector<CellSpan> spans;
  int64_t current = -1;
  for (int i = 0; i < count; ++i) {
    const int64_t cell = cellIndex(i / pixelsPerDisplayUnit);
    if (spans.empty() || cell != current) spans.push_back({i, i + 1});
    else spans.back().end = i + 1;
    current = cell;
  }
  return spans;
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
  checkMaskSizes(mask, width, height);
  SelectedPoints result;
  const auto displayPoint = [&](int x, int y) { return QPointF(x / pixelsPerDisplayUnit, y / pixelsPerDisplayUnit); };

  // Cell keys of a display that tall (or wide) could meet; only every pixel in turn keeps them.
  if (cellIndex((height - 1) / pixelsPerDisplayUnit) >= 1000000 ||
      cellIndex((width - 1) / pixelsPerDisplayUnit) >= int64_t(1) << 40) {
    std::unordered_set<int64_t> seen;
    forEachSelected(mask, width, height, [&](int x, int y) {
      ++result.before;
      const QPointF p = displayPoint(x, y);
      if (seen.insert(cellKey(p)).second) result.thinned.push_back(p);
    });
    return result;
  }

  // Thinning keeps the first selected pixel of each 3 × 3 display cell in row order, so each
  // cell is searched only up to its first selected pixel.
  const MaskPatches patches(mask, width, height);
  result.before = patches.countSelected();
  const std::vector<CellSpan> columns = cellSpans(width, pixelsPerDisplayUnit);
  std::vector<std::pair<int, int>> firsts;  // (y, x) of each cell of one band of rows
  for (const CellSpan& rows : cellSpans(height, pixelsPerDisplayUnit)) {
    firsts.clear();
    for (const CellSpan& cols : columns) {
      for (int y = rows.begin; y < rows.end;) {
        bool mixed = false;
        const int x = patches.firstSelected(y, cols.begin, cols.end, mixed);
        if (x >= 0) {
          firsts.emplace_back(y, x);
          break;
        }
        y = mixed ? y + 1 : std::min(rows.end, patches.rowStart(patches.patchRow(y) + 1));
      }
    }
    std::sort(firsts.begin(), firsts.end());
    for (const auto& [y, x] : firsts) result.thinned.push_back(displayPoint(x, y));
  }
  return result;
}
