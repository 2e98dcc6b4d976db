/*
 * Runs the detail of one task: it starts from the task the route brought, loads the works made for
 * it, then a newer copy of the task, and shows both with a single update at the end. From there
 * the user's choice either opens a creation page filled from the task or opens the task's link.
 * Failed loads leave the earlier state in place.
 */
#include "app/features/xingtu/xingtu_task_detail_logic.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <exception>

#include "app/backend/dio_api.h"
#include "app/core/json.h"
#include "app/core/log.h"
#include "app/core/translations.h"
#include "app/features/inspiration/module_open.h"
#include "app/features/works/xingtu_task_lookup.h"
#include "app/shell/route_helpers.h"
#include "app/state/storyboard_records.h"

namespace {

// The type names everything else: "videomix" gives the keys dialog_xingtu_create_videomix and
// dialog_xingtu_create_videomix_desc and a picture ending in videomix.png, so a new type needs all
// three.
ModuleInfo xingtuCreateOption(const char* type) {
  ModuleInfo m;
  m.type = QString::fromLatin1(type);
  m.title = tr_(QStringLiteral("dialog_xingtu_create_") + m.type);
  m.desc = tr_(QStringLiteral("dialog_xingtu_create_") + m.type + QStringLiteral("_desc"));
  m.background_icon = QStringLiteral("assets/images/vindera_dialog_xingtu_create_") + m.type + QStringLiteral(".png");
  return m;
}

}  // namespace

XingtuTaskDetailLogic::XingtuTaskDetailLogic(std::optional<XingtuTask> task) {
  state.createOptions = {xingtuCreateOption("text2video"), xingtuCreateOption("videomix")};
  if (task) state.task = *task;
}

void XingtuTaskDetailLogic::onInit() {
  loadData();
  Logic::onInit();
}

Task<> XingtuTaskDetailLogic::loadData() {
  auto self = guard();
  co_await fetchWorks();
  const std::optional<XingtuTask> latest = co_await fetchXingtuTaskDetail(state.task.xiaoshuo_id);
  // Without an answer the route's task stays on show; loading ends either way, so the page cannot
  // stay in its waiting state.
  if (latest) state.task = *latest;
  state.loading = false;
  update();
}

Task<> XingtuTaskDetailLogic::fetchWorks() {
  auto self = guard();
  if (state.task.xiaoshuo_id.isEmpty()) co_return;
  const QJsonObject body{{QStringLiteral("xiaoshuo_id"), state.task.xiaoshuo_id}};
  const ApiResult r = co_await DioApi::instance()->request(QStringLiteral("/tweetXiaoShuo/myTweet"), body);
  if (!r.success) co_return;
  try {
    if (!r.data.isObject()) throw JsonTypeError(QStringLiteral("data"), "map", r.data);
    const QJsonValue list = r.data.toObject().value(QStringLiteral("list"));
    if (!list.isArray()) co_return;
    QList<VideoWorksInfo> works;
    for (const QJsonValue& v : list.toArray()) {
      if (!v.isObject()) throw JsonTypeError(QStringLiteral("list[]"), "map", v);
      VideoWorksInfo work = VideoWorksInfo::fromJson(v.toObject());
      // A work the back end has not given a status yet: done when it has a cover.
      if (work.status.isEmpty()) work.status = work.video_cover_url.isEmpty() ? QStringLiteral("0") : QStringLiteral("2");
      works.append(work);
    }
    // Reached only when each entry was read: one bad entry throws, and the earlier works and their
    // revision stay as they were.
    state.works = works;
    ++state.worksRevision;
  } catch (const std::exception& e) {
    log("XingtuTaskDetail fetchVideoList error ", QString::fromUtf8(e.what()));
  }
}

void XingtuTaskDetailLogic::startCreation(const ModuleInfo& option) {
  closeAllRoutes();
  auto post = std::make_shared<AVTCPostData>();
  post->text = state.task.xiaoshuo_content;
  post->xiaoshuo_id = state.task.xiaoshuo_id;
  jumpToTextVideoCreate(option, {}, textVideoHeroTag(option.type, state.task.xiaoshuo_id), post);
}

Task<> XingtuTaskDetailLogic::release() {
  auto self = guard();
  if (state.task.isEnded()) co_return;
  // A second tap while the link is still being opened gets no hold and returns; the hold ends with
  // this coroutine.
  ActionGuard::Hold hold = releasing_.tryStart();
  if (!hold) co_return;
  co_await openXingtuTaskLink(state.task.task_url);
}
