/*
 * Feeds the example list of one creation module: onInit takes the module from the route, ends the
 * start when there is none and otherwise schedules firstLoad, and the two overrides put the
 * module's type into each request body and each item's hero tag.
 */
#include "app/features/inspiration/inspire_list_logic.h"

#include <exception>

#include "app/core/clock.h"
#include "app/core/log.h"

InspireListLogic::InspireListLogic()
    : InspireFeedListLogic(QStringLiteral("/tweet/explore"), QStringLiteral("example"),
                           QStringLiteral("示例视频")) {
  logsTurnRender_ = true;
}

void InspireListLogic::onInit() {
  try {
    state.moduleInfo = routeArg<ModuleInfo>(QStringLiteral("module_info"));
  } catch (const std::exception& e) {
    log("示例视频 module error ", QString::fromUtf8(e.what()));
  }
  log("示例视频 module ", state.moduleInfo ? QVariant(state.moduleInfo->toJson()) : QVariant());
  if (!state.moduleInfo) {
    abortStart();
    return;
  }
  state.waiting = true;
  // Tied to the controller's lifetime, so the delayed load goes with the controller.
  appClock().after(kStartDelayMs, lifetime(), [this] { firstLoad(); });
  Logic::onInit();
}

QJsonObject InspireListLogic::requestBody() const {
  QJsonObject body = InspireFeedListLogic::requestBody();
  body.insert(QStringLiteral("type"), state.moduleInfo ? state.moduleInfo->type : QString());
  return body;
}

void InspireListLogic::readItem(ExploreItem& item) const {
  const QString type = state.moduleInfo ? state.moduleInfo->type : QString();
  // Type "sora" with explore_id "42" gives "inspire-list-sora-42".
  item.heroTag = QStringLiteral("inspire-list-") + type + QLatin1Char('-') + item.explore_id;
}
