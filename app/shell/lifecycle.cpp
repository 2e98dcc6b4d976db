/*
 * Turns the events of one watched top-level window into lifecycle states and passes each change to
 * the observers. watch() installs the filter, eventFilter() maps events to states, and report()
 * drops a repeat of the last state. The observer added by observeAppLifecycle() writes the name
 * into AppState before it fires the bus event, so bus listeners already find the new name there.
 */
#include "app/shell/lifecycle.h"

#include <QtCore/QEvent>
#include <QtWidgets/QWidget>

#include "app/core/event_bus.h"
#include "app/core/log.h"
#include "app/state/app_state.h"
#include "app/state/events.h"

QString lifecycleStateName(AppLifecycleState state) {
  switch (state) {
    case AppLifecycleState::detached:
      return QStringLiteral("detached");
    case AppLifecycleState::resumed:
      return QStringLiteral("resumed");
    case AppLifecycleState::inactive:
      return QStringLiteral("inactive");
    case AppLifecycleState::hidden:
      return QStringLiteral("hidden");
    case AppLifecycleState::paused:
      return QStringLiteral("paused");
  }
  return QStringLiteral("unknown");
}

AppLifecycle& AppLifecycle::instance() {
  // Never deleted, so it stays valid while static objects are destroyed at exit.
  static AppLifecycle* lifecycle = new AppLifecycle();
  return *lifecycle;
}

void AppLifecycle::watch(QWidget* window) {
  if (window_) window_->removeEventFilter(this);
  // Activation, window state and close reach the top-level window only.
  window_ = window ? window->window() : nullptr;
  if (!window_) return;
  // Read from the window now, so that one already minimised when watching starts still reports
  // resumed on its restore.
  minimized_ = window_->isMinimized();
  window_->installEventFilter(this);
}

void AppLifecycle::reset() {
  if (window_) window_->removeEventFilter(this);
  window_ = nullptr;
  minimized_ = false;
  current_.reset();
}

void AppLifecycle::report(AppLifecycleState state) {
  if (current_ == state) return;
  current_ = state;
  observers_.notify(state);
}

bool AppLifecycle::eventFilter(QObject* watched, QEvent* event) {
  if (watched != window_) return QObject::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::WindowActivate:
      if (!minimized_) report(AppLifecycleState::resumed);
      break;
    case QEvent::WindowDeactivate:
      // Ignored while minimised: a deactivation arriving after the minimise would otherwise move
      // the state from paused back to inactive.
      if (!minimized_) report(AppLifecycleState::inactive);
      break;
    case QEvent::WindowStateChange: {
      const bool minimized = window_->isMinimized();
      // Maximising and full screen raise this event too; they leave the flag unchanged and report
      // nothing.
      if (minimized == minimized_) break;
      minimized_ = minimized;
      if (minimized) {
        report(AppLifecycleState::hidden);
        report(AppLifecycleState::paused);
      } else {
        report(AppLifecycleState::resumed);
      }
      break;
    }
    case QEvent::Close:
      report(AppLifecycleState::detached);
      break;
    default:
      break;
  }
  return QObject::eventFilter(watched, event);
}

void onLifecycleChanged(AppState& state, AppLifecycleState lifecycle) {
  const QString name = lifecycleStateName(lifecycle);
  log("AppLifecycle ", name);
  state.lifecycleState = name;
  appEventBus().fire(AppLifecycleEvent{name});
}

void observeAppLifecycle(Context owner, AppState& state) {
  // The observer holds a bare pointer, so `state` must outlive `owner`.
  AppState* target = &state;
  AppLifecycle::instance().observe(owner, [target](AppLifecycleState s) { onLifecycleChanged(*target, s); });
}

QString onExitRequested() { return QStringLiteral("exit"); }
