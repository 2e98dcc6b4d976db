/*
 * Decides which of the two dance show tabs is shown and feeds repeat and example records to the
 * custom one. readOpening() turns the route arguments into state and creates the page controller.
 * Later openExamples() waits for the examples page and passes the chosen text to
 * onExampleReturned(), which moves the switch and reloads the custom form. Both paths select the
 * custom tab by the type "video_dance_pro". The coroutines test isClosed() after waiting, because
 * the controller may have been closed meanwhile.
 */
#include "app/features/lipsync_dance/ai_video_show_logic.h"

#include <QtCore/QJsonObject>
#include <QtCore/QVariantMap>
#include <exception>

#include "app/core/clock.h"
#include "app/core/json.h"
#include "app/core/log.h"
#include "app/core/registry.h"
#include "app/core/router.h"
#include "app/features/lipsync_dance/custom_dance_logic.h"
#include "app/shell/app_logic.h"
#include "app/state/module_kind.h"

namespace {

const QString kDanceShowLog = QStringLiteral("视频舞蹈秀 ");

QJsonObject danceShowRenewMap(const QVariant& value) {
  // The repeat record travels as its JSON text; a map object is taken as it stands.
  if (value.metaType() == QMetaType::fromType<QJsonObject>()) return value.toJsonObject();
  if (value.metaType() == QMetaType::fromType<QVariantMap>()) return QJsonObject::fromVariantMap(value.toMap());
  // The exact type is compared because QVariant would also convert a number to text, letting a
  // value that was never a JSON text reach the parser.
  if (value.metaType() != QMetaType::fromType<QString>()) throw JsonTypeError(QStringLiteral("renew_data is no text"));
  const std::optional<QJsonValue> v = json::parse(value.toString().toUtf8());
  if (!v) throw JsonTypeError(QStringLiteral("renew_data is no JSON"));
  if (!v->isObject()) throw JsonTypeError(QStringLiteral("renew_data is no JSON map"));
  return v->toObject();
}

}  // namespace

std::optional<CustomDanceSubmit> readCustomDanceRenew(const QVariant& value) {
  const QJsonObject map = danceShowRenewMap(value);
  const QString type = json::text(map, QStringLiteral("type"), ModuleKind::video_dance.key());
  if (type != ModuleKind::video_dance_pro.key()) return std::nullopt;
  return CustomDanceSubmit::fromJson(map);
}

AiVideoShowLogic::AiVideoShowLogic() : app_(AppLogic::ensureRegistered()) {}

AiVideoShowLogic::~AiVideoShowLogic() = default;

int AiVideoShowLogic::readOpening(const RouteArgs& args) {
  int opening = templates;
  log(kDanceShowLog, "initState ", QVariant(args));
  if (!args.isEmpty()) {
    // An unreadable module is logged and reading goes on, so the repeat record below can still
    // choose the tab.
    try {
      state.moduleInfo = ::routeArg<ModuleInfo>(args, QStringLiteral("module_info"));
    } catch (const std::exception& e) {
      log(kDanceShowLog, "error: ", QString::fromUtf8(e.what()));
    }
    log(kDanceShowLog, "tweetModule ", state.moduleInfo ? state.moduleInfo->toJson() : QJsonObject());
    if (state.moduleInfo && state.moduleInfo->type == ModuleKind::video_dance_pro.key()) opening = custom;
    const QVariant renew = args.value(QStringLiteral("renew_data"));
    if (renew.isValid() && !renew.isNull()) {
      log(kDanceShowLog, "renewData: ", renew);
      try {
        // A custom record only ever moves the opening to the custom tab: module "video_dance" with
        // a "video_dance_pro" record opens tab 1. A record of another type leaves the module's
        // choice alone.
        if (std::optional<CustomDanceSubmit> record = readCustomDanceRenew(renew)) {
          state.renewData = std::move(record);
          opening = custom;
        }
      } catch (const std::exception& e) {
        log(kDanceShowLog, "error: ", QString::fromUtf8(e.what()));
      }
    }
  }
  // Created last because it takes the opening tab as its initial page.
  state.pageController = std::make_shared<PageController>(opening);
  return opening;
}

Task<> AiVideoShowLogic::openExamples() {
  auto self = guard();
  Router* router = installedRouter();
  const QString route = QStringLiteral("/inspireList");
  if (!router || router->currentRouteName() == route) co_return;
  RouteArgs args;
  args.insert(QStringLiteral("module_info"), state.moduleInfo ? QVariant::fromValue(*state.moduleInfo) : QVariant());
  const QVariant result = co_await router->toNamed(route, args);
  if (isClosed() || !result.isValid() || result.isNull()) co_return;
  log(kDanceShowLog, "示例返回: ", result);
  // A result that is no map converts to an empty one, so the lookup gives an invalid value and the
  // next line leaves.
  const QVariant renew = result.toMap().value(QStringLiteral("renew_data"));
  if (!renew.isValid() || renew.isNull()) co_return;
  if (renew.metaType() != QMetaType::fromType<QString>()) {
    log(kDanceShowLog, "error: renew_data is no text");
    co_return;
  }
  co_await onExampleReturned(renew.toString());
}

// The text is taken by value, as the coroutine goes on after its caller's string may be gone.
Task<> AiVideoShowLogic::onExampleReturned(QString text) {
  auto self = guard();
  log("示例返回: ", text);
  try {
    const std::optional<QJsonValue> v = json::parse(text.toUtf8());
    if (!v || !v->isObject()) co_return;
    const QJsonObject map = v->toObject();
    // Without a type the switch stays where it is, whereas readCustomDanceRenew() reads a missing
    // type as "video_dance".
    if (!map.contains(QStringLiteral("type"))) co_return;
    const QString type = json::text(map, QStringLiteral("type"));
    if (type != ModuleKind::video_dance_pro.key()) {
      state.switchKey->switchTo(templates);
      co_return;
    }
    // The switch moves before the record is read, so a record that fails to parse still leaves the
    // custom tab showing, with the earlier renewData kept.
    state.switchKey->switchTo(custom);
    state.renewData = CustomDanceSubmit::fromJson(map);
    // The tab is looked up after this pause, not before, since the switch has only just been told
    // to move to it.
    co_await delay(kDanceShowExampleDelayMs);
    if (isClosed()) co_return;
    // The custom tab may be gone or not built: the switch has moved, the form stays.
    if (std::shared_ptr<CustomDanceLogic> tab = registry().tryFind<CustomDanceLogic>())
      tab->loadPageData(state.renewData);
  } catch (const std::exception& e) {
    log(kDanceShowLog, "示例返回 error ", QString::fromUtf8(e.what()));
  }
}
