/*
 * Looks up a lip-sync template by id and opens the page that fits the result.
 * openLipSyncTemplate() awaits fetchLipSyncTemplate(), whose reply goes through
 * readTemplateAnswer(), and picks its route by whether a template came back; openLipSyncCustom()
 * needs no lookup. Both end in openAndCallBack(), which waits for the opened page and then runs
 * the callback.
 */
#include "app/features/works/lipsync_jumps.h"

#include <QtCore/QJsonObject>
#include <exception>

#include "app/backend/api_result.h"
#include "app/backend/backend_hooks.h"
#include "app/backend/dio_api.h"
#include "app/core/json.h"
#include "app/core/log.h"
#include "app/core/overlay_host.h"
#include "app/core/route_args.h"
#include "app/core/router.h"
#include "app/state/works_records.h"

namespace {

// Nothing opens when the route is already on top (or no router is installed).
bool lipSyncRouteShowing(const QString& route) {
  Router* r = installedRouter();
  // A missing router counts as showing, so openAndCallBack() leaves before it asks router() for
  // one.
  return r == nullptr || r->currentRouteName() == route;
}

// The parameters are values because the coroutine is suspended for as long as the page stays open
// and must own what it uses afterwards.
Task<> openAndCallBack(QString route, RouteArgs args, std::function<void()> onReturn) {
  if (lipSyncRouteShowing(route)) co_return;
  QVariant result = co_await router().toNamed(route, args);
  Q_UNUSED(result);
  if (onReturn) onReturn();
}

// The answer's `template` when it is a map the reader takes.
std::optional<LipSyncTemplate> readTemplateAnswer(const ApiResult& answer) {
  // A failed request and data that is no map end the same way, as nothing, so the caller has a
  // single fallback to handle.
  if (!answer.success || !answer.data.isObject()) return std::nullopt;
  const QJsonValue t = answer.data.toObject().value(QLatin1String("template"));
  if (!t.isObject()) return std::nullopt;
  try {
    return LipSyncTemplate::fromJson(t.toObject());
  } catch (const std::exception& e) {
    log("AI对口型 fetchDemoInfo error ", QString::fromUtf8(e.what()));
    return std::nullopt;
  }
}

}  // namespace

Task<std::optional<LipSyncTemplate>> fetchLipSyncTemplate(QString templateId) {
  QJsonObject body;
  body.insert(QStringLiteral("template_id"), templateId);
  const ApiResult answer = co_await DioApi::instance()->request(QStringLiteral("/tweetLipsSync/templateInfo"), body);
  co_return readTemplateAnswer(answer);
}

Task<> openLipSyncTemplate(ModuleInfo module, std::function<void()> onReturn, LipSyncTemplate demo) {
  log("对口型 模版 跳转 ", module.toJson());
  showLoading();
  std::optional<LipSyncTemplate> found = co_await fetchLipSyncTemplate(demo.template_id);
  hooks::hideLoading();
  RouteArgs args;
  args.insert(QStringLiteral("module_info"), QVariant::fromValue(module));
  QString route = QStringLiteral("/aiVideoLipSync");
  if (found) {
    // The route and demo_info change together: the create page is opened with a template or not at
    // all.
    route = QStringLiteral("/aiVideoLipSyncCreate");
    args.insert(QStringLiteral("demo_info"), QVariant::fromValue(*found));
  }
  co_await openAndCallBack(route, std::move(args), std::move(onReturn));
}

Task<> openLipSyncCustom(ModuleInfo module, std::function<void()> onReturn, LipSyncSubmit renewData) {
  log("对口型 自定义 跳转 ", module.toJson());
  RouteArgs args;
  args.insert(QStringLiteral("module_info"), QVariant::fromValue(module));
  args.insert(QStringLiteral("renew_data"), QVariant::fromValue(renewData.toJson()));
  co_await openAndCallBack(QStringLiteral("/aiVideoLipSyncCustom"), std::move(args), std::move(onReturn));
}
