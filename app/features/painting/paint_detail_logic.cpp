/*
 * Keeps one painting work's state current and carries out its save and delete requests. onInit
 * copies the route's work into state, and fetchInfo then asks the backend with the id found there.
 * Each usable answer replaces state.info, and its status decides whether countdown_ stops or
 * starts again. The countdown calls back into writeLeftTime and fetchInfo, which closes the
 * polling loop until the work ends or the logic closes. saveWork and deleteWork read the same
 * state, each behind a guard of its own.
 */
#include "app/features/painting/paint_detail_logic.h"

#include <QtCore/QJsonObject>
#include <cmath>
#include <exception>

#include "app/backend/dio_api.h"
#include "app/core/clock.h"
#include "app/core/log.h"
#include "app/core/overlay_host.h"
#include "app/core/router.h"
#include "app/core/translations.h"
#include "app/features/works/work_delete.h"
#include "app/media/save_flows.h"
#include "app/shell/app_logic.h"

namespace {

const QString kInfoPath = QStringLiteral("/draw/worksInfo");
const QString kDeletePath = QStringLiteral("/draw/delWorks");

// Anything other than these three, an empty or unknown status included, counts as still being
// made, so retries go on for it.
bool isFinal(const QString& status) {
  return status == QLatin1String(works_status::kDone) ||
         status == QLatin1String(works_status::kFailed) ||
         status == QLatin1String(works_status::kRefused);
}

// A module key of the answer: read when it is an object, left as it was otherwise.
void readModule(const QJsonObject& data, const char* key, std::optional<ModuleInfo>& into) {
  // A module taken from an earlier answer therefore survives a later one that lacks the key or
  // holds null there.
  const QJsonValue v = data.value(QLatin1String(key));
  if (v.isObject()) into = ModuleInfo::fromJson(v.toObject());
}

}  // namespace

// Works on a JSON copy, so the work itself keeps its full addresses. Just the top-level strings
// containing "://" are rewritten; nested objects and arrays stay as they are.
QJsonObject artInfoForLog(const PaintWorksInfo& info) {
  QJsonObject o = info.toJson();
  for (auto it = o.begin(); it != o.end(); ++it)
    if (it->isString() && it->toString().contains(QLatin1String("://")))
      *it = addressForLog(it->toString());
  return o;
}

// The countdown reaches back through two callbacks: one writes the remaining time as text, the
// other fetches and passes on whether the countdown should be set anew. Both capture this, which
// holds because countdown_ is a member.
AiPaintDetailLogic::AiPaintDetailLogic(std::optional<PaintWorksInfo> artinfo,
                                       std::optional<QString> from)
    : app_(AppLogic::ensureRegistered()),
      artinfo_(std::move(artinfo)),
      from_(std::move(from)),
      countdown_([this](double remaining) { writeLeftTime(remaining); },
                 [this](bool restart) { fetchInfo(restart); }, QStringLiteral("AiPaintDetailLogic")) {}

AiPaintDetailLogic::~AiPaintDetailLogic() = default;

// The state must be filled before fetchInfo runs, because the request takes its id from
// state.info. Without a work from the route no request is sent.
void AiPaintDetailLogic::onInit() {
  if (from_) {
    state.from = *from_;
    log("AiPaintDetailLogic onInit from: ", state.from);
  }
  if (artinfo_) {
    state.info = *artinfo_;
    log("AiPaintDetailLogic onInit artInfo: ", artInfoForLog(state.info));
    fetchInfo();
  }
  Logic::onInit();
}

// Ends the timers only. A request still under way finds isClosed() true when it resumes and leaves
// the state alone.
void AiPaintDetailLogic::onClose() { countdown_.close(); }

void AiPaintDetailLogic::scheduleRetry() {
  // Only a work still being made needs asking again; a finished one stays as shown.
  if (isClosed() || isFinal(state.info.status)) return;
  countdown_.scheduleRetry();
}

// Works in three steps: ask, sort out gone and failed answers, then read the data. With
// restartCountdown true a failure must schedule a retry; the quiet poll needs none, as the running
// countdown will poll again.
Task<> AiPaintDetailLogic::fetchInfo(bool restartCountdown) {
  auto self = guard();
  const QString worksId = state.info.works_id;
  if (worksId.isEmpty()) co_return;
  QJsonObject body;
  body.insert(QStringLiteral("works_id"), worksId);
  const QString path = kInfoPath;
  const ApiResult answer = co_await DioApi::instance()->request(path, body);
  // The page may have closed during the wait, so this check comes before anything touches the
  // state.
  if (isClosed()) co_return;
  // The event names the work by the id that was sent, not by whatever state.info holds after the
  // wait.
  if (workIsGone(answer, WorkDeletedEvent{MineWorksTab::paintings, worksId, QString()})) {
    log("AiPaintDetailLogic _fetchData gone ", answer.message);
    // Marking the work as failed makes it final, so scheduleRetry will not ask for it again.
    state.info.status = QString::fromLatin1(works_status::kFailed);
    state.done = false;
    countdown_.endForGoneWork();
    update();
    co_return;
  }
  if (!answer.success) {
    if (answer.code == -1) log("AiPaintDetailLogic _fetchData error ", answer.message);
    // A failed poll after the time was up would leave the page at zero for good.
    if (restartCountdown) scheduleRetry();
    co_return;
  }
  try {
    const QJsonObject data = answer.data.toObject();
    // Only the number 1 allows it; the text "1" does not.
    const QJsonValue again = data.value(QStringLiteral("allow_again_submit"));
    // Set from every answer that gets this far: a missing key turns it back to false, unlike
    // params and the modules, which keep their last value.
    state.allowAgain = again.isDouble() && again.toDouble() == 1;
    if (data.value(QStringLiteral("params")).isObject())
      state.params = data.value(QStringLiteral("params")).toObject();
    readModule(data, "tweet_module", state.tweetModule);
    readModule(data, "hd_btn", state.hdModule);
    readModule(data, "video_btn", state.videoModule);

    const QJsonValue info = data.value(QStringLiteral("info"));
    if (!info.isObject()) {
      if (restartCountdown) scheduleRetry();
      co_return;
    }
    // Replaces the whole work, so the next request uses the works_id from this answer.
    state.info = PaintWorksInfo::fromJson(info.toObject());
    state.done = true;
    const QString& status = state.info.status;
    if (status == QLatin1String(works_status::kDone)) {
      countdown_.stop();
      countdown_.cancelRetry();
    } else if (status == QLatin1String(works_status::kFailed) ||
               status == QLatin1String(works_status::kRefused)) {
      state.done = false;
      countdown_.stop();
      countdown_.cancelRetry();
    } else {
      // A quiet poll changes the work but leaves the end time alone, so the shown time does not
      // jump.
      state.done = false;
      if (restartCountdown) {
        // A waiting time that is not a whole number counts a short wait and asks again.
        if (!countdown_.setEndFromWaiting(state.info.waiting_time))
          log("AiPaintDetailLogic _fetchData error waiting_time ", state.info.waiting_time);
        startCountdown();
      }
    }
  } catch (const std::exception& e) {
    log("AiPaintDetailLogic _fetchData error ", QString::fromUtf8(e.what()));
    if (restartCountdown) scheduleRetry();
    co_return;
  }
  update();
}

void AiPaintDetailLogic::startCountdown() { countdown_.start(); }

double AiPaintDetailLogic::updateLeftTime() { return countdown_.updateLeftTime(); }

void AiPaintDetailLogic::writeLeftTime(double remaining) {
  // No hours: 3,700 seconds show 61 minutes.
  const qint64 minutes = qint64(remaining / 60);
  // The same 3,700 seconds leave 40 here, and fractions are cut: 125.9 gives 2 minutes and 5
  // seconds.
  const qint64 seconds = qint64(std::fmod(remaining, 60.0));
  QString text = tr_("paint_detail_left_time");
  text.replace(QStringLiteral("####"), QString::number(minutes));
  text.replace(QStringLiteral("##2##"), QString::number(seconds));
  state.leftTime.set(text);
}

// Prefers the download address and falls back to the shown picture. The original replaces either
// one when saveWatermark is off and an original exists.
QString AiPaintDetailLogic::saveAddress() const {
  const PaintWorksInfo& w = state.info;
  QString address = w.download_works_url.isEmpty() ? w.works_url : w.download_works_url;
  if (!state.saveWatermark && !w.works_original_url.isEmpty()) address = w.works_original_url;
  return address;
}

Task<bool> AiPaintDetailLogic::saveWork() {
  auto self = guard();
  // One save at a time: a double tap asks for one file.
  auto hold = saving_.tryStart();
  if (!hold) co_return false;
  const QString address = saveAddress();
  // Logs the part before the first question mark, so "a/b.png?x=1" appears as "a/b.png".
  log("AiPaintDetailLogic saveWork ", address.section(u'?', 0, 0));
  if (address.isEmpty()) co_return false;
  const bool saved = co_await saveMedia(address);
  co_return saved;
}

Task<bool> AiPaintDetailLogic::deleteWork() {
  auto self = guard();
  // Separate from the saving guard, so a save in progress does not block a delete.
  auto hold = deleting_.tryStart();
  if (!hold) co_return false;
  const QString worksId = state.info.works_id;
  if (worksId.isEmpty()) co_return false;
  QJsonObject body;
  body.insert(QStringLiteral("works_ids"), worksId);
  // Named, not braced inside the await: GCC 12 frees such temporaries twice.
  const WorkDeletedEvent gone{MineWorksTab::paintings, worksId, QString()};
  const bool deleted = co_await deleteWorkAndClose(self, kDeletePath, body, QStringLiteral("AiPaintDetailLogic"), gone);
  co_return deleted;
}
