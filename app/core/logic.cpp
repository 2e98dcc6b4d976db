/*
 * Takes a controller once through start, ready and close. start() runs onInit, whose base version
 * schedules onReady; close() runs onClose and then releases `lifetime_`. bindRoute belongs before
 * start(), since onInit may read the route arguments.
 */
#include "app/core/logic.h"

#include <exception>

#include "app/core/clock.h"
#include "app/core/log.h"
#include "app/core/router.h"
#include "app/core/type_name.h"

Logic::Logic() = default;
Logic::~Logic() = default;

void Logic::onInit() {
  baseStarted_ = true;
  readyAfterNextFrame();
}

void Logic::readyAfterNextFrame() {
  afterNextFrame(lifetime_, [this] {
    if (closed_) return;
    Router* r = installedRouter();
    if (!r || !hasRoute_ || !r->isPrepared(routeId_)) {
      onReady();
      return;
    }
    // Built ahead and not on screen yet: ready after the frame that follows its push.
    auto shown = [this](const RouteInfo& route, const RouteInfo&) {
      // Other routes' pushes are ignored, and `readyPending_` lets only the first matching event
      // schedule the wait, as both subscriptions last until `lifetime_` is released.
      if (route.id == routeId_ && !readyPending_) {
        readyPending_ = true;
        readyAfterNextFrame();
      }
    };
    r->observer().onDidPush(lifetime_, shown);
    r->observer().onDidReplace(lifetime_, shown);
  });
}

void Logic::update() { updateListeners_.notify(); }

void Logic::onUpdate(Context owner, std::function<void()> fn) {
  updateListeners_.add(owner, std::move(fn));
}

CancelToken Logic::ownCancelToken() {
  CancelToken token;
  // After close the lifetime has already been released, so a callback added now would not cancel
  // the token until destruction.
  if (closed_)
    token.cancel();
  else
    lifetime_.add([token] { token.cancel(); });
  return token;
}

RouteArgs Logic::routeArgs() const {
  if (hasRoute_) return args_;
  if (Router* r = installedRouter()) return r->currentArgs();
  return {};
}

void Logic::abortStart() {
  log(logName(), " abortStart");
  Router* r = installedRouter();
  if (!r) return;
  if (routeId_)
    r->removeRoute(routeId_);
  else
    r->back();
}

QString Logic::logName() const { return typeName(typeid(*this)); }

void Logic::start() {
  if (started_ || closed_) return;
  // Set before the hook runs, so a failed onInit is not tried again.
  started_ = true;
  // Keep the controller alive through its own start hook.
  auto self = weak_from_this().lock();
  try {
    onInit();
  } catch (const std::exception& e) {
    log(logName(), " onInit error ", e.what());
  } catch (...) {
    log(logName(), " onInit error unknown");
  }
}

void Logic::close() {
  if (closed_) return;
  closed_ = true;
  // onClose may drop the last outside owner; this reference keeps `lifetime_` valid for the
  // release below.
  auto self = weak_from_this().lock();
  try {
    onClose();
  } catch (const std::exception& e) {
    log(logName(), " onClose error ", e.what());
  } catch (...) {
    log(logName(), " onClose error unknown");
  }
  lifetime_.release();
}

void Logic::bindRoute(RouteId route, const RouteArgs& args) {
  // The first nonzero route stays; binding 0 leaves a later bind possible.
  if (hasRoute_) return;
  hasRoute_ = route != 0;
  routeId_ = route;
  args_ = args;
}
