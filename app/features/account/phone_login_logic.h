#pragma once
// Controller of the phone login page: the code request with its 60 s countdown and the
// verification that logs the user in. The sheet that shows the page tells it how to close
// that very sheet, so a verification on a sheet under another one closes its own.

#include <QtCore/QString>
#include <functional>

#include "app/core/action_guard.h"
#include "app/core/lifetime.h"
#include "app/core/logic.h"
#include "app/core/task.h"
#include "app/state/app_state.h"
#include "app/state/login_state.h"

class PhoneLoginLogic : public Logic {
 public:
  static constexpr int kShakeMs = 500;
  static constexpr int kCountdownTickMs = 1000;

  PhoneLoginState state;

  explicit PhoneLoginLogic(PhoneLoginMode mode = PhoneLoginMode::login);
  ~PhoneLoginLogic() override;

  void onInit() override;
  void onClose() override;

  const PhoneLoginMode& mode() const { return mode_; }

  // Each change of the phone field and of the code field.
  void onPhoneChanged(const QString& text);
  void onCodeChanged(const QString& text);

  // Asks for a code when a number is typed, the get-code text is active and no countdown
  // runs; a sent code starts the countdown.
  Task<> requestCode();
  // Posts "/account/sendSms"; true when the back end sent the code. A refusal shows its
  // message.
  Task<bool> sendSms();
  // Posts "/account/verifyPhone" with the number and the code; on success stores the new
  // token, closes the sheet and resolves to true.
  Task<bool> verifyPhone();

  // How the page's sheet is closed; without one the top route is.
  void setCloseSheet(std::function<void()> close) { closeSheet_ = std::move(close); }
  void closeSheet();
  bool isCountdownTimerRunning() const { return !countdown_.empty(); }
  bool isSubmitting() const { return submitting_.isRunning(); }

 private:
  void onCountdownTick();

  PhoneLoginMode mode_;
  Lifetime countdown_;
  std::function<void()> closeSheet_;
  // A verification, from its request until the sheet is closed; state.submitting shows it.
  ActionGuard submitting_;
};

// A login's new token replaces the session: the session is cleared (token, account, every
// setting), then the token is saved.
Task<> replaceToken(TokenInfo token);
