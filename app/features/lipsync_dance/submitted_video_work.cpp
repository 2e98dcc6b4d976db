/*
 * Turns the answer to a submission into what the user sees next: a dialog or toast on failure, the
 * new work's page on success. The routes are closed and the mine page shown before the work's page
 * is pushed, so that page ends up on top.
 */
#include "app/features/lipsync_dance/submitted_video_work.h"

#include <QtCore/QJsonObject>

#include "app/backend/api_result.h"
#include "app/core/json.h"
#include "app/core/log.h"
#include "app/core/overlay_host.h"
#include "app/core/router.h"
#include "app/shell/route_helpers.h"
#include "app/widgets/dialogs/warning_dialog.h"

Task<> openSubmittedVideoWork(ApiResult answer, SubmittedVideoWork how, ActionGuard::Hold hold) {
  if (!answer.success) {
    if (answer.code == how.warningCode)
      showWarningDialog(answer.message);
    else
      showToast(answer.message);
    co_return;
  }
  log(how.answerLog, answer.data);
  if (!answer.data.isObject() || !answer.data.toObject().contains(QStringLiteral("works_id"))) co_return;
  VideoWorksInfo work;
  work.works_id = json::text(answer.data.toObject(), QStringLiteral("works_id"));  // a non-text id throws
  work.status = QStringLiteral("0");
  RouteArgs args;
  args.insert(QStringLiteral("artinfo"), QVariant::fromValue(work));
  args.insert(QStringLiteral("module_info"), how.module ? QVariant::fromValue(*how.module) : QVariant());
  args.insert(QStringLiteral("from"), QString());
  closeAllRoutes(how.keepRoutes);
  jumpToMinePage(MineWorksTab::videos);
  if (Router* router = installedRouter()) {
    const QString route = QStringLiteral("/aiVideoDetail");
    // The task is kept instead of awaited on the spot, so the hold can be released before the wait
    // for the page's result, which lasts as long as the page is open.
    Task<QVariant> opened = router->toNamed(route, args);
    hold.release();
    const QVariant back = co_await opened;
    log(how.backLog, back);
  }
}
