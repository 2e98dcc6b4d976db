/*
 * Carries a storyboard submission from its target path to the page of the resulting work.
 * submittedStoryboardWork builds a fresh record from the answer and the local work, and
 * openSubmittedStoryboardWork hands such a record to the detail route. Nothing is kept between the
 * calls; only the wait for the detail page's result runs on after the last one returns.
 */
#include "app/features/storyboard/storyboard_submission.h"

#include <QtCore/QJsonObject>
#include <QtCore/QVariant>

#include "app/core/json.h"
#include "app/core/log.h"
#include "app/core/router.h"
#include "app/shell/route_helpers.h"

namespace {

// The detail page outlives the creation routes, which the route change closed.
Task<> submissionLogDetailReturn(Task<QVariant> route, QString returnLog) {
  // Both parameters are taken by value, because this coroutine stays suspended long after the
  // caller's arguments are gone.
  const QVariant back = co_await route;
  log(returnLog, back.toString());
}

}  // namespace

QString storyboardSubmitPath(const std::optional<ModuleInfo>& module) {
  return module && module->type == QLatin1String("videomix") ? QStringLiteral("/tweetText2Video/submitVideoMix")
                                                              : QStringLiteral("/tweetText2Video/submitText2Video");
}

std::optional<VideoWorksInfo> submittedStoryboardWork(const QJsonValue& data, const VideoWorksInfo& local,
                                                      const QString& xiaoshuoId) {
  if (!data.isObject()) return std::nullopt;
  // A missing key reads as undefined, so it counts as no work just like a JSON null, while a
  // number such as 12 throws below.
  const QJsonValue id = data.toObject().value(QStringLiteral("works_id"));
  if (id.isUndefined() || id.isNull()) return std::nullopt;
  if (!id.isString()) throw JsonTypeError(QStringLiteral("works_id"), "String", id);
  VideoWorksInfo work;
  work.works_id = id.toString();
  work.status = QStringLiteral("0");
  work.xiaoshuo_id = xiaoshuoId;
  work.video_cover_url = local.video_cover_url;
  work.video_width = local.video_width;
  work.video_height = local.video_height;
  work.img_width = local.img_width;
  work.img_height = local.img_height;
  return work;
}

void openSubmittedStoryboardWork(const VideoWorksInfo& work, const std::optional<ModuleInfo>& module,
                                 const QString& returnLog) {
  // Old routes go first, so the detail page opened last lies on top of the mine page.
  closeAllRoutes({QStringLiteral("/toolHistory"), QStringLiteral("/toolGenerate")});
  jumpToMinePage(MineWorksTab::videos);
  RouteArgs args;
  args.insert(QStringLiteral("artinfo"), QVariant::fromValue(work));
  args.insert(QStringLiteral("module_info"), module ? QVariant::fromValue(*module) : QVariant());
  args.insert(QStringLiteral("from"), QStringLiteral("create"));
  if (Router* router = installedRouter())
    submissionLogDetailReturn(router->toNamed(QStringLiteral("/aiVideoDetail"), args), returnLog);
}
