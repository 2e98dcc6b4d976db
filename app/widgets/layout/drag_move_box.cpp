/*
 * Turns mouse moves into steps added to an unlimited offset, and shows a limited, snapped copy of
 * it. Setting shownOffset is what moves the widget: the observer made in the constructor adds the
 * origin and calls move. The child's size arrives through LayoutReporter one frame after a resize;
 * until then steps are counted but neither shown nor reported. Each such layout starts the offset
 * over from the initial one, dropping what was dragged before.
 */
#include "app/widgets/layout/drag_move_box.h"

#include <QtCore/QEvent>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "app/core/clock.h"
#include "app/core/log.h"
#include "app/widgets/layout/layout_reporter.h"

namespace {
QString boxSizeText(QSizeF s) {
  return QStringLiteral("Size(%1, %2)").arg(s.width()).arg(s.height());
}
}  // namespace

DragMoveBox::DragMoveBox(const QString& key, QWidget* child, LockType lockType,
                         QPointF initialOffset, std::function<void()> onTap, OnMove onMove,
                         QWidget* parent)
    : QWidget(parent),
      key_(key),
      lockType_(lockType),
      initialOffset_(initialOffset),
      onTap_(std::move(onTap)),
      onMove_(std::move(onMove)),
      offset_(initialOffset) {
  shownOffset.set(initialOffset);
  log("DragMoveBox build ", key_);
  reporter_ = new LayoutReporter(child, [this](QWidget* box) { laidOut(box->size()); });
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(reporter_);
  shownOffset.observe(this, [this] {
    const QPointF at = origin_ + shownOffset.get();
    move(int(std::lround(at.x())), int(std::lround(at.y())));
  });
  move((origin_ + shownOffset.get()).toPoint());
  adjustSize();
}

void DragMoveBox::setOrigin(QPointF origin) {
  origin_ = origin;
  // The observer hears only shownOffset, so a new origin has to move the widget here.
  const QPointF at = origin_ + shownOffset.get();
  move(int(std::lround(at.x())), int(std::lround(at.y())));
}

bool DragMoveBox::event(QEvent* event) {
  // Free-standing in its parent: follow the child's size.
  if (event->type() == QEvent::LayoutRequest) adjustSize();
  return QWidget::event(event);
}

void DragMoveBox::report(QPointF shown) {
  // Needs boxSize_: laidOut sets it just before, and panUpdate returns early without it.
  if (onMove_) onMove_(QPointF(shown.x(), shown.y() - boxSize_->height() / 2));
}

void DragMoveBox::laidOut(QSizeF size) {
  boxSize_ = size;
  log("DragMoveBox renderAfterLayout ", boxSizeText(size));
  const double half = size.height() / 2;
  log("DragMoveBox _initOffset ", placed_, " ", key_, " ", initialOffset_.y(), ", ", half);
  // Every layout places the box again from its initial offset.
  offset_ = QPointF(initialOffset_.x(), initialOffset_.y() + half);
  // The first placement is shown as given, even outside the parent; later ones are limited. An
  // initial y of 40 with a height of 60 gives 70, which report turns back into 40.
  if (!placed_) {
    shownOffset.set(offset_);
    placed_ = true;
  } else {
    shownOffset.set(limit(offset_));
  }
  report(shownOffset.get());
  log("DragMoveBox ", placed_, " ", key_, " ", shownOffset.get().y());
}

QPointF DragMoveBox::limit(QPointF p) const {
  const QWidget* area = parentWidget();
  if (!area || !boxSize_) return p;
  const QSizeF parentSize = area->size();
  // The upper bound is applied last and wins when the box is larger than its parent: width 120 in
  // 100 with origin 0 gives -20.
  const auto bound = [](double v, double lo, double hi) { return std::min(std::max(v, lo), hi); };
  return QPointF(
      bound(p.x(), -origin_.x(), parentSize.width() - boxSize_->width() - origin_.x()),
      bound(p.y(), -origin_.y(), parentSize.height() - boxSize_->height() - origin_.y()));
}

void DragMoveBox::panUpdate(QPointF delta) {
  switch (lockType_) {
    case LockType::unknown: offset_ += delta; break;
    case LockType::lockAll: break;
    case LockType::lockX: offset_ += QPointF(0, delta.y()); break;
    case LockType::lockY: offset_ += QPointF(delta.x(), 0); break;
  }
  if (!boxSize_) return;
  QPointF r = limit(offset_);
  // Snapping changes only the shown copy, so slow drags can still leave the axis: 4 shows as 0,
  // and 2 more shows as 6.
  if (std::abs(r.x()) < kSnap) r.setX(0);
  if (std::abs(r.y()) < kSnap) r.setY(0);
  if (paused_) return;
  if (delta.x() == 0 && delta.y() == 0) {
    // A still pointer pauses the box briefly; moves meanwhile count but do not show.
    pauseTimer_.release();
    paused_ = true;
    // The timer only clears the flag; the steps counted meanwhile show with the next nonzero one.
    appClock().after(kPauseMs, pauseTimer_, [this] { paused_ = false; });
    return;
  }
  pauseTimer_.release();
  shownOffset.set(r);
  report(r);
}

void DragMoveBox::mousePressEvent(QMouseEvent* event) {
  // Global coordinates, because local ones would shift with the box as it follows the pointer.
  lastPointer_ = event->globalPosition();
  if (onTap_) onTap_();
}

void DragMoveBox::mouseMoveEvent(QMouseEvent* event) {
  if (!(event->buttons() & Qt::LeftButton)) return;
  const QPointF at = event->globalPosition();
  const QPointF delta = at - lastPointer_;
  lastPointer_ = at;
  panUpdate(delta);
}
