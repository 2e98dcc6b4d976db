/*
 * Turns left-button mouse drags into gestures for registered widgets through one event filter on
 * the application. A press collects the registered widgets from the pressed one up to its window;
 * the first move past the slop fixes the axis and picks the innermost willing one; later moves go
 * to its handlers and no longer to the child; the release reports a velocity. Until a widget has
 * been picked the events pass through, so a plain click reaches the child. setOwnsDrag has to be
 * in effect before the press, because ownership is read then.
 */
#include "app/widgets/layout/drag_gesture.h"

#include <QtCore/QHash>
#include <QtCore/QPointer>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QAbstractScrollArea>
#include <QtWidgets/QAbstractSlider>
#include <QtWidgets/QAbstractSpinBox>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QWidget>
#include <deque>
#include <vector>

#include "app/core/clock.h"

namespace {

constexpr const char* kOwnsDragProperty = "tavrinOwnsDrag";

// Widgets whose own drags (selecting text, moving a handle) must not turn into a scroll.
bool ownsDrag(const QWidget* w) {
  if (w->property(kOwnsDragProperty).toBool()) return true;
  return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QAbstractSlider*>(w) ||
         qobject_cast<const QAbstractSpinBox*>(w) || qobject_cast<const QAbstractScrollArea*>(w);
}

struct DragEntry {
  DragAxis axis;
  DragHandlers handlers;
};

class DragArbiter final : public QObject {
 public:
  static DragArbiter& instance() {
    static auto* arbiter = new DragArbiter();  // lives for the process, like the application
    return *arbiter;
  }

  void add(QWidget* w, DragAxis axis, DragHandlers handlers) {
    // A second registration of the same widget replaces the first, so a widget has one axis.
    entries_.insert(w, DragEntry{axis, std::move(handlers)});
    // The map is keyed by raw pointer, so an entry has to go with its widget; a new widget could
    // get the same address.
    QObject::connect(w, &QObject::destroyed, this, [this, w] { entries_.remove(w); });
    if (!installed_ && qApp) {
      qApp->installEventFilter(this);
      installed_ = true;
    }
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (synthesizing_) return false;
    switch (event->type()) {
      case QEvent::MouseButtonPress:
        return onPress(watched, static_cast<QMouseEvent*>(event));
      case QEvent::MouseMove:
        return onMove(static_cast<QMouseEvent*>(event));
      case QEvent::MouseButtonRelease:
        return onRelease(static_cast<QMouseEvent*>(event));
      default:
        return false;
    }
  }

 private:
  struct Sample {
    qint64 ms;
    QPointF pos;
  };

  bool onPress(QObject* watched, QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || !watched->isWidgetType()) return false;
    auto* w = static_cast<QWidget*>(watched);
    // The same press climbing to the parents of a widget that ignored it: it was looked at
    // from the widget under the mouse already.
    if (lastPress_ && e->globalPosition() == lastPressGlobal_ && w->isAncestorOf(lastPress_))
      return false;
    lastPress_ = w;
    lastPressGlobal_ = e->globalPosition();
    reset();
    bool owned = false;  // a widget below the candidate keeps its own drags
    // Collects from the inside out, and tests a widget before its own ownership counts: a
    // registered scroll area is still a candidate, while the widgets above it are not.
    for (QWidget* p = w; p; p = p->isWindow() ? nullptr : p->parentWidget()) {
      if (entries_.contains(p) && !owned) candidates_.push_back(p);
      if (ownsDrag(p)) owned = true;
    }
    if (candidates_.empty()) return false;
    tracking_ = true;
    receiver_ = w;
    pressGlobal_ = last_ = e->globalPosition();
    samples_.push_back({appClock().nowMs(), last_});
    return false;
  }

  bool onMove(QMouseEvent* e) {
    if (!tracking_) return false;
    // The button came up without a release being seen here, so the drag ends now.
    if (!(e->buttons() & Qt::LeftButton)) {
      endDrag(e->globalPosition());
      return false;
    }
    const QPointF pos = e->globalPosition();
    if (!active_) {
      const QPointF d = pos - pressGlobal_;
      if (std::max(std::abs(d.x()), std::abs(d.y())) <= kDragSlopPx) return false;
      // The longer side decides: (-15, 4) is horizontal, and a tie such as (12, 12) is vertical.
      const DragAxis axis = std::abs(d.x()) > std::abs(d.y()) ? DragAxis::horizontal : DragAxis::vertical;
      for (const QPointer<QWidget>& c : candidates_) {
        if (!c || !c->isEnabled()) continue;
        auto it = entries_.constFind(c.data());
        if (it == entries_.constEnd() || it->axis != axis) continue;
        const double along = axis == DragAxis::horizontal ? d.x() : d.y();
        if (it->handlers.canStart && !it->handlers.canStart(along)) continue;
        active_ = c;
        axis_ = axis;
        break;
      }
      if (!active_) {
        reset();  // no taker: the press stays the child's
        return false;
      }
      // The child is told to let go of its press before onStart runs, so the two do not act on the
      // same drag.
      cancelChildPress();
      if (DragEntry* started = entry()) {
        if (started->handlers.onStart) started->handlers.onStart();
      }
      // The first update covers the whole way from the press, slop included: pressed at 100 and
      // now at 120, it gets 20.
      last_ = pressGlobal_;
    }
    const double delta = axis_ == DragAxis::horizontal ? pos.x() - last_.x() : pos.y() - last_.y();
    last_ = pos;
    // Keeps about the last 100 ms and at least two samples for the velocity: of samples at 0, 40,
    // 90 and 130 ms the first is dropped.
    samples_.push_back({appClock().nowMs(), pos});
    while (samples_.size() > 2 && samples_.back().ms - samples_.front().ms > 100) samples_.pop_front();
    if (DragEntry* moving = entry()) {
      if (delta != 0 && moving->handlers.onUpdate) moving->handlers.onUpdate(delta);
    }
    return true;
  }

  bool onRelease(QMouseEvent* e) {
    if (!tracking_ || e->button() != Qt::LeftButton) return false;
    const bool wasActive = bool(active_);
    if (wasActive) {
      // The child gets a release far outside itself, so a button ends its press without a click;
      // the real release is swallowed by the return value.
      synthesizing_ = true;
      if (receiver_) {
        QMouseEvent up(QEvent::MouseButtonRelease, kFarAway, kFarAway, Qt::LeftButton,
                       Qt::NoButton, e->modifiers());
        QApplication::sendEvent(receiver_, &up);
      }
      synthesizing_ = false;
    }
    endDrag(e->globalPosition());
    return wasActive;
  }

  void endDrag(QPointF pos) {
    if (active_) {
      samples_.push_back({appClock().nowMs(), pos});
      double velocity = 0;
      // Average speed over the kept samples in pixels per second: 30 pixels in 60 ms give 500.
      // Without elapsed time it stays 0.
      const Sample& a = samples_.front();
      const Sample& b = samples_.back();
      if (b.ms > a.ms) {
        const QPointF d = b.pos - a.pos;
        velocity = (axis_ == DragAxis::horizontal ? d.x() : d.y()) * 1000.0 / double(b.ms - a.ms);
      }
      DragEntry* ending = entry();
      // onEnd is copied and the state cleared before the call, so the call relies on neither the
      // entry nor the drag state.
      auto onEnd = ending ? ending->handlers.onEnd : nullptr;
      reset();
      if (onEnd) onEnd(velocity);
      return;
    }
    reset();
  }

  // A move with the button held but far away makes a pressed button drop its down state. The flag
  // lets the event past the filter.
  void cancelChildPress() {
    if (!receiver_) return;
    synthesizing_ = true;
    QMouseEvent away(QEvent::MouseMove, kFarAway, kFarAway, Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(receiver_, &away);
    synthesizing_ = false;
  }

  DragEntry* entry() {
    if (!active_) return nullptr;
    auto it = entries_.find(active_.data());
    return it == entries_.end() ? nullptr : &it.value();
  }

  // lastPress_ stays, since onPress still needs it to recognise the same press when it climbs to a
  // parent.
  void reset() {
    tracking_ = false;
    active_ = nullptr;
    receiver_ = nullptr;
    candidates_.clear();
    samples_.clear();
  }

  static constexpr QPointF kFarAway{-100000, -100000};

  QHash<QWidget*, DragEntry> entries_;
  bool installed_ = false;
  bool synthesizing_ = false;
  bool tracking_ = false;
  QPointer<QWidget> receiver_;
  QPointer<QWidget> active_;
  std::vector<QPointer<QWidget>> candidates_;
  DragAxis axis_ = DragAxis::vertical;
  QPointF pressGlobal_;
  QPointF last_;
  QPointer<QWidget> lastPress_;  // the widget the latest press was first delivered to
  QPointF lastPressGlobal_;
  std::deque<Sample> samples_;
};

}  // namespace

void setOwnsDrag(QWidget* widget, bool owns) {
  if (widget) widget->setProperty(kOwnsDragProperty, owns);
}

void enableDrag(QWidget* widget, DragAxis axis, DragHandlers handlers) {
  if (!widget) return;
  DragArbiter::instance().add(widget, axis, std::move(handlers));
}
