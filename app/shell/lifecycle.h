#pragma once
// The application lifecycle on the desktop, taken from the main window: the window becoming
// active is "resumed", losing the focus "inactive", being minimised "hidden" then "paused",
// being restored "resumed" again, and closing "detached". Each change goes to the observer
// list; the application root's observer records it in AppState and posts it on appEventBus
// as an AppLifecycleEvent.
//
//   AppLifecycle::instance().watch(window);
//   observeAppLifecycle(rootPage->lifecycleObservers(), app->state);

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <functional>
#include <optional>

#include "app/core/callbacks.h"
#include "app/core/lifetime.h"

class QWidget;
struct AppState;

// In the platform's order: detached (0), resumed (1), inactive (2), hidden (3), paused (4).
enum class AppLifecycleState { detached, resumed, inactive, hidden, paused };

// "detached", "resumed", "inactive", "hidden", "paused".
QString lifecycleStateName(AppLifecycleState state);

class AppLifecycle final : public QObject {
 public:
  static AppLifecycle& instance();

  // Follows the activation, minimising and closing of `window`'s top-level window for as
  // long as it lives; a later call follows the new window instead.
  void watch(QWidget* window);
  // Tells the observers of `state` unless it is the state last reported.
  void report(AppLifecycleState state);
  std::optional<AppLifecycleState> current() const { return current_; }
  // Joins the observer list for as long as `owner` lives (a page passes lifecycleObservers()).
  void observe(Context owner, std::function<void(AppLifecycleState)> fn) { observers_.add(owner, std::move(fn)); }
  int observerCount() const { return observers_.size(); }
  // Forgets the window and the last state (tests).
  void reset();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  AppLifecycle() = default;
  QPointer<QWidget> window_;
  bool minimized_ = false;
  std::optional<AppLifecycleState> current_;
  Callbacks<AppLifecycleState> observers_;
};

// What the application root does with each change: AppState.lifecycleState := its name, then
// an AppLifecycleEvent carrying it on appEventBus.
void onLifecycleChanged(AppState& state, AppLifecycleState lifecycle);
// The root's observer: onLifecycleChanged into `state` for as long as `owner` lives.
void observeAppLifecycle(Context owner, AppState& state);
// The answer to the user's or the system's request to quit: always "exit", at once; nothing
// is saved or asked first.
QString onExitRequested();
