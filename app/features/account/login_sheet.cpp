#include "app/features/account/login_sheet.h"

#include <QtWidgets/QWidget>

#include "app/core/log.h"
#include "app/core/registry.h"
#include "app/core/router.h"
#include "app/features/account/phone_login_logic.h"
#include "app/features/account/phone_login_page.h"
#include "app/shell/app_logic.h"
#include "app/shell/route_helpers.h"

namespace {

int& openSheets() {
  static int count = 0;
  return count;
}

quint64& sheetSerial() {
  static quint64 serial = 0;
  return serial;
}

const QString kTagPrefix = QStringLiteral("login_sheet_");

// Closes the route that shows `sheet`, wherever it is in the stack.
void closeRouteOf(const QPointer<Router>& router, const QPointer<QWidget>& sheet) {
  if (!router || !sheet) return;
  for (const RouteInfo& r : router->stack()) {
    if (r.widget == sheet.data()) {
      if (!r.leaving) router->removeRoute(r.id);
      return;
    }
  }
}

}  // namespace

LoginSheet::LoginSheet(Router* router) : router_(router) {}

int LoginSheet::openCount() { return openSheets(); }

// Reads its members only before the first wait: callers may drop the LoginSheet at once.
Task<bool> LoginSheet::show(bool force, PhoneLoginMode type) {
  if (openSheets() > 0 && !force) co_return false;
  QPointer<Router> router = router_ ? router_ : QPointer<Router>(installedRouter());
  if (!router) {
    log("LoginSheet show no router");
    co_return false;
  }
  // A count rather than one flag: the first of two forced sheets to close must not mark
  // the other as closed.
  ++openSheets();
  const QString tag = kTagPrefix + QString::number(++sheetSerial());
  log("LoginSheet show ", tag, " mode ", type.value);

  ModalOptions modal;
  modal.dismissible = false;
  modal.placement = ModalOptions::Placement::bottom;
  modal.curve = Curve::fastOutSlowIn();
  Task<QVariant> closed = router->pushModal(
      [&] {
        auto* page = new PhoneLoginPage(type, tag);
        page->logic()->setCloseSheet([router, sheet = QPointer<QWidget>(page)] { closeRouteOf(router, sheet); });
        return page;
      },
      modal);
  co_await closed;

  registry().remove<PhoneLoginLogic>(tag);
  std::shared_ptr<AppLogic> app = AppLogic::ensureRegistered();
  co_await app->fetchAccountProfile();
  --openSheets();
  const bool loggedIn = !app->state.accountInfo.get().account_id.isEmpty();
  log("LoginSheet closed ", tag, " logged in ", loggedIn);
  co_return loggedIn;
}

PhoneLoginMode loginModeOf(const LoginSheetRequest& request) {
  if (!request.phoneLoginMode) return PhoneLoginMode::login;
  const QString m = *request.phoneLoginMode;
  if (m == QLatin1String("1") || m == QLatin1String("modifyPhone")) return PhoneLoginMode::modifyPhone;
  if (m == QLatin1String("2") || m == QLatin1String("switchAccount")) return PhoneLoginMode::switchAccount;
  return PhoneLoginMode::login;
}

void installLoginSheet() {
  setLoginSheetHandler([](const LoginSheetRequest& request) -> Task<bool> {
    return LoginSheet().show(request.forceSecond, loginModeOf(request));
  });
}

namespace {

// The shell cannot name the account screens, so the sheet registers itself when the
// application library loads.
const bool kLoginSheetInstalled = [] {
  installLoginSheet();
  return true;
}();

}  // namespace
