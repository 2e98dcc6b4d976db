/*
 * Gathers the shell's shared steps and plugs them into the back-end and media layers through
 * hooks. The text check sends a request, turns the answer or any exception into one string, and
 * hands that back, with an empty string meaning allowed. The login sheet goes through a
 * replaceable handler, which the back end reaches by the hook installed here.
 */
#include "app/shell/route_helpers.h"

#include "app/shell/version_check.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QJsonValue>
#include <exception>

#include "app/backend/api_result.h"
#include "app/backend/backend_hooks.h"
#include "app/backend/device_locale.h"
#include "app/backend/dio_api.h"
#include "app/core/event_bus.h"
#include "app/core/log.h"
#include "app/core/prefs.h"
#include "app/core/registry.h"
#include "app/core/router.h"
#include "app/core/translations.h"
#include "app/media/media_hooks.h"
#include "app/shell/dex_logic.h"
#include "app/state/events.h"
#include "app/state/presign_params.h"
#include "app/widgets/dialogs/confirm_dialog.h"
#include "app/widgets/media/media_sheet_hooks.h"

namespace {

const QString kTextSafetyPath = QStringLiteral("/upload/checkTextSafety");

QString argsText(const RouteArgs& args) {
  if (args.isEmpty()) return QStringLiteral("{}");
  return QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(args)).toJson(QJsonDocument::Compact));
}

// Allocated once and never deleted, so the handler stays usable while other static objects are
// destroyed at exit.
LoginSheetHandler& loginSheetHandler() {
  static LoginSheetHandler* handler = new LoginSheetHandler();
  return *handler;
}

// The answer's data is not a map, so its "result" cannot be read.
struct UnreadableAnswer : std::exception {
  const char* what() const noexcept override { return "the answer's data is not an object"; }
};

}  // namespace

void closeAllRoutes(const QStringList& keep) {
  Router* router = installedRouter();
  if (!router) return;
  router->closeAll([&keep](const RouteInfo& route) {
    log("关闭所有路由 name ", route.name, ", arg: ", argsText(route.args));
    // False lets the route be closed and true stops at it. This test comes before the keep list,
    // so an empty name in keep cannot hold an unnamed route.
    if (route.name.isEmpty()) return false;
    if (keep.contains(route.name)) return true;
    if (route.name.startsWith(QLatin1String("/dex"))) return true;
    return route.name == QLatin1String("/nav");
  });
}

void jumpToMinePage(MineWorksTab tab) {
  log("跳转到我的页面 ", tab.value);
  // Without a registered DexLogic there is no tab to switch, but the event below is still fired.
  if (registry().isRegistered<DexLogic>())
    registry().find<DexLogic>()->jumpPage(TabType::mine,
                                          QVariantMap{{QStringLiteral("index"), tab.value}});
  appEventBus().fire(MineWorksTabEvent{tab});
}

QString checkTextSafetyVerdict(const ApiResult& result) {
  if (!result.success)
    return result.message.isEmpty() ? tr_("global_server_error") : result.message;
  log("检查文本安全 ", result.data);
  // Thrown rather than returned, so that checkTextSafety turns it into the upload error text
  // through its catch. A data value that is a list or null ends up here.
  if (!result.data.isObject()) throw UnreadableAnswer();
  // A missing "result" gives an undefined value, which is not a number and so counts as unsafe.
  const QJsonValue verdict = result.data.toObject().value(QStringLiteral("result"));
  // Only the number 1 is safe; the text "1" is not.
  if (verdict.isDouble() && verdict.toDouble() == 1) return QString();
  return tr_("global_prompt_empty_unsafe");
}

QString checkTextSafetyError(const QString& error) {
  log("检查文本安全 错误 ", error);
  return tr_("global_prompt_upload_error") + QStringLiteral(": ") + error;
}

// Both arguments are taken by value because the coroutine may outlive the caller's own copies
// while it waits for the answer.
Task<QString> checkTextSafety(PreSignParams params, QString text) {
  log("检查文本安全 ", params.toJson());
  const QJsonObject body{{QStringLiteral("scene"), params.scene}, {QStringLiteral("text"), text}};
  QString verdict;
  try {
    ApiResult r = co_await DioApi::instance()->request(kTextSafetyPath, body);
    verdict = checkTextSafetyVerdict(r);
  } catch (const std::exception& e) {
    // The exception's text becomes part of the verdict, so a failed request is never mistaken for
    // an allowed text.
    verdict = checkTextSafetyError(QString::fromUtf8(e.what()));
  } catch (...) {
    verdict = checkTextSafetyError(QStringLiteral("unknown error"));
  }
  co_return verdict;
}

Task<QString> getLanguageType() {
  const QString stored = prefs().getText(QStringLiteral("SETTING_LANGUAGE"));
  if (stored.isEmpty()) log("getLanguageType locale ", deviceLocale().name());
  return Task<QString>::ready(QStringLiteral("zh"));
}

void setLoginSheetHandler(LoginSheetHandler handler) { loginSheetHandler() = std::move(handler); }

Task<bool> showLoginSheet(LoginSheetRequest request) {
  // A copy is called, not the shared handler: setLoginSheetHandler may replace that one while the
  // sheet is open, which would destroy the function object, and its captures, under a running
  // coroutine.
  LoginSheetHandler handler = loginSheetHandler();
  if (!handler) {
    log("LoginSheet show unavailable");
    co_return false;
  }
  const bool loggedIn = co_await handler(request);
  co_return loggedIn;
}

void installShellBackendHooks() {
  BackendHooks& h = backendHooks();
  h.hasNavigationContext = [] {
    Router* router = installedRouter();
    // An installed router with an empty stack does not count as a navigation context.
    return router && router->depth() > 0;
  };
  // The hook's task carries no value, so the logged-in result is dropped here and the back end
  // only learns that the sheet has finished.
  h.showLoginSheet = []() -> Task<> { co_await showLoginSheet(); };
  h.removeFrameController = [] { removeFrameController(); };
  installVersionCheckHook();
  // The media flows' sheets and refusals (an unsafe picture, a denied camera or microphone)
  // show the app's own views.
  installMediaSheetHooks();
  MediaHooks& media = mediaHooks();
  media.showConfirmDialog = [](const ConfirmDialogRequest& r) {
    ConfirmDialogOptions o;
    // Empty texts are not copied, so the dialog options keep their own defaults for the title and
    // both buttons.
    if (!r.title.isEmpty()) o.title = r.title;
    o.type = r.type;
    if (!r.cancelText.isEmpty()) o.cancelText = r.cancelText;
    o.onCancel = r.onCancel;
    if (!r.confirmText.isEmpty()) o.confirmText = r.confirmText;
    o.onConfirm = r.onConfirm;
    o.buttonDirection = r.buttonsRightToLeft ? Qt::RightToLeft : Qt::LeftToRight;
    o.closeOthers = r.closeOthers;
    showConfirmDialog(r.message, std::move(o));
  };
}
