#include "app/core/page.h"

#include <QtCore/QEvent>
#include <QtCore/QMetaObject>
#include <QtWidgets/QAbstractButton>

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

namespace {
bool usableBackControl(const QAbstractButton* control, const QWidget* page) {
  return control && control->isEnabled() && control->isVisibleTo(page);
}
}  // namespace

// The app bar's back button is named "app_bar_back" (app/widgets/controls/app_bar.cpp); core
// does not see its class.
QAbstractButton* Page::backControl() const {
  for (QAbstractButton* b : findChildren<QAbstractButton*>(QStringLiteral("app_bar_back")))
    if (usableBackControl(b, this)) return b;
  return nullptr;
}

bool Page::answerBackRequest() {
  QAbstractButton* control = backControl();
  if (!control) return false;
  control->click();
  return true;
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
