/*
 * Lays out child widgets in equal segments and slides a thumb behind the selected one. Taps and
 * drags both end in select(), which records the old and new index, tells the owner and restarts
 * the slide from 0 to 1. thumbRect blends the two indexes by that progress, and each animation
 * step asks for a repaint. A configuration that cannot work is refused by an exception before any
 * child is taken over.
 */
#include "app/widgets/controls/sliding_segmented_control.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "app/core/animation.h"
#include "app/core/log.h"

namespace {

[[noreturn]] void configError(const QString& message) {
  log(QStringLiteral("\x1B[31m") + message + QStringLiteral("\x1B[0m"));
  throw std::invalid_argument(message.toStdString());
}

// Called while the base class is being initialised, so it runs before the children are moved or
// reparented. It returns the parent unchanged just to fit into that expression.
QWidget* checkedParent(const SlidingSegmentConfig& c, qsizetype n, QWidget* parent) {
  if (c.isAllContainerTap && n != 2)
    configError(QStringLiteral(
        "The \"isAllContainerTap\" parameter can be \"true\" only when \"children\" length is 2\n"
        "Remove \"isAllContainerTap\" or make 2 \"children\""));
  const double s = std::min(c.height, c.width), l = std::max(c.height, c.width);
  // With a 300 x 100 container, radius 60 and 7 children, 300 is less than 7 * 100 / 2 = 350 and
  // 100 less than 120, so it is refused; 5 children need only 250 and pass. Two children are
  // exempt.
  if (l < n * s / 2 && s < 2 * c.radius && n != 2)
    configError(QStringLiteral(
        "All widgets from the list of \"children\" do not fit into the given container size.\n"
        "Try applying other container sizes"));
  return parent;
}

// A rounded rectangle whose corners are each rounded or square.
QPainterPath roundedRect(const QRectF& r, double radius, bool squareLeft, bool squareRight) {
  QPainterPath p;
  // The squares overlap the rounded shape; winding fill makes them a union, where the default
  // odd-even rule would leave holes.
  p.setFillRule(Qt::WindingFill);
  p.addRoundedRect(r, radius, radius);
  if (squareLeft) p.addRect(QRectF(r.left(), r.top(), r.width() / 2, r.height()));
  if (squareRight) p.addRect(QRectF(r.center().x(), r.top(), r.width() / 2, r.height()));
  return p.simplified();
}

}  // namespace

SlidingSegmentedControl::SlidingSegmentedControl(QList<QWidget*> children, OnChange onChange,
                                                 SlidingSegmentConfig config, QWidget* parent)
    : QWidget(checkedParent(config, children.size(), parent)),
      children_(std::move(children)),
      onChange_(std::move(onChange)),
      config_(std::move(config)),
      slide_(std::make_unique<AnimationController>(kSlideMs)) {
  // Counting at least one child avoids a division by zero for an empty list.
  const auto n = std::max<qsizetype>(1, children_.size());
  const SegmentBorder& b = config_.border;
  const double p = config_.innerPadding;
  // A width of 200 with padding 2, side borders of 1 and two children gives (200 - 4 - 2) / 2 = 97
  // for each segment.
  itemWidth_ = (config_.width - 2 * p - b.left - b.right) / n;
  itemHeight_ = config_.height - 2 * p - b.top - b.bottom;
  // Scales the radius down with the thumb: height 40, padding 2, no border and radius 20 give 38 *
  // 20 / 40 = 19.
  thumbRadius_ = config_.height > 0
                     ? (config_.height - p - b.left - b.right) * config_.radius / config_.height
                     : 0;
  // True when an equal share of the width is less than the height, as with 6 children in 200 x 40,
  // where 240 exceeds 200.
  squareEnds_ = config_.height * children_.size() > config_.width;
  index_ = config_.initialIndex;
  setAttribute(Qt::WA_TranslucentBackground);
  if (children_.isEmpty())
    setFixedSize(0, 0);
  else
    setFixedSize(int(std::lround(config_.width)), int(std::lround(config_.height)));
  for (int i = 0; i < children_.size(); ++i) {
    QWidget* c = children_[i];
    c->setParent(this);
    // Mouse events must reach the control itself, which finds the segment by position.
    c->setAttribute(Qt::WA_TransparentForMouseEvents);
    const QRectF seg = segmentRect(i);
    const QSize hint = c->sizeHint().boundedTo(seg.size().toSize());
    c->setGeometry(QRect(QPoint(int(std::lround(seg.center().x() - hint.width() / 2.0)),
                                int(std::lround(seg.center().y() - hint.height() / 2.0))),
                         hint));
  }
  // After the first build the previous index is 0; the thumb stands at the index.
  previous_ = 0;
  // At progress 1 the previous index has no weight, so the thumb appears in place without a slide.
  slide_->setValue(1);
  slide_->onValue(this, [this] { update(); });
}

SlidingSegmentedControl::~SlidingSegmentedControl() = default;

QRectF SlidingSegmentedControl::segmentRect(int i) const {
  const SegmentBorder& b = config_.border;
  const double p = config_.innerPadding;
  return QRectF(b.left + p + i * itemWidth_, b.top + p, itemWidth_, itemHeight_);
}

QRectF SlidingSegmentedControl::thumbRect() const {
  const double t = slide_->value();
  // Halfway through a slide from 0 to 2 this gives 1, the middle segment's place.
  const double at = previous_ + (index_ - previous_) * t;
  QRectF r = segmentRect(0);
  r.moveLeft(r.left() + at * itemWidth_);
  return r;
}

void SlidingSegmentedControl::select(int i) {
  previous_ = index_;
  index_ = i;
  update();
  // The owner is told before the slide starts, with index_ already updated. Choosing the current
  // segment again is reported too.
  if (onChange_) onChange_(i);
  slide_->setValue(0);
  slide_->animateTo(1, kSlideMs, Curve::linear());
}

void SlidingSegmentedControl::tapSegment(int i) {
  // In this mode the position is ignored: a tap on either segment switches to the other.
  if (config_.isAllContainerTap && children_.size() == 2)
    select(1 - index_);
  else
    select(i);
}

void SlidingSegmentedControl::dragBy(double dx) {
  // Only the sign of dx counts, one segment per call, and the first and last segments stop it.
  if (dx > 0 && index_ < children_.size() - 1)
    select(index_ + 1);
  else if (dx < 0 && index_ > 0)
    select(index_ - 1);
}

void SlidingSegmentedControl::paintEvent(QPaintEvent*) {
  if (children_.isEmpty()) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF box = rect();
  const SegmentBorder& b = config_.border;
  QPainterPath outer;
  outer.addRoundedRect(box, config_.radius, config_.radius);
  // The clip keeps the thumb, square corners included, within the container's rounded outline.
  p.setClipPath(outer);
  if (b.left + b.top + b.right + b.bottom > 0) p.fillPath(outer, b.color);
  const QRectF inner = box.adjusted(b.left, b.top, -b.right, -b.bottom);
  QPainterPath content;
  // A radius of 20 and a widest border of 2 leave 18; a border wider than the radius gives square
  // inner corners.
  const double innerRadius = std::max(0.0, config_.radius - std::max({b.left, b.top, b.right, b.bottom}));
  content.addRoundedRect(inner, innerRadius, innerRadius);
  p.fillPath(content, config_.backgroundColor);
  const QColor thumb = config_.thumbColors.isEmpty() ? QColor(Qt::white) : config_.thumbColors.first();
  const bool first = index_ == 0;
  const bool last = index_ == children_.size() - 1;
  // Only the side facing the other segments is squared: the right one at the first segment, the
  // left one at the last.
  p.fillPath(roundedRect(thumbRect(), thumbRadius_, squareEnds_ && last, squareEnds_ && first),
             thumb);
}

void SlidingSegmentedControl::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  // A set pressAt_ also marks a left press in progress; the move and release handlers do nothing
  // without it.
  pressAt_ = event->position();
  lastX_ = event->position().x();
  dragging_ = false;
}

void SlidingSegmentedControl::mouseMoveEvent(QMouseEvent* event) {
  if (!pressAt_) return;
  const double x = event->position().x();
  if (!dragging_) {
    if (std::abs(x - pressAt_->x()) < kDragSlop) return;
    dragging_ = true;
  }
  // lastX_ stays at the press point until the slop is passed, so the first step covers the whole
  // distance since the press.
  dragBy(x - lastX_);
  lastX_ = x;
}

void SlidingSegmentedControl::mouseReleaseEvent(QMouseEvent* event) {
  if (!pressAt_) return;
  const bool tapped = !dragging_;
  pressAt_.reset();
  dragging_ = false;
  if (!tapped) return;
  // The release point decides the segment; a release on the padding, the border or outside selects
  // nothing.
  for (int i = 0; i < children_.size(); ++i)
    if (segmentRect(i).contains(event->position())) return tapSegment(i);
}
