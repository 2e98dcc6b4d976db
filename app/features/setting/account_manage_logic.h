#pragma once
// Controller of the account management page "/account_manage": verifying or changing the
// phone and switching the account through the login sheet, and deleting the account with the
// local chat history.

#include "app/core/action_guard.h"
#include "app/core/logic.h"
#include "app/core/task.h"

// Removes IS_SHOWED_GUIDE from the settings; nothing when the settings were never loaded.
void removeGuideFlag();
// After another account logged in (the login sheet has loaded its profile): every works
// list reloads, the AI-tool works included.
void refreshAfterAccountChange();

class AccountManageLogic : public Logic {
 public:
  // The login sheet loads the profile when it closes; the page follows AccountManage.
  Task<> verifyPhone();
  Task<> modifyPhone();
  // A visitor is asked first; a verified account switches at once.
  Task<> switchAccount(bool askFirst);
  // Asks, then deleteAccount on confirm.
  Task<> confirmDelete();
  // The back end deletes the account; then the chat history, the guide flag and the session
  // go and the studio restarts. A refusal is toasted; a local failure keeps the session.
  Task<bool> deleteAccount();

 private:
  Task<bool> deleteAccountNow();
  // Each action once at a time: the double of a press opens no second sheet or question.
  ActionGuard sheet_;
  ActionGuard deleting_;
};
