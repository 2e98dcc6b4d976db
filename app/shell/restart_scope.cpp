/*
 * Keeps one built child filling its parent and replaces it on demand. A restart runs in a fixed
 * order: new key, old child deleted, overlays closed, builder called again. The app-wide entry
 * point finds the scope by climbing the parent chain from the router's host.
 */
#include "app/shell/restart_scope.h"

#include <QtCore/QEvent>
#include <QtWidgets/QVBoxLayout>

#include "app/core/log.h"
#include "app/core/overlay_host.h"
#include "app/core/router.h"

namespace {

quint64 nextKey() {
  static quint64 key = 0;
  return ++key;
}

}  // namespace

RestartScope::RestartScope(Builder builder, QWidget* parent) : QWidget(parent), build_(std::move(builder)) {
  setObjectName(QStringLiteral("restart_scope"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  if (parent) {
    setGeometry(parent->rect());
    parent->installEventFilter(this);
  }
  key_ = nextKey();
  build();
}

RestartScope::~RestartScope() {
  // The child's pages go before the scope's own members.
  delete child_;
  child_ = nullptr;
}

bool RestartScope::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
  return QWidget::eventFilter(watched, event);
}

void RestartScope::build() {
  // An empty builder, or one that returns null, leaves the scope without a child; a later restart
  // tries again.
  child_ = build_ ? build_(this) : nullptr;
  if (!child_) return;
  child_->setProperty("restartKey", key_);
  layout()->addWidget(child_);
  child_->show();
}

void RestartScope::restart() {
  key_ = nextKey();
  // child_ is cleared first, so child() never returns the widget while it is being destroyed.
  if (QWidget* old = std::exchange(child_, nullptr)) {
    layout()->removeWidget(old);
    old->hide();
    delete old;
  }
  closeAllOverlays();
  build();
}

void restartApp() {
  Router* router = installedRouter();
  for (QWidget* w = router ? router->host() : nullptr; w; w = w->parentWidget()) {
    if (auto* scope = qobject_cast<RestartScope*>(w)) {
      log("restartApp key ", scope->key());
      scope->restart();
      // Leave the loop at once: the restart deletes the widgets below the scope, where the walk
      // began.
      return;
    }
  }
  log("restartApp no RestartScope above the navigator");
}

// The header's moc output, compiled with this file rather than in a file of its own.
#include "moc_restart_scope.cpp"
