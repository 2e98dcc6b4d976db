/*
 * Hands out the AppState that the installed lookup returns, asking it again on each call, or else
 * one shared fallback built on first need.
 */
#include "app/backend/app_state_access.h"

#include "app/core/log.h"
#include "app/state/app_state.h"

namespace {
AppStateLookup& lookup() {
  static AppStateLookup l;
  return l;
}
}  // namespace

void setAppStateLookup(AppStateLookup l) { lookup() = std::move(l); }

std::shared_ptr<AppState> backendAppState() {
  if (lookup()) return lookup()();
  static std::shared_ptr<AppState> fallback = [] {
    log("DioApi no AppLogic registered, using a bare AppState");
    return std::make_shared<AppState>();
  }();
  return fallback;
}
