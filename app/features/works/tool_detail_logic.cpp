/*
 * Runs one tool work's page: it loads the work, keeps asking while the work is unfinished, and
 * saves or deletes it. onInit copies the route's arguments into the state and starts the first
 * fetch; each answer goes through onWorkAnswer, which updates the state and then starts, keeps or
 * stops the countdown. The countdown calls back into fetchWork and writeLeftTime, which closes the
 * loop until the work is finished, gone or the page closes. The free functions at the top work out
 * picture sizes, file kinds and source pictures without touching the controller.
 */
#include "app/features/works/tool_detail_logic.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QUrl>
#include <cmath>
#include <exception>

#include "app/backend/api_result.h"
#include "app/backend/dio_api.h"
#include "app/core/json.h"
#include "app/core/log.h"
#include "app/core/overlay_host.h"
#include "app/core/router.h"
#include "app/core/translations.h"
#include "app/core/units.h"
#include "app/features/works/work_delete.h"
#include "app/media/save_flows.h"
#include "app/shell/app_logic.h"
#include "app/shell/route_helpers.h"
#include "app/state/events.h"
#include "app/state/play_records.h"

namespace {

const QString kWorksPath = QStringLiteral("/play/works");
const QString kDeletePath = QStringLiteral("/play/delete");
constexpr double kToolArtMaxUnits = 1024;
constexpr double kToolArtDefaultHeightUnits = 1100;

// The work for log lines: addresses without their signed queries.
QJsonObject toolWorkForLog(const ToolWorksInfo& work) {
  QJsonObject o = work.toJson();
  // Only text fields are rewritten, and only in the JSON copy; the work itself keeps its full
  // addresses.
  for (auto it = o.begin(); it != o.end(); ++it)
    if (it->isString()) *it = addressesForLog(it->toString());
  return o;
}

// A params size read as text and then as a real number; 0 when missing or not a number.
double paramSize(const QJsonObject& params, const char* key) {
  const QJsonValue v = params.value(QLatin1String(key));
  QString text;
  if (v.isString())
    text = v.toString();
  else if (v.isDouble())
    text = QString::number(v.toDouble(), 'g', 17);
  // A number was written with 17 digits above, enough to read the same double back. Text such as "
  // 768 " is trimmed and gives 768, while "abc" or an infinite value gives 0.
  bool ok = false;
  const double d = text.trimmed().toDouble(&ok);
  return ok && std::isfinite(d) ? d : 0;
}

// Returns 0 for empty, unreadable or non-finite text, which toolArtSize takes as an unknown side.
double decimalOf(const QString& text) {
  bool ok = false;
  const double d = text.toDouble(&ok);
  return ok && std::isfinite(d) ? d : 0;
}

// A module of the answer: an object is read, anything else leaves the field as it was.
void readModule(const QJsonObject& data, const char* key, std::optional<ModuleInfo>& into) {
  const QJsonValue v = data.value(QLatin1String(key));
  if (!v.isObject()) return;
  // The field is assigned only once parsing has succeeded, so a module that throws leaves the
  // earlier one in place and the rest of the answer is still read.
  try {
    into = ModuleInfo::fromJson(v.toObject());
  } catch (const std::exception& e) {
    log("Ai工具详情 ", key, " skipped: ", QString::fromUtf8(e.what()));
  }
}

}  // namespace

bool isVideoFile(const QString& pathOrUrl) {
  static const QStringList kExtensions =
      QStringLiteral(".mp4|.avi|.mkv|.mov|.flv|.wmv|.rm|.rmvb|.3gp|.mpeg|.mpg|.webm|.ts")
          .split(u'|');
  // The fragment and query go first, so that their dots and slashes cannot be taken for the
  // file's. "clips/A.MP4?name=x.png" leaves "a.mp4" and counts as video; "v1.mp4/cover" leaves
  // "cover", which has no dot, and does not.
  QString path = pathOrUrl.section(u'#', 0, 0).section(u'?', 0, 0);
  const QString last = path.section(u'/', -1).toLower();
  const qsizetype dot = last.lastIndexOf(u'.');
  if (dot < 0) return false;
  return kExtensions.contains(last.mid(dot));
}

QString realNumberText(double value) {
  // The 1e15 limit keeps the cast to qint64 in range and the whole number exact. A value with a
  // fraction takes the other path: 1024.5 stays "1024.5".
  if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 1e15)
    return QString::number(qint64(value)) + QStringLiteral(".0");
  return QString::number(value, 'g', 17);
}

ToolArtSize toolArtSize(const ToolWorksInfo& work, double baseWidth) {
  const double base = std::min(baseWidth, su(kToolArtMaxUnits));
  const ToolArtSize fallback{QSizeF(base, su(kToolArtDefaultHeightUnits)), false};
  const double w = decimalOf(work.img_width);
  const double h = decimalOf(work.img_height);
  // Also guards the division below. With a base of 500, a 1024 x 1536 work gets a height of 500 *
  // 1536 / 1024 = 750.
  if (w == 0 || h == 0) return fallback;
  const double height = base * h / w;
  // A negative or absurd ratio cannot size the area.
  if (!std::isfinite(height) || height <= 0) return fallback;
  return {QSizeF(base, height), true};
}

QSizeF fitToolMedia(const QSizeF& art, const QSizeF& available) {
  const double a = std::min(available.width(), su(kToolArtMaxUnits));
  const double e = available.height();
  const double w = art.width();
  const double h = art.height();
  if (w <= 0 || h <= 0) return QSizeF(a, e);
  if (w > h) return QSizeF(a, h * a / w);
  // Portrait and square art starts from the full height: 600 x 1200 in 400 x 600 becomes 300 x
  // 600. If that is too wide, the width rules instead: 100 x 100 in 300 x 500 would be 500 wide,
  // so it becomes 300 x 300. Both examples assume the design-unit limit is not reached.
  double width = w * e / h;
  double height = e;
  if (width > a) {
    width = a;
    height = h * a / w;
  }
  return QSizeF(width, height);
}

QStringList toolSourcePictures(const std::optional<QJsonObject>& params) {
  if (!params) return {};
  PlayPostData data;
  try {
    data = PlayPostData::fromWorkParams(*params);
  } catch (const std::exception& e) {
    log("工具详情 source pictures skipped: ", QString::fromUtf8(e.what()));
    return {};
  }
  QStringList pictures = data.image_url.isEmpty() ? data.image_urls : QStringList{data.image_url};
  // Empty entries are dropped, so a caller gets an empty list, not blank pictures, when the params
  // name none.
  pictures.removeAll(QString());
  return pictures;
}

// The arguments are only stored here and applied in onInit. Both countdown callbacks capture this
// controller, which is why onClose closes the countdown.
AiToolDetailLogic::AiToolDetailLogic(std::optional<ToolWorksInfo> artinfo,
                                     std::optional<ModuleInfo> module, std::optional<bool> isBack)
    : app_(AppLogic::ensureRegistered()),
      artinfo_(std::move(artinfo)),
      moduleArg_(std::move(module)),
      isBack_(isBack),
      countdown_([this](double remaining) { writeLeftTime(remaining); },
                 [this](bool restart) { fetchWork(restart); }, QStringLiteral("Ai工具详情")) {}

AiToolDetailLogic::~AiToolDetailLogic() = default;

void AiToolDetailLogic::onInit() {
  if (moduleArg_) {
    state.module = *moduleArg_;
    state.moduleType = moduleArg_->type;
    log("工具详情 init tweet_module: ", moduleArg_->toJson());
  }
  if (isBack_) {
    state.isBack = *isBack_;
    log("工具详情 init isBack: ", state.isBack ? "true" : "false");
  }
  // The work is put into the state before the fetch, because fetchWork takes its id from there.
  // Without a work nothing is requested.
  if (artinfo_) {
    state.work = *artinfo_;
    log("工具详情 init artInfo: ", toolWorkForLog(state.work));
    fetchWork(true);
  }
  Logic::onInit();
}

void AiToolDetailLogic::onClose() { countdown_.close(); }

void AiToolDetailLogic::retryWhileUnfinished() {
  if (!isClosed() && works_status::isUnfinished(state.work.status)) countdown_.scheduleRetry();
}

Task<> AiToolDetailLogic::fetchWork(bool restartCountdown) {
  auto self = guard();
  const QString worksId = state.work.works_id;
  if (worksId.isEmpty()) co_return;
  QJsonObject body;
  body.insert(QStringLiteral("works_id"), worksId);
  const QString path = kWorksPath;
  const ApiResult answer = co_await DioApi::instance()->request(path, body);
  // The page may have closed while the request ran; its late answer must not change the state or
  // start the countdown again.
  if (isClosed()) co_return;
  onWorkAnswer(answer, restartCountdown);
}

void AiToolDetailLogic::onWorkAnswer(const ApiResult& answer, bool restartCountdown) {
  // Cleared before any of the returns below, so a failed answer also ends the loading state.
  state.loading = false;
  if (workIsGone(answer, WorkDeletedEvent{MineWorksTab::imageTools, state.work.works_id, QString()})) {
    log("Ai工具详情 _fetchData gone ", answer.message);
    // A work the back end no longer has is shown as failed. This status also counts as finished,
    // so retryWhileUnfinished would not ask again.
    state.work.status = QString::fromLatin1(works_status::kFailed);
    countdown_.endForGoneWork();
    update();
    return;
  }
  // A failed quiet poll schedules no retry of its own, since the running countdown it belongs to
  // is left untouched.
  if (!answer.success) {
    log("Ai工具详情 _fetchData error ", answer.code, " ", answer.message);
    // A failed poll after the time was up would leave the page at zero for good.
    if (restartCountdown) retryWhileUnfinished();
    return;
  }
  if (!answer.data.isObject()) {
    log("Ai工具详情 _fetchData error data is not an object");
    if (restartCountdown) retryWhileUnfinished();
    return;
  }
  const QJsonObject data = answer.data.toObject();
  // Only the number 1 allows it; the text "1" does not.
  const QJsonValue again = data.value(QStringLiteral("allow_again_submit"));
  state.allowAgain = again.isDouble() && again.toDouble() == 1;
  // The earlier module is kept for comparison, so that moduleType and modulePage are rewritten
  // only when the answer brings a different module.
  const std::optional<ModuleInfo> before = state.module;
  readModule(data, "tweet", state.module);
  if (state.module && state.module != before) {
    state.moduleType = state.module->type;
    state.modulePage = state.module->page;
  }
  readModule(data, "hd_btn", state.hdModule);
  readModule(data, "video_btn", state.videoModule);

  const QJsonValue info = data.value(QStringLiteral("info"));
  // The flag and modules read above stay applied even when the work itself is absent. A missing
  // "info" is not logged, a wrongly typed one is.
  if (!info.isObject()) {
    if (!info.isUndefined()) log("Ai工具详情 _fetchData error info is not an object");
    if (restartCountdown) retryWhileUnfinished();
    return;
  }
  // Copied before state.work is replaced: the cover address and the countdown decision below both
  // need the previous values.
  const ToolWorksInfo old = state.work;
  try {
    // Parsed into a separate object first, so that an exception leaves the shown work whole.
    ToolWorksInfo fresh = ToolWorksInfo::fromJson(info.toObject());
    if (fresh.video_cover_url.isEmpty()) fresh.video_cover_url = old.video_cover_url;
    state.work = std::move(fresh);
  } catch (const std::exception& e) {
    log("Ai工具详情 _fetchData error ", QString::fromUtf8(e.what()));
    if (restartCountdown) retryWhileUnfinished();
    return;
  }
  // Has to follow the replacement of state.work, as it fills gaps in the new record.
  readParams();

  ToolWorksInfo& w = state.work;
  state.done = w.status == QLatin1String(works_status::kDone);
  // A finished work needs neither the ticking countdown nor a retry still waiting from an earlier
  // answer. An unfinished work on a quiet poll matches neither branch, and its countdown runs on.
  if (!works_status::isUnfinished(w.status)) {
    countdown_.stop();
    countdown_.cancelRetry();
  } else if (restartCountdown) {
    // An unchanged waiting time with a known end keeps that end, so the wait does not begin anew.
    // If the end is 400 seconds away and waiting_time still says 600, the page goes on from 400.
    if (w.waiting_time == old.waiting_time && old.waiting_end_time != 0) {
      countdown_.setEndTime(old.waiting_end_time);
      startCountdown();
    } else if (countdown_.setEndFromWaiting(w.waiting_time)) {
      startCountdown();
    } else {
      // No countdown for a waiting time that is no whole number: the page asks again later.
      log("Ai工具详情 _createCutdown waiting_time is not whole: ", w.waiting_time);
      countdown_.stop();
      countdown_.scheduleRetry();
    }
  }
  update();
}

void AiToolDetailLogic::readParams() {
  ToolWorksInfo& w = state.work;
  // Empty or unreadable params leave state.params as an earlier answer set it.
  if (w.params.isEmpty()) return;
  QJsonParseError error;
  const QJsonDocument doc = QJsonDocument::fromJson(w.params.toUtf8(), &error);
  if (error.error != QJsonParseError::NoError || !doc.isObject()) {
    log("Ai工具详情 解析 param 失败: ",
        error.error != QJsonParseError::NoError ? error.errorString() : QStringLiteral("not a map"));
    return;
  }
  state.params = doc.object();
  const double width = paramSize(*state.params, "image_width");
  const double height = paramSize(*state.params, "image_height");
  if (width > 0) {
    // Sizes from the params only fill empty fields; those the record brings win. Each side is
    // handled alone, and "768" in the params becomes "768.0" in the record.
    if (w.img_width.isEmpty()) w.img_width = realNumberText(width);
    if (w.video_width.isEmpty()) w.video_width = realNumberText(width);
  }
  if (height > 0) {
    if (w.img_height.isEmpty()) w.img_height = realNumberText(height);
    if (w.video_height.isEmpty()) w.video_height = realNumberText(height);
  }
}

void AiToolDetailLogic::startCountdown() { countdown_.start(); }

double AiToolDetailLogic::updateLeftTime() { return countdown_.updateLeftTime(); }

void AiToolDetailLogic::writeLeftTime(double remaining) {
  // Fractions are cut, not rounded: 3725.8 seconds gives 1 hour, (3725.8 - 3600) / 60 = 2 minutes
  // and 5 seconds. Hours are left out at 0, but minutes and seconds are written even then.
  const qint64 hours = qint64(remaining / 3600);
  const qint64 minutes = qint64((remaining - double(hours) * 3600) / 60);
  const qint64 seconds = qint64(std::fmod(remaining, 60.0));
  QString text = tr_("aivideo_lefttime_title");
  if (hours > 0) text += QStringLiteral(" %1 %2").arg(hours).arg(tr_("aivideo_lefttime_unit_h"));
  text += QStringLiteral(" %1 %2").arg(minutes).arg(tr_("aivideo_lefttime_unit_m"));
  text += QStringLiteral(" %1 %2").arg(seconds).arg(tr_("aivideo_lefttime_unit_s"));
  state.leftTime.set(text);
}

QString AiToolDetailLogic::saveAddress() const {
  const ToolWorksInfo& w = state.work;
  return w.download_works_url.isEmpty() ? w.works_url : w.download_works_url;
}

Task<bool> AiToolDetailLogic::saveWork() {
  auto self = guard();
  const QString address = saveAddress();
  log("工具详情 saveWork ", addressForLog(address));
  if (address.isEmpty()) co_return false;
  // The hold is a local of the coroutine, so it lasts through the awaits below. A second press
  // meanwhile gets no hold and returns false.
  auto hold = saving_.tryStart();
  if (!hold) co_return false;
  // A back-end text saves only as a web address; anything else is refused before the
  // save-as dialog would ask for a name.
  if (!address.startsWith(QLatin1String("https://")) && !address.startsWith(QLatin1String("http://"))) {
    log("工具详情 saveWork refused ", addressForLog(address));
    co_return false;
  }
  // The address decides the kind of save by its extension, whatever the record's other fields say.
  if (isVideoFile(address)) {
    const bool saved = co_await saveVideo(address);
    co_return saved;
  }
  const bool saved = co_await saveMedia(address);
  co_return saved;
}

Task<bool> AiToolDetailLogic::deleteWork() {
  auto self = guard();
  // One copy of the id serves the request and the deletion event, so both name the same work even
  // if state.work changes during the await.
  const QString worksId = state.work.works_id;
  if (worksId.isEmpty()) co_return false;
  auto hold = deleting_.tryStart();
  if (!hold) co_return false;
  QJsonObject body;
  body.insert(QStringLiteral("works_ids"), worksId);
  const WorkDeletedEvent gone{MineWorksTab::imageTools, worksId, QString()};
  const bool deleted = co_await deleteWorkAndClose(self, kDeletePath, body, QStringLiteral("工具详情"), gone);
  // Runs only after a successful deletion; a refused one leaves the user where they are.
  if (deleted) jumpToMinePage(MineWorksTab::imageTools);
  co_return deleted;
}
