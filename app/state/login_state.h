#pragma once
// State of the phone login page inside the login sheet: the policy box, the two fields,
// the code request's countdown and the submission.

#include <QtCore/QString>
#include <memory>

#include "app/core/obs.h"
#include "app/core/value_kind.h"

class AnimationController;

// What the page is for; also sent as `scene` with the code request and the verification.
struct PhoneLoginMode : ValueKind<PhoneLoginMode, int> {
  using ValueKind::ValueKind;
  static const PhoneLoginMode login;
  static const PhoneLoginMode modifyPhone;
  static const PhoneLoginMode switchAccount;
};
inline constexpr PhoneLoginMode PhoneLoginMode::login{0};
inline constexpr PhoneLoginMode PhoneLoginMode::modifyPhone{1};
inline constexpr PhoneLoginMode PhoneLoginMode::switchAccount{2};

// The title's translation key and the scene of a mode; a value outside the three reads as
// login.
inline const char* phoneLoginTitleKey(PhoneLoginMode mode) {
  if (mode == PhoneLoginMode::modifyPhone) return "setting_manage_modify_phone";
  if (mode == PhoneLoginMode::switchAccount) return "setting_manage_switch";
  return "login_phone_title";
}
inline int phoneLoginScene(PhoneLoginMode mode) {
  return mode == PhoneLoginMode::modifyPhone || mode == PhoneLoginMode::switchAccount ? mode.value : 0;
}

// Whether a field has the keyboard focus. The controller asks for it; the page's field
// follows and reports its own focus changes back.
struct FocusNode {
  Obs<bool> hasFocus{false};
  // Notifies even when the field has the focus already, so the page puts the caret there.
  void requestFocus() { hasFocus.forceSet(true); }
  void unfocus() { hasFocus.set(false); }
};

struct PhoneLoginState {
  static constexpr int kCountdownSeconds = 60;

  // The policy box starts ticked.
  Obs<bool> policyTicked{true};
  // Shakes the policy box and its hint (500 ms); made by the controller's start hook.
  std::shared_ptr<AnimationController> shake;
  FocusNode phoneFocus;
  FocusNode codeFocus;
  // The get-code text is active: a phone number is typed and no countdown runs.
  Obs<bool> canSendCode{false};
  QString phone;
  QString code;
  // A code was asked for and the wait before the next one has not ended.
  bool countingDown = false;
  Obs<int> countdown{kCountdownSeconds};
  Obs<bool> submitting{false};
  // The code was edited since the last verification started.
  Obs<bool> canSubmit{false};
  int scene = 0;
};
