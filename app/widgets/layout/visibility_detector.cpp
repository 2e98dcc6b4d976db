#include "app/widgets/layout/visibility_detector.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtWidgets/QWidget>
#include <algorithm>
#include <memory>
#include <utility>

#include "app/core/clock.h"

VisibilityDetector::VisibilityDetector(QWidget* target, Callback onChange)
    : QObject(target), target_(target), onChange_(std::move(onChange)) {
  watchAncestors();
  schedule();
}

VisibilityDetector::~VisibilityDetector() {
  frame_.release();
  unwatch();
}

double VisibilityDetector::visibleFractionOf(const QWidget* w) {
  if (!w || !w->isVisible() || w->width() <= 0 || w->height() <= 0) return 0;
  QRect shown = w->rect();
  const QWidget* cur = w;
  while (!cur->isWindow()) {
    shown.translate(cur->pos());
    cur = cur->parentWidget();
    if (!cur) break;
    shown &= cur->rect();
    if (shown.isEmpty()) return 0;
  }
  if (cur && cur->isWindow() && (cur->windowState() & Qt::WindowMinimized)) return 0;
  const double area = double(w->width()) * w->height();
  return std::clamp(double(shown.width()) * shown.height() / area, 0.0, 1.0);
}

void VisibilityDetector::recheck() {
  scheduled_ = false;
  frame_.release();
  // A layout still on its way would be measured half done (a scroll area fits its content one
  // pass after the content laid itself out): each pass posts the next to the parent, so the
  // passes are run upwards from the target.
  for (QWidget* w = target_; w; w = w->isWindow() ? nullptr : w->parentWidget())
    QCoreApplication::sendPostedEvents(w, QEvent::LayoutRequest);
  const double f = visibleFractionOf(target_);
  if (f == fraction_) return;
  fraction_ = f;
  auto callback = onChange_;  // it may delete the target, and this detector with it
  if (callback) callback(f);
}

void VisibilityDetector::schedule() {
  if (scheduled_) return;
  scheduled_ = true;
  afterNextFrame(frame_, [this] { recheck(); });
}

void VisibilityDetector::unwatch() {
  for (const QPointer<QWidget>& w : watched_)
    if (w) w->removeEventFilter(this);
  watched_.clear();
}

void VisibilityDetector::watchAncestors() {
  unwatch();
  for (QWidget* w = target_; w; w = w->isWindow() ? nullptr : w->parentWidget()) {
    w->installEventFilter(this);
    watched_.emplace_back(w);
  }
}

bool VisibilityDetector::eventFilter(QObject*, QEvent* e) {
  switch (e->type()) {
    case QEvent::ParentChange:
      watchAncestors();
      schedule();
      break;
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::WindowStateChange:
      schedule();
      break;
    default:
      break;
  }
  return false;
}

void buildWhenSeen(QWidget* holder, std::function<void()> build) {
  if (!holder || !build) return;
  auto pending = std::make_shared<std::function<void()>>(std::move(build));
  auto self = std::make_shared<QPointer<VisibilityDetector>>();
  // The detector is the holder's child: it goes with the holder, or once it has built.
  *self = new VisibilityDetector(holder, [pending, self](double fraction) {
    if (fraction <= 0 || !*pending) return;
    const std::function<void()> run = std::exchange(*pending, nullptr);
    if (*self) (*self)->deleteLater();
    run();
  });
}
