#include "app/core/page.h"

#include <QtCore/QEvent>
#include <QtCore/QMetaObject>

Page::Page(const RouteArgs& args, QWidget* parent)
    : QWidget(parent),
      args_(args.isEmpty() ? registry().buildingArgs() : args),
      routeId_(registry().buildingRoute()) {}

Page::~Page() {
  if (!disposed_) dispose();
}

void Page::dispose() {
  if (disposed_) return;
  disposed_ = true;
  lifecycle_.release();
  timers_.release();
  controllers_.release();
  subscriptions_.release();
  players_.release();
  auto removals = std::move(removals_);
  removals_.clear();
  for (auto it = removals.rbegin(); it != removals.rend(); ++it) (*it)();
  onDispose();
  lifetimeOf(this).release();
}

bool Page::event(QEvent* e) {
  const bool result = QWidget::event(e);
  if (e->type() == QEvent::Paint && !painted_) {
    painted_ = true;
    // After the paint has finished, not inside it.
    QMetaObject::invokeMethod(
        this,
        [this] {
          if (disposed_) return;
          ready_ = true;
          onReady();
        },
        Qt::QueuedConnection);
  }
  return result;
}

// The header's moc output, compiled with this file rather than in a file of its own.
#include "moc_page.cpp"
