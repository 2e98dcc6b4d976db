/*
 * Times the scrolling of a five-column masonry grid of 1000 picture cards and checks the cost of a
 * frame and the number of cards alive. The test first writes one JPEG per work, then gives the
 * grid a height function and a builder that makes or refills a PictureCard. Each frame jumps the
 * list, repaints the window and runs the event loop, so decoding done for cards that come into
 * view is part of the time measured. Wall time is only reported; the limits apply to the thread's
 * CPU time, which other processes disturb less.
 */
#include <gtest/gtest.h>

#include <QtCore/QElapsedTimer>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtGui/QImageReader>
#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QApplication>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "app/core/units.h"
#include "app/paint/colors.h"
#include "app/widgets/layout/visibility_detector.h"
#include "app/widgets/lists/masonry_grid.h"
#include "app/widgets/lists/refresh_list.h"
#include "tests/support/find_widget.h"
#include "tests/support/cpu_time.h"

namespace {

struct Work {
  QString path;
  QString title;
  double aspect;  // height / width
};

// A works-list card: the picture (decoded from its local file at the card's width) with
// rounded corners, a title and a line of detail under it, and a visibility watch.
class PictureCard final : public QWidget {
  Q_OBJECT

 public:
  PictureCard() {
    new VisibilityDetector(this, [this](double f) { polling_ = f > 0.5; });
  }
  // Runs for new and reused cards alike, so it must replace everything that depends on the work.
  // The decoding is done here, synchronously, and its cost falls in the frame that brings the card
  // in.
  void fill(const Work& work, int width) {
    title_ = work.title;
    QImageReader reader(work.path);
    // Has to be set before read(), which then returns the image at this size: a width of 200 and
    // an aspect of 0.6 give 200 x 120.
    reader.setScaledSize(QSize(width, int(width * work.aspect)));
    const QImage decoded = reader.read();
    // Rounded once here, so a frame only copies it.
    QImage rounded(decoded.size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, and the clipped drawing below never touches the corners,
    // so they must be cleared first.
    rounded.fill(Qt::transparent);
    QPainter p(&rounded);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rounded.rect()), su(16), su(16));
    p.setClipPath(clip);
    p.drawImage(0, 0, decoded);
    p.end();
    picture_ = QPixmap::fromImage(rounded);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    // The text is placed from the picture's bottom edge; with no picture it starts at the top of
    // the card.
    const int picH = picture_.isNull() ? 0 : picture_.height();
    p.drawPixmap(0, 0, picture_);
    QFont f = font();
    f.setPixelSize(int(sp(26)));
    p.setFont(f);
    p.setPen(pickThemeColor(colorBodyText));
    p.drawText(QRect(0, picH + int(su(10)), width(), int(sp(34))), Qt::AlignLeft | Qt::AlignVCenter,
               title_);
    p.setPen(QColor(0x99, 0x99, 0x99));
    p.drawText(QRect(0, picH + int(su(46)), width(), int(sp(30))), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("AI绘画 · 已完成"));
  }

 private:
  QString title_;
  QPixmap picture_;
  bool polling_ = false;
};

// Takes the nearest rank in a sorted copy, so the caller's frames keep their order. With 601
// values and p = 0.95 the index is int(570 + 0.5) = 570, which leaves 30 values above it. `v` must
// not be empty, as size() - 1 would wrap round.
double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  const size_t i = std::min(v.size() - 1, size_t(p * (v.size() - 1) + 0.5));
  return v[i];
}

TEST(MasonryScrollSpeed, ThousandPictureCardsScrollWithinTheFrameBudget) {
  // The studio's start window and its wide layout: five columns.
  QWidget window;
  window.resize(1200, 800);
  // Set before the first su() below, since the spacing, padding and text height are worked out
  // once from the scale.
  Units::setScale(Units::scaleFor(1200, 800));

  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  std::vector<Work> works;
  for (int i = 0; i < 1000; ++i) {
    // Repeatable yet uneven heights: work 1 gets 7919 % 100 = 19, so 0.79, and work 2 gets 38, so
    // 0.98.
    const double aspect = 0.6 + (i * 7919 % 100) / 100.0;  // 0.6 .. 1.6
    QImage img(240, int(240 * aspect), QImage::Format_RGB32);
    QPainter p(&img);
    QLinearGradient g(0, 0, 240, img.height());
    g.setColorAt(0, QColor::fromHsv(i * 37 % 360, 160, 230));
    g.setColorAt(1, QColor::fromHsv(i * 53 % 360, 200, 120));
    p.fillRect(img.rect(), g);
    p.setPen(Qt::white);
    p.drawText(img.rect(), Qt::AlignCenter, QString::number(i));
    p.end();
    const QString path = dir.filePath(QStringLiteral("work_%1.jpg").arg(i));
    ASSERT_TRUE(img.save(path, "JPG", 85));
    works.push_back({path, QStringLiteral("作品 %1").arg(i + 1), aspect});
  }

  auto* list = new RefreshList(&window);
  list->setGeometry(window.rect());
  auto* grid = new MasonryGrid();
  grid->setColumns(5);
  grid->setSpacing(su(22), su(20));
  grid->setPadding(QMarginsF(su(30), su(12), su(30), su(60)));
  const double textArea = su(90);
  // The same width times aspect as in PictureCard::fill, plus the text, so a cell's height is
  // known without opening its picture.
  grid->setItemHeight([&](int i, double w) { return w * works[size_t(i)].aspect + textArea; });
  grid->setItemBuilder([&](int i, QWidget* reused) {
    // The cast holds because this builder makes nothing but PictureCards.
    auto* card = reused ? static_cast<PictureCard*>(reused) : new PictureCard();
    card->fill(works[size_t(i)], int(grid->columnWidth()));
    return card;
  });
  grid->setItemCount(int(works.size()));
  list->setContent(grid);
  // Adds no works and finishes at once, so the content keeps its length while the test scrolls to
  // the end.
  list->onLoadMore([list]() -> Task<> {
    list->finishLoad(true);
    co_return;
  });
  window.show();
  QApplication::processEvents();
  // More than twice 8000, so the stretch at the top and the one at the end cannot overlap.
  ASSERT_GT(list->maxScrollOffset(), 20000);

  // Down a stretch at the top and the last one at 40 px a frame, then back up a stretch: a frame
  // costs what it costs wherever it is in the grid, and the rows between would repeat it.
  std::vector<double> frames;
  std::vector<double> cpuFrames;
  auto frame = [&](double y) {
    QElapsedTimer t;
    t.start();
    const double cpuStart = testsupport::threadCpuMs();
    list->jumpTo(y);
    window.repaint();  // the frame's one paint; what the event loop then finds is already clean
    QApplication::processEvents();
    frames.push_back(t.nsecsElapsed() / 1e6);
    cpuFrames.push_back(testsupport::threadCpuMs() - cpuStart);
  };
  const double end = list->maxScrollOffset();
  for (double y = 0; y < 8000; y += 40) frame(y);
  for (double y = end - 8000; y <= end; y += 40) frame(y);
  // Going up, cards come in at the top edge instead of the bottom, so reuse is tried in both
  // directions.
  for (double y = end; y > end - 8000; y -= 40) frame(y);

  const double median = percentile(frames, 0.5);
  const double p95 = percentile(frames, 0.95);
  const double worst = *std::max_element(frames.begin(), frames.end());
  const double cpuMedian = percentile(cpuFrames, 0.5);
  const double cpuP95 = percentile(cpuFrames, 0.95);
  std::printf(
      "masonry scroll: %zu frames, %zu cards built, median %.2f ms, p95 %.2f ms, max %.2f ms; the thread's time: "
      "median %.2f ms, p95 %.2f ms\n",
      frames.size(), size_t(grid->builtIndexes().size()), median, p95, worst, cpuMedian, cpuP95);
  ::testing::Test::RecordProperty("frames", int(frames.size()));
  ::testing::Test::RecordProperty("median_ms", QString::number(median, 'f', 2).toStdString());
  ::testing::Test::RecordProperty("p95_ms", QString::number(p95, 'f', 2).toStdString());
  EXPECT_LT(cpuMedian, 8.0) << "the frame budget, in the work a frame does";
  EXPECT_LT(cpuP95, 16.0);
  // Counted after all three passes, when a grid that kept every card it had built would hold far
  // more than one view needs.
  EXPECT_LT(findWidgets<PictureCard>(grid).size(), 120) << "cards are recycled";
}

}  // namespace

#include "masonry_scroll_speed_test.moc"
