#pragma once
// Base of every screen controller (XxxLogic). The registry runs its hooks: the start hook
// once at the first find after registration, the ready hook after the frame that follows the
// base start (or its route's push, for a route built ahead), the close hook when the
// controller is removed or its route goes. Whatever the
// controller started that outlives a call (timers, subscriptions, cancel tokens) belongs to
// lifetime() and is released on close.

#include <QtCore/QString>
#include <functional>
#include <memory>
#include <optional>

#include "app/core/cancel_token.h"
#include "app/core/lifetime.h"
#include "app/core/obs.h"
#include "app/core/route_args.h"

class Logic : public std::enable_shared_from_this<Logic> {
 public:
  Logic();
  virtual ~Logic();
  Logic(const Logic&) = delete;
  Logic& operator=(const Logic&) = delete;

  // Start hook. Overrides read their route arguments, make late controllers, subscribe and
  // start the first fetch, then call Logic::onInit() last: that base start schedules
  // onReady after the next frame (for a route built ahead, the frame after it is pushed). An
  // exception (a route argument of the wrong type) ends the hook where it is raised; it is
  // logged and the base start does not run.
  virtual void onInit();
  virtual void onReady() {}
  // Close hook; lifetime() is released right after it.
  virtual void onClose() {}

  // Rebuilds every page that listens to this controller.
  void update();
  void onUpdate(Context owner, std::function<void()> fn);

  // Keeps the controller alive across a coroutine's waits: `auto self = guard();`.
  std::shared_ptr<Logic> guard() { return shared_from_this(); }

  // Released on close: pass it as the owner of timers and subscriptions.
  Lifetime& lifetime() { return lifetime_; }
  // A cancel token that is cancelled on close.
  CancelToken ownCancelToken();

  bool isStarted() const { return started_; }
  bool isReadyScheduled() const { return baseStarted_; }
  bool isClosed() const { return closed_; }

  // Arguments of the route this controller belongs to (the current route's when it was
  // registered outside any route).
  RouteArgs routeArgs() const;
  // Strict cast of one argument; throws RouteArgCastError on a wrong type.
  template <typename T>
  std::optional<T> routeArg(const QString& key) const {
    return ::routeArg<T>(routeArgs(), key);
  }
  RouteId routeId() const { return routeId_; }

  // For a creation screen opened without what it needs: leaves its route at once. Return
  // from the start hook right after it, so the base start does not run.
  void abortStart();

  // The dynamic type's name, the log prefix of lifecycle lines.
  QString logName() const;

 private:
  friend class Registry;
  void start();
  void readyAfterNextFrame();
  void close();
  void bindRoute(RouteId route, const RouteArgs& args);

  Lifetime lifetime_;
  Listeners updateListeners_;
  RouteArgs args_;
  RouteId routeId_ = 0;
  bool hasRoute_ = false;
  bool started_ = false;
  bool baseStarted_ = false;
  bool readyPending_ = false;
  bool closed_ = false;
};
