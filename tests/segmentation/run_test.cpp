// Encoding a picture and segmenting a box with the fixture models on real ONNX Runtime.
#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QRegularExpression>
#include <QtCore/QThread>

#include "app/core/log.h"
#include "app/features/segmentation/edge_sam_service.h"
#include "tests/segmentation/fixture/fixture.h"
#include "tests/support/pump.h"

namespace {

// The box (100, 75)-(300, 225) on an 800 × 600 picture shown 400 wide, corners in lasso order.
const PointList kCorners = {{100, 75}, {300, 75}, {100, 225}, {300, 225}};
// One mask cell of the 64-cell fixture masks, in display units of that picture.
constexpr double kCell = 799.0 / 63 / 2;

// Each test gets a new sandbox and log capture, and both fixture models are in place before its
// body starts. The helpers block until the service's task has ended, so a test reads as a plain
// sequence: encode once, then segment that encoding as often as needed.
class Run : public testing::Test {
 protected:
  void SetUp() override { box.placeModels(fixtureModel("encoder"), fixtureModel("decoder")); }
  // The service is released before the files are replaced, so the next encode begins a new
  // lifetime with the named decoder instead of a session made from the earlier file.
  void useDecoder(const QString& name) {
    edgeSam().release();
    box.placeModels(fixtureModel("encoder"), fixtureModel(name));
  }
  std::optional<EdgeSamEncoding> encode(int width = 800, int height = 600) {
    return waitFor(edgeSam().encodeImage(writePicture(box.scratch(), width, height)));
  }
  // The corners are in display units. With the default width of 400 an 800 pixel wide picture has
  // 2 pixels per unit, so the box covers pixels 200 to 600 across and 150 to 450 down.
  std::optional<PointList> segment(const EdgeSamEncoding& e, double displayWidth = 400) {
    return waitFor(edgeSam().segmentBox(e.embeddings, e.pixelSize, displayWidth, kCorners));
  }
  // The points lie in the box and cover it but for about one mask cell at each edge.
  void expectCoversTheBox(const PointList& points) {
    // A failed ASSERT leaves only this helper, not the calling test. It is needed because with no
    // points the extremes below would keep their starting values.
    ASSERT_FALSE(points.empty());
    // The starting values lie beyond any display coordinate, so the first point replaces all four.
    double left = 1e9, right = -1e9, top = 1e9, bottom = -1e9;
    for (const QPointF& p : points) {
      left = std::min(left, p.x()), right = std::max(right, p.x());
      top = std::min(top, p.y()), bottom = std::max(bottom, p.y());
    }
    EXPECT_GE(left, 100);
    EXPECT_LE(right, 300);
    EXPECT_GE(top, 75);
    EXPECT_LE(bottom, 225);
    // kCell is 799 / 63 / 2, about 6.34 units, so the leftmost point may lie at 106.34 at most.
    EXPECT_LE(left, 100 + kCell);
    // The right and bottom edges get 3 units more than the left and top: thinning keeps the first
    // point of a 3-unit cell, which can lie almost 3 units before the last one selected there. The
    // limit is about 290.7.
    EXPECT_GE(right, 300 - kCell - 3);
    EXPECT_LE(top, 75 + kCell);
    EXPECT_GE(bottom, 225 - kCell - 3);
    // One point per 3 × 3 cell over the box less one mask cell at each edge: about 62.4 × 45.8, so
    // at least 2858 points.
    const double fewest = (200 - 2 * kCell) / 3 * ((150 - 2 * kCell) / 3);
    EXPECT_GE(double(points.size()), fewest);
    // The + 1 on each axis allows for a cell that the box covers only in part.
    EXPECT_LE(double(points.size()), (200.0 / 3 + 1) * (150.0 / 3 + 1));
  }
  SegmentationSandbox box;
  LogCapture logs;
};

TEST_F(Run, ABoxBecomesThinnedDisplayPointsInsideIt) {
  waitFor(edgeSam().ensureInitialized());
  const std::optional<EdgeSamEncoding> e = encode();
  ASSERT_TRUE(e);
  // The encoding carries the size of the picture itself, not of the 1024 square given to the
  // model; segment() passes it back to scale the corners and the mask.
  EXPECT_EQ(e->pixelSize, QSizeF(800, 600));
  EXPECT_EQ(e->embeddings->shape, (std::vector<int64_t>{1, 3, 64, 64}));
  EXPECT_TRUE(logs.contains("修改图片大小: 800, 600, 1024, 1024"));

  const std::optional<PointList> points = segment(*e);
  ASSERT_TRUE(points);
  expectCoversTheBox(*points);
  const QStringList result = logs.lines().filter("圈选结果 优化前: ");
  // Only one lasso has run so far, so one line is expected, and the ASSERT also guards result[0]
  // below.
  ASSERT_EQ(result.size(), 1);
  const QRegularExpressionMatch m = QRegularExpression("优化前: (\\d+), 优化后: (\\d+)$").match(result[0]);
  ASSERT_TRUE(m.hasMatch()) << result[0].toStdString();
  EXPECT_EQ(m.captured(2).toInt(), int(points->size()));
  // Every selected pixel of the box (about 390 × 290 of them) before the thinning.
  EXPECT_GT(m.captured(1).toInt(), 390 * 280);

  // A second lasso on the same picture runs only the decoder.
  ASSERT_TRUE(segment(*e));
  EXPECT_EQ(edgeSam().stats().encoderRuns, 1);
  EXPECT_EQ(edgeSam().stats().decoderRuns, 2);
}

TEST_F(Run, SessionsAndTheMaskWorkRunOffTheUiThread) {
  const Qt::HANDLE ui = QThread::currentThreadId();
  const std::optional<EdgeSamEncoding> e = encode();
  ASSERT_TRUE(e);
  ASSERT_TRUE(segment(*e));
  const EdgeSamStats& s = edgeSam().stats();
  // The null check comes first because a thread handle that was never set would also differ from
  // the UI thread's.
  EXPECT_NE(s.encoderThread, nullptr);
  EXPECT_NE(s.encoderThread, ui);
  EXPECT_NE(s.decoderThread, ui);
  EXPECT_NE(s.decoderThread, s.encoderThread);  // a worker of its own each
  EXPECT_NE(s.maskThread, nullptr);
  EXPECT_NE(s.maskThread, ui);
}

TEST_F(Run, ASecondLifetimeAfterReleaseSegmentsAgain) {
  const std::optional<EdgeSamEncoding> first = encode();
  ASSERT_TRUE(first);
  const std::optional<PointList> before = segment(*first);
  ASSERT_TRUE(before);
  edgeSam().release();
  EXPECT_FALSE(edgeSam().isInitialized());

  waitFor(edgeSam().ensureInitialized());
  // The first of the two lines belongs to the lifetime that encode() started by itself, as this
  // test makes no ensureInitialized() call before it.
  EXPECT_EQ(logs.lines().filter("EdgeSAM 初始化 version: ").size(), 2);  // once per lifetime
  const std::optional<EdgeSamEncoding> second = encode();
  ASSERT_TRUE(second);
  const std::optional<PointList> after = segment(*second);
  ASSERT_TRUE(after);
  // The lists are compared whole, so the second lifetime must give the same points in the same
  // order.
  EXPECT_EQ(*after, *before);
}

TEST_F(Run, EqualTopScoresTakeTheFirstMask) {
  useDecoder("decoder_equal");  // the box mask first, then an all-ones mask
  const std::optional<EdgeSamEncoding> e = encode();
  ASSERT_TRUE(e);
  const std::optional<PointList> points = segment(*e);
  ASSERT_TRUE(points);
  // An all-ones mask selects the whole picture, so taking the second mask would put points outside
  // the box and break these bounds.
  expectCoversTheBox(*points);
}

TEST_F(Run, DecodersWithOtherNamesOrShapesEndTheRunLogged) {
  const std::pair<const char*, const char*> cases[] = {{"other input names", "decoder_other_names"},
                                                       {"outputs of the wrong rank", "decoder_flat"},
                                                       {"more scores than masks", "decoder_more_scores"},
                                                       {"a mask of one row", "decoder_one_row"}};
  for (const auto& [name, model] : cases) {
    SCOPED_TRACE(name);
    useDecoder(model);
    // Cleared after useDecoder(), so that only lines of this case's own encode and lasso count.
    logs.clear();
    const std::optional<EdgeSamEncoding> e = encode();
    // The encoder is the usual one in each case, so the picture must encode; the decoder's
    // mismatch shows only in the lasso.
    ASSERT_TRUE(e);
    EXPECT_FALSE(segment(*e));
    EXPECT_TRUE(logs.contains("EdgeSAM segmentBox error: "));
    EXPECT_FALSE(logs.contains("圈选结果"));
  }
}

TEST_F(Run, SizesThatWouldDivideByZeroEndTheRunLogged) {
  const std::optional<EdgeSamEncoding> e = encode();
  ASSERT_TRUE(e);
  const struct {
    const char* name;
    QSizeF pixels;
    double displayWidth;
  } cases[] = {{"one pixel wide", {1, 600}, 400}, {"one pixel high", {800, 1}, 400},
               {"no pixel size", {0, 0}, 400},    {"display width 0", {800, 600}, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    logs.clear();
    // The embeddings are good and shared by all cases; only the sizes vary. Mask cells are spread
    // over width - 1 and height - 1 pixels, which is 0 for a side of one pixel, and the display
    // width divides the picture width.
    EXPECT_FALSE(waitFor(edgeSam().segmentBox(e->embeddings, c.pixels, c.displayWidth, kCorners)));
    EXPECT_TRUE(logs.contains("EdgeSAM segmentBox error: "));
  }
  // A one-pixel picture encodes; its lasso is refused the same way.
  const std::optional<EdgeSamEncoding> thin = encode(1, 600);
  ASSERT_TRUE(thin);
  EXPECT_FALSE(segment(*thin));
}

TEST_F(Run, APictureThatCannotBeDecodedGivesNoEmbeddings) {
  const QString text = QDir(box.scratch()).filePath("not_a_picture.png");
  QFile f(text);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("no picture here");
  // Closing flushes the text to disk before the service opens the file by its name.
  f.close();
  for (const QString& file : {text, QDir(box.scratch()).filePath("missing.png")}) {
    logs.clear();
    EXPECT_FALSE(waitFor(edgeSam().encodeImage(file)));
    EXPECT_TRUE(logs.contains("EdgeSAM encodeImage error: "));
  }
  // Both files fail while being read as pictures, before any encoder run is counted.
  EXPECT_EQ(edgeSam().stats().encoderRuns, 0);
}

}  // namespace
