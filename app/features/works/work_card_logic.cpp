/*
 * Counts an unfinished work's wait down and polls the back end until the work ends. start() fixes
 * an absolute end time and createCutdown() runs a repeating timer against it. Each tick rewrites
 * the remaining-time text and may call fetchData(), whose answer either stops the timers or starts
 * a new countdown. The view count and detached_ keep an answer that arrives after the last card
 * has gone from starting timers again. The four kinds at the end supply their poll path, registry
 * tag and the fields a poll must not overwrite.
 */
#include "app/features/works/work_card_logic.h"

#include <cmath>
#include <exception>

#include "app/backend/dio_api.h"
#include "app/core/clock.h"
#include "app/core/log.h"
#include "app/core/translations.h"
#include "app/features/works/work_delete.h"

namespace {

// The whole seconds of a waiting-time text; nullopt when it is not a whole number.
std::optional<qint64> wholeSeconds(const QString& text) {
  // "90" gives 90, while "" and "12.5" leave ok false and give nullopt. Callers then fall back to
  // kRetrySeconds.
  bool ok = false;
  const qint64 v = text.toLongLong(&ok);
  if (!ok) return std::nullopt;
  return v;
}

}  // namespace

WorkCardLogic::WorkCardLogic(WorkCardKind kind) : kind_(std::move(kind)) {}

WorkCardLogic::~WorkCardLogic() = default;

void WorkCardLogic::onClose() { cancelTimers(); }

void WorkCardLogic::attachView() {
  ++views_;
  detached_ = false;
}

void WorkCardLogic::detachView() {
  // With two views on one controller the first detach only takes the count from 2 to 1 and the
  // countdown goes on. The guard keeps an extra detach from making the count negative.
  if (views_ > 0) --views_;
  if (views_ == 0) {
    detached_ = true;
    cancelTimers();
  }
}

void WorkCardLogic::cancelTimers() {
  timer_.release();
  retry_.release();
}

void WorkCardLogic::start() {
  detached_ = false;
  const Snapshot w = snapshot();
  WorkCardStateBase& s = cardState();
  if (!works_status::isUnfinished(w.status)) {
    s.leftTime.set(QString());
    return;
  }
  // Signed queries of the work's addresses stay out of the log.
  if (!kind_.initLog.isEmpty()) log(kind_.initLog, addressesForLog(logdetail::piece(workJson())));
  // A known end time wins, so a card built again continues the same countdown. Zero means that
  // none is known.
  if (w.waitingEndTime != 0) {
    s.endTime = w.waitingEndTime;
  } else {
    // A waiting time that is not a whole number counts a short wait and asks again.
    const auto seconds = wholeSeconds(w.waitingTime);
    s.endTime = worksNow() + double(seconds.value_or(kRetrySeconds));
  }
  createCutdown();
}

double WorkCardLogic::updateLeftTime() {
  WorkCardStateBase& s = cardState();
  // Worked out from the clock, not by subtracting one per tick, so late ticks cause no drift.
  // 3725.4 seconds remaining give 1 hour, 2 minutes and 5 seconds; below an hour the hour part is
  // left out, but zero minutes are still shown.
  double remaining = s.endTime - worksNow();
  if (remaining <= 0) remaining = 0;
  const qint64 hours = qint64(remaining / 3600);
  const qint64 minutes = qint64((remaining - double(hours) * 3600) / 60);
  const qint64 seconds = qint64(std::fmod(remaining, 60.0));
  QString text = tr_("aivideo_lefttime_title");
  if (hours > 0) text += QStringLiteral(" %1 %2").arg(hours).arg(tr_("aivideo_lefttime_unit_h"));
  text += QStringLiteral(" %1 %2").arg(minutes).arg(tr_("aivideo_lefttime_unit_m"));
  text += QStringLiteral(" %1 %2").arg(seconds).arg(tr_("aivideo_lefttime_unit_s"));
  s.leftTime.set(text);
  return remaining;
}

void WorkCardLogic::createCutdown() {
  try {
    // A restart must drop the old timer and any pending retry first, so that one countdown runs at
    // a time. The text is written at once because the first tick comes a second later.
    cancelTimers();
    updateLeftTime();
    ticks_ = 0;
    appClock().every(kTickMs, timer_, [this] { tick(); });
  } catch (const std::exception& e) {
    log(kind_.cutdownErrorLog, QString::fromUtf8(e.what()));
  }
}

void WorkCardLogic::tick() {
  const double remaining = updateLeftTime();
  ++ticks_;
  // The count reaches 6 on the sixth tick, polls and starts again from 0. While polling is off it
  // keeps growing, so a card that becomes visible after a long time polls on its next tick.
  if (ticks_ > kQuietPollAfterTicks && cardState().polling) {
    fetchData(false);
    ticks_ = 0;
    // When the wait ends on this same tick, the next tick makes the time-up poll. The other kinds
    // go on and can send both polls in one tick.
    if (kind_.quietPollEndsTick) return;
  }
  if (remaining <= 0) {
    // Stopped before asking, or each later tick would send another time-up poll. The answer or a
    // retry starts things again.
    timer_.release();
    fetchData(true);
  }
}

void WorkCardLogic::scheduleRetry() {
  // Reached after an await, when the last view may have gone or the controller may have closed.
  if (detached_ || isClosed()) return;
  retry_.release();
  appClock().after(kRetrySeconds * 1000, retry_, [this] { fetchData(true); });
}

Task<> WorkCardLogic::fetchData(bool restartCountdown) {
  auto self = guard();
  const Snapshot before = snapshot();
  // Without an id there is nothing to ask for, and no retry is set.
  if (before.worksId.isEmpty()) co_return;
  const QJsonObject body = pollBody();
  const QString path = kind_.pollPath;
  const ApiResult answer = co_await DioApi::instance()->request(path, body);
  if (isClosed()) co_return;

  const QJsonValue info =
      answer.data.isObject() ? answer.data.toObject().value(QStringLiteral("info")) : QJsonValue();
  // This check also fires the deletion event, with the ids read before the request.
  if (workIsGone(answer, WorkDeletedEvent{kind_.list, before.worksId, before.detailId})) {
    // Deleted elsewhere: its lists have dropped it; the card asks no more.
    log(kind_.fetchErrorLog, answer.message);
    cancelTimers();
    co_return;
  }
  // A success without an `info` object counts as a failure too. After a failed quiet poll the
  // running countdown simply goes on to the next one.
  if (!answer.success || !info.isObject()) {
    if (!answer.success) log(kind_.fetchErrorLog, answer.message);
    // A failed time-up poll asks again a little later instead of leaving the card at 0.
    if (restartCountdown) scheduleRetry();
    co_return;
  }

  // Tells a record that could not be applied, which is worth another time-up poll, from an error
  // after the record was already replaced.
  bool applied = false;
  try {
    const Snapshot old = snapshot();
    applyInfo(info.toObject());
    applied = true;
    const Snapshot fresh = snapshot();
    WorkCardStateBase& s = cardState();
    if (!works_status::isUnfinished(fresh.status)) {
      cancelTimers();
      s.leftTime.set(QString());
    } else if (restartCountdown && !detached_) {
      // An unchanged waiting time keeps the known end, so the wait is not counted afresh. If that
      // end has passed, the text stays at zero and the next tick polls again; a changed "90"
      // counts 90 seconds from now.
      if (fresh.waitingTime == old.waitingTime && old.waitingEndTime != 0) {
        s.endTime = old.waitingEndTime;
      } else {
        const auto seconds = wholeSeconds(fresh.waitingTime);
        if (!seconds) log(kind_.fetchErrorLog, "waiting_time not whole: ", fresh.waitingTime);
        s.endTime = worksNow() + double(seconds.value_or(kRetrySeconds));
      }
      createCutdown();
    }
    update();
  } catch (const std::exception& e) {
    log(kind_.fetchErrorLog, QString::fromUtf8(e.what()));
    if (restartCountdown && !applied) scheduleRetry();
  }
}

// ---- the four kinds

ToolCardLogic::ToolCardLogic()
    : WorkCardLogicOf({QStringLiteral("/play/works"), MineWorksTab::imageTools, QStringLiteral("工具列表 init "),
                       QStringLiteral("工具列表 _fetchData error "),
                       QStringLiteral("工具列表 _createCutdown "), true}) {}

// Status and waiting time are part of the tag, so a change in either makes rebind() start the card
// again.
QString ToolCardLogic::cardTag(const ToolWorksInfo& w, const QString& source) {
  return QStringLiteral("aitool-") + w.works_id + u'-' + w.status + u'-' + w.waiting_time + u'-' +
         source;
}

// The polled record replaces the old one whole, so these fields are carried over whatever the
// answer holds.
void ToolCardLogic::keepFields(const ToolWorksInfo& old, ToolWorksInfo& fresh) const {
  fresh.tweet_title = old.tweet_title;
  fresh.create_time = old.create_time;
}

MusicCardLogic::MusicCardLogic()
    : WorkCardLogicOf({QStringLiteral("/music/works"), MineWorksTab::music, QStringLiteral("MusicCardLogic init "),
                       QStringLiteral("MusicCardLogic _fetchData error "),
                       QStringLiteral("MusicCardLogic _createCutdown "), false}) {}

QString MusicCardLogic::cardTag(const MusicWorksInfo& w, const QString& source) {
  return QStringLiteral("music-") + w.works_id + u'-' + w.status + u'-' + w.waiting_time + u'-' +
         source;
}

QJsonObject MusicCardLogic::pollBody() const {
  QJsonObject body;
  body.insert(QStringLiteral("works_id"), state.work.works_id);
  body.insert(QStringLiteral("detail_id"), state.work.detail_id);
  return body;
}

PicCardLogic::PicCardLogic()
    : WorkCardLogicOf({QStringLiteral("/draw/worksInfo"), MineWorksTab::paintings, QString(),
                       QStringLiteral("PicCardLogic _fetchData error "),
                       QStringLiteral("PicCardLogic _createCutdown "), false}) {}

// Uses the picture's address in place of the waiting time, so a new waiting time alone does not
// change the tag.
QString PicCardLogic::cardTag(const PaintWorksInfo& w, const QString& source) {
  return QStringLiteral("art-") + w.works_id + u'-' + w.status + u'-' + source + u'-' + w.works_url;
}

void PicCardLogic::keepFields(const PaintWorksInfo& old, PaintWorksInfo& fresh) const {
  fresh.title = old.title;
  fresh.create_time = old.create_time;
}

VideoCardLogic::VideoCardLogic()
    : WorkCardLogicOf({QStringLiteral("/tweet/worksInfo"), MineWorksTab::videos, QStringLiteral("VideoCardLogic init "),
                       QString(), QString(), false}) {}

QString VideoCardLogic::cardTag(const VideoWorksInfo& w, const QString& source) {
  return QStringLiteral("video-") + w.works_id + u'-' + w.status + u'-' + w.waiting_time + u'-' +
         source;
}

void VideoCardLogic::keepFields(const VideoWorksInfo& old, VideoWorksInfo& fresh) const {
  fresh.module_title = old.module_title;
  fresh.create_time = old.create_time;
}
