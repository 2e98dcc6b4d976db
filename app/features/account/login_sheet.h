#pragma once
// The login sheet: the phone login page in a modal sheet over the page area (the title bar
// stays usable), as tall as the page area, closed only by its own close button or by a
// successful login. show() resolves, once the sheet has closed and the account profile has
// been loaded again, to whether an account is logged in.
//
//   const bool loggedIn = co_await LoginSheet().show();
//
// Each sheet registers its page's controller under a tag of its own, so a forced second
// sheet never shares or disposes the first one's controller.

#include <QtCore/QPointer>
#include <QtCore/QString>

#include "app/core/task.h"
#include "app/state/login_state.h"

class Router;
struct LoginSheetRequest;

class LoginSheet {
 public:
  // Opens from `router` (the installed one when none is given).
  explicit LoginSheet(Router* router = nullptr);

  // Without `force`, resolves to false at once while a login sheet is open.
  Task<bool> show(bool force = false, PhoneLoginMode type = PhoneLoginMode::login);

  // Login sheets open now (forced ones included).
  static int openCount();
  static bool isOpen() { return openCount() > 0; }

 private:
  QPointer<Router> router_;
};

// The mode a request names: "0"/"login", "1"/"modifyPhone", "2"/"switchAccount"; login
// when none is named.
PhoneLoginMode loginModeOf(const LoginSheetRequest& request);

// Makes the login sheet the shell's (the back end's 11002 answer waits on it). Done once
// when the application library loads; tests that reset the shell's handler call it again.
void installLoginSheet();
