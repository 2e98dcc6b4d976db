/*
 * Keeps a child widget moving, with a repeating controller in each view that starts in the
 * constructor. Spinning and pulsing leave the child's geometry alone and pass turns or scale to a
 * graphics effect, which redraws the child's picture transformed. Swaying moves the child itself
 * and changes the view's size hint with it. All three take the child over through adopt() and
 * accept a null child.
 */
#include "app/widgets/animation/looping_animations.h"

#include <QtGui/QPainter>
#include <QtGui/QTransform>
#include <QtWidgets/QGraphicsEffect>
#include <cmath>

// Draws the child's picture turned and scaled about the child's centre; the child's own
// layout and size stay as they are.
class ChildTransformEffect final : public QGraphicsEffect {
 public:
  using QGraphicsEffect::QGraphicsEffect;
  void setTurnAndScale(double turns, double scale) {
    turns_ = turns;
    scale_ = scale;
    // The transformed bounds depend on both values, so Qt must be told before the repaint;
    // otherwise parts outside the old bounds could be clipped or left behind.
    updateBoundingRect();
    update();
  }

  QRectF boundingRectFor(const QRectF& rect) const override {
    return transformAbout(rect.center()).mapRect(rect);
  }

 protected:
  void draw(QPainter* painter) override {
    QPoint offset;
    const QPixmap picture = sourcePixmap(Qt::LogicalCoordinates, &offset);
    const QRectF source = sourceBoundingRect(Qt::LogicalCoordinates);
    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    // Combined with the painter's transform, not replacing it, so the child's position in the
    // window is kept.
    painter->setTransform(transformAbout(source.center()), true);
    painter->drawPixmap(offset, picture);
    painter->restore();
  }

 private:
  // Qt applies these calls to a point in reverse order: centre to origin, scale, rotate, back.
  // With the centre at (50, 50) and a quarter turn, the top point (50, 0) goes to (100, 50), which
  // is clockwise.
  QTransform transformAbout(QPointF c) const {
    QTransform t;
    t.translate(c.x(), c.y());
    t.rotate(turns_ * 360.0);
    t.scale(scale_, scale_);
    t.translate(-c.x(), -c.y());
    return t;
  }
  double turns_ = 0;
  double scale_ = 1;
};

namespace {
// A plain fixed-size widget has no size hint of its own: its minimum size counts too.
QSize childHint(const QWidget* child) {
  // A plain widget fixed at 40 by 40 hints (-1, -1), and its minimum size raises that to (40, 40).
  // The last step keeps negative hints out.
  return child ? child->sizeHint().expandedTo(child->minimumSize()).expandedTo(QSize(0, 0))
               : QSize(0, 0);
}
// The size is set once here; the views do not resize the child later.
void adopt(QWidget* holder, QWidget* child) {
  if (!child) return;
  child->setParent(holder);
  child->move(0, 0);
  child->resize(childHint(child));
}
}  // namespace

// ---- SpinningView

SpinningView::SpinningView(QWidget* child, int durationMs, std::optional<Curve> curve,
                           QWidget* parent)
    : QWidget(parent),
      child_(child),
      controller_(std::make_unique<AnimationController>(durationMs)),
      curve_(curve.value_or(Curve::cubic(0.42, 0, 0.58, 1))),
      effect_(new ChildTransformEffect(this)) {
  adopt(this, child_);
  if (child_) child_->setGraphicsEffect(effect_);
  controller_->onValue(this, [this] { effect_->setTurnAndScale(turns(), 1); });
  controller_->repeat(false);
}

// The controller, a member, is destroyed before the QWidget base deletes the child and the effect,
// so no tick can reach a deleted effect.
SpinningView::~SpinningView() = default;
double SpinningView::turns() const { return curve_.transform(controller_->value()); }
QSize SpinningView::sizeHint() const { return childHint(child_); }

// ---- PulsingView

PulsingView::PulsingView(QWidget* child, double begin, double end, QWidget* parent)
    : QWidget(parent),
      child_(child),
      begin_(begin),
      end_(end),
      controller_(std::make_unique<AnimationController>(kDurationMs)),
      effect_(new ChildTransformEffect(this)) {
  adopt(this, child_);
  if (child_) child_->setGraphicsEffect(effect_);
  // Sets the starting scale at once; the effect's own default is 1, whatever begin_ is.
  effect_->setTurnAndScale(0, begin_);
  controller_->onValue(this, [this] { effect_->setTurnAndScale(0, scale()); });
  // Runs there and back, so the scale has no jump at the ends, unlike the spin, which restarts at
  // 0.
  controller_->repeat(true);
}

PulsingView::~PulsingView() = default;
double PulsingView::scale() const { return begin_ + (end_ - begin_) * controller_->value(); }
QSize PulsingView::sizeHint() const { return childHint(child_); }

// ---- SwayingView

SwayingView::SwayingView(QWidget* child, QMarginsF begin, QMarginsF end, QWidget* parent)
    : QWidget(parent),
      child_(child),
      begin_(begin),
      end_(end),
      controller_(std::make_unique<AnimationController>(kDurationMs)) {
  adopt(this, child_);
  controller_->setCurve(Curve::cubic(0.42, 0, 0.58, 1));
  controller_->onValue(this, [this] { place(); });
  controller_->repeat(true);
  place();
}

SwayingView::~SwayingView() = default;

// Insets from left 0, right 10 to left 10, right 0 are 5 and 5 halfway: the child moves while the
// total width stays the same.
QMarginsF SwayingView::insets() const {
  const double t = controller_->curvedValue();
  return begin_ + (end_ - begin_) * t;
}

void SwayingView::place() {
  if (!child_) return;
  const QMarginsF m = insets();
  child_->move(int(std::lround(m.left())), int(std::lround(m.top())));
  // The insets are part of sizeHint(), so a surrounding layout has to ask for it again after each
  // move.
  updateGeometry();
}

QSize SwayingView::sizeHint() const {
  const QMarginsF m = insets();
  const QSize c = childHint(child_);
  return QSize(int(std::lround(c.width() + m.left() + m.right())),
               int(std::lround(c.height() + m.top() + m.bottom())));
}
