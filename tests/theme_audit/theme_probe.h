#pragma once
// What the theme audit reads off a rendered window: the contrast of a text against what is
// painted behind it, the texts a widget paints itself (taken from its paint commands, with
// the colour each is drawn in), how light a scroll bar is drawn, and where two renders of one
// screen differ (a theme switch that left colours of the other theme), and how the marks a
// widget draws that are no text (an icon, a track, a knob, an outline) stand out.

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

// The colour of a ring `width` pixels wide just outside `area` (what lies behind a widget there),
// when one colour holds at least half of the ring's pixels inside the image; false otherwise.
bool surroundColour(const QImage& img, const QRect& area, QRgb* colour, int width = 2);

// The marks drawn in `area` against `background`: the strongest contrast that at least `share`
// (and four) of the pixels differing from the background reach (a mark's antialiased rim is fainter than
// its core and does not count), and a colour reaching it. No mark pixels: ratio 0.
struct MarkContrast {
  double ratio = 0;
  QRgb mark = 0;
  int markPixels = 0;
};
MarkContrast markContrast(const QImage& img, const QRect& area, QRgb background, double share = 0.03);
// An icon in `area` over `background`: on a disc or tile of its own (one colour over most of
// the area), the better of the disc against the background and the marks against the disc,
// since either makes it stand out; else markContrast against the background.
MarkContrast iconContrast(const QImage& img, const QRect& area, QRgb background);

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
