/*
 * Opens and closes a panel by tying its height and its child's position to one controller. Each
 * tick announces a new size hint and places the child again; the surrounding layout then gives the
 * panel its new height. The child keeps its full height throughout, and the panel's own bounds cut
 * it off.
 */
#include "app/widgets/animation/sliding_panel.h"

#include <cmath>

#include "app/core/animation.h"

namespace {
const Curve& slideCurve() {
  static const Curve c = Curve::cubic(0.42, 0.0, 0.58, 1.0);
  return c;
}
}  // namespace

AnimatedPanel::AnimatedPanel(QWidget* child, QWidget* parent)
    : QWidget(parent), child_(child), controller_(std::make_unique<AnimationController>(kDurationMs)) {
  // Fixed vertically, so a layout gives the panel the hinted height and the hint alone drives the
  // opening.
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  if (child_) child_->setParent(this);
  controller_->onValue(this, [this] {
    updateGeometry();
    relayout();
  });
  relayout();
}

// Defined here because the header only forward-declares AnimationController, and unique_ptr needs
// the full type to delete it.
AnimatedPanel::~AnimatedPanel() = default;

void AnimatedPanel::start() { controller_->forward(); }
void AnimatedPanel::replay() { controller_->reverse(); }

double AnimatedPanel::childHeight() const {
  if (!child_) return 0;
  // Before the first layout the width can be 0, so the size hint is used until a real width
  // exists.
  if (child_->hasHeightForWidth() && width() > 0) return child_->heightForWidth(width());
  return std::max(0, child_->sizeHint().expandedTo(child_->minimumSize()).height());
}

double AnimatedPanel::childTop() const {
  const double h = childHeight();
  const double v = controller_->value();
  const double slide = 2 * (1 - controller_->curvedValue(slideCurve(), std::nullopt));
  // For a child 100 high the top goes from -50 + 200 = 150 at value 0, through -25 + 100 = 75 at
  // 0.5, to 0 at 1.
  return (v * h - h) / 2 + slide * h;
}

QSize AnimatedPanel::sizeHint() const {
  const int w = child_ ? std::max(0, child_->sizeHint().expandedTo(child_->minimumSize()).width()) : 0;
  return QSize(w, int(std::lround(childHeight() * controller_->value())));
}

void AnimatedPanel::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  relayout();
}

void AnimatedPanel::relayout() {
  if (!child_) return;
  child_->setGeometry(0, int(std::lround(childTop())), width(), int(std::lround(childHeight())));
  // Nothing of the child shows (or takes the pointer) while the panel has no height.
  child_->setVisible(controller_->value() > 0);
}
