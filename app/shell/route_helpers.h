#pragma once
// Shared steps around a submission and small shell services: close every route above the
// main frame, switch to the mine tab, the text safety check, the language type, and the
// login-sheet hook. The loading overlay is core's showLoading() / hideLoading().

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <functional>
#include <optional>

#include "app/core/task.h"
#include "app/core/value_kind.h"

struct ApiResult;
struct PreSignParams;

// Pops routes from the top down to "/nav", a "/dex…" route or a route named in `keep`;
// unnamed routes (sheets, dialog routes) always go. Never pops the bottom route, so a
// side-bar click during the guide or the splash leaves the navigator with a page. Dialogs of
// the overlay host are not routes and stay. Without a router it does nothing.
void closeAllRoutes(const QStringList& keep = {});

// Switches the frame to the mine tab with {"index": tab} (its tab event follows 100 ms
// later) and tells the works lists at once which of them should reload.
void jumpToMinePage(MineWorksTab tab);

// Asks the back end whether `text` may be used; resolves to "" when it may, else to the text
// to show. Never throws.
Task<QString> checkTextSafety(PreSignParams params, QString text);
// The verdict of an answer of "/upload/checkTextSafety". A failure without a message is not
// safe: it reads as the translated global_server_error.
QString checkTextSafetyVerdict(const ApiResult& result);
// The verdict when the answer could not be read.
QString checkTextSafetyError(const QString& error);

// The language type of the interface: always "zh" (the stored choice and the device locale
// are only logged).
Task<QString> getLanguageType();

// The login sheet. Until the account screens provide it, a request logs and completes with
// false.
struct LoginSheetRequest {
  std::optional<QString> phoneLoginMode;  // the login mode when not given
  bool forceSecond = false;               // open even when a login sheet is open
};
using LoginSheetHandler = std::function<Task<bool>(const LoginSheetRequest&)>;
void setLoginSheetHandler(LoginSheetHandler handler);
// Completes with true when an account is logged in once the sheet has closed.
Task<bool> showLoginSheet(LoginSheetRequest request = {});

// Points the back-end client's hooks at the shell: the login sheet (reply 11002), the frame
// controller's removal (session expiry) and whether a page is showing.
void installShellBackendHooks();
