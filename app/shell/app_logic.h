#pragma once
// The one application-wide controller. It lives for the whole run, owns AppState, and at
// its start builds the request signer's body key and signing salt from the settings
// supplied with the program (the plain values exist only in memory and are never logged),
// then listens for the application-wide GlobalEvents, which it logs.

#include <QtCore/QJsonValue>
#include <QtCore/QString>
#include <memory>
#include <optional>

#include "app/core/logic.h"
#include "app/core/task.h"
#include "app/state/app_state.h"

struct BackendSettings;
struct GlobalEvent;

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

  // Listens for GlobalEvents for as long as this controller lives.
  void subscribeGlobalEvents();
  // Logs the event; none of them has a further effect here.
  void onGlobalEvent(const GlobalEvent& event);

  // Gives the account the credits balance `credits` when given; the account's readers are
  // told in every case (the credits on the mine page and on create buttons refresh).
  void updateAccountInfo(std::optional<QString> credits = std::nullopt);
  // Counts one answered chat and runs the rating-prompt check.
  void countChatForRating();

  // Posts "/account/profile" and applies the answer (app/shell/profile.h). Resolves to the
  // answer's data object, to false when the answer failed (nothing changes), or to an empty
  // object after an error in the request or the apply, which is logged. Never throws.
  Task<QJsonValue> fetchAccountProfile();
  // Recomputes whether the activity banner shows.
  void checkRevel();
  // No account is logged in.
  bool isGuest() const;
};
