// The stroke layer, the view's layers and the mask picture, probed pixel by pixel.
#include <gtest/gtest.h>

#include <QtGui/QImageReader>
#include <QtGui/QPainter>
#include <QtWidgets/QPushButton>

#include "app/features/segmentation/selection_mask_painter.h"
#include "app/widgets/controls/add_picture_box.h"
#include "tests/selection_canvas/canvas_harness.h"

namespace {

// Paints strokes and compares single pixels with the colours worked out for them, at three levels:
// the stroke layer alone, the black and white mask, and the whole canvas as a grabbed picture. The
// small builders here make strokes marked as drawn, and layerOf() runs them through a painter of
// its own, so those tests need no canvas. The canvas tests draw with real events and compare a
// grab with an earlier one, since the picture's own colours lie underneath. Probes sit well inside
// or outside a shape, because its edges may be blended.
CanvasStrokePtr line(QPointF a, QPointF b, double width, bool erase = false) {
  auto s = std::make_shared<CanvasStroke>();
  s->path.moveTo(a);
  s->path.lineTo(b);
  s->width = width;
  s->untouched = false;
  s->erase = erase;
  return s;
}

// The optional has three meanings: no value is a lasso not segmented, drawn as its outline; an
// empty list is a selection of nothing, drawn as nothing; otherwise each point becomes a dot.
CanvasStrokePtr lasso(std::optional<std::vector<QPointF>> points) {
  auto s = line({10, 10}, {90, 90}, 20);
  s->lasso = true;
  s->points = std::move(points);
  return s;
}

QImage layerOf(const std::vector<CanvasStrokePtr>& strokes, std::optional<QPointF> cursor = {}, double zoom = 1,
               double diameter = 75) {
  SelectionMaskPainter painter;
  SelectionMaskInput in;
  // Only the address is passed, so the list has to outlive render(). A temporary given to
  // layerOf() does, as it lives until the calling expression ends.
  in.strokes = &strokes;
  in.cursor = cursor;
  in.brushDiameter = diameter;
  in.zoom = zoom;
  in.display = QSizeF(200, 200);
  QTransform t = QTransform::fromScale(zoom, zoom);
  // The image grows with the zoom, so a display point (x, y) is found at pixel (x × zoom, y ×
  // zoom).
  const QImage* layer = painter.render(QSize(int(200 * zoom), int(200 * zoom)), t, in);
  // render() returns a pointer and the painter is a local, so the picture is handed back by value.
  return layer ? layer->convertToFormat(QImage::Format_ARGB32) : QImage();
}

TEST(CanvasPainter, BrushStrokesAreTheSelectionColourAndEraseClearsThem) {
  const QImage layer = layerOf({line({20, 50}, {180, 50}, 20), line({20, 100}, {180, 100}, 20),
                                line({100, 20}, {100, 180}, 10, true)});
  const QColor brush = layer.pixelColor(50, 50);
  // At alpha 127 a premultiplied red of 25 is stored as 12 and reads back as 24, hence the
  // tolerance of 2.
  EXPECT_NEAR(brush.red(), 25, 2);
  EXPECT_NEAR(brush.green(), 115, 2);
  EXPECT_NEAR(brush.blue(), 249, 2);
  EXPECT_NEAR(brush.alpha(), 127, 1);
  // Where two brush strokes would overlap the colour is not doubled: the newer replaces.
  const QImage crossing = layerOf({line({20, 50}, {180, 50}, 20), line({50, 20}, {50, 180}, 20)});
  // Blending one stroke over the other would give about 127 + 127 × 128 / 255 = 191 here.
  EXPECT_NEAR(crossing.pixelColor(50, 50).alpha(), 127, 1);
  EXPECT_EQ(layer.pixelColor(100, 50).alpha(), 0) << "erased";
  EXPECT_EQ(layer.pixelColor(100, 100).alpha(), 0);
  EXPECT_EQ(layer.pixelColor(150, 150).alpha(), 0) << "never painted";
}

TEST(CanvasPainter, LassoPointsAreFiveUnitDotsAndAnOutlineWithoutPointsIsAPath) {
  const QImage dots = layerOf({lasso(std::vector<QPointF>{{50, 50}, {150, 150}})});
  EXPECT_NEAR(dots.pixelColor(50, 50).alpha(), 127, 2);
  // A dot 5 across reaches 2.5 to each side, from 47.5 to 52.5, so pixel 49 is inside and pixel 54
  // outside.
  EXPECT_NEAR(dots.pixelColor(49, 49).alpha(), 127, 2);
  EXPECT_EQ(dots.pixelColor(54, 50).alpha(), 0) << "a dot is 5 units across";
  EXPECT_EQ(dots.pixelColor(20, 20).alpha(), 0) << "the outline is not drawn once segmented";
  const QImage outline = layerOf({lasso(std::nullopt)});
  EXPECT_NEAR(outline.pixelColor(20, 20).alpha(), 127, 2);
  EXPECT_TRUE(layerOf({lasso(std::vector<QPointF>{})}).pixelColor(20, 20).alpha() == 0)
      << "an empty selection paints nothing";
}

TEST(CanvasPainter, TheRingRadiusIsShareOfTheDiameterOverTheZoom) {
  struct Case {
    double zoom;
  } cases[] = {{1}, {2}};
  for (const Case& c : cases) {
    const QImage ring = layerOf({}, QPointF(100, 100), c.zoom, 100);
    // Along the row through the centre, the middle of the opaque band right of it.
    const int cy = int(100 * c.zoom);
    double sum = 0;
    int count = 0;
    // The cursor is on the diagonal, so cy is also the column of the centre. Only fully opaque
    // pixels count, which leaves out the blended edges and makes the band a little narrower than
    // its nominal width.
    for (int x = cy; x < ring.width(); ++x) {
      if (ring.pixelColor(x, cy).alpha() == 255) sum += x + 0.5, ++count;
    }
    ASSERT_GT(count, 0);
    const double radius = (sum / count - cy) / c.zoom;  // in display units
    // At zoom 2 the radius is 23.5 display units, which is 47 pixels, the same as at zoom 1: the
    // ring keeps its size on screen while the picture grows.
    EXPECT_NEAR(radius, 100 * 0.47 / c.zoom, 0.75) << c.zoom;
    EXPECT_NEAR(count / c.zoom, 100 / 15.0 / c.zoom, 1.5) << "the ring's width";
    EXPECT_EQ(ring.pixelColor(int(sum / count), cy), QColor(Qt::white));
  }
}

TEST(CanvasPainter, TheMaskIsWhiteWhereTheToolIsToChange) {
  const std::vector<CanvasStrokePtr> strokes = {line({20, 50}, {180, 50}, 20), line({100, 20}, {100, 180}, 10, true),
                                                lasso(std::vector<QPointF>{{150, 150}}), lasso(std::nullopt)};
  const QImage mask = renderSelectionMask(strokes, 200, QSize(400, 400));  // twice the display size
  ASSERT_EQ(mask.size(), QSize(400, 400));
  struct Probe {
    // In mask pixels, which are 400 / 200 = 2 to a display unit: (200, 100) is display (100, 50),
    // where the erase stroke crosses the brush.
    QPoint at;
    int grey;
  } probes[] = {{{100, 100}, 255},  // brush
                {{200, 100}, 0},    // erase over brush
                {{300, 300}, 255},  // a lasso dot
                {{306, 300}, 0},    // just outside the dot (5 units = 10 pixels)
                {{40, 40}, 0},      // a lasso outline without points adds nothing
                {{100, 300}, 0}};
  for (const Probe& p : probes) EXPECT_EQ(qGray(mask.pixel(p.at)), p.grey) << p.at.x() << ", " << p.at.y();
  EXPECT_TRUE(renderSelectionMask(strokes, 0, QSize(400, 400)).isNull()) << "no display width, no mask";
}

TEST(CanvasPainter, AnExportedMaskIsAJpegWhoseRecordKeepsThePictureSize) {
  CanvasHarness h;
  ASSERT_TRUE(h.load(h.picture(3000, 2000)));
  h.drag({h.at({100, 100}), h.at({300, 100})});
  const std::optional<PickedImage> mask = waitFor(h.state().exportMask());
  ASSERT_TRUE(mask);
  EXPECT_EQ(mask->image_width, 3000);
  EXPECT_EQ(mask->image_height, 2000);
  EXPECT_TRUE(mask->path.endsWith(QStringLiteral("_crop.jpg")));
  QImageReader reader(mask->path);
  EXPECT_EQ(reader.format(), "jpeg");
  const QImage saved = reader.read();
  // The longer side is brought down to 1536: 3000 × 0.512 = 1536 and 2000 × 0.512 = 1024. The
  // record above still holds the full size.
  ASSERT_EQ(saved.size(), QSize(1536, 1024));
  // Takes display units to saved pixels. With a display width of 640 it is 2.4, and the probe at
  // (200, 100) reads pixel (480, 240).
  const double s = 1536 / h.state().displayWidth;
  // JPEG is lossy, so white and black are checked with some room instead of exactly.
  EXPECT_GT(qGray(saved.pixel(QPointF(200 * s, 100 * s).toPoint())), 240);
  EXPECT_LT(qGray(saved.pixel(QPointF(200 * s, 300 * s).toPoint())), 15);
}

// grab() includes child widgets, so the placeholder would show too. Pixel positions equal widget
// positions as long as the device pixel ratio is 1.
QImage shot(CanvasHarness& h) { return h.canvas->grab().toImage().convertToFormat(QImage::Format_RGB32); }

TEST(CanvasView, ThePlaceholderThenThePictureThenThePlaceholderAgain) {
  CanvasHarness h;
  EXPECT_TRUE(h.canvas->placeholder()->isVisible());
  EXPECT_EQ(h.canvas->placeholder()->pill()->accessibleName(), QStringLiteral("选择图片"));
  ASSERT_TRUE(h.load(h.picture()));
  EXPECT_FALSE(h.canvas->placeholder()->isVisible());
  // Zooms in first, so that the zoom and pan checks after reset() have something to undo.
  h.wheel(h.at({300, 200}), 3);
  h.clock.advance(400);
  ASSERT_GT(h.state().zoom, 1);
  h.state().reset();
  EXPECT_TRUE(h.canvas->placeholder()->isVisible());
  EXPECT_DOUBLE_EQ(h.state().zoom, 1);
  EXPECT_EQ(h.state().pan, QPointF());
  EXPECT_FALSE(h.state().laidOut);
}

TEST(CanvasView, StrokesShowOverThePictureAndEraseUncoversIt) {
  CanvasHarness h;
  ASSERT_TRUE(h.load(h.picture()));
  const QImage plain = shot(h);
  h.drag({h.at({100, 100}), h.at({400, 100})});
  h.inputs.mode = BrushMode::erase;
  h.canvas->setInputs(h.inputs);
  h.drag({h.at({250, 40}), h.at({250, 160})});
  const QImage drawn = shot(h);
  // With a brush 75 wide the erase stroke covers x from 212.5 to 287.5, so the probe at 150 sees
  // the brush alone and the one at 250 only what was erased.
  const QPoint brushed = h.at({150, 100}), erased = h.at({250, 100}), untouched = h.at({150, 300});
  const QColor over = drawn.pixelColor(brushed), under = plain.pixelColor(brushed);
  // Half the selection colour over the picture.
  EXPECT_NEAR(over.blue(), (249 * 127 + under.blue() * 128) / 255, 4);
  EXPECT_NEAR(over.red(), (25 * 127 + under.red() * 128) / 255, 4);
  EXPECT_EQ(drawn.pixelColor(erased), plain.pixelColor(erased)) << "erase leaves the picture";
  EXPECT_EQ(drawn.pixelColor(untouched), plain.pixelColor(untouched));
  // The before picture covers the strokes while its flag is set.
  h.state().setBeforePicture(true);
  EXPECT_EQ(shot(h).pixelColor(brushed), plain.pixelColor(brushed));
  h.state().setBeforePicture(false);
  EXPECT_EQ(shot(h).pixelColor(brushed), over);
  // Without drawing the picture shows bare.
  h.inputs.drawingEnabled = false;
  h.canvas->setInputs(h.inputs);
  EXPECT_EQ(shot(h).pixelColor(brushed), plain.pixelColor(brushed));
}

TEST(CanvasView, TheBrushCircleShowsOnlyWhileSlidingOnceLaidOut) {
  CanvasHarness h;
  h.state().setSliderDragging(true);
  EXPECT_FALSE(h.state().sliderDragging) << "nothing to show before a picture is placed";
  ASSERT_TRUE(h.load(h.picture()));
  const QPointF centre = h.state().brushCirclePosition;
  const QPoint edge = (centre + QPointF(h.state().brushDiameter / 2, 0)).toPoint();
  // Makes sure the picture is not already white at this spot; otherwise the check for the white
  // circle would pass without it.
  EXPECT_LT(shot(h).pixelColor(edge).lightness(), 250);
  h.state().setSliderDragging(true);
  EXPECT_EQ(shot(h).pixelColor(edge), QColor(Qt::white));
  h.state().setSliderDragging(false);
  EXPECT_NE(shot(h).pixelColor(edge), QColor(Qt::white));
}

TEST(CanvasView, TheLensShowsThePictureUnderThePointerWhileTheButtonIsDown) {
  CanvasHarness h;
  ASSERT_TRUE(h.load(h.picture()));
  const QImage plain = shot(h);
  // This is widget position (530, 360), well away from the top-left corner, so the lens does not
  // cover the spot it shows.
  const QPoint spot = h.at({500, 300});
  h.press(spot);
  ASSERT_TRUE(h.state().pointerDown);
  const QRectF lens = h.canvas->lensRect();
  EXPECT_EQ(lens.topLeft(), QPointF(0, 0));
  // The spot under the pointer shows at (127, 125) in the top-left lens.
  const QImage down = shot(h);
  EXPECT_EQ(down.pixelColor(127, 125), plain.pixelColor(spot + QPoint(0, 0)));
  h.release(spot);
  // The same pixel lies over the picture itself, so once the lens is gone it must show what was
  // there before the press.
  EXPECT_EQ(shot(h).pixelColor(127, 125), plain.pixelColor(127, 125));
}

}  // namespace

namespace {

TEST(CanvasView, ThePlaceholdersButtonPicksAndLoadsAPicture) {
  struct Case {
    bool chosen;
  } cases[] = {{true}, {false}};
  for (const Case& c : cases) {
    CanvasHarness h;
    const QString file = h.picture();
    int asked = 0;
    // Answers like a file dialog, with no value standing for a cancelled one. A coroutine lambda's
    // captures live in the lambda object and not in the coroutine's frame, so that object has to
    // last until the task ends.
    h.inputs.pick = [&, chosen = c.chosen]() -> Task<std::optional<QString>> {
      ++asked;
      if (!chosen) co_return std::nullopt;
      co_return file;
    };
    h.canvas->setInputs(h.inputs);
    AddPictureBox* box = h.canvas->placeholder();
    // The dashed box is inset by the margin.
    EXPECT_EQ(box->mapToParent(box->boxRect().topLeft().toPoint()), QPoint(30, 30));
    QTest::mouseClick(box->pill(), Qt::LeftButton);
    EXPECT_EQ(asked, 1);
    // Loading takes about 800 ms of fake time, or 16 rounds. When nothing was chosen, all 100
    // rounds run, so a load that started late would still be caught.
    for (int i = 0; i < 100 && !h.state().laidOut; ++i) {
      h.clock.advance(50);
      pumpUntil([&] { return h.state().laidOut; }, 20);
    }
    EXPECT_EQ(h.state().laidOut, c.chosen);
    EXPECT_EQ(box->isVisible(), !c.chosen);
  }
}

}  // namespace
