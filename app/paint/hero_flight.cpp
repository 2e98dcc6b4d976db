/*
 * Computes and draws the flight between card and page. begin() fixes the ratios once, frameAt()
 * blends them for an animation value, and paint() turns that frame into a clip and a scaled
 * picture. A push keeps the default ratios of 1, so its motion comes from the flight rectangle
 * passed in; a pop sizes its own box from the ratios and uses only that rectangle's centre.
 */
#include "app/paint/hero_flight.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QPixmap>
#include <algorithm>

#include "app/core/log.h"
#include "app/core/units.h"

namespace {
QString sizeText(QSizeF s) { return QStringLiteral("Size(%1, %2)").arg(s.width()).arg(s.height()); }
}  // namespace

QRectF HeroCenterRectTween::at(double t) const {
  const QPointF c = begin.center() + (end.center() - begin.center()) * t;
  QRectF r(QPointF(0, 0), begin.size());
  r.moveCenter(c);
  return r;
}

QRectF heroDefaultRectAt(const QRectF& begin, const QRectF& end, double t) {
  // Blends the four edges separately, so size and position change together.
  const auto mix = [t](double a, double b) { return a + (b - a) * t; };
  return QRectF(QPointF(mix(begin.left(), end.left()), mix(begin.top(), end.top())),
                QPointF(mix(begin.right(), end.right()), mix(begin.bottom(), end.bottom())));
}

HeroFlightShuttle::HeroFlightShuttle(double pictureOffset)
    : cornerRadius_(su(24)), pictureOffset_(pictureOffset) {}

HeroFlightShuttle HeroFlightShuttle::forWindowTopInset(double topInset) {
  return HeroFlightShuttle(topInset + su(88) + su(20));
}

HeroFlight HeroFlightShuttle::begin(HeroFlightDirection direction, QSizeF fromSize,
                                    QSizeF toSize) const {
  HeroFlight f;
  f.direction = direction;
  f.fromSize = fromSize;
  f.toSize = toSize;
  f.cornerRadius = cornerRadius_;
  // The size test guards the divisions below; a pop from an empty page keeps ratios of 1 and no
  // offset.
  if (direction == HeroFlightDirection::pop && fromSize.width() > 0 && fromSize.height() > 0) {
    f.widthRatio = toSize.width() / fromSize.width();
    f.heightRatio = toSize.height() / fromSize.height();
    // A wide window: the card shows the page as laid out at most 1024 units wide.
    f.scale = toSize.width() / std::min(fromSize.width(), su(1024));
    // Left at zero on a push, where the page is drawn from its top throughout.
    f.offset = pictureOffset_;
  }
  log(direction == HeroFlightDirection::push ? "HeroFlightDirection.push"
                                             : "HeroFlightDirection.pop",
      " width to: ", sizeText(toSize), ", from: ", sizeText(fromSize), ", ", f.widthRatio,
      ", si: ", f.scale, ", y: ", f.offset);
  return f;
}

HeroFlight::Frame HeroFlight::frameAt(double v) const {
  Frame fr;
  // Each factor is 1 at v = 1 and the plain ratio at v = 0. A width ratio of 0.5 gives 0.625 at v
  // = 0.25.
  fr.widthFactor = widthRatio + v * (1 - widthRatio);
  fr.heightFactor = heightRatio + v * (1 - heightRatio);
  fr.scaleFactor = scale + v * (1 - scale);
  if (direction == HeroFlightDirection::push) {
    fr.box = toSize;
    fr.radius = fr.widthFactor > 0 ? cornerRadius / fr.widthFactor : cornerRadius;
    fr.contentTop = 0;
  } else {
    fr.box = QSizeF(fr.widthFactor * fromSize.width(), fr.heightFactor * fromSize.height());
    fr.radius = cornerRadius;
    // The offset is in page units, hence the scale factor. With offset 100 and scale 0.5, v = 0.5
    // gives -100 * 0.5 * 0.75 = -37.5; at v = 0 the picture's top meets the box's top.
    fr.contentTop = -offset * (1 - v) * fr.scaleFactor;
  }
  return fr;
}

void HeroFlight::paint(QPainter& painter, const QPixmap& page, const QRectF& flightRect,
                       double v) const {
  const Frame fr = frameAt(v);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  if (direction == HeroFlightDirection::push) {
    // The page fills the flight rectangle with rounded corners, scaled by the width factor.
    QPainterPath clip;
    clip.addRoundedRect(flightRect, fr.radius, fr.radius);
    // Set before the transform below, so the clip stays in the caller's coordinates.
    painter.setClipPath(clip);
    // Moving the centre to the origin and back makes the scaling work about the rectangle's
    // centre.
    painter.translate(flightRect.center());
    painter.scale(fr.widthFactor, fr.widthFactor);
    painter.translate(-flightRect.center());
    painter.drawPixmap(flightRect, page, QRectF(QPointF(0, 0), page.deviceIndependentSize()));
  } else {
    QRectF box(QPointF(0, 0), fr.box);
    box.moveCenter(flightRect.center());
    QPainterPath clip;
    clip.addRoundedRect(box, fr.radius, fr.radius);
    painter.setClipPath(clip);
    const double w = fromSize.width() * fr.scaleFactor;
    const double h = fromSize.height() * fr.scaleFactor;
    // Centred across but hung from the box's top, so contentTop alone decides which part of the
    // page shows; the clip cuts off whatever reaches past the box.
    const QRectF content(box.center().x() - w / 2, box.top() + fr.contentTop, w, h);
    painter.drawPixmap(content, page, QRectF(QPointF(0, 0), page.deviceIndependentSize()));
  }
  painter.restore();
}
