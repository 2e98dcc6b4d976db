/*
 * Posts a work's deletion and closes its page, and recognises a poll answer saying the work no
 * longer exists; both paths fire WorkDeletedEvent, which makes the lists drop it.
 */
#include "app/features/works/work_delete.h"

#include <QtCore/QVariant>

#include "app/backend/api_result.h"
#include "app/backend/dio_api.h"
#include "app/core/event_bus.h"
#include "app/core/log.h"
#include "app/core/logic.h"
#include "app/core/overlay_host.h"
#include "app/core/router.h"

// The parameters are taken by value because they are used after the await, when the caller's own
// may be gone.
Task<bool> deleteWorkAndClose(std::shared_ptr<Logic> owner, QString path, QJsonObject body,
                              QString logPrefix, WorkDeletedEvent deleted) {
  const ApiResult answer = co_await DioApi::instance()->request(path, body);
  if (!answer.success) {
    showToast(answer.message);
    co_return false;
  }
  log(logPrefix, " deleteWork ", deleted.worksId);
  appEventBus().fire(deleted);
  if (Router* r = installedRouter()) {
    const QVariant result(QStringLiteral("delete"));
    const RouteId route = owner->routeId();
    if (route != 0 && r->hasRoute(route))
      r->removeRoute(route, result);
    else
      r->back(result);
  }
  co_return true;
}

bool workIsGone(const ApiResult& answer, const WorkDeletedEvent& gone) {
  // The code counts only on a failed answer.
  if (answer.success || answer.code != kWorkGoneCode) return false;
  appEventBus().fire(gone);
  return true;
}
