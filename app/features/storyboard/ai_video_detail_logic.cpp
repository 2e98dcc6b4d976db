/*
 * Loads one video work for its detail page and keeps it current while the work is unfinished.
 * onInit copies the page's arguments into the state and starts the first fetch, whose answer
 * applyWorksInfo merges into the state before it sets or stops the countdown. The countdown in
 * turn writes the remaining time and calls fetchWorksInfo again, so polling runs in a loop until
 * the status is final, the work is gone or the page closes. Requests are coroutines, and the page
 * can close while one waits, so the fetches check isClosed() before touching the state.
 */
#include "app/features/storyboard/ai_video_detail_logic.h"

#include <QtCore/QJsonArray>
#include <cmath>
#include <exception>

#include "app/backend/api_result.h"
#include "app/backend/dio_api.h"
#include "app/core/json.h"
#include "app/core/log.h"
#include "app/core/translations.h"
#include "app/features/works/work_delete.h"
#include "app/features/works/xingtu_task_lookup.h"
#include "app/shell/app_logic.h"
#include "app/shell/route_helpers.h"

namespace {

// A record for log lines: addresses without their signed queries.
QJsonObject videoDetailForLog(QJsonObject o) {
  // The object is a copy, so rewriting its strings leaves the caller's record unchanged.
  for (auto it = o.begin(); it != o.end(); ++it)
    if (it->isString()) *it = addressesForLog(it->toString());
  return o;
}

// A missing value and the boolean true count as not one.
bool isNumberOne(const QJsonValue& v) { return v.isDouble() && v.toDouble() == 1; }

}  // namespace

AiVideoDetailLogic::AiVideoDetailLogic(std::optional<VideoWorksInfo> artinfo,
                                       std::optional<ModuleInfo> module, std::optional<QString> from,
                                       std::optional<bool> isBack)
    : app_(AppLogic::ensureRegistered()),
      artinfo_(std::move(artinfo)),
      moduleArg_(std::move(module)),
      fromArg_(std::move(from)),
      isBackArg_(isBack),
      countdown_([this](double remaining) { state.leftTime.set(leftTimeText(remaining)); },
                 [this](bool restart) { fetchWorksInfo(restart); }, QStringLiteral("AVDL")) {}

AiVideoDetailLogic::~AiVideoDetailLogic() = default;

// An argument that was not given leaves its state field as it was. The work must be in the state
// before start(), which reads works_id from there; without a work nothing is fetched.
void AiVideoDetailLogic::onInit() {
  if (fromArg_) {
    state.from = *fromArg_;
    log("AVDL init from: ", state.from);
  }
  if (moduleArg_) {
    state.module = *moduleArg_;
    state.moduleType = moduleArg_->type;
    log("AVDL init tweet_module: ", moduleArg_->toJson());
  }
  if (isBackArg_) {
    state.isBack = *isBackArg_;
    log("AVDL init isBack: ", state.isBack ? "true" : "false");
  }
  if (artinfo_) {
    state.work = *artinfo_;
    log("AVDL init artInfo: ", videoDetailForLog(state.work.toJson()));
    start();
  }
  Logic::onInit();
}

// The countdown, its polls and any retry end with the page: a closed page asks nothing more.
void AiVideoDetailLogic::onClose() { countdown_.close(); }

Task<> AiVideoDetailLogic::start() {
  auto self = guard();
  Task<> fetch = fetchWorksInfo(true);
  co_await fetch;
  if (isClosed()) co_return;
  // Runs after the fetch because xiaoshuo_id is read from the work, which the answer may have
  // replaced.
  Task<> lookup = fetchXingtuTask();
  co_await lookup;
}

Task<> AiVideoDetailLogic::fetchXingtuTask() {
  auto self = guard();
  const QString id = state.work.xiaoshuo_id;
  // An id of "0" is treated like an empty one: there is no task to look up.
  if (id.isEmpty() || id == QLatin1String("0")) co_return;
  std::optional<XingtuTask> task = co_await fetchXingtuTaskDetail(id);
  if (!task || isClosed()) co_return;
  state.xingtuTask = std::move(task);
  update();
}

void AiVideoDetailLogic::retryWhileUnfinished() {
  if (!isClosed() && works_status::isUnfinished(state.work.status)) countdown_.scheduleRetry();
}

// With restartCountdown set, this fetch is responsible for what follows: it starts the countdown
// again or schedules a retry. Without it, a failed poll changes nothing and an unfinished work
// leaves the countdown as it is.
Task<> AiVideoDetailLogic::fetchWorksInfo(bool restartCountdown) {
  auto self = guard();
  const QString worksId = state.work.works_id;
  if (worksId.isEmpty()) co_return;
  QJsonObject body;
  body.insert(QStringLiteral("works_id"), worksId);
  const ApiResult answer =
      co_await DioApi::instance()->request(QStringLiteral("/tweet/worksInfo"), body);
  if (isClosed()) co_return;
  // Checked before the general failure, since a work that is gone must end the polling instead of
  // being retried.
  if (workIsGone(answer, WorkDeletedEvent{MineWorksTab::videos, worksId, QString()})) {
    log("AVDL _fetchData gone ", answer.message);
    state.work.status = QString::fromLatin1(works_status::kFailed);
    countdown_.endForGoneWork();
    update();
    co_return;
  }
  if (!answer.success) {
    // A failed poll at time-up would leave the page at zero for good.
    if (restartCountdown) retryWhileUnfinished();
    co_return;
  }
  applyWorksInfo(answer.data, restartCountdown);
}

// Type errors thrown here are caught at the end, logged and, on a restart, followed by a retry
// while the work is unfinished. Fields set before the error keep their new values.
void AiVideoDetailLogic::applyWorksInfo(const QJsonValue& dataValue, bool restart) {
  try {
    if (!dataValue.isObject()) throw JsonTypeError(QStringLiteral("data"), "map", dataValue);
    const QJsonObject data = dataValue.toObject();
    // Only the number 1 allows them; the text "1" does not.
    state.allowModify = isNumberOne(data.value(QStringLiteral("allow_modify")));
    state.allowAgain = isNumberOne(data.value(QStringLiteral("allow_again_submit")));

    const QJsonValue params = data.value(QStringLiteral("params"));
    if (params.isObject()) state.params = params.toObject();

    const QJsonValue module = data.value(QStringLiteral("tweet_module"));
    // A missing module or an array keeps the present one; null or a plain value is an error.
    if (!module.isUndefined() && !module.isArray()) {
      if (!module.isObject()) throw JsonTypeError(QStringLiteral("tweet_module"), "map", module);
      state.module = ModuleInfo::fromJson(module.toObject());
      // The first type found wins: the page's argument, then the module's, then the work's own.
      if (state.moduleType.isEmpty()) state.moduleType = state.module->type;
    }

    const QJsonValue info = data.value(QStringLiteral("info"));
    if (info.isUndefined()) {
      // Without a record the status already held decides whether to ask again.
      if (restart) retryWhileUnfinished();
      return;
    }
    if (!info.isObject()) throw JsonTypeError(QStringLiteral("info"), "map", info);

    // Copied before the record is replaced, because the cover and the waiting times are still
    // compared with the old values below.
    const VideoWorksInfo old = state.work;
    VideoWorksInfo fresh = VideoWorksInfo::fromJson(info.toObject());
    if (fresh.video_cover_url.isEmpty()) fresh.video_cover_url = old.video_cover_url;
    state.work = std::move(fresh);
    const VideoWorksInfo& w = state.work;
    if (state.moduleType.isEmpty()) state.moduleType = w.type;
    state.done = w.status == QLatin1String(works_status::kDone);
    state.textVideo = AVTCPostData::fromJson(info.toObject());

    if (!works_status::isUnfinished(w.status)) {
      countdown_.stop();
      countdown_.cancelRetry();
    } else if (restart) {
      // An unchanged waiting time keeps the end already known; 0 means none is known yet. If the
      // wait is still 600 and the old end is 200 seconds away, the countdown goes on from 200 and
      // does not jump back to 600.
      if (w.waiting_time == old.waiting_time && old.waiting_end_time != 0) {
        countdown_.setEndTime(old.waiting_end_time);
      } else if (!countdown_.setEndFromWaiting(w.waiting_time)) {
        countdown_.stop();
        // state.work already holds the new, unfinished record here, so the catch below schedules a
        // retry.
        throw JsonTypeError(QStringLiteral("waiting_time '%1' is not a whole number").arg(w.waiting_time));
      }
      // The end time has to be set before the countdown starts.
      createCountdown();
    }
    update();
  } catch (const std::exception& e) {
    log("AVDL _fetchData error ", QString::fromUtf8(e.what()));
    if (restart) retryWhileUnfinished();
  }
}

void AiVideoDetailLogic::createCountdown() { countdown_.start(); }

double AiVideoDetailLogic::updateLeftTime() { return countdown_.updateLeftTime(); }

QString AiVideoDetailLogic::leftTimeText(double left) {
  // Written as a negated test so that NaN becomes 0 as well as negative values.
  if (!(left > 0)) left = 0;
  // Fractions are cut, not rounded: 3725.9 gives 1 hour, 2 minutes and 5 seconds. Hours are left
  // out at 0 while minutes and seconds stay, so 59.9 shows 0 minutes and 59 seconds.
  const qint64 hours = qint64(left / 3600);
  const qint64 minutes = qint64((left - double(hours) * 3600) / 60);
  const qint64 seconds = qint64(std::fmod(left, 60.0));
  QString text = tr_("aivideo_lefttime_title");
  if (hours > 0) text += QStringLiteral(" %1 %2").arg(hours).arg(tr_("aivideo_lefttime_unit_h"));
  text += QStringLiteral(" %1 %2").arg(minutes).arg(tr_("aivideo_lefttime_unit_m"));
  text += QStringLiteral(" %1 %2").arg(seconds).arg(tr_("aivideo_lefttime_unit_s"));
  return text;
}

Task<bool> AiVideoDetailLogic::deleteWork() {
  auto self = guard();
  const QString worksId = state.work.works_id;
  if (worksId.isEmpty()) co_return false;
  // The hold lasts until this coroutine ends, so a second tap during the request returns false
  // without sending another.
  ActionGuard::Hold hold = deleting_.tryStart();
  if (!hold) co_return false;
  QJsonObject body;
  body.insert(QStringLiteral("works_ids"), worksId);
  const WorkDeletedEvent gone{MineWorksTab::videos, worksId, QString()};
  const bool deleted = co_await deleteWorkAndClose(self, QStringLiteral("/tweet/delWorks"), body, QStringLiteral("AVDL"), gone);
  // Jumps to the videos tab only after a successful delete; otherwise the caller just gets false.
  if (deleted) jumpToMinePage(MineWorksTab::videos);
  co_return deleted;
}
