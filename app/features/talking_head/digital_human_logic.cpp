/*
 * Turns a route's arguments and an example's JSON text into page state, and passes the example on
 * to a create tab. An example is parsed and read in full before the switch moves and the tab
 * reloads, so settings that cannot be read leave the visible tab where it was.
 */
#include "app/features/talking_head/digital_human_logic.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QVariantMap>
#include <exception>

#include "app/core/log.h"
#include "app/core/registry.h"
#include "app/core/route_args.h"
#include "app/features/talking_head/oral_create_image_logic.h"
#include "app/features/talking_head/oral_create_video_logic.h"
#include "app/state/module_kind.h"

void DigitalHumanLogic::readRouteArgs(const RouteArgs& args) {
  // Catching here keeps a module_info that throws from stopping renew_data from being read below.
  try {
    if (const std::optional<ModuleInfo> module = ::routeArg<ModuleInfo>(args, QStringLiteral("module_info"))) {
      log(QStringLiteral("数字人 module_info: "), module->toJson());
      if (module->type == ModuleKind::lips_image.key()) state.startTab = 1;
    }
  } catch (const std::exception& e) {
    log(QStringLiteral("数字人 error: "), QString::fromUtf8(e.what()));
  }
  const QVariant renew = args.value(QStringLiteral("renew_data"));
  if (!renew.isValid() || renew.isNull()) return;
  // The type must match exactly; both accepted map types end up as one JSON object.
  if (renew.metaType() == QMetaType::fromType<QJsonObject>()) {
    state.renewData = renew.value<QJsonObject>();
  } else if (renew.metaType() == QMetaType::fromType<QVariantMap>()) {
    state.renewData = QJsonObject::fromVariantMap(renew.toMap());
  } else {
    log(QStringLiteral("数字人 error: "), "renew_data is not a map: ", renew.typeName());
    return;
  }
  log(QStringLiteral("数字人 renewData: "), *state.renewData);
}

void DigitalHumanLogic::applyExample(const QString& kind, const QString& text) {
  log(QStringLiteral("数字人创作示例返回: "), kind, "  ", text);
  QJsonParseError error;
  const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
  if (error.error != QJsonParseError::NoError) {
    log(QStringLiteral("数字人创作示例返回 error "), error.errorString());
    return;
  }
  if (!doc.isObject()) {
    log(QStringLiteral("数字人创作示例返回 error "), "not a map");
    return;
  }
  // Stored before the settings are read for their kind, so it holds the new object even when that
  // reading yields nothing.
  state.renewData = doc.object();
  if (kind == ModuleKind::lips_video.key()) {
    const std::optional<OralVideoSubmit> submit = readOralVideoRenewData(state.renewData);
    if (!submit) return;
    if (moveSwitch) moveSwitch(0);
    if (auto tab = registry().tryFind<OralCreateVideoLogic>()) tab->reload(*submit);
    return;
  }
  // Any kind other than lips_video is handled as an image example.
  const std::optional<OralImageSubmit> submit = readOralImageRenewData(state.renewData);
  if (!submit) return;
  // The callback is empty until the page sets it, hence the test.
  if (moveSwitch) moveSwitch(1);
  if (auto tab = registry().tryFind<OralCreateImageLogic>()) tab->reload(*submit);
}
