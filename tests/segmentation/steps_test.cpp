// The arithmetic of a lasso run, as tables worked out by hand.
#include <gtest/gtest.h>

#include <QtGui/QImage>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "app/features/segmentation/segmentation_steps.h"

namespace {

// Column x in red (low) and green (high), row y in blue.
QImage indexedPicture(int width, int height) {
  // RGBA8888 fixes the order of the bytes in memory, so index 0 is red on any machine.
  QImage p(width, height, QImage::Format_RGBA8888);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uchar* px = p.scanLine(y) + 4 * x;
      // A column above 255 needs two bytes: 999 is stored as 231 in red and 3 in green, and 231 +
      // 256 × 3 gives 999 again. The row has one byte, so a picture may be at most 256 high for
      // its rows to stay distinct. Full alpha keeps colour conversions from changing the indices.
      px[0] = uchar(x % 256), px[1] = uchar(x / 256), px[2] = uchar(y), px[3] = 255;
    }
  return p;
}

// Reads back the source column that indexedPicture() stored in a pixel, which tells where the
// resize took that pixel from.
int columnAt(const QImage& p, int x, int y) { return p.constScanLine(y)[4 * x] + 256 * p.constScanLine(y)[4 * x + 1]; }
int rowAt(const QImage& p, int x, int y) { return p.constScanLine(y)[4 * x + 2]; }

TEST(ModelPicture, NearestNeighbourTakesTruncatedSourceRowsAndColumns) {
  struct Case {
    int sourceWidth, sourceHeight, target, column, row;
  };
  // column = truncate(width / 1024 × x), row = truncate(height / 1024 × y), target x = y
  const Case cases[] = {
      {2048, 200, 5, 10, 0},     {2048, 200, 1023, 2046, 199}, {3, 3, 341, 0, 0},    {3, 3, 342, 1, 1},
      {3, 3, 682, 1, 1},         {3, 3, 683, 2, 2},            {3, 3, 1023, 2, 2},   {1000, 255, 1, 0, 0},
      {1000, 255, 2, 1, 0},      {1000, 255, 1023, 999, 254},  {1, 1, 1023, 0, 0},
  };
  // For a source 3 wide, 3 / 1024 × 341 is 0.999 and gives column 0, while 342 gives 1.002 and
  // column 1. Rounding to the nearest would already give 1 at 341, so these pairs tell truncation
  // from rounding.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.sourceWidth << "x" << c.sourceHeight << " at " << c.target);
    const QImage out = resizeForModel(indexedPicture(c.sourceWidth, c.sourceHeight));
    // The size is asserted first because the reads below go up to row and column 1023.
    ASSERT_EQ(out.size(), QSize(1024, 1024));
    EXPECT_EQ(columnAt(out, c.target, c.target), c.column);
    EXPECT_EQ(rowAt(out, c.target, c.target), c.row);
  }
}

TEST(ModelPicture, KeepsStraightColoursOfATranslucentPicture) {
  QImage p(4, 4, QImage::Format_ARGB32_Premultiplied);
  // At alpha 128 the red of 200 is stored premultiplied as about 100. Turning it back gives 100 ×
  // 255 / 128, about 199, hence the tolerance of 2 on the colours; alpha itself is not scaled and
  // must match exactly.
  p.fill(QColor(200, 100, 50, 128));
  const QImage out = resizeForModel(p);
  ASSERT_EQ(out.format(), QImage::Format_RGBA8888);
  const uchar* px = out.constScanLine(500) + 4 * 500;
  EXPECT_NEAR(px[0], 200, 2);
  EXPECT_NEAR(px[1], 100, 2);
  EXPECT_NEAR(px[2], 50, 2);
  EXPECT_EQ(px[3], 128);
  // A null picture comes back as a null picture here, while imageToTensorData() throws for one.
  EXPECT_TRUE(resizeForModel(QImage()).isNull());
}

TEST(ModelTensor, PlanarChannelsOver255WithoutAlpha) {
  QImage p(2, 1, QImage::Format_RGBA8888);
  // Two pixels, (255, 0, 51) with alpha 10 and (0, 102, 255) with alpha 255. The result lists both
  // reds, then both greens, then both blues: 1 and 0, 0 and 0.4, 0.2 and 1. The alpha of 10
  // neither appears nor darkens its pixel.
  const uchar pixels[] = {255, 0, 51, 10, 0, 102, 255, 255};
  std::memcpy(p.scanLine(0), pixels, sizeof pixels);
  const std::vector<float> data = imageToTensorData(p);
  const std::vector<float> expected = {1.0f, 0.0f, 0.0f, 0.4f, 0.2f, 1.0f};
  ASSERT_EQ(data.size(), expected.size());
  for (size_t i = 0; i < data.size(); ++i) EXPECT_FLOAT_EQ(data[i], expected[i]) << i;

  try {
    imageToTensorData(QImage());
    // Reached only if nothing was thrown; without it a missing error would pass unnoticed.
    ADD_FAILURE() << "no error for a null picture";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Failed to get image ByteData");
  }
}

TEST(ModelSpace, MapsTheDisplayedPictureOntoTheStretchedSquare) {
  struct Case {
    int w, h;
    double display;
    QPointF in, out;
  };
  const Case cases[] = {
      {800, 600, 400, {100, 75}, {256, 256}},   // shown 400 × 300
      {800, 600, 400, {400, 300}, {1024, 1024}},
      {1000, 500, 250, {125, 62.5}, {512, 512}},  // shown 250 × 125
      {500, 1000, 100, {25, 50}, {256, 256}},     // shown 100 × 200
  };
  for (const Case& c : cases) {
    // The shown height follows from the width: 800 × 600 at 400 wide is 300 high. The point (100,
    // 75) is a quarter along each side, so it lands on 256 of 1024 both ways, whatever the
    // picture's proportions.
    const PointList out = toModelSpace({c.in}, c.w, c.h, c.display);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_DOUBLE_EQ(out[0].x(), c.out.x());
    EXPECT_DOUBLE_EQ(out[0].y(), c.out.y());
  }
  const struct {
    int w, h;
    double display;
  } refused[] = {{0, 600, 400}, {800, 0, 400}, {800, 600, 0}, {800, 600, -1},
                 {800, 600, std::numeric_limits<double>::quiet_NaN()}};
  // NaN has a case of its own because it fails every comparison: a check for display <= 0 alone
  // would let it through.
  for (const auto& r : refused) EXPECT_THROW(toModelSpace({{1, 1}}, r.w, r.h, r.display), std::invalid_argument);
}

TEST(BestMask, FirstOfTheLargestScores) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    std::vector<float> scores;
    int best;
  } cases[] = {{{0.3f, 0.9f}, 1}, {{0.9f, 0.9f}, 0}, {{0.2f, 0.9f, 0.9f}, 1}, {{-1.0f}, 0},
               {{}, -1},          {{nan, 0.5f}, 1},  {{nan}, -1}};
  // A tie goes to the lower index, and a NaN is passed over wherever it stands. With no usable
  // score the result is -1, which callers must not use as an index. The single score of -1.0 shows
  // that the search cannot start from a maximum of 0.
  for (const auto& c : cases) EXPECT_EQ(bestScoreIndex(c.scores.data(), int(c.scores.size())), c.best);
}

TEST(MaskToPoints, BilinearValuesOfAtLeastOneAreKeptInRowOrder) {
  // 2 × 2 mask onto 3 × 3 pixels: the middle samples fall half-way between cells.
  const std::vector<float> corner = {1, 1, 1, 0};
  // Only the lower right cell is 0. The centre pixel averages all four cells to 0.75, and (2, 1)
  // and (1, 2) fall half-way between 1 and 0 at 0.5, so these drop out along with (2, 2).
  EXPECT_EQ(maskToPoints({corner.data(), 2, 2}, 3, 3), (PointList{{0, 0}, {1, 0}, {2, 0}, {0, 1}, {0, 2}}));

  const struct {
    float value;
    size_t kept;
  } levels[] = {{0.999f, 0}, {1.0f, 4}, {1.5f, 4}, {0.0f, 0}};
  // The limit is inclusive: a flat mask of exactly 1.0 keeps all four pixels, one of 0.999 keeps
  // none.
  for (const auto& l : levels) {
    const std::vector<float> flat(4, l.value);
    EXPECT_EQ(maskToPoints({flat.data(), 2, 2}, 2, 2).size(), l.kept) << l.value;
  }

  // Elements that come as one-element lists count by their first value.
  const std::vector<float> nested = {1, 0, 0, 0, 1, 0, 1, 0};
  // With two values per cell the first ones are 1, 0, 1, 1, so (1, 0) is missing. Reading the
  // values one after another would give 1, 0, 0, 0 and a single point.
  EXPECT_EQ(maskToPoints({nested.data(), 2, 2, 2}, 2, 2), (PointList{{0, 0}, {0, 1}, {1, 1}}));
}

TEST(MaskToPoints, SizesThatWouldDivideByZeroAreRefused) {
  // The 64 values are enough for the largest shapes below, 1 × 64, 64 × 1 and 8 × 8.
  const std::vector<float> mask(64, 1.0f);
  const struct {
    int rows, cols, width, height;
  } cases[] = {{2, 2, 1, 600}, {2, 2, 800, 1}, {1, 64, 800, 600}, {64, 1, 800, 600}, {2, 2, 0, 0}};
  // Sampling divides by one less than the picture's side and steps over one less than the mask's,
  // so a side of 1 is refused in either.
  for (const auto& c : cases) {
    EXPECT_THROW(maskToPoints({mask.data(), c.rows, c.cols}, c.width, c.height), std::invalid_argument);
    EXPECT_THROW(selectMaskPoints({mask.data(), c.rows, c.cols}, c.width, c.height, 1.0), std::invalid_argument);
  }
  // Here the mask and picture are fine, and the scale of 0 alone is refused, since points are
  // divided by it.
  EXPECT_THROW(selectMaskPoints({mask.data(), 8, 8}, 10, 10, 0.0), std::invalid_argument);
}

TEST(Thinning, KeepsTheFirstPointOfEachThreeByThreeCell) {
  const struct {
    PointList in, out;
  } cases[] = {
      {{}, {}},
      {{{2.9, 0}, {3.0, 0}}, {{2.9, 0}, {3.0, 0}}},
      {{{0, 2.9}, {0, 3.0}}, {{0, 2.9}, {0, 3.0}}},
      {{{0, 0}, {2.9, 2.9}}, {{0, 0}}},
      {{{1, 1}, {5, 1}, {0.5, 0.5}, {5.5, 2}}, {{1, 1}, {5, 1}}},
  };
  // The cell is the coordinate divided by 3 and rounded down, so 2.9 and 3.0 are in different
  // cells and both stay. In the last case (0.5, 0.5) shares a cell with (1, 1) and (5.5, 2) with
  // (5, 1); the earlier point wins and keeps its own coordinates.
  for (const auto& c : cases) EXPECT_EQ(thinPointsToGrid(c.in), c.out);
}

TEST(SelectMaskPoints, EqualsConversionScalingAndThinningInTurn) {
  std::vector<float> mask(5 * 7);
  // Three of every five values are 1 and the others 0.2, which gives a mask with many small edges.
  for (size_t i = 0; i < mask.size(); ++i) mask[i] = (i * 7 % 5 < 3) ? 1.0f : 0.2f;
  const MaskView view{mask.data(), 5, 7};
  for (double scale : {1.0, 2.5, 0.75}) {
    SCOPED_TRACE(scale);
    PointList display = maskToPoints(view, 37, 23);
    const int64_t before = int64_t(display.size());
    for (QPointF& p : display) p = QPointF(p.x() / scale, p.y() / scale);
    const SelectedPoints got = selectMaskPoints(view, 37, 23, scale);
    EXPECT_EQ(got.before, before);
    EXPECT_EQ(got.thinned, thinPointsToGrid(display));
    // Keeps the comparison from passing on two empty results.
    EXPECT_GT(got.before, 0);
  }
}

// The search by mask patches and cells gives what converting every pixel, scaling and thinning
// in turn gives: the same points in the same order, and the same count before thinning.
TEST(SelectMaskPoints, SameAsEveryPixelInTurnOnLargeAndOddPictures) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Mask {
    const char* name;
    int rows, cols, stride;
    std::vector<float> values;
  };
  const auto make = [](const char* name, int rows, int cols, int stride, auto&& value) {
    // The unused elements of a nested mask stay 0, so code that ignored the stride would read
    // wrong values.
    Mask m{name, rows, cols, stride, std::vector<float>(size_t(rows) * size_t(cols) * size_t(stride), 0.0f)};
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < cols; ++c) m.values[(size_t(r) * size_t(cols) + size_t(c)) * size_t(stride)] = value(r, c);
    return m;
  };
  uint32_t seed = 12345;
  const auto noise = [&seed] {
    // Unsigned arithmetic wraps around by definition, and the seed is fixed, so the noise is the
    // same on each run.
    seed = seed * 1664525u + 1013904223u;
    // The shift leaves 24 bits, which a float holds exactly, so the result lies in [0, 1) and the
    // noisy mask stays between 0.9 and 1.1.
    return float(seed >> 8) / float(1 << 24);
  };
  // The values crowd the limit of 1 on purpose: one float step to either side, noise around it,
  // and NaN and infinities that spread into neighbouring samples. The first two masks are used
  // again by index at the end of the test, so they must keep their places.
  const std::vector<Mask> masks = {
      make("disc of ones", 256, 256, 1, [](int r, int c) { return std::hypot(r - 128, c - 128) < 110 ? 1.0f : 0.0f; }),
      make("logits", 256, 256, 1,
           [](int r, int c) { return float(12 - std::hypot(r - 100, c - 140) / 6 + 3 * std::sin(r * 0.2) * std::cos(c * 0.15)); }),
      make("all ones", 64, 64, 1, [](int, int) { return 1.0f; }),
      make("next to one", 40, 40, 1,
           [](int r, int c) { return (r * 7 + c * 3) % 3 == 0 ? std::nextafter(1.0f, 0.0f) : (r + c) % 2 ? 1.0f : std::nextafter(1.0f, 2.0f); }),
      make("noise about one", 50, 30, 1, [&](int, int) { return 0.9f + 0.2f * noise(); }),
      make("not finite", 32, 32, 1,
           [&](int r, int c) { return (r * c) % 37 == 5 ? nan : (r * c) % 41 == 3 ? inf : (r + c) % 29 == 1 ? -inf : r < 20 ? 2.0f : 0.5f; }),
      make("nested, wide", 48, 64, 2, [](int r, int c) { return (r / 6 + c / 9) % 2 ? 1.5f : -3.0f; }),
  };
  struct Picture {
    int width, height;
    double pixelsPerDisplayUnit;
  };
  // The sizes go from larger than the masks down to 2 × 2, the smallest picture that is accepted,
  // with scales above, at and below 1.
  const Picture pictures[] = {{997, 611, 2.49}, {640, 480, 1.0}, {300, 200, 0.3}, {37, 23, 0.75}, {100, 80, 1 / 3.0}, {2, 2, 1.0}};

  const auto check = [](const Mask& m, const Picture& p) {
    SCOPED_TRACE(testing::Message() << m.name << " onto " << p.width << "x" << p.height << " at " << p.pixelsPerDisplayUnit);
    const MaskView view{m.values.data(), m.rows, m.cols, m.stride};
    PointList display = maskToPoints(view, p.width, p.height);
    const int64_t before = int64_t(display.size());
    for (QPointF& q : display) q = QPointF(q.x() / p.pixelsPerDisplayUnit, q.y() / p.pixelsPerDisplayUnit);
    const SelectedPoints got = selectMaskPoints(view, p.width, p.height, p.pixelsPerDisplayUnit);
    EXPECT_EQ(got.before, before);
    const PointList want = thinPointsToGrid(display);
    // Must hold before the loop, which indexes both lists by the same i.
    ASSERT_EQ(got.thinned.size(), want.size());
    // The bytes are compared because QPointF's == allows for small differences, which would hide a
    // coordinate calculated in another way.
    for (size_t i = 0; i < want.size(); ++i)
      ASSERT_TRUE(std::memcmp(&got.thinned[i], &want[i], sizeof(QPointF)) == 0)
          << "point " << i << ": " << got.thinned[i].x() << ", " << got.thinned[i].y() << " instead of " << want[i].x()
          << ", " << want[i].y();
  };
  for (const Mask& m : masks)
    for (const Picture& p : pictures) check(m, p);
  // The benchmark's lasso: a large photo shown 400 wide.
  check(masks[0], {4000, 3000, 10.0});
  // The second mask has smooth slopes where the first has a hard edge, so many more of its samples
  // lie near the limit.
  check(masks[1], {4000, 3000, 10.0});
}

}  // namespace
