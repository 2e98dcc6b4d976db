/*
 * Creates the app-wide AppLogic on first demand and lends its state to the back-end client through
 * a lookup. On init it deciphers the signing material into that state before it subscribes to
 * global events and runs the base init. The remaining methods mostly pass the state on to free
 * functions for the profile and the rating prompt.
 */
#include "app/shell/app_logic.h"

#include "app/shell/rating_prompt.h"

#include "app/backend/api_result.h"
#include "app/backend/app_state_access.h"
#include "app/backend/backend_settings.h"
#include "app/backend/crypto.h"
#include "app/backend/dio_api.h"
#include "app/core/event_bus.h"
#include "app/core/log.h"
#include "app/core/registry.h"
#include "app/shell/profile.h"
#include "app/state/events.h"

namespace {

std::shared_ptr<AppState> registeredAppState() {
  auto logic = AppLogic::ensureRegistered();
  // Shares ownership with the logic while pointing at its member, so a caller holding the state
  // keeps the whole AppLogic alive.
  return std::shared_ptr<AppState>(logic, &logic->state);
}

// The back-end client reads the state of the registered AppLogic through this lookup, so
// the client needs no link to the shell.
const bool kStateLookupInstalled = [] {
  // Runs during static initialisation and stores only the function's address; no AppLogic is
  // created until the lookup is called.
  setAppStateLookup(&registeredAppState);
  return true;
}();

void settingsError(const QString& what) {
  // Always printed: without the signing material no request is accepted.
  logLine(QStringLiteral("AppLogic settings error: ") + what);
}

}  // namespace

std::shared_ptr<AppLogic> AppLogic::ensureRegistered() {
  if (auto existing = registry().tryFind<AppLogic>()) return existing;
  // Must stay in scope until put() has run, so that the registration happens under route 0 with
  // empty arguments.
  Registry::RouteScope outsideAnyRoute(0, RouteArgs());
  return registry().put<AppLogic>(std::make_shared<AppLogic>());
}

void AppLogic::onInit() {
  // The result is not used: a failure is logged and the start carries on.
  installSigningMaterial(backendSettings());
  subscribeGlobalEvents();
  Logic::onInit();
}

void AppLogic::subscribeGlobalEvents() {
  appEventBus().on<GlobalEvent>(
      lifetime(), [this](const GlobalEvent& e) { onGlobalEvent(e); },
      QStringLiteral("AppLogic eventbus global"));
}

void AppLogic::onGlobalEvent(const GlobalEvent& event) {
  log("AppLogic eventbus global ", globalEventTypeName(event.type));
}

void AppLogic::updateAccountInfo(std::optional<QString> credits) {
  // An empty string still counts as a value and replaces the credits; only nullopt leads to the
  // plain refresh.
  if (credits)
    state.accountInfo.mutate([&credits](AccountInfo& a) { a.credits = *credits; });
  else
    state.accountInfo.refresh();
}

Task<QJsonValue> AppLogic::fetchAccountProfile() {
  // Held across the co_await because `state` is used after the suspension.
  auto self = guard();
  try {
    const ApiResult result = co_await DioApi::instance()->request(QStringLiteral("/account/profile"));
    co_return applyAccountProfile(state, result);
  } catch (const std::exception& e) {
    log("AppLogic fetchAccountProfile error ", e.what());
  }
  // A request or parsing step that throws a std::exception ends here, so the caller gets an empty
  // object instead of the exception.
  co_return QJsonValue(QJsonObject());
}

// The leading `::` reaches the free function; the bare name would find this member, which takes no
// argument.
void AppLogic::checkRevel() { ::checkRevel(state); }

bool AppLogic::isGuest() const { return state.accountInfo.get().account_id.isEmpty(); }

bool AppLogic::installSigningMaterial(const BackendSettings& settings) {
  if (!settings.isComplete()) {
    settingsError(settings.error);
    return false;
  }
  QString bodyKey;
  QString salt;
  try {
    bodyKey = aesDecryptHex(settings.bodyKeyEnc, settings.configKey);
  } catch (const std::exception&) {
    settingsError(QStringLiteral("body_key_enc does not decipher with config_key"));
    return false;
  }
  // Counts UTF-8 bytes, not characters: 16 characters of three bytes each make 48 and are refused.
  const qsizetype keyBytes = bodyKey.toUtf8().size();
  if (keyBytes != 16 && keyBytes != 24 && keyBytes != 32) {
    settingsError(QStringLiteral("body_key_enc does not hold an AES key of 16, 24 or 32 bytes"));
    return false;
  }
  try {
    salt = aesDecryptHex(settings.signSaltEnc, settings.configKey);
  } catch (const std::exception&) {
    settingsError(QStringLiteral("sign_salt_enc does not decipher with config_key"));
    return false;
  }
  // Stored only once both values have deciphered, so a failure leaves the earlier pair untouched
  // and never mixes old with new.
  state.bodyKey = bodyKey;
  state.signSalt = salt;
  return true;
}

void AppLogic::countChatForRating() { ::countChatForRating(state); }
