#pragma once
// The one application-wide controller. It lives for the whole run, owns AppState, and at
// its start builds the request signer's body key and signing salt from the settings
// supplied with the program (the plain values exist only in memory and are never logged).

#include <memory>

#include "app/core/logic.h"
#include "app/state/app_state.h"

struct BackendSettings;

class AppLogic : public Logic {
 public:
  AppState state;

  void onInit() override;

  // Deciphers the body key and the salt with the configuration key into `state`. A missing
  // or undecipherable value leaves them unset and prints one error line naming it.
  bool installSigningMaterial(const BackendSettings& settings);

  // The registered AppLogic, registered (outside any route, for the whole run) and started
  // when there is none yet.
  static std::shared_ptr<AppLogic> ensureRegistered();
};
