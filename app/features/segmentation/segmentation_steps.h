#pragma once
// The plain arithmetic of a lasso run, free of the runtime so that tests and benchmarks reach
// it directly: the encoder's input picture and tensor, the prompt's model-space mapping, the
// choice of the best mask and the mask's conversion to display points.

#include <QtCore/QPointF>
#include <cstdint>
#include <vector>

class QImage;

using PointList = std::vector<QPointF>;

// A float tensor as the sessions take and give it: row-major values with their shape.
struct FloatTensor {
  std::vector<int64_t> shape;
  std::vector<float> values;
};

// One mask of a decoder output, read in place: rows × cols values, `stride` floats apart
// (an element that comes as a list counts by its first value).
struct MaskView {
  const float* values = nullptr;
  int rows = 0;
  int cols = 0;
  int stride = 1;
  float at(int row, int col) const { return values[(size_t(row) * size_t(cols) + size_t(col)) * size_t(stride)]; }
};

inline constexpr int kModelSide = 1024;

// The picture stretched to kModelSide × kModelSide by nearest neighbour (target column x takes
// source column truncate(width / 1024 × x), rows alike), as straight RGBA. A null picture
// gives a null picture.
QImage resizeForModel(const QImage& picture);
// Planar R, G, B planes of width × height values, each 8-bit channel / 255; alpha dropped.
// Throws std::runtime_error("Failed to get image ByteData") for a null picture.
std::vector<float> imageToTensorData(const QImage& picture);

// Prompt points from display coordinates (the picture `pixelWidth` × `pixelHeight` shown
// `displayWidth` wide, its aspect ratio kept) to the stretched model square. Throws
// std::invalid_argument for sizes that would divide by zero.
PointList toModelSpace(const PointList& displayPoints, int pixelWidth, int pixelHeight, double displayWidth);

// The first index whose score equals the largest; -1 when there is none (empty or all NaN).
int bestScoreIndex(const float* scores, int count);

// The pixel positions of a `width` × `height` picture whose bilinearly resampled mask value is
// at least 1.0, in row order. Throws std::invalid_argument for a picture or a mask under two
// pixels or cells on a side (the resampling divides by side − 1).
PointList maskToPoints(const MaskView& mask, int width, int height);
// The first point of each 3 × 3 cell, in input order.
PointList thinPointsToGrid(const PointList& points);

// What maskToPoints, each position divided by `pixelsPerDisplayUnit`, then thinPointsToGrid
// give, without visiting every pixel: each thinning cell is searched only up to its first
// selected pixel, and mask patches wholly inside or outside are answered from their corners.
// `before` counts the display points ahead of the thinning.
struct SelectedPoints {
  int64_t before = 0;
  PointList thinned;
};
SelectedPoints selectMaskPoints(const MaskView& mask, int width, int height, double pixelsPerDisplayUnit);
