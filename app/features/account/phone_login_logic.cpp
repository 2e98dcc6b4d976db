/*
 * Runs the phone login from typed text to stored session. The text handlers fill the state that
 * requestCode and verifyPhone send, and both check that state again before a request. A sent code
 * starts a countdown that blocks another one until it runs out. An accepted code replaces the
 * session if the answer carries a token, then closes the sheet.
 */
#include "app/features/account/phone_login_logic.h"

#include <QtCore/QJsonObject>
#include <exception>
#include <optional>

#include "app/backend/api_result.h"
#include "app/backend/dio_api.h"
#include "app/backend/session.h"
#include "app/backend/token_store.h"
#include "app/core/animation.h"
#include "app/core/clock.h"
#include "app/core/log.h"
#include "app/core/overlay_host.h"
#include "app/core/router.h"
#include "app/core/translations.h"

// Clearing comes first so that it cannot act on the token just saved. The parameter is taken by
// value because it must outlive the first wait.
Task<> replaceToken(TokenInfo token) {
  co_await clearSession();
  co_await saveToken(std::move(token));
}

// The callback copies the running flag into the state, where onCodeChanged reads it.
PhoneLoginLogic::PhoneLoginLogic(PhoneLoginMode mode)
    : mode_(mode), submitting_([this](bool running) { state.submitting = running; }) {
  state.scene = phoneLoginScene(mode);
}

PhoneLoginLogic::~PhoneLoginLogic() = default;

void PhoneLoginLogic::onInit() {
  state.shake = std::make_shared<AnimationController>(kShakeMs);
  // Back to the start once it has run, so the next hint shakes again.
  state.shake->onStatus(lifetime(), [shake = std::weak_ptr(state.shake)](AnimationStatus s) {
    if (s != AnimationStatus::completed) return;
    if (auto c = shake.lock()) c->reset();
  });
  Logic::onInit();
}

// The tick captures this, so the timer must not outlast the controller.
void PhoneLoginLogic::onClose() { countdown_.release(); }

void PhoneLoginLogic::onPhoneChanged(const QString& text) {
  // A phone number is personal: the log shows only its start and length.
  log("phone ", maskSecret(text));
  // During a countdown an edited number does not free the send button; the last tick does.
  if (!state.countingDown) state.canSendCode = !text.isEmpty();
  state.phone = text;
}

void PhoneLoginLogic::onCodeChanged(const QString& text) {
  if (!state.submitting.get()) state.canSubmit = true;
  state.code = text;
}

Task<> PhoneLoginLogic::requestCode() {
  if (state.phone.isEmpty() || !state.canSendCode.get() || state.countingDown) co_return;
  auto self = guard();
  log("sendCode ", state.canSendCode.get(), " 1");
  // Set before the wait, so a second tap during the request is turned away; a failed send undoes
  // both flags.
  state.countingDown = true;
  state.canSendCode = false;
  update();
  const bool sent = co_await sendSms();
  if (sent) {
    state.codeFocus.requestFocus();
    countdown_.release();
    // A controller closed while the request ran starts no timer.
    if (isClosed()) co_return;
    appClock().every(kCountdownTickMs, countdown_, [this] { onCountdownTick(); });
  } else {
    state.countingDown = false;
    state.canSendCode = true;
    update();
  }
}

// The first countdown shows 60 down to 0; the one after starts from 59, since the reset
// to 60 is followed by the tick's own step down.
void PhoneLoginLogic::onCountdownTick() {
  // From 60, sixty ticks reach 0 and the next frees the button; a run from 59 takes one tick
  // fewer.
  if (state.countdown.get() <= 0) {
    countdown_.release();
    state.countingDown = false;
    state.canSendCode = true;
    update();
    state.countdown = PhoneLoginState::kCountdownSeconds;
  }
  state.countdown = state.countdown.get() - 1;
}

Task<bool> PhoneLoginLogic::sendSms() {
  auto self = guard();
  try {
    const QJsonObject body{{QStringLiteral("phone"), state.phone}, {QStringLiteral("scene"), state.scene}};
    const ApiResult result = co_await DioApi::instance()->request(QStringLiteral("/account/sendSms"), body);
    if (result.success) co_return true;
    // A refusal shows the server's message, while an exception is just logged; both give false.
    showToast(result.message);
  } catch (const std::exception& e) {
    log("fetchData error ", e.what());
  }
  co_return false;
}

Task<bool> PhoneLoginLogic::verifyPhone() {
  if (state.phone.isEmpty() || state.code.isEmpty()) co_return false;
  // Without a hold another submit is still running, so this one ends before sending anything.
  auto hold = submitting_.tryStart();
  if (!hold) co_return false;
  auto self = guard();
  state.canSubmit = false;
  try {
    const QJsonObject body{{QStringLiteral("phone"), state.phone},
                           {QStringLiteral("code"), state.code},
                           {QStringLiteral("scene"), state.scene}};
    const ApiResult result = co_await DioApi::instance()->request(QStringLiteral("/account/verifyPhone"), body);
    state.canSubmit = true;
    const QJsonObject data = result.data.isObject() ? result.data.toObject() : QJsonObject();
    const QJsonValue tokenValue = data.value(QStringLiteral("token"));
    std::optional<TokenInfo> token;
    // A success without a token leaves the session as it is and still closes the sheet.
    if (result.success && !tokenValue.isNull() && !tokenValue.isUndefined()) {
      // A token the client cannot use is no login: the session it would replace stays.
      QString problem;
      token = usableToken(result.data, &problem);
      if (!token) {
        log("phone verify update token error ", problem);
        showToast(tr_("global_server_error"));
        co_return false;
      }
    }
    showToast(result.message);
    if (!result.success) co_return false;
    // Stored before closing, because LoginSheet::show loads the account profile as soon as the
    // sheet is gone.
    if (token) co_await replaceToken(*token);
    closeSheet();
    co_return true;
  } catch (const std::exception& e) {
    log("fetchData error ", e.what());
  }
  co_return false;
}

void PhoneLoginLogic::closeSheet() {
  // LoginSheet's hook finds the sheet's own route wherever it is in the stack; back() serves when
  // no hook is set.
  if (closeSheet_) {
    closeSheet_();
    return;
  }
  if (Router* router = installedRouter()) router->back();
}
