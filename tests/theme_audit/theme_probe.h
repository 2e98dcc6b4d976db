#pragma once
// What the theme audit reads off a rendered window: the contrast of a text against what is
// painted behind it, the texts a widget paints itself (taken from its paint commands, with
// the colour each is drawn in), how light a scroll bar is drawn, and where two renders of one
// screen differ (a theme switch that left colours of the other theme).

#include <QtCore/QList>
#include <QtCore/QRect>
#include <QtCore/QString>
#include <QtGui/QColor>
#include <QtGui/QImage>

class QScrollBar;
class QWidget;

namespace theme_probe {

// WCAG relative luminance and contrast ratio.
double luminance(QRgb c);
double contrast(QRgb a, QRgb b);

// The most common colour of `area` (clipped to the image) and the share of the area it covers;
// share 0 for an area under two pixels across.
QRgb commonColour(const QImage& img, const QRect& area, double* share);

// The contrast of the ink in `area` against its most common colour; 0 when the area is not
// one colour behind the text (a picture, a gradient): nothing to measure.
double inkContrast(const QImage& img, const QRect& area, QRgb* background, QRgb* ink);

// A text drawn by a widget's own paint event, in the widget's coordinates.
struct PaintedText {
  QString text;
  QRectF rect;
  QColor color;  // the pen's colour, its alpha times the painter's opacity
  double pixelSize = 0;
  bool overPicture = false;  // drawn over a picture the widget drew first
};
// The texts `w` paints itself (its children are not asked), recorded without drawing.
QList<PaintedText> paintedTexts(QWidget* w);

// The mean luminance of `bar` drawn over `behind` at its present size (-1 when it has none).
double scrollBarLuminance(QScrollBar* bar, const QColor& behind);

// `img` averaged over square cells of `cell` pixels: a small picture for comparing renders.
QImage thumbnail(const QImage& img, int cell);
// The share of cells of two thumbnails of one size whose colours differ strongly, leaving out
// the cells that `ignore` (same size; non-zero alpha) marks; `where` gets their bounding box
// in cells.
double differingShare(const QImage& a, const QImage& b, const QImage& ignore, QRect* where);

}  // namespace theme_probe
