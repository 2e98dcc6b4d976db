/*
 * Slides and fades a dialog's child by following an animation handed in from outside; nothing here
 * starts or stops it. Value changes and resizes both go through place(), which works out geometry
 * and opacity from the current value alone.
 */
#include "app/widgets/animation/dialog_slide_transition.h"

#include <QtWidgets/QGraphicsOpacityEffect>
#include <cmath>

DialogSlideTransition::DialogSlideTransition(std::shared_ptr<AnimationController> animation,
                                             QWidget* child, QWidget* parent)
    : QWidget(parent), animation_(std::move(animation)), child_(child) {
  setAttribute(Qt::WA_TranslucentBackground);
  child_->setParent(this);
  opacity_ = new QGraphicsOpacityEffect(child_);
  child_->setGraphicsEffect(opacity_);
  // Subscribes after opacity_ exists, because place() writes to it.
  if (animation_) animation_->onValue(lifetime_, [this] { place(); });
  place();
}

// The controller is shared and may outlive this widget, so the callback that captures it is
// dropped here.
DialogSlideTransition::~DialogSlideTransition() { lifetime_.release(); }

Curve DialogSlideTransition::curve() { return Curve::easeOut(); }

QPointF DialogSlideTransition::offsetAt(double t) {
  return QPointF(0, kStartShift * (1.0 - curve()(std::clamp(t, 0.0, 1.0))));
}

double DialogSlideTransition::opacityAt(double t) { return curve()(std::clamp(t, 0.0, 1.0)); }

QSize DialogSlideTransition::sizeHint() const { return child_->sizeHint(); }

void DialogSlideTransition::resizeEvent(QResizeEvent*) { place(); }

void DialogSlideTransition::place() {
  // Without an animation the child rests at t = 1. At t = 0 in a widget 500 high, its top is at
  // 400.
  const double t = animation_ ? animation_->value() : 1.0;
  const QPointF shift = offsetAt(t);
  child_->setGeometry(int(std::lround(shift.x() * width())), int(std::lround(shift.y() * height())), width(),
                      height());
  opacity_->setOpacity(opacityAt(t));
}
