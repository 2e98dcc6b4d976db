/*
 * Renders painters and small widgets into off-screen images and probes single pixels, so shapes,
 * colours and animation phases are checked by number. draw() runs a paint callback on a
 * transparent canvas, at() maps a logical point to a pixel of it, and painted() and clear() judge
 * the alpha found there. Animation phases come from positions the tests pass in or from a
 * FakeClock, which makes the results repeatable. One picture, the half-way particle burst, is also
 * compared with a stored image that can be written anew through an environment variable.
 */
#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtWidgets/QLabel>
#include <functional>

#include "app/core/clock.h"
#include "app/core/units.h"
#include "app/paint/check_painter.h"
#include "app/paint/crop_layer_painter.h"
#include "app/widgets/controls/slanted_tag.h"
#include "app/widgets/effects/inner_shadow.h"
#include "app/widgets/effects/particle_burst.h"
#include "app/widgets/media/voice_level_bars.h"

namespace {

// A transparent picture of `size` logical units drawn at `scale` device pixels per unit.
QImage draw(QSizeF size, const std::function<void(QPainter&)>& paint, double scale = 1) {
  // Rounded up so that a fractional size keeps its last, partly covered row and column.
  QImage image(qCeil(size.width() * scale), qCeil(size.height() * scale),
               QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds undefined pixels; without the fill the alpha checks would read garbage.
  image.fill(Qt::transparent);
  QPainter p(&image);
  // Set before the callback, so painters work in logical units and a larger scale only makes the
  // probes finer.
  p.scale(scale, scale);
  paint(p);
  return image;
}

// The pixel under the logical point (x, y) of a picture drawn at `scale`.
QColor at(const QImage& image, double x, double y, double scale = 1) {
  // The product is cut to a whole pixel: x = 7.2 at scale 10 is column 72. The point must lie
  // inside the picture; x equal to the width is already outside.
  return image.pixelColor(int(x * scale), int(y * scale));
}

// Built from __FILE__, so the pictures are looked up beside this source, and the source tree has
// to be present when the test runs.
QString goldenPath(const char* name) {
  return QFileInfo(QStringLiteral(__FILE__)).absolutePath() + "/painters_golden/" + name + ".png";
}

// A regression guard only: the geometry tests above say what is right. Set
// TAVRIN_UPDATE_GOLDENS=1 to write the pictures again after an intended change.
void expectMatchesGolden(const QImage& actual, const char* name) {
  const QString path = goldenPath(name);
  // An update run does not stop after saving: it reads the file back and compares it like any
  // other run, which also proves that the picture was written properly.
  if (qEnvironmentVariableIntValue("TAVRIN_UPDATE_GOLDENS") == 1) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    ASSERT_TRUE(actual.save(path)) << path.toStdString();
  }
  // A missing file gives a null image, which stays null through the conversion and is caught by
  // the next check.
  const QImage golden = QImage(path).convertToFormat(QImage::Format_ARGB32_Premultiplied);
  ASSERT_FALSE(golden.isNull()) << "missing golden " << path.toStdString();
  // Must hold before the loop, which reads both pictures by the golden's coordinates.
  ASSERT_EQ(golden.size(), actual.size());
  int off = 0;
  for (int y = 0; y < golden.height(); ++y)
    for (int x = 0; x < golden.width(); ++x) {
      const QRgb a = golden.pixel(x, y), b = actual.pixel(x, y);
      // Up to 8 steps per channel are tolerated, and a pixel counts once however many channels
      // differ.
      if (std::abs(qAlpha(a) - qAlpha(b)) > 8 || std::abs(qRed(a) - qRed(b)) > 8 ||
          std::abs(qGreen(a) - qGreen(b)) > 8 || std::abs(qBlue(a) - qBlue(b)) > 8)
        ++off;
    }
  // Allows one pixel in 200 to be off, for small differences in antialiasing: a 200 x 100 picture
  // may have 100.
  EXPECT_LE(off, golden.width() * golden.height() / 200) << name << ": " << off << " pixels differ";
}

// The two limits leave a gap on purpose: a half-covered edge pixel, with an alpha between 30 and
// 200, is neither painted nor clear and fails both kinds of probe.
bool painted(const QColor& c) { return c.alpha() > 200; }
bool clear(const QColor& c) { return c.alpha() < 30; }

// ---- slanted tag

TEST(SlantedTagPainterTest, TwentyHighTagSlantsByFour) {
  // At 10 pixels per unit a probe 0.2 units from a corner is still two whole pixels away from it.
  constexpr double w = 85, h = 20, scale = 10;
  SlantedTagPainter tag;
  tag.fill = Qt::red;
  // Without an outline the red fill alone shows where the shape ends.
  tag.outlineWidth = 0;
  const QImage img = draw({w, h}, [&](QPainter& p) { tag.paint(p, {w, h}); }, scale);
  struct Probe {
    const char* name;
    double x, y;
    bool inside;
  };
  // The left edge slants from x = 4 at the top to x = 0 at the bottom, and the corners take 3 more
  // units: the straight top starts at 4 + 3 = 7, the straight bottom at 3, and half-way down the
  // edge is at 2. The right side is the same shape turned round.
  const Probe probes[] = {
      {"top edge starts at 7", 7.2, 0.05, true},   {"nothing left of it", 6.0, 0.05, false},
      {"top edge ends at w - 3", w - 3.2, 0.05, true}, {"nothing right of it", w - 2.0, 0.05, false},
      {"bottom edge starts at 3", 3.2, h - 0.05, true}, {"nothing left of it", 2.0, h - 0.05, false},
      {"bottom edge ends at w - 7", w - 7.2, h - 0.05, true},
      {"nothing right of it", w - 6.0, h - 0.05, false},
      {"left edge at mid height x = 2", 2.5, h / 2, true}, {"outside it", 1.5, h / 2, false},
      {"right edge at mid height w - 2", w - 2.5, h / 2, true}, {"outside it", w - 1.5, h / 2, false},
  };
  for (const Probe& pr : probes) {
    const QColor c = at(img, pr.x, pr.y, scale);
    EXPECT_EQ(pr.inside ? painted(c) : clear(c), true) << pr.name << " alpha " << c.alpha();
  }
}

TEST(SlantedTagPainterTest, OutlinedInWhiteAndRepaintsOnlyForColours) {
  SlantedTagPainter tag;
  tag.fill = Qt::red;
  const QImage img = draw({85, 34}, [&](QPainter& p) { tag.paint(p, {85, 34}); }, 4);
  // Row 0 lies in the outline; y = 17 is the middle of the 34 high tag and shows the fill.
  EXPECT_EQ(at(img, 40, 0.1, 4), QColor(Qt::white));
  EXPECT_EQ(at(img, 40, 17, 4), QColor(Qt::red));

  SlantedTagPainter other = tag;
  other.cornerRadius = 9;
  EXPECT_FALSE(other.shouldRepaint(tag)) << "the shape's numbers do not repaint";
  other.outline = Qt::black;
  EXPECT_TRUE(other.shouldRepaint(tag));
  // Back to an exact copy, so the next check sees a change of fill alone and not the black outline
  // as well.
  other = tag;
  other.fill = Qt::blue;
  EXPECT_TRUE(other.shouldRepaint(tag));
  // The voice painter asks for a repaint even against an equal one, unlike the tag.
  EXPECT_TRUE(VoiceLevelPainter{}.shouldRepaint(VoiceLevelPainter{}));
}

// ---- voice level bars

TEST(VoiceLevelPainterTest, BarHeightsFollowTheLevelsButNotTheLastEntry) {
  struct Row {
    const char* name;
    QList<double> levels;
    double centre;  // height of the centre bar
    double outer;   // height of the bars at +-20
  };
  // A level counts only when another entry follows it. With six levels the 1.0 at index 5 is the
  // last and is ignored; a seventh entry makes it count, and the centre bar grows to 20 while the
  // bars 20 units away reach 16.
  const Row rows[] = {
      {"empty list: minimum 4", {}, 4, 4},
      {"one level: still minimum", {1.0}, 4, 4},
      {"six levels: L5 is the unused last entry", {0, 0, 0, 0, 0, 1.0}, 4, 4},
      {"seven levels: L5 counts", {0, 0, 0, 0, 0, 1.0, 1.0}, 20, 16},
  };
  for (const Row& r : rows) {
    const QImage img = draw({60, 40}, [&](QPainter& p) { VoiceLevelPainter{r.levels}.paint(p, {60, 40}); });
    // Measures a bar by counting the well covered pixels in one column, which works because a
    // column crosses a single bar.
    const auto heightAt = [&img](int x) {
      int n = 0;
      for (int y = 0; y < img.height(); ++y) n += img.pixelColor(x, y).alpha() > 128;
      return n;
    };
    EXPECT_EQ(heightAt(30), r.centre) << r.name;
    EXPECT_EQ(heightAt(50), r.outer) << r.name;
    EXPECT_EQ(heightAt(10), r.outer) << r.name;
    // The centre bar covers columns 29 and 30 and the next starts at 33, so column 32 lies in the
    // gap.
    EXPECT_EQ(heightAt(32), 0) << r.name << ": bars are 2 wide, 4 apart";
    EXPECT_EQ(img.pixelColor(30, 20), QColor(Qt::white)) << r.name;
  }
  // The number of bars does not depend on the levels: an empty list still gives all 13.
  EXPECT_EQ(VoiceLevelPainter::barRects({60, 40}, {}).size(), 13);
}

// ---- crop layer

TEST(CropLayerPainterTest, DashPathKeepsEveryOtherTwoUnitsAfterASkip) {
  struct Row {
    const char* name;
    double length;
    QList<std::pair<double, double>> dashes;
  };
  const Row rows[] = {
      {"shorter than 2: no dash", 1.5, {}},
      {"5 units: the dash 2..4", 5, {{2, 4}}},
      {"7 units: the second dash is cut at the end", 7, {{2, 4}, {6, 7}}},
  };
  for (const Row& r : rows) {
    // The line starts at x = 10 and not at 0, so dashes measured from the origin instead of from
    // the path's start would be noticed.
    QPainterPath line;
    line.moveTo(10, 0);
    line.lineTo(10 + r.length, 0);
    const auto pieces = dashPath(line).toSubpathPolygons();
    // Has to stop the test on a mismatch, because the loop uses the index of a piece to read the
    // expected dashes.
    ASSERT_EQ(pieces.size(), r.dashes.size()) << r.name;
    for (int i = 0; i < pieces.size(); ++i) {
      EXPECT_DOUBLE_EQ(pieces[i].first().x(), 10 + r.dashes[i].first) << r.name;
      EXPECT_DOUBLE_EQ(pieces[i].last().x(), 10 + r.dashes[i].second) << r.name;
    }
  }
}

TEST(CropLayerPainterTest, SolidFrameAndDashedGridInTheSameColour) {
  const QColor white100(255, 255, 255, 100);
  // The frame runs from 10 to 70, so its thirds put the grid lines at 30 and 50.
  const CropLayerInputs in{QRectF(10, 10, 60, 60), QSizeF(29, 8), 2, white100, white100};
  const QImage img = draw({80, 80}, [&](QPainter& p) { CropLayerPainter(true).drawCropLines(p, {80, 80}, in); });
  // The grid line at x = 30 runs down from y = 10: skip 2, keep 2, ...
  const struct {
    int y;
    int alpha;
  } column[] = {{12, 100}, {13, 100}, {14, 0}, {15, 0}, {16, 100}, {17, 100}, {18, 0}};
  // The tolerance of 3 covers the rounding of half-transparent white stored with premultiplied
  // alpha.
  for (const auto& c : column) EXPECT_NEAR(img.pixelColor(30, c.y).alpha(), c.alpha, 3) << "y " << c.y;
  // A frame dashed like the grid from y = 10 would have gaps at 15 and 62, so these two rows show
  // that it is solid.
  for (int y : {15, 25, 45, 62}) EXPECT_NEAR(img.pixelColor(10, y).alpha(), 100, 3) << "frame at y " << y;
  EXPECT_EQ(img.pixelColor(31, 13).alpha(), 0) << "2 wide";
}

// Probes one corner on both of its arms and the middle of the left and top edges, at 40 between 10
// and 70. The corner must look the same in both modes; the edge handles vanish when the ratio is
// locked.
TEST(CropLayerPainterTest, EdgeHandlesOnlyWhileTheRatioIsFree) {
  const QColor white100(255, 255, 255, 100);
  const CropLayerInputs in{QRectF(10, 10, 60, 60), QSizeF(12, 8), 2, white100, white100};
  for (bool locked : {true, false}) {
    const QImage img = draw({80, 80}, [&](QPainter& p) { CropLayerPainter(locked).drawCropCorners(p, {80, 80}, in); });
    EXPECT_NEAR(img.pixelColor(16, 12).alpha(), 100, 3) << "corner arm";
    EXPECT_NEAR(img.pixelColor(12, 16).alpha(), 100, 3) << "corner arm";
    const int edgeMid = img.pixelColor(12, 40).alpha();
    const int topMid = img.pixelColor(40, 12).alpha();
    if (locked) {
      EXPECT_EQ(edgeMid, 0);
      EXPECT_EQ(topMid, 0);
    } else {
      EXPECT_NEAR(edgeMid, 100, 3);
      EXPECT_NEAR(topMid, 100, 3);
    }
  }
  // 0x64 is 100, the same alpha the tests above pass in by hand.
  EXPECT_EQ(CropLayerInputs::forCropPage({}).lineColor, QColor(255, 255, 255, 0x64));
}

// ---- checkbox painter

class CheckPainterTest : public ::testing::Test {
 protected:
  // E = 40 and W = 4 on a 48 canvas: origin (4, 4).
  QImage paint(std::optional<bool> previous, std::optional<bool> value, double position,
               AnimationStatus status) {
    AppCheckboxPainter p;
    p.setEdgeSize(40);
    p.setStrokeWidth(4);
    p.setActiveColor(Qt::red);
    p.setInactiveColor(Qt::blue);
    p.setCheckColor(Qt::white);
    // Square corners keep every row of the box equally wide, so the width measured along one row
    // is the width of the box.
    p.setShapeRadius(0);
    p.setPreviousValue(previous);
    p.setValue(value);
    p.setPosition(position, status);
    return draw({48, 48}, [&](QPainter& q) { p.paint(q, {48, 48}); });
  }
  // Covered width along row y, counting partly covered edge pixels by their share.
  static double boxWidth(const QImage& img, int y) {
    // Adding up the coverage finds widths finer than a pixel: a column covered by half adds 0.5.
    double n = 0;
    for (int x = 0; x < img.width(); ++x) n += img.pixelColor(x, y).alphaF();
    return n;
  }
};

TEST_F(CheckPainterTest, BoxShrinksByTheStrokeAtMidAnimationAndFillsFromAQuarter) {
  using S = AnimationStatus;
  struct Row {
    const char* name;
    double position;
    S status;
    double width;
    QColor centre;
  };
  // The box loses up to the stroke's 4 units towards the middle of the run. At 0.125, a quarter of
  // the way there, it has lost 1 and is 39 wide. The fill blends over the first quarter of the
  // run, so 0.125 is half blue and half red.
  const Row rows[] = {
      {"start: full box, inactive fill", 0, S::forward, 40, Qt::blue},
      {"an eighth: half blended", 0.125, S::forward, 39, QColor(128, 0, 128)},
      {"mid: E - W wide, active", 0.5, S::forward, 36, Qt::red},
      {"end: full box again", 1, S::completed, 40, Qt::red},
      {"reverse runs count from the other end", 0.5, S::reverse, 36, Qt::red},
  };
  for (const Row& r : rows) {
    const QImage img = paint(false, true, r.position, r.status);
    EXPECT_NEAR(boxWidth(img, 10), r.width, 0.05) << r.name;
    // This point is 6 units inside the box, near its corner, where the check mark does not reach
    // even in the finished state.
    EXPECT_EQ(img.pixelColor(10, 10), r.centre) << r.name;
  }
  const QImage mid = paint(false, true, 0.5, S::forward);
  EXPECT_TRUE(clear(mid.pixelColor(4, 10)));
  EXPECT_TRUE(painted(mid.pixelColor(5, 10))) << "inset by 1 at mid-animation";
}

TEST_F(CheckPainterTest, CheckMarkGrowsInTheSecondHalfAndMixedTurnsIntoIt) {
  using S = AnimationStatus;
  // The check's corner is at (0.444, 0.653) of the box; the dash runs along y = 0.5.
  const QPointF corner(4 + 0.444 * 40, 4 + 0.653 * 40);
  // The corner works out at (21.76, 30.12), and toPoint() rounds it to pixel (22, 30).
  EXPECT_EQ(paint(false, true, 0.5, S::forward).pixelColor(corner.toPoint()), QColor(Qt::red))
      << "no mark in the first half";
  EXPECT_EQ(paint(false, true, 1, S::completed).pixelColor(corner.toPoint()), QColor(Qt::white));
  EXPECT_EQ(paint(false, std::nullopt, 1, S::completed).pixelColor(13, 24), QColor(Qt::white))
      << "mixed is a full dash";
  // From mixed to true: the dash shrinks over the first half ...
  EXPECT_EQ(paint(std::nullopt, true, 0, S::forward).pixelColor(13, 24), QColor(Qt::white));
  // Half-way through the first half the dash has already left x = 13 but still covers the centre
  // at 24: it shrinks towards the middle from its ends.
  const QImage quarter = paint(std::nullopt, true, 0.25, S::forward);
  EXPECT_EQ(quarter.pixelColor(13, 24), QColor(Qt::red));
  EXPECT_EQ(quarter.pixelColor(24, 24), QColor(Qt::white));
  // ... and the check grows over the second: its first stroke is whole at 0.75.
  const QPointF start(4 + 0.263 * 40, 4 + 0.486 * 40);
  // The middle of the first stroke, about pixel (18, 27), was not on the dash at y = 24, so white
  // here can only come from the check.
  const QPointF halfway = (start + corner) / 2;
  EXPECT_EQ(paint(std::nullopt, true, 0.75, S::forward).pixelColor(halfway.toPoint()),
            QColor(Qt::white));
}

TEST(CheckPainterSetterTest, RepaintsOnlyOnAChange) {
  AppCheckboxPainter p;
  int repaints = 0;
  // Installed before the first setter, so the calls that repeat the defaults are watched as well.
  p.setRepaint([&] { ++repaints; });
  p.setEdgeSize(18);
  p.setStrokeWidth(1.5);
  EXPECT_EQ(repaints, 0) << "the defaults are 18 and 1.5";
  p.setActiveColor(Qt::red);
  p.setActiveColor(Qt::red);
  p.setValue(true);
  p.setPosition(0.3, AnimationStatus::forward);
  p.setPosition(0.3, AnimationStatus::forward);
  // One each for the colour, the value and the position; the repeated colour and position add
  // nothing. Position and status change in a single call and so cause a single repaint.
  EXPECT_EQ(repaints, 3);
}

// ---- particle burst

TEST(ParticleBurstTest, HundredParticlesByColumnColourAndSeed) {
  const QRectF rect(0, 0, 200, 200);
  const auto a = makeBurstParticles(rect, 42);
  ASSERT_EQ(a.size(), 100);
  const QRgb colours[] = {0xFFFFA8AE, 0xFFFDEEB6, 0xFF50CDFF};
  for (int i = 0; i < 100; ++i) {
    // The colour follows the column, i % 10, and not the index itself: particle 13 is in column 3
    // and gets colour 0, where 13 % 3 would give colour 1.
    EXPECT_EQ(a[i].color.rgba(), colours[(i % 10) % 3]) << "particle " << i;
    EXPECT_GE(a[i].delay, 0);
    EXPECT_LT(a[i].delay, 0.14);
    EXPECT_LT(a[i].endCut, 0.4);
    EXPECT_LE(std::abs(a[i].x0 - 100), 10);
    EXPECT_LE(std::abs(a[i].y0 - 100), 10) << "starts at the box's bottom centre";
  }
  // The same seed must repeat the particle, and the next seed must change it; the golden picture
  // below depends on this.
  const auto b = makeBurstParticles(rect, 42);
  const auto c = makeBurstParticles(rect, 43);
  EXPECT_EQ(a[7].rise, b[7].rise);
  EXPECT_NE(a[7].rise, c[7].rise);
}

TEST(ParticleBurstTest, LifeWindowAndFade) {
  BurstParticle p;
  p.x0 = 0;
  p.y0 = 100;
  p.rise = 40;
  p.travel = 20;
  // The factors describe a parabola through both ends: slope 4 * 40 / 20 = 8 and curve -8 / 20 =
  // -0.4. Half-way, at 10 along, it rises 8 * 10 - 0.4 * 100 = 40; at 20 it is back at 160 - 160 =
  // 0.
  p.slopeFactor = 4 * p.rise / p.travel;
  p.curveFactor = -p.slopeFactor / p.travel;
  p.update(0.5);
  EXPECT_NEAR(p.y, 100 - 40, 1e-9) << "top of the parabola at v = 0.5";
  p.update(1);
  EXPECT_NEAR(p.y, 100, 1e-9) << "back at the start height at v = 1";
  // Progress 1 is 1 / 1.4 = 0.714 of the particle's own time, and fading starts at 0.7. Only 0.014
  // of the 0.3 long fade has passed, which leaves an opacity of about 0.95.
  EXPECT_NEAR(p.opacity, 1 - (1 / 1.4 - 0.7) / 0.3, 1e-9) << "almost opaque at the end";
  // A cut of 0.3 ends the life at 0.7, just before the 0.714 reached at the end of the burst.
  p.endCut = 0.3;
  p.update(1);
  EXPECT_EQ(p.opacity, 0) << "an end cut above 0.286 ends before the burst";
}

TEST(ParticleBurstTest, EvenParticlesAreDotsOddOnesSolidStars) {
  BurstParticle dot;
  dot.color = Qt::red;
  dot.x0 = 20;
  dot.y0 = 20;
  dot.finalSize = 3;
  // A copy, so the two particles differ in x0 and in their place in the list; the shape follows
  // from that place.
  BurstParticle star = dot;
  star.x0 = 50;
  QList<BurstParticle> list{dot, star};
  const QImage img = draw({80, 40}, [&](QPainter& p) { paintBurstParticles(p, list, 0.5); });
  EXPECT_TRUE(painted(img.pixelColor(20, 20))) << "dot centred on its point";
  EXPECT_TRUE(painted(img.pixelColor(56, 26))) << "star centred to the lower right, filled";
  // The star's own point stays empty, because unlike the dot it is not centred on it.
  EXPECT_TRUE(clear(img.pixelColor(50, 20)));
  EXPECT_TRUE(painted(img.pixelColor(56, 23))) << "tip up";
  EXPECT_TRUE(clear(img.pixelColor(56, 29))) << "notch between the lower tips";
}

TEST(ParticleBurstTest, ChildShowsOutsideTheBurstAndGoldenGuard) {
  FakeClock clock;
  auto* child = new QLabel(QStringLiteral("child"));
  ParticleBurst burst(child);
  // A fixed seed makes the particles, and with them the golden picture, the same on each run.
  burst.setSeed(7);
  burst.resize(200, 100);
  EXPECT_FALSE(burst.progress().has_value());
  // Both ends of the range count as outside the burst, so the child has to be visible at 0 as well
  // as at 1.
  for (double p : {0.0, 1.0}) {
    burst.setProgress(p);
    EXPECT_FALSE(child->isHidden()) << p;
  }
  burst.setProgress(0.5);
  EXPECT_TRUE(child->isHidden());
  const QImage img = burst.grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
  EXPECT_EQ(burst.particles().size(), 100);
  expectMatchesGolden(img, "particle_burst_seed7_half");
  burst.resize(400, 300);
  burst.setProgress(0.3);
  (void)burst.grab();
  // The grab above forces a paint at 400 x 300, so particles made anew for that size would show up
  // here. The expected start comes from the width before the resize.
  EXPECT_EQ(burst.particles()[0].x0, makeBurstParticles(QRectF(0, 0, 200, 200), 7)[0].x0)
      << "made once, kept after a resize";
}

TEST(ParticleBurstAnimationTest, PlaysOnceOverOnePointTwoSeconds) {
  FakeClock clock;
  ParticleBurstAnimation view;
  view.resize(300, 120);
  view.show();
  EXPECT_FALSE(view.burst()->isBursting());
  // One frame of 16 ms to get going and then half of the 1200 ms. The tolerance of 0.02 is 24 ms,
  // a little more than a frame.
  clock.advance(16 + 600);
  EXPECT_TRUE(view.burst()->isBursting());
  EXPECT_NEAR(*view.burst()->progress(), 0.5, 0.02);
  clock.advance(700);
  EXPECT_EQ(*view.burst()->progress(), 1.0);
  EXPECT_FALSE(view.burst()->isBursting());
  // If the animation repeated, it would be in the middle of a later run by now, near 0.75, and not
  // at 1.
  clock.advance(2000);
  EXPECT_EQ(*view.burst()->progress(), 1.0) << "plays once";
}

// ---- inner shadow

TEST(InnerShadowTest, BandAlongTheExposedEdges) {
  QImage child(40, 40, QImage::Format_ARGB32_Premultiplied);
  child.fill(Qt::blue);
  struct Row {
    const char* name;
    QColor colour;
    QPointF offset;
    bool edgeShadow;
  };
  const Row rows[] = {
      {"offset: band along the edges", Qt::black, {4, 4}, true},
      {"no offset: only the blur's spread", Qt::black, {0, 0}, true},
      {"transparent colour: child unchanged", Qt::transparent, {4, 4}, false},
  };
  for (const Row& r : rows) {
    // The result holds the shadow alone: the child is opaque all over, yet the middle of the layer
    // must be almost transparent.
    const QImage layer = innerShadowLayer(child, r.colour, 2, r.offset);
    EXPECT_EQ(layer.pixelColor(0, 20).alpha() > 40, r.edgeShadow) << r.name;
    EXPECT_LT(layer.pixelColor(20, 20).alpha(), 3) << r.name << ": the middle stays clear";
  }
  const QImage offset = innerShadowLayer(child, Qt::black, 2, {4, 4});
  const QImage none = innerShadowLayer(child, Qt::black, 2, {0, 0});
  // Column 3 is the last one an offset of 4 lays bare. Without an offset only the faint spread of
  // the blur gets that far.
  EXPECT_GT(offset.pixelColor(3, 20).alpha(), none.pixelColor(3, 20).alpha())
      << "the offset exposes a wider band";
}

TEST(InnerShadowTest, WidgetDarkensTheChildsEdge) {
  auto* child = new QWidget;
  // A plain QWidget does not paint its palette's window colour as a child unless this is set, and
  // there would be no white to darken.
  child->setAutoFillBackground(true);
  QPalette pal;
  pal.setColor(QPalette::Window, Qt::white);
  child->setPalette(pal);
  InnerShadow shadow(child, 2, Qt::black, {3, 3});
  shadow.resize(60, 40);
  const QImage img = shadow.grab().toImage();
  // Column 1 lies within the 3 px band at the left edge, so its red must fall clearly below
  // white's 255, while the centre stays pure white.
  EXPECT_LT(img.pixelColor(1, 20).red(), 200);
  EXPECT_EQ(img.pixelColor(30, 20), QColor(Qt::white));
}

}  // namespace
