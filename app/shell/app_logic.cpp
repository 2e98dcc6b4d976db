#include "app/shell/app_logic.h"

#include "app/backend/app_state_access.h"
#include "app/backend/backend_settings.h"
#include "app/backend/crypto.h"
#include "app/core/log.h"
#include "app/core/registry.h"

namespace {

std::shared_ptr<AppState> registeredAppState() {
  auto logic = AppLogic::ensureRegistered();
  return std::shared_ptr<AppState>(logic, &logic->state);
}

// The back-end client reads the state of the registered AppLogic through this lookup, so
// the client needs no link to the shell.
const bool kStateLookupInstalled = [] {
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
  Registry::RouteScope outsideAnyRoute(0, RouteArgs());
  return registry().put<AppLogic>(std::make_shared<AppLogic>());
}

void AppLogic::onInit() {
  installSigningMaterial(backendSettings());
  Logic::onInit();
}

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
  state.bodyKey = bodyKey;
  state.signSalt = salt;
  return true;
}
