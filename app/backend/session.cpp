#include "app/backend/session.h"

#include <memory>

#include "app/backend/app_state_access.h"
#include "app/backend/backend_hooks.h"
#include "app/backend/secure_storage.h"
#include "app/backend/token_store.h"
#include "app/core/clock.h"
#include "app/core/log.h"
#include "app/core/prefs.h"
#include "app/state/app_state.h"

Task<> clearSession() {
  auto state = backendAppState();
  state->tokenInfo.reset();
  state->accountInfo.set(AccountInfo{});
  try {
    prefs().clear();
  } catch (const std::exception& e) {
    log("Get Token Error ", e.what());
  }
  const bool removed = co_await securestorage::remove(QString::fromLatin1(kTokenCacheKey));
  if (!removed)
    log("Get Token Error ", "the stored token could not be deleted");
}

namespace {

// The rebuild that is due, on the clock that will fire it. The mark is held by the timer, so
// a clock that goes away with its timers (a test's) takes it along.
struct DueRestart {
  std::weak_ptr<void> mark;
  const Clock* clock = nullptr;
};
DueRestart& dueRestart() {
  static DueRestart due;
  return due;
}

}  // namespace

Task<> expireSession() {
  // A burst of refused replies ends the session once and rebuilds the interface once.
  if (!dueRestart().mark.expired() && dueRestart().clock == &appClock()) co_return;
  // Memory and settings are cleared at once; the stored token's removal is not waited for
  // before the rebuild is due, so a store that never answers cannot keep the old interface.
  Task<> cleared = clearSession();
  backendAppState()->isStarted.set(false);
  hooks::removeFrameController();
  auto mark = std::make_shared<int>(0);
  dueRestart() = DueRestart{mark, &appClock()};
  appClock().startTimer(kRestartDelayMs, false, [mark] {
    if (dueRestart().mark.lock() == mark) dueRestart() = DueRestart{};
    hooks::restartApp();
  });
  co_await cleared;
}
