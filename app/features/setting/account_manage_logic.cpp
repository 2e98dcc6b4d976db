/*
 * Runs the account actions as coroutines that wait for a sheet, a question or the back end before
 * going on. Two guards divide them: the three login sheet actions share one and both ways into
 * deletion share the other, so a second start ends at once. Deletion goes from the back end to the
 * local data and lastly the session, and stops at the first step that fails.
 */
#include "app/features/setting/account_manage_logic.h"

#include "app/backend/api_result.h"
#include "app/backend/dio_api.h"
#include "app/backend/session.h"
#include "app/core/event_bus.h"
#include "app/core/log.h"
#include "app/core/overlay_host.h"
#include "app/core/prefs.h"
#include "app/core/translations.h"
#include "app/features/account/login_sheet.h"
#include "app/shell/splash_logic.h"
#include "app/state/chat_db.h"
#include "app/state/events.h"
#include "app/widgets/dialogs/confirm_dialog.h"

void removeGuideFlag() {
  if (!prefs().isLoaded()) return;
  prefs().remove(QString::fromLatin1(kIsShowedGuideKey));
}

void refreshAfterAccountChange() {
  for (const MineWorksTab tab : {MineWorksTab::videos, MineWorksTab::paintings, MineWorksTab::music,
                                 MineWorksTab::imageTools, MineWorksTab::favourites})
    appEventBus().fire(MineWorksTabEvent{tab});
}

Task<> AccountManageLogic::verifyPhone() {
  // The hold is a local of the coroutine and so lasts until the sheet is done. Meanwhile
  // modifyPhone and switchAccount are refused too, as they use the same guard.
  auto hold = sheet_.tryStart();
  if (!hold) co_return;
  auto self = guard();
  co_await LoginSheet().show(false, PhoneLoginMode::login);
}

Task<> AccountManageLogic::modifyPhone() {
  auto hold = sheet_.tryStart();
  if (!hold) co_return;
  auto self = guard();
  co_await LoginSheet().show(true, PhoneLoginMode::modifyPhone);
}

Task<> AccountManageLogic::switchAccount(bool askFirst) {
  auto hold = sheet_.tryStart();
  if (!hold) co_return;
  auto self = guard();
  if (askFirst) {
    ConfirmDialogOptions o;
    o.title = tr_("setting_manage_switch");
    o.type = QStringLiteral("confirm");
    const ConfirmButton pressed = co_await showConfirmDialog(tr_("setting_manage_switch_confirm"), o);
    if (pressed != ConfirmButton::confirm) co_return;
  }
  co_await LoginSheet().show(true, PhoneLoginMode::switchAccount);
  // Reached only after the sheet's task has finished; declining the question above returns earlier
  // and reloads nothing.
  refreshAfterAccountChange();
}

Task<> AccountManageLogic::confirmDelete() {
  auto hold = deleting_.tryStart();
  if (!hold) co_return;
  auto self = guard();
  ConfirmDialogOptions o;
  o.title = tr_("setting_manage_del");
  o.type = QStringLiteral("confirm");
  const ConfirmButton pressed = co_await showConfirmDialog(tr_("setting_manage_del_confirm"), o);
  if (pressed != ConfirmButton::confirm) co_return;
  // Calls the inner step because this coroutine already holds deleting_: deleteAccount would fail
  // to get the guard and return false without deleting.
  co_await deleteAccountNow();
}

Task<bool> AccountManageLogic::deleteAccount() {
  auto hold = deleting_.tryStart();
  if (!hold) co_return false;
  const bool deleted = co_await deleteAccountNow();
  co_return deleted;
}

// Takes no guard itself, so a caller must hold deleting_ first.
Task<bool> AccountManageLogic::deleteAccountNow() {
  auto self = guard();
  const ApiResult r = co_await DioApi::instance()->request(QStringLiteral("/account/delAccount"));
  if (!r.success) {
    showToast(r.message);
    // Nothing local has been touched at this point, so a refused deletion leaves the history, the
    // flag and the session as they were.
    co_return false;
  }
  // The history goes only once the back end has deleted the account; a local failure ends
  // here with the session kept.
  const bool cleared = co_await ChatDb::instance().clearAll();
  if (!cleared) {
    log("账号管理 delAccount error ", "the chat history could not be cleared");
    co_return false;
  }
  removeGuideFlag();
  co_await expireSession();
  co_return true;
}
