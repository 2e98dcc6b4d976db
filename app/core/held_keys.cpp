/*
 * Keeps one application-wide set of key codes in step with the events that reach the application
 * object, and answers queries from it. The tracker comes to life at the first query or explicit
 * install, so a key pressed earlier is unknown until it is pressed again.
 */
#include "app/core/held_keys.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtGui/QKeyEvent>

namespace {

class HeldKeyTracker : public QObject {
 public:
  QSet<int> held;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        if (!key->isAutoRepeat()) held.insert(key->key());
        break;
      }
      case QEvent::KeyRelease: {
        auto* key = static_cast<QKeyEvent*>(event);
        // Auto-repeat can send releases for a key that is still down; taking them would drop it
        // from the set.
        if (!key->isAutoRepeat()) held.remove(key->key());
        break;
      }
      case QEvent::ApplicationDeactivate:
        held.clear();
        break;
      default:
        break;
    }
    return QObject::eventFilter(watched, event);
  }
};

// The tracker is a child of the application object; QPointer turns null when that deletes it, so
// later calls find no tracker instead of a dangling pointer.
QPointer<HeldKeyTracker>& heldKeyTracker() {
  static QPointer<HeldKeyTracker> tracker;
  return tracker;
}

}  // namespace

void installHeldKeyTracker() {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app || heldKeyTracker()) return;
  auto* tracker = new HeldKeyTracker;
  tracker->setParent(app);
  app->installEventFilter(tracker);
  heldKeyTracker() = tracker;
}

bool anyKeyPressed(const QSet<int>& keys) {
  installHeldKeyTracker();
  const HeldKeyTracker* tracker = heldKeyTracker();
  if (!tracker) return false;
  for (int k : keys)
    if (tracker->held.contains(k)) return true;
  return false;
}

void clearHeldKeys() {
  if (HeldKeyTracker* tracker = heldKeyTracker()) tracker->held.clear();
}
