#include "app/backend/session.h"

#include "app/backend/app_state_access.h"
#include "app/backend/backend_hooks.h"
#include "app/backend/secure_storage.h"
#include "app/backend/token_store.h"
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

Task<> expireSession() {
  co_await clearSession();
  backendAppState()->isStarted.set(false);
  hooks::removeFrameController();
  co_await delay(kRestartDelayMs);
  hooks::restartApp();
}
