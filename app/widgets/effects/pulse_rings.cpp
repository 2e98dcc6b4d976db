/*
 * Draws two rings that grow outwards from behind a centred child and fade as they grow. Each ring
 * has its own repeating controller, the second started a second after the first, and every value
 * change repaints the widget. Scale and opacity are both derived from the controller's value when
 * painting, so no other animation state is kept.
 */
#include "app/widgets/effects/pulse_rings.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <cmath>

#include "app/core/animation.h"
#include "app/core/clock.h"

PulseRings::PulseRings(QWidget* child, double ringDiameter, double largestDiameter,
                       const QColor& ringColor, QWidget* parent)
    : QWidget(parent),
      child_(child),
      ringDiameter_(ringDiameter),
      largestDiameter_(std::max(largestDiameter, ringDiameter)),
      ringColor_(ringColor) {
  setAttribute(Qt::WA_TranslucentBackground);
  if (child_) child_->setParent(this);
  for (int j = 0; j < 2; ++j) {
    rings_[j] = std::make_unique<AnimationController>(kRingMs);
    rings_[j]->onValue(this, [this] { update(); });
    // Owned by the widget: one disposed within the first second never starts the second ring.
    appClock().after(j * 1000, this, [this, j] { rings_[j]->repeat(false); });
  }
  const int side = int(std::ceil(largestDiameter_));
  resize(side, side);
}

PulseRings::~PulseRings() = default;

double PulseRings::ringScale(int ring) const {
  // A diameter of zero would divide by zero, so the scale then stays at 1. With 100 growing to 150
  // the end scale is 1.5, and halfway through the ring is at 1.25.
  const double end = ringDiameter_ > 0 ? largestDiameter_ / ringDiameter_ : 1;
  return 1 + (end - 1) * rings_[ring]->value();
}

double PulseRings::ringOpacity(int ring) const { return 1 - rings_[ring]->value(); }

bool PulseRings::isRingRunning(int ring) const { return rings_[ring]->isAnimating(); }

QSize PulseRings::sizeHint() const {
  const int side = int(std::ceil(largestDiameter_));
  return QSize(side, side).expandedTo(child_ ? child_->sizeHint().expandedTo(child_->minimumSize()) : QSize());
}

void PulseRings::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (!child_) return;
  // A widget without a size hint reports -1 x -1; the last step raises that to an empty size.
  // There is no layout, so the child is placed here.
  const QSize c = child_->sizeHint().expandedTo(child_->minimumSize()).expandedTo(QSize(0, 0));
  child_->setGeometry(QRect(QPoint((width() - c.width()) / 2, (height() - c.height()) / 2), c));
  child_->raise();
}

void PulseRings::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QPointF c = QRectF(rect()).center();
  for (int j = 0; j < 2; ++j) {
    const double opacity = ringOpacity(j);
    if (opacity <= 0) continue;
    const double r = ringDiameter_ / 2 * ringScale(j);
    // The border grows with the ring, which keeps its proportions.
    const double border = kBorderWidth * ringScale(j);
    QPainterPath ring;
    ring.addEllipse(c, r, r);
    // When the border is as wide as the radius there is no room for a hole, and the ring is filled
    // as a disc.
    if (r > border) {
      QPainterPath hole;
      hole.addEllipse(c, r - border, r - border);
      ring = ring.subtracted(hole);
    }
    p.setOpacity(opacity);
    p.fillPath(ring, ringColor_);
  }
}
