/*
 * Runs the load and the submission of a creation tab, calling the tab's own hooks for whatever
 * depends on its medium. A load starts history, cost and configuration together and applies the
 * repeat data once the last two have ended. A submission passes through re-upload, voice
 * registration, request and reply in that order, each step writing what the next one reads. Both
 * work on the tab's state by reference, and after a wait they check isClosed() before touching it
 * again.
 */
#include "app/features/talking_head/oral_create_tab_logic.h"

#include <exception>

#include "app/backend/api_result.h"
#include "app/backend/dio_api.h"
#include "app/core/clock.h"
#include "app/core/json.h"
#include "app/core/log.h"
#include "app/core/overlay_host.h"
#include "app/core/prefs.h"
#include "app/core/router.h"
#include "app/features/talking_head/audio_info.h"
#include "app/features/talking_head/oral_tab_steps.h"
#include "app/features/works/credits_check.h"
#include "app/media/media_source.h"
#include "app/shell/app_logic.h"

namespace {
const QString kOralTabLog = QStringLiteral("OralCreate ");
}  // namespace

OralCreateTabLogic::OralCreateTabLogic(OralCreateTabState& state, Keys keys)
    : app_(AppLogic::ensureRegistered()), tab_(state), keys_(keys), overlayTimer_(std::make_unique<ClockTimer>()) {}

OralCreateTabLogic::~OralCreateTabLogic() = default;

// A module with an empty type counts like no module here: both give the tab's moduleKind.
QString OralCreateTabLogic::moduleType() const {
  return tab_.module && !tab_.module->type.isEmpty() ? tab_.module->type : QString::fromLatin1(keys_.moduleKind);
}

Task<> OralCreateTabLogic::runReload() {
  auto self = guard();
  co_await delay(kOralCreateLoadDelayMs);
  if (isClosed()) co_return;
  if (!tab_.module) {
    if (Router* router = installedRouter()) router->back();
    co_return;
  }
  // The loading overlay waits 300 ms, so a quick load shows none: one that ends after 250 ms stops
  // the timer first, one of 450 ms has the overlay up and must hide it.
  overlayTimer_->start(kOralCreateOverlayDelayMs, false, [] { showLoading(); });
  // The three run side by side. The history is awaited last, so slow files hold up neither the
  // cost nor the repeat data.
  Task<> history = loadHistory();
  Task<> credits = fetchCredits();
  Task<> config = fetchConfig();
  co_await credits;
  co_await config;
  if (isClosed()) co_return;
  // Read before stop(), which would make the timer inactive in either case.
  const bool overlayShown = !overlayTimer_->isActive();
  overlayTimer_->stop();
  Task<> renewing = applyRenewData();
  if (overlayShown) hideLoading();
  ++reloads_;
  update();
  // The reload is already counted and drawn at this point, while the repeat data and the history
  // may still be running.
  co_await renewing;
  co_await history;
}

Task<> OralCreateTabLogic::fetchCredits() {
  auto self = guard();
  std::optional<QString> type;
  if (tab_.module) type = tab_.module->type;
  const CreditsCheck check = co_await fetchCreditsConfig(QString::fromLatin1(keys_.costKey), type);
  if (isClosed()) co_return;
  // An unknown cost leaves the former credits and the creditsKnown flag as they are.
  if (check.known) {
    tab_.credits = check.config;
    tab_.creditsKnown = true;
    app_->updateAccountInfo(check.config.total_credits);
  }
  log(kOralTabLog, "credits ", tab_.credits.toJson());
  update();
}

// Without an audio both submission fields are emptied, so checkCanSubmit turns the button off
// again.
void OralCreateTabLogic::selectAudio(std::optional<DubbingAudio> audio) {
  tab_.selectedAudio = std::move(audio);
  setSubmissionAudio(tab_.selectedAudio ? tab_.selectedAudio->audio_id : QString(),
                     tab_.selectedAudio ? tab_.selectedAudio->audio_url : QString());
  checkCanSubmit();
  update();
}

// The id goes before the address. When the lookup by id finds nothing the tab stays without a
// voice, and the address is not tried instead.
Task<> OralCreateTabLogic::applyRenewAudio(QString audioId, QString audioUrl, QString audioTitle) {
  auto self = guard();
  tab_.selectedAudio.reset();
  setSubmissionAudio(QString(), QString());
  if (!audioId.isEmpty()) {
    const std::optional<DubbingAudio> audio = co_await fetchAudioInfo(audioId);
    if (isClosed()) co_return;
    if (audio) selectAudio(*audio);
  } else if (isWebAddress(audioUrl)) {
    selectAudio(oralAddressAudio(audioTitle, audioUrl));
  }
}

Task<> OralCreateTabLogic::submit() {
  auto self = guard();
  if (!checkCanSubmit()) co_return;
  // A second tap during a running submission gets no hold and ends here.
  ActionGuard::Hold hold = submitting_.tryStart();
  if (!hold) co_return;
  const QString type = moduleType();
  showLoading();
  auto stop = [this] {
    hideLoading();
    ++submits_;
  };
  try {
    const bool reuploaded = co_await reuploadRepeat();
    if (isClosed()) co_return;
    if (!reuploaded) {
      stop();
      co_return;
    }
    // A voice known by its address alone is registered now to get an id. This has to come before
    // submissionBody, which reads the id from the submission.
    if (submissionAudioId().isEmpty() && tab_.selectedAudio) {
      const std::optional<DubbingAudio> registered = co_await registerOralAudio(*tab_.selectedAudio);
      if (isClosed()) co_return;
      if (!registered) {
        stop();
        co_return;
      }
      setSubmissionAudio(registered->audio_id, registered->audio_url);
      tab_.selectedAudio = *registered;
    }
    const ApiResult answer =
        co_await DioApi::instance()->request(QString::fromLatin1(keys_.submitPath), submissionBody(type));
    if (isClosed()) co_return;
    stop();
    // The reply's first part closes the routes and opens the work; the run ends there, not
    // when the work's page is closed.
    Task<> opening = onSubmitReply(answer);
    hold.release();
    co_await opening;
  } catch (const std::exception& e) {
    stop();
    log(kOralTabLog, "logic submitData error ", QString::fromUtf8(e.what()));
  }
}

Task<> OralCreateTabLogic::onSubmitReply(ApiResult answer) {
  auto self = guard();
  if (!answer.success) {
    showOralSubmitFailure(answer);
    co_return;
  }
  log(kOralTabLog, "logic 数据提交 resp.data: ", answer.data);
  // A success without a works_id opens nothing and leaves the guide flag and the last voice source
  // unchanged.
  if (!answer.data.isObject() || !answer.data.toObject().contains(QLatin1String("works_id"))) co_return;
  VideoWorksInfo work;
  work.works_id = json::text(answer.data.toObject(), QStringLiteral("works_id"));
  work.status = QStringLiteral("0");
  const QString size = submissionSize();
  // A size of "720,1280" gives the work width 720 and height 1280; one that cannot be split leaves
  // both unset.
  if (const std::optional<QStringList> parts = oralSizeParts(size)) {
    work.video_width = parts->at(0);
    work.video_height = parts->at(1);
  }
  prefs().setBool(QLatin1String(keys_.hideGuideKey), true);
  if (tab_.selectedAudio) {
    prefs().setText(QLatin1String(keys_.lastTypeKey), tab_.selectedAudio->type);
    // Set in the state as well as in the preferences, so the voice section shows it without
    // another load.
    tab_.lastSource = DubbingType(tab_.selectedAudio->type);
  }
  update();
  co_await openOralWork(work, tab_.module);
}
