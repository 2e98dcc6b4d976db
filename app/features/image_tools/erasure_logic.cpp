/*
 * Runs the erasing page behind its widgets: it loads the settings, templates and cost of a tool
 * kind, keeps the canvas steps, and submits the picture. A generic kind is submitted once and
 * opens the new work's page. An inpaint kind exports and uploads a mask, posts it, and is then
 * polled until a result is appended as a new step, from which the next erasure starts. Step 0
 * holds the bare picture, and stepIndex says which step is shown. A wait can outlast the page, so
 * the coroutines test isClosed() before touching state again, and the loading overlay stays up
 * until a path ends the job.
 */
#include "app/features/image_tools/erasure_logic.h"

#include <QtCore/QJsonObject>
#include <QtGui/QImage>
#include <exception>

#include "app/backend/api_result.h"
#include "app/backend/dio_api.h"
#include "app/core/log.h"
#include "app/core/overlay_host.h"
#include "app/core/translations.h"
#include "app/features/image_tools/play_api.h"
#include "app/features/image_tools/tool_picture_pick.h"
#include "app/features/image_tools/tool_submit.h"
#include "app/features/segmentation/selection_canvas_state.h"
#include "app/features/works/credits_check.h"
#include "app/media/download.h"
#include "app/media/picture_decode.h"
#include "app/media/save_flows.h"
#include "app/media/upload.h"
#include "app/shell/app_logic.h"
#include "app/widgets/dialogs/warning_dialog.h"

namespace {

const QString kErasureLog = QStringLiteral("Ai消除");
const QString kErasureNetworkToast = QStringLiteral("网络异常，请重试");
constexpr int kErasureMaskDelayMs = 200;

// Statuses "0" and "1" mean the job is still under way; the callers treat "2" as finished and "3"
// as failed.
bool erasureKeepsPolling(const QString& status) {
  return status == QLatin1String("0") || status == QLatin1String("1");
}

// The answer's data, or `info` inside it, as an object; none when it is another kind.
std::optional<QJsonObject> erasureObject(const QJsonValue& v) {
  if (!v.isObject()) return std::nullopt;
  return v.toObject();
}

}  // namespace

AiToolErasureLogic::AiToolErasureLogic(std::shared_ptr<AppLogic> app)
    : app_(app ? std::move(app) : AppLogic::ensureRegistered()) {}

AiToolErasureLogic::~AiToolErasureLogic() = default;

// Stops the timers so that no poll or comparison starts after closing. A request already sent is
// caught by the isClosed() tests when its answer comes.
void AiToolErasureLogic::onClose() {
  pollTimer_.stop();
  compareTimer_.stop();
}

// The kind comes first, because setRenewData() ends in checkSubmit(), whose rule depends on the
// kind.
Task<> AiToolErasureLogic::firstLoad() {
  auto self = guard();
  co_await selectKind(moduleType());
  if (isClosed()) co_return;
  co_await setRenewData();
  if (!isClosed()) update();
}

Task<> AiToolErasureLogic::selectKind(QString kind) {
  auto self = guard();
  // Set before the load, since loadKindCost() compares against it to see whether the user is still
  // on this kind.
  state.currentKind.set(kind);
  co_await loadKind(kind);
  if (isClosed()) co_return;
  checkSubmit();
}

// Fetches what is not yet cached for the kind. A config that did not arrive is not stored, so the
// next visit asks for it again.
Task<> AiToolErasureLogic::loadKind(QString kind) {
  auto self = guard();
  if (!state.configsByKind.count(kind)) {
    const std::optional<PlayToolConfig> config = co_await fetchPlayToolConfig(kind);
    if (isClosed()) co_return;
    if (config) state.configsByKind[kind] = *config;
  }
  // Looked up afresh rather than taken from the fetch, so that a cached config and a new one go
  // the same way.
  auto found = state.configsByKind.find(kind);
  if (found != state.configsByKind.end() && !found->second.use_crop.isEmpty()) {
    QString problem;
    const ToolCropSettings crop = readUseCrop(found->second.use_crop, &problem);
    if (!problem.isEmpty()) log(kErasureLog, " use_crop error ", problem);
    state.cropRatios = crop.cropRatios;
    state.minImageSide = crop.minImageSide;
  }
  if (!state.templatesByKind.count(kind)) {
    QList<PlayTemplate> templates = co_await fetchPlayTemplates(kind);
    if (isClosed()) co_return;
    state.templatesByKind[kind] = std::move(templates);
  }
  co_await loadKindCost(kind);
  if (!isClosed()) update();
}

// force asks for the cost again although one is cached; finishWithResult() uses it because the
// balance may have changed with the erasure.
Task<> AiToolErasureLogic::loadKindCost(QString kind, bool force) {
  auto self = guard();
  auto config = state.configsByKind.find(kind);
  if (config != state.configsByKind.end() && !config->second.credits_type.isEmpty() &&
      (force || !state.costsByKind.count(kind))) {
    const CreditsCheck check = co_await fetchCreditsConfig(config->second.credits_type, moduleType());
    if (isClosed()) co_return;
    log(kErasureLog, " credits ", check.config.toJson());
    if (check.known) {
      state.costsByKind[kind] = check.config;
      app_->updateAccountInfo(check.config.total_credits);
    }
  }
  // An answer for a tool the user has left is kept for its next visit, not shown.
  if (kind != state.currentKind.get()) co_return;
  auto cost = state.costsByKind.find(kind);
  // The cost counts as known when there is an entry, or when there is nothing to ask for: no
  // config, or one without a credits type. A failed request with no earlier entry leaves it
  // unknown.
  state.costKnown = cost != state.costsByKind.end() || config == state.configsByKind.end() ||
                    config->second.credits_type.isEmpty();
  if (cost != state.costsByKind.end()) state.cost = cost->second;
  update();
}

// Starts the page from an earlier work: its picture is downloaded, decoded for its size and made
// step 0. If the address, the download or the decoding fails, the present picture is left alone.
Task<> AiToolErasureLogic::setRenewData() {
  auto self = guard();
  log(kErasureLog, " setRenewData ",
      state.renewData ? QJsonValue(state.renewData->toJson()) : QJsonValue(QJsonValue::Null));
  if (!state.renewData) co_return;
  const std::optional<QString> address = remotePictureAddress(state.renewData->image_url, kErasureLog);
  if (address) {
    DownloadOptions options;
    options.showLoading = true;
    const std::optional<LocalFile> file = co_await downloadFile(*address, options);
    if (isClosed()) co_return;
    std::optional<QImage> picture;
    if (file) {
      log(kErasureLog, " download 主图 ", file->path());
      picture = co_await decodeImageFile(file->path());
      if (isClosed()) co_return;
    }
    if (file && picture && !picture->isNull()) {
      PickedImage p;
      // The picture carries both addresses: image is the remote one sent with a submission, path
      // is the local file handed to the canvas.
      p.image = *address;
      p.path = file->path();
      p.image_width = picture->width();
      p.image_height = picture->height();
      p.fromRenewData = true;
      state.picture.set(p);
      auto first = std::make_shared<CanvasStep>();
      first->base.works_url = *address;
      state.steps = {first};
      state.stepIndex.forceSet(0);
      if (SelectionCanvasState* canvas = state.canvas()) {
        // The canvas load is not awaited; the submit state below does not depend on it.
        Task<> load = canvas->handleSelectImage(file->path());
        (void)load;
      }
    }
  }
  checkSubmit();
  update();
}

// Recomputes whether erasing is possible, and must be called after any change to the picture, kind
// or steps. An inpaint kind needs a shown step after step 0 that selects something: right after a
// picture is picked the index is 0 and submitting is off. Other kinds just need a start picture.
bool AiToolErasureLogic::checkSubmit() {
  bool ok = !state.picture.get().path.isEmpty();
  if (ok && state.isInpaint()) {
    const CanvasStepPtr step = state.currentStep();
    ok = step && state.stepIndex.get() > 0 && stepSelectsSomething(*step);
  } else if (ok) {
    ok = !state.startPicture().isEmpty();
  }
  state.submitEnabled.set(ok);
  return ok;
}

Task<> AiToolErasureLogic::confirmErase() {
  auto self = guard();
  if (!checkSubmit()) co_return;
  // One erasure at a time: a second tap while one is sent or its result is awaited does nothing.
  if (isPolling()) co_return;
  // The hold lasts as long as this coroutine, which ends once the first answer is handled. While
  // the job is polled after that, the isPolling() test above takes over.
  auto hold = erasing_.tryStart();
  if (!hold) co_return;
  if (state.isInpaint()) co_await submitInpaint();
  else co_await submitGeneric();
}

// Erasures build on each other: the first starts from the picked image, later ones from the last
// result. For a result, a copy is kept in lastSubmitBase, so later changes to resultBase do not
// reach it.
std::shared_ptr<const ToolSubmitResult> AiToolErasureLogic::takeStartPicture(QString* address) {
  if (state.resultBase.works_url.isEmpty()) {
    *address = state.picture.get().image;
    return state.lastSubmitBase;
  }
  *address = state.resultBase.works_url;
  state.lastSubmitBase = std::make_shared<const ToolSubmitResult>(ToolSubmitResult::fromJson(state.resultBase.toJson()));
  return state.lastSubmitBase;
}

// Sends the whole picture without a mask, for the kinds that need no drawing. The overlay is taken
// down before the new page opens, because that call returns when the user comes back.
Task<> AiToolErasureLogic::submitGeneric() {
  auto self = guard();
  showLoading();
  try {
    QString start;
    takeStartPicture(&start);
    const QList<PlayTemplate> templates = state.templatesByKind[state.currentKind.get()];
    PlayPostData data;
    if (templates.isEmpty()) {
      // Without templates the id "0" is sent and the prompt stays empty.
      data.template_id = QStringLiteral("0");
    } else {
      data.template_id = templates.first().template_id;
      data.input_prompt = templates.first().prompt;
    }
    data.type = state.currentKind.get();
    data.image_url = start;
    if (start.isEmpty()) {
      hideLoading();
      co_return;
    }
    const PickedImage picture = state.picture.get();
    // Width and height go as one string, such as "1080,1440".
    data.image_size = QString::number(picture.image_width) + QLatin1Char(',') + QString::number(picture.image_height);
    // The prompt goes even when empty.
    const QStringList keep{QStringLiteral("input_prompt")};
    const QString worksId = co_await submitPlayTask(data, keep);
    hideLoading();
    // Without a work id there is no page to open, and the user simply stays here.
    if (worksId.isEmpty() || isClosed() || !state.moduleInfo) co_return;
    const QVariant back = co_await openNewToolWork(worksId, picture.image_width, picture.image_height, *state.moduleInfo);
    log("去路人/去水印 数据提交 back from ", back.toString());
  } catch (const std::exception& e) {
    log(kErasureLog, " 提交数据失败 ", QString::fromUtf8(e.what()));
    hideLoading();
  }
}

// Exports the mask, uploads it and posts its address, in that order. Every early exit takes the
// overlay down; on success it stays up, since postInpaint() and the polling after it go on with
// the same job.
Task<> AiToolErasureLogic::submitInpaint() {
  auto self = guard();
  showLoading();
  try {
    co_await delay(kErasureMaskDelayMs);
    if (isClosed()) {
      hideLoading();
      co_return;
    }
    SelectionCanvasState* canvas = state.canvas();
    std::optional<PickedImage> mask;
    // A page without a canvas leaves mask empty and ends in the same toast as a failed export.
    if (canvas) mask = co_await canvas->exportMask();
    if (isClosed()) {
      hideLoading();
      co_return;
    }
    if (!mask) {
      hideLoading();
      showToast(QStringLiteral("图片有误，请重新选择图片"));
      co_return;
    }
    // The mask is the program's own picture: no safety or input check.
    const std::optional<PreSignResult> pre = co_await fetchPreSign(newTweetImageUpload(), mask->path);
    bool uploaded = false;
    if (pre) uploaded = co_await uploadFile(*pre, LocalFile::own(mask->path));
    if (isClosed()) {
      hideLoading();
      co_return;
    }
    if (!uploaded) {
      // A failed pre-sign ends here too: nothing goes to a PUT without an address.
      hideLoading();
      showWarningDialog(tr_("aivideo_image_ai_video_upload_error"));
      co_return;
    }
    // Reading pre is valid here: uploaded can be true just when the pre-sign gave a value.
    co_await postInpaint(pre->submit_url);
  } catch (const std::exception& e) {
    log(kErasureLog, " submitInpaint error ", QString::fromUtf8(e.what()));
    hideLoading();
  }
}

// Expects the overlay to be up already, and passes both success and failure on to
// onInpaintAnswer(), which decides how the job ends.
Task<> AiToolErasureLogic::postInpaint(QString maskUrl) {
  auto self = guard();
  QString start;
  takeStartPicture(&start);
  if (start.isEmpty()) {
    hideLoading();
    co_return;
  }
  QJsonObject body;
  body.insert(QStringLiteral("type"), state.currentKind.get());
  body.insert(QStringLiteral("image_url"), start);
  body.insert(QStringLiteral("mask_url"), maskUrl);
  const ApiResult answer = co_await DioApi::instance()->request(QStringLiteral("/playSpecial/inpaintSubmit"), body);
  co_await onInpaintAnswer(answer);
}

// The common end of an inpaint job, good or bad: no more polls, no overlay, and a toast unless the
// text is empty.
void AiToolErasureLogic::endJob(const QString& toast) {
  pollTimer_.stop();
  hideLoading();
  if (!toast.isEmpty()) showToast(toast);
}

// Each further poll is armed from the answer to the one before, so a slow answer delays the next
// request instead of overlapping with it.
void AiToolErasureLogic::armPoll() {
  if (isClosed()) return;
  pollTimer_.start(kPollIntervalMs, false, [this] { pollInpaint(); });
}

void AiToolErasureLogic::appendResultStep(const ToolSubmitResult& result) {
  // Steps an undo left behind go first, as a drawing's do, so the result is what is shown.
  const int index = state.stepIndex.get();
  // With four steps and the index at 1, the list is cut to two and the result becomes step 2.
  if (index < int(state.steps.size()) - 1) state.steps.resize(size_t(index + 1));
  auto step = std::make_shared<CanvasStep>();
  step->base = result;
  state.steps.push_back(step);
  state.stepIndex.forceSet(int(state.steps.size()) - 1);
}

// Handles the answer to the submission itself. The job may already be finished in it, in which
// case no poll is made.
Task<> AiToolErasureLogic::onInpaintAnswer(ApiResult answer) {
  auto self = guard();
  if (isClosed()) {
    hideLoading();
    co_return;
  }
  if (!answer.success) {
    endJob(answer.message);
    co_return;
  }
  const std::optional<QJsonObject> data = erasureObject(answer.data);
  if (!data) {
    log(kErasureLog, " inpaint answer without data ", answer.data.toVariant().toString().left(80));
    endJob(kErasureNetworkToast);
    co_return;
  }
  // Kept for its works_id, which pollInpaint() sends each time; later answers do not replace it.
  state.erasureInfo = ToolSubmitResult::fromJson(*data);
  const QString status = state.erasureInfo.status;
  if (erasureKeepsPolling(status)) {
    // The countdown starts anew for each job and must be set before the first poll can fire.
    pollCountdown_ = kPollAttempts;
    armPoll();
  } else if (status == QLatin1String("3")) {
    endJob(answer.message);
  } else if (status == QLatin1String("2")) {
    co_await finishWithResult(state.erasureInfo);
  } else {
    // A status this page does not know: the job is not followed, and the overlay goes.
    log(kErasureLog, " inpaint status unknown ", status);
    endJob(kErasureNetworkToast);
  }
}

void AiToolErasureLogic::pollInpaint() {
  // Counted down before the test, so the last attempt gives up without asking: a start value of 3
  // would send two requests and then end with the network toast.
  --pollCountdown_;
  if (pollCountdown_ <= 0) {
    endJob(kErasureNetworkToast);
    return;
  }
  const QString id = state.erasureInfo.works_id;
  log("state.erasureInfo.works_id:", id);
  std::weak_ptr<Logic> weak = weak_from_this();
  // The pointer and the id are parameters, not captures: parameters are copied into the
  // coroutine's frame, while captures would be gone with the temporary lambda at the first wait.
  // The weak pointer keeps a pending request from holding the page's logic alive.
  [](std::weak_ptr<Logic> weak, QString id) -> Task<> {
    QJsonObject body;
    body.insert(QStringLiteral("works_id"), id);
    const ApiResult answer = co_await DioApi::instance()->request(QStringLiteral("/play/works"), body);
    auto me = std::static_pointer_cast<AiToolErasureLogic>(weak.lock());
    if (!me) co_return;
    co_await me->onInpaintPoll(answer);
  }(weak, id);
}

Task<> AiToolErasureLogic::onInpaintPoll(ApiResult answer) {
  auto self = guard();
  if (isClosed()) {
    hideLoading();
    co_return;
  }
  if (!answer.success) {
    endJob(answer.message);
    co_return;
  }
  const std::optional<QJsonObject> data = erasureObject(answer.data);
  // A poll's answer holds the work one level deeper than the submission's answer, under "info".
  const std::optional<QJsonObject> info = data ? erasureObject(data->value(QLatin1String("info"))) : std::nullopt;
  if (!info) {
    endJob(kErasureNetworkToast);
    co_return;
  }
  const ToolSubmitResult result = ToolSubmitResult::fromJson(*info);
  if (erasureKeepsPolling(result.status)) {
    armPoll();
    co_return;
  }
  if (result.status == QLatin1String("3")) {
    // The work's own failure text is preferred; the general message serves when it is empty.
    const QString why = info->value(QLatin1String("status_desc")).toString();
    endJob(why.isEmpty() ? answer.message : why);
    co_return;
  }
  pollTimer_.stop();
  co_await finishWithResult(result);
}

// Shared by an immediate result and a polled one. The step and resultBase are set before the wait,
// so the new picture is in place while the cost is refreshed, and the overlay goes last.
Task<> AiToolErasureLogic::finishWithResult(ToolSubmitResult result) {
  auto self = guard();
  appendResultStep(result);
  state.resultBase = result;
  co_await loadKindCost(state.currentKind.get(), true);
  if (isClosed()) {
    hideLoading();
    co_return;
  }
  checkSubmit();
  endJob();
  update();
}

ToolPictureRules AiToolErasureLogic::pictureRules() const {
  return canvasPictureRules(state, moduleType(), kErasureLog);
}

// Returns the local path for the canvas to show, or none when nothing was chosen or the page has
// closed. applyPicture() ends the same way, but starts from image bytes instead of the picker.
Task<std::optional<QString>> AiToolErasureLogic::pickPicture() {
  auto self = guard();
  const ToolPictureOutcome outcome = co_await pickToolImage(pictureRules());
  co_return takePicture(outcome);
}

Task<std::optional<QString>> AiToolErasureLogic::applyPicture(QByteArray jpeg) {
  auto self = guard();
  const ToolPictureOutcome outcome = co_await checkAndUploadPicture(pictureRules(), jpeg);
  co_return takePicture(outcome);
}

// A failed upload clears the picture and turns submitting off, while an outcome with neither
// failure nor picture changes nothing.
std::optional<QString> AiToolErasureLogic::takePicture(const ToolPictureOutcome& outcome) {
  if (isClosed()) return std::nullopt;
  if (outcome.uploadFailed) {
    state.picture.mutate([](PickedImage& p) { p.clear(); });
    checkSubmit();
  }
  if (!outcome.picture) return std::nullopt;
  state.picture.set(*outcome.picture);
  auto first = std::make_shared<CanvasStep>();
  // The step refers to the uploaded address, whereas the path returned below is the local file.
  first->base.works_url = outcome.picture->image;
  state.steps = {first};
  state.stepIndex.forceSet(0);
  checkSubmit();
  update();
  return outcome.picture->path;
}

Task<> AiToolErasureLogic::saveResult() {
  auto self = guard();
  auto hold = saving_.tryStart();
  if (!hold) co_return;
  // Copied before the wait: if another erasure finishes during the save, savedWorksId still names
  // the work that was written.
  const ToolSubmitResult result = state.resultBase;
  // The download address is preferred, with the displayed one as the fallback.
  const QString source = result.download_works_url.isEmpty() ? result.works_url : result.download_works_url;
  if (source.isEmpty()) co_return;
  const bool saved = co_await saveMedia(source);
  // Only a written file counts: a cancelled or failed save still warns on leaving.
  if (saved && !isClosed()) state.savedWorksId = result.works_id;
}

// Drawing after an undo discards the steps that could have been redone: with five steps and the
// index at 2, steps 3 and 4 go and the new one becomes step 3.
void AiToolErasureLogic::addStrokeStep(CanvasStepPtr step) {
  if (!step) return;
  const int index = state.stepIndex.get();
  if (index < int(state.steps.size()) - 1) state.steps.resize(size_t(index + 1));
  state.steps.push_back(std::move(step));
  state.stepIndex.forceSet(int(state.steps.size()) - 1);
  checkSubmit();
  update();
}

bool AiToolErasureLogic::canUndo() const { return state.isInpaint() && state.stepIndex.get() > 0; }

bool AiToolErasureLogic::canRedo() const {
  // The size is cast before 1 is taken away; an empty list then gives -1 and no redo, where
  // unsigned arithmetic would wrap to a huge number.
  return state.isInpaint() && state.stepIndex.get() < int(state.steps.size()) - 1;
}

bool AiToolErasureLogic::canCompare() const { return state.isInpaint() && !state.resultBase.works_url.isEmpty(); }

void AiToolErasureLogic::undo() {
  if (!state.isInpaint()) return;
  state.stepIndex.set(std::max(0, state.stepIndex.get() - 1));
  checkSubmit();
  update();
}

void AiToolErasureLogic::redo() {
  if (!state.isInpaint()) return;
  // The outer maximum covers an empty list, for which the inner minimum gives -1.
  state.stepIndex.set(std::max(0, std::min(state.stepIndex.get() + 1, int(state.steps.size()) - 1)));
  checkSubmit();
  update();
}

// Goes back to the first step's picture, dropping strokes and results. With resultBase emptied,
// the next erasure starts from the picked image again.
void AiToolErasureLogic::resetSteps() {
  if (!state.steps.empty()) {
    auto first = std::make_shared<CanvasStep>();
    first->base = state.steps.front()->base;
    state.steps = {first};
  }
  state.stepIndex.forceSet(0);
  state.resultBase = ToolSubmitResult();
  checkSubmit();
  update();
}

void AiToolErasureLogic::selectMode(BrushMode mode) {
  if (!state.isInpaint()) return;
  if (state.startPicture().isEmpty()) {
    showToast(QStringLiteral("请先上传图片"));
    return;
  }
  // Reset is an action rather than a lasting mode, so brushMode keeps the tool that was in use.
  if (mode == BrushMode::reset) {
    resetSteps();
    return;
  }
  state.brushMode = mode;
  update();
}

// Empties the page before the picker opens, so cancelling leaves it without a picture instead of
// bringing the old one back. The result, the saved id and the steps go together, as they describe
// the same picture.
void AiToolErasureLogic::changePicture() {
  state.picture.set(PickedImage());
  state.resultBase = ToolSubmitResult();
  state.lastSubmitBase.reset();
  state.erasureInfo = ToolSubmitResult();
  state.savedWorksId.clear();
  state.steps.clear();
  state.stepIndex.forceSet(0);
  if (SelectionCanvasState* canvas = state.canvas()) canvas->reset();
  checkSubmit();
  update();
  if (SelectionCanvasState* canvas = state.canvas()) {
    Task<> pick = canvas->pick();
    (void)pick;
  }
}

void AiToolErasureLogic::setCanvasCompare(bool shown) {
  if (shown && !canCompare()) return;
  // Hiding does not ask canCompare(), so the earlier picture can be taken away even if the result
  // has meanwhile gone.
  if (!shown && !state.isInpaint()) return;
  compareTimer_.start(kCompareDelayMs, false, [this, shown] {
    if (SelectionCanvasState* canvas = state.canvas()) canvas->setBeforePicture(shown);
  });
}

bool AiToolErasureLogic::hasUnsavedResult() const {
  // Compares ids, so a further erasure after a save counts as unsaved again.
  return !state.resultBase.works_url.isEmpty() && state.resultBase.works_id != state.savedWorksId;
}
