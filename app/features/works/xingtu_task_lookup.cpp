/*
 * Fetches the task behind a work and opens a task's link. The lookup folds each kind of unusable
 * answer into an empty optional, so a caller has one case to handle. Opening asks first whether
 * the link can be launched and then launches it, and either refusal ends in the same toast and
 * false.
 */
#include "app/features/works/xingtu_task_lookup.h"

#include <QtCore/QJsonObject>
#include <exception>

#include "app/backend/api_result.h"
#include "app/backend/dio_api.h"
#include "app/core/json.h"
#include "app/core/log.h"
#include "app/core/overlay_host.h"
#include "app/core/translations.h"
#include "app/shell/external_link.h"

namespace {

std::optional<XingtuTask> readTaskDetail(const ApiResult& answer) {
  if (!answer.success || !answer.data.isObject()) return std::nullopt;
  const QJsonValue detail = answer.data.toObject().value(QLatin1String("detail"));
  if (detail.isUndefined() || detail.isNull()) return std::nullopt;
  try {
    // Thrown to the catch below, so a detail of the wrong type is logged and dropped like a record
    // fromJson refuses.
    if (!detail.isObject()) throw JsonTypeError(QStringLiteral("detail"), "map", detail);
    XingtuTask task = XingtuTask::fromJson(detail.toObject());
    normalizeXingtuTask(task);
    return task;
  } catch (const std::exception& e) {
    log("XingtuTaskDetail _fetchData error ", QString::fromUtf8(e.what()));
    return std::nullopt;
  }
}

}  // namespace

// The id is taken by value because the coroutine still needs its own copy if the caller's string
// goes away while it is suspended.
Task<std::optional<XingtuTask>> fetchXingtuTaskDetail(QString xiaoshuoId) {
  if (xiaoshuoId.isEmpty()) co_return std::nullopt;
  QJsonObject body;
  body.insert(QStringLiteral("xiaoshuo_id"), xiaoshuoId);
  const ApiResult answer =
      co_await DioApi::instance()->request(QStringLiteral("/tweetXiaoShuo/taskDetail"), body);
  co_return readTaskDetail(answer);
}

Task<bool> openXingtuTaskLink(QString taskUrl) {
  // A back-end text: a "file:" or custom-scheme link is refused before the launcher sees it,
  // and a link the launcher says it cannot open is not handed to it.
  const bool canLaunch = co_await canLaunchExternalLink(taskUrl);
  if (!canLaunch) {
    showToast(tr_("global_not_installed_douyin"));
    co_return false;
  }
  const LinkLaunch launched = co_await launchExternalLink(taskUrl, QStringLiteral("星图任务"));
  // A positive check does not guarantee the launch, so the outcome is tested again and only opened
  // counts as success.
  if (launched == LinkLaunch::opened) co_return true;
  showToast(tr_("global_not_installed_douyin"));
  co_return false;
}
