// The settings screens give their routes to the table when the application library loads:
// the shell names no feature.

#include "app/features/setting/account_manage_page.h"
#include "app/features/setting/dark_mode_page.h"
#include "app/features/setting/setting_page.h"
#include "app/features/setting/watermark_page.h"
#include "app/shell/app_routes.h"

namespace {

const bool kSettingPagesInstalled = [] {
  setRoutePage(QStringLiteral("/setting"), [](const RouteArgs& a) -> Page* { return new SettingPage(a); });
  setRoutePage(QStringLiteral("/account_manage"), [](const RouteArgs& a) -> Page* { return new AccountManagePage(a); });
  setRoutePage(QStringLiteral("/dark_manage"), [](const RouteArgs& a) -> Page* { return new DarkModePage(a); });
  setRoutePage(QStringLiteral("/watermark_manage"), [](const RouteArgs& a) -> Page* { return new WatermarkPage(a); });
  return true;
}();

}  // namespace
