#pragma once
// The flight between a template card and its full-screen page: the card's rectangle tween
// and flight shuttle. Opening, the page grows out of the card with rounded corners; closing,
// it shrinks onto the card while the page's picture region slides into the card's cover.

#include <QtCore/QRectF>
#include <QtCore/QSizeF>

class QPainter;
class QPixmap;

// Keeps the begin rectangle's size; only the centre travels, in a straight line.
struct HeroCenterRectTween {
  QRectF begin;
  QRectF end;
  HeroCenterRectTween(const QRectF& b, const QRectF& e) : begin(b), end(e) {}
  QRectF at(double t) const;
};

// The default opening path: the rectangle grows from the card's to the page's.
QRectF heroDefaultRectAt(const QRectF& begin, const QRectF& end, double t);

enum class HeroFlightDirection { push, pop };

// The values one flight works out when it starts.
struct HeroFlight {
  HeroFlightDirection direction = HeroFlightDirection::push;
  QSizeF fromSize;
  QSizeF toSize;
  double widthRatio = 1;
  double heightRatio = 1;
  double scale = 1;
  double offset = 0;
  double cornerRadius = 0;

  // One frame at animation value v (0 to 1 on push, 1 to 0 on pop).
  struct Frame {
    double widthFactor;
    double heightFactor;
    double scaleFactor;
    // The visible box, centred in the flight rectangle, clipped with `radius` corners.
    QSizeF box;
    double radius;
    // The page picture's top inside the box (scaled by scaleFactor about its top centre).
    double contentTop;
  };
  Frame frameAt(double v) const;
  // Draws `page` (a picture of the page side's hero, at its laid-out size) for value v into
  // `flightRect`.
  void paint(QPainter& painter, const QPixmap& page, const QRectF& flightRect, double v) const;
};

class HeroFlightShuttle {
 public:
  // `pictureOffset`: from the top of the opened page to the top of its template picture (the
  // window's top inset + 88 + 20 screen units). Corner radius: 24 screen units.
  explicit HeroFlightShuttle(double pictureOffset);
  static HeroFlightShuttle forWindowTopInset(double topInset);

  double cornerRadius() const { return cornerRadius_; }
  double pictureOffset() const { return pictureOffset_; }
  // Measures the two heroes' boxes and logs the flight's values.
  HeroFlight begin(HeroFlightDirection direction, QSizeF fromSize, QSizeF toSize) const;

 private:
  double cornerRadius_;
  double pictureOffset_;
};
