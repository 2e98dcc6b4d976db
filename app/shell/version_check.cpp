/*
 * Asks the back end about a newer build and shows the answer as a dialog. check runs the sequence:
 * fetchUpgradeInfo returns the parsed answer, check keeps it in info_, and showUpgradeDialog and
 * openDownload work from that kept copy. The checker must be owned by a shared_ptr, since its
 * coroutines and the dialog's button hold on to it through shared_from_this.
 */
#include "app/shell/version_check.h"

#include <QtWidgets/QWidget>
#include <exception>

#include "app/backend/app_model.h"
#include "app/backend/backend_hooks.h"
#include "app/backend/dio_api.h"
#include "app/core/json.h"
#include "app/core/log.h"
#include "app/core/registry.h"
#include "app/shell/app_logic.h"
#include "app/shell/dex_page.h"
#include "app/shell/external_link.h"
#include "app/shell/webview_logic.h"

UpgradeInfo UpgradeInfo::fromJson(const QJsonObject& o) {
  UpgradeInfo i;
  i.version = json::text(o, QStringLiteral("version"));
  i.download = json::text(o, QStringLiteral("download"));
  i.icon = json::text(o, QStringLiteral("icon"));
  i.upgrade_type = json::text(o, QStringLiteral("upgrade_type"));
  i.appid = json::text(o, QStringLiteral("appid"));
  i.desc = json::text(o, QStringLiteral("desc"));
  return i;
}

QJsonObject UpgradeInfo::toJson() const {
  return QJsonObject{{QStringLiteral("version"), version},   {QStringLiteral("download"), download},
                     {QStringLiteral("icon"), icon},         {QStringLiteral("upgrade_type"), upgrade_type},
                     {QStringLiteral("appid"), appid},       {QStringLiteral("desc"), desc}};
}

std::shared_ptr<AppUpgradeChecker> AppUpgradeChecker::create() {
  // The constructor is private, which make_shared cannot reach, so the object is created with new
  // inside the class.
  return std::shared_ptr<AppUpgradeChecker>(new AppUpgradeChecker());
}

Task<std::optional<UpgradeInfo>> AppUpgradeChecker::fetchUpgradeInfo() {
  // Held in the coroutine's frame, this keeps the checker alive across the co_await even if the
  // caller has dropped it.
  auto self = shared_from_this();
  try {
    const QJsonObject body{{QStringLiteral("device"), fetchDeviceInfo().toJson()}};
    const ApiResult r = co_await DioApi::instance()->request(QStringLiteral("/client/checkAppVersion"), body);
    if (!r.success || !r.data.isObject()) co_return std::nullopt;
    const QJsonValue info = r.data.toObject().value(QStringLiteral("upgrade_info"));
    if (!info.isObject()) co_return std::nullopt;  // missing, null or a list
    // Parsing stays inside the try: a field of the wrong type throws, is logged below and ends as
    // no answer instead of reaching the caller.
    co_return UpgradeInfo::fromJson(info.toObject());
  } catch (const std::exception& e) {
    log("checkVersion error ", e.what());
  } catch (...) {
    log("checkVersion error unknown");
  }
  co_return std::nullopt;
}

Task<bool> AppUpgradeChecker::check() {
  auto self = shared_from_this();
  // Clears the previous answer first, so that after a failed repeat neither the dialog nor the
  // download works from an old one.
  info_.reset();
  std::optional<UpgradeInfo> answer = co_await fetchUpgradeInfo();
  // Only "0" stops here. An empty or missing upgrade_type is neither none nor forced and so opens
  // an optional dialog.
  if (!answer || answer->isNone()) co_return false;
  info_ = std::move(answer);
  co_return showUpgradeDialog();
}

bool AppUpgradeChecker::showUpgradeDialog() {
  if (!info_) return false;
  // The program's own title bar shows above the page area once start-up has ended; during
  // the splash the page covers it and the mask covers the whole window.
  std::shared_ptr<AppLogic> app = registry().tryFind<AppLogic>();
  // Evaluated now and again on each change of isStarted; without an AppLogic the inset is 0.
  const auto titleBarInset = [app] {
    return app && app->state.isStarted.get() ? DexPage::kTitleBarHeight : 0;
  };

  UpgradeDialogOptions options;
  options.version = info_->version;
  options.desc = info_->desc;
  options.forced = info_->isForced();
  options.topInset = titleBarInset();
  // The dialog's buttons keep their checker alive.
  std::shared_ptr<AppUpgradeChecker> self = shared_from_this();
  options.onUpgrade = [self] { self->openDownload(); };
  dialog_ = openUpgradeDialog(std::move(options));
  // A dialog that did not open makes check report false, just as if there were no upgrade.
  if (!dialog_.isOpen()) return false;
  if (app && dialog_.card()) {
    // The observer captures its own copy of the handle, not the member, which a later
    // showUpgradeDialog would overwrite. When start-up ends under an open dialog, the inset goes
    // from 0 to kTitleBarHeight.
    UpgradeDialog dialog = dialog_;
    app->state.isStarted.observe(dialog_.card(), [dialog, titleBarInset] {
      dialog.setTopInset(titleBarInset());
    });
  }
  log("checkVersion dialog ", info_->upgrade_type, " ", info_->version);
  return true;
}

void AppUpgradeChecker::openDownload() {
  // Guards the dereference below, as this public method can be called before any answer is kept.
  if (!info_) return;
  openExternalLink(info_->download, QStringLiteral("checkVersion download"));
}

// The temporary pointer is gone after this statement; from then on the self held by check's frame
// keeps the checker alive.
void startVersionCheck() { AppUpgradeChecker::create()->check(); }

// Each hook call makes a fresh checker, so repeated replies share no state and are not merged into
// one check.
void installVersionCheckHook() { backendHooks().checkAppVersion = [] { startVersionCheck(); }; }
