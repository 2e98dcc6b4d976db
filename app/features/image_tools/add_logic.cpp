/*
 * Drives an image tool in which the user marks part of a picture and replaces it by a template or
 * by a description with an optional reference picture. firstLoad() fetches the configuration and
 * the template groups, then restores an earlier work's data if there is any. Marking steps form a
 * history with an index, where step 0 is the bare picture, and checkSubmitActive() turns that
 * state into the submit flag. submit() has buildReplaceInputs() upload the mask and check the
 * text, then sends the task. The loading, picking and submitting coroutines hold guard() while
 * they run and test isClosed() after waiting, since the page may have gone.
 */
#include "app/features/image_tools/add_logic.h"

#include <QtCore/QJsonDocument>
#include <QtGui/QImage>
#include <exception>

#include "app/core/category_tabs.h"
#include "app/core/clock.h"
#include "app/core/haptic.h"
#include "app/core/log.h"
#include "app/core/overlay_host.h"
#include "app/core/router.h"
#include "app/core/translations.h"
#include "app/features/image_tools/play_api.h"
#include "app/features/image_tools/tool_picture_pick.h"
#include "app/features/image_tools/tool_submit.h"
#include "app/features/segmentation/selection_canvas_state.h"
#include "app/media/download.h"
#include "app/media/picture_decode.h"
#include "app/media/upload.h"
#include "app/shell/app_logic.h"
#include "app/shell/route_helpers.h"
#include "app/widgets/dialogs/warning_dialog.h"

namespace {

const QString kAddLog = QStringLiteral("AI增加替换");
constexpr TemplateRowMetrics kAddRowMetrics{40, 16, 168};

// A renew picture: fetched through the remote entry only, decoded for its size.
Task<std::optional<PickedImage>> addDownloadPicture(QString address, QString logLine) {
  // A refused address, a failed download and an unreadable picture all give nullopt, and the
  // caller then keeps what it had.
  const std::optional<QString> remote = remotePictureAddress(address, kAddLog);
  if (!remote) co_return std::nullopt;
  const std::optional<LocalFile> file = co_await downloadFile(*remote);
  if (!file) co_return std::nullopt;
  log(logLine, file->path());
  const std::optional<QImage> picture = co_await decodeImageFile(file->path());
  if (!picture || picture->isNull()) co_return std::nullopt;
  PickedImage p;
  // The remote address is what a submission sends; the local path is what the canvas loads.
  p.image = *remote;
  p.path = file->path();
  p.image_width = picture->width();
  p.image_height = picture->height();
  p.fromRenewData = true;
  co_return p;
}

}  // namespace

AiToolAddLogic::AiToolAddLogic(std::shared_ptr<AppLogic> app)
    : app_(app ? std::move(app) : AppLogic::ensureRegistered()), credits_(kAddLog) {
  // A weak reference, so the balance callback neither keeps the app controller alive nor touches
  // it once it is gone.
  std::weak_ptr<AppLogic> appRef = app_;
  credits_.onBalance([appRef](const QString& balance) {
    if (auto a = appRef.lock()) a->updateAccountInfo(balance);
  });
  credits_.onResult([this](const CreditsCheck& check) {
    if (!isClosed()) applyCredits(check);
  });
  state.templateScroll = std::make_shared<RowScrollController>();
}

AiToolAddLogic::~AiToolAddLogic() = default;

void AiToolAddLogic::onClose() {}

void AiToolAddLogic::applyCredits(const CreditsCheck& check) {
  // An unknown result keeps the last cost in place and only marks it as not known.
  if (check.known) state.cost = check.config;
  state.costKnown = check.known;
  update();
  log(kAddLog, " credits ", check.config.toJson());
}

void AiToolAddLogic::leavePage() {
  Router* r = installedRouter();
  if (!r) return;
  // Removing by id takes away this page even when another route lies on top; back() serves only
  // when there is no id.
  if (routeId()) r->removeRoute(routeId());
  else r->back();
}

Task<> AiToolAddLogic::firstLoad() {
  auto self = guard();
  co_await delay(kFirstLoadDelayMs);
  if (isClosed()) co_return;
  // Both loads are started before either is awaited, so the templates need not wait for the
  // configuration.
  Task<> config = loadConfig();
  Task<> templates = loadTemplates();
  co_await config;
  co_await templates;
  // Marks the end of the loading attempt, not its success: it is also set when no configuration
  // came.
  loaded_ = true;
  if (!isClosed()) update();
}

Task<> AiToolAddLogic::loadConfig() {
  auto self = guard();
  const std::optional<PlayToolConfig> config = co_await fetchPlayToolConfig(moduleType());
  if (isClosed()) co_return;
  if (!config) {
    showToast(QStringLiteral("未获取到当前配置"));
    leavePage();
    co_return;
  }
  // The answer arrives through the onResult callback set in the constructor, so loading does not
  // wait for the cost.
  if (!config->credits_type.isEmpty()) credits_.check(config->credits_type, moduleType());
  if (!config->use_crop.isEmpty()) {
    QString problem;
    // A problem is only logged; the settings that readUseCrop() returned are applied either way.
    const ToolCropSettings crop = readUseCrop(config->use_crop, &problem);
    if (!problem.isEmpty()) log(kAddLog, " use_crop error ", problem);
    state.cropRatios = crop.cropRatios;
    state.minImageSide = crop.minImageSide;
  }
}

Task<> AiToolAddLogic::loadTemplates() {
  auto self = guard();
  QList<PlayTemplateGroup> groups = co_await fetchPlayTemplateGroups(moduleType());
  if (isClosed()) co_return;
  // The groups first, so a renewed template selected next stays selected.
  TemplateGroupsSetup setup;
  // One tab, the describe mode, stands before the groups, so tab i shows group i - 1 and the page
  // starts on the first group.
  setup.leadingTabs = 1;
  setup.initialTab = 1;
  applyTemplateGroups(state.choice, std::move(groups), setup);
  co_await setRenewData();
  if (isClosed()) co_return;
  // Tested after the renewal, which may have switched the mode or the template. The describe mode
  // has no selected template to scroll to.
  if (!state.describeMode.get()) scrollToSelection();
  update();
}

void AiToolAddLogic::selectClassOf(const QString& templateId) {
  const auto& groups = state.choice.groups;
  for (int g = 0; g < groups.size(); ++g) {
    for (const PlayTemplate& t : groups[g].list) {
      // The first group holding the template wins. Group 2 selects tab 2 + 1 = 3; an unknown id
      // leaves class and tab as they are.
      if (t.template_id != templateId) continue;
      state.choice.selectedClassId.set(groups[g].klass ? groups[g].klass->class_id : QString());
      if (state.choice.tabs) state.choice.tabs->setIndex(g + state.choice.leadingTabs);
      return;
    }
  }
}

Task<> AiToolAddLogic::setRenewData() {
  auto self = guard();
  log(kAddLog, " setRenewData ", state.renewData ? QJsonValue(state.renewData->toJson()) : QJsonValue(QJsonValue::Null));
  if (!state.renewData) co_return;
  // A copy, so the values stay the same across the downloads below.
  const PlayPostData renew = *state.renewData;
  // Each exit below this point has to dismiss the indicator, including the early ones after a
  // close.
  showBusyIndicator();
  if (!renew.image_url.isEmpty()) {
    const std::optional<PickedImage> picture =
        co_await addDownloadPicture(renew.image_url, kAddLog + QStringLiteral(" download 主图 "));
    if (isClosed()) {
      dismissBusyIndicator();
      co_return;
    }
    // Without a picture the old one and its history stay, and the template or description is still
    // restored.
    if (picture) {
      state.image.set(*picture);
      auto first = std::make_shared<CanvasStep>();
      first->base.works_url = picture->image;
      // The history restarts with the bare picture as its only step. The index may already be 0
      // while the list under it is new, hence forceSet.
      state.steps = {first};
      state.stepIndex.forceSet(0);
      if (SelectionCanvasState* canvas = state.canvas()) {
        // Not awaited: the rest of the renewal goes on while the canvas loads the picture.
        Task<> load = canvas->handleSelectImage(picture->path);
        (void)load;
      }
    }
  }
  // "0" is the template id that submit() sends for the describe mode, so it leads back there just
  // like an empty id.
  if (!renew.template_id.isEmpty() && renew.template_id != QLatin1String("0")) {
    state.describeMode.set(false);
    state.choice.selectedTemplateId.set(renew.template_id);
    selectClassOf(renew.template_id);
  } else {
    // The free mode, as its leading card enters it.
    state.describeMode.set(true);
    if (state.choice.tabs) state.choice.tabs->setIndex(0);
    if (!renew.any_input.isEmpty()) {
      // Reads back the JSON that buildReplaceInputs() wrote. The prompt and the reference return,
      // but the mask is not restored.
      QJsonParseError error;
      const QJsonDocument doc = QJsonDocument::fromJson(renew.any_input.toUtf8(), &error);
      // Catches both a parse error and valid JSON of another kind, such as an array; the log tells
      // them apart.
      if (!doc.isObject()) {
        log(kAddLog, " setRenewData error ", error.error == QJsonParseError::NoError ? QStringLiteral("not an object")
                                                                                     : error.errorString());
      } else {
        const QJsonObject input = doc.object();
        state.promptText = input.value(QLatin1String("replace_prompt")).toString();
        const QString reference = input.value(QLatin1String("replace_image")).toString();
        if (!reference.isEmpty()) {
          const std::optional<PickedImage> picture =
              co_await addDownloadPicture(reference, kAddLog + QStringLiteral(" download "));
          if (isClosed()) {
            dismissBusyIndicator();
            co_return;
          }
          if (picture) state.referenceImage.set(*picture);
        }
      }
    }
  }
  dismissBusyIndicator();
  checkSubmitActive();
  update();
}

Task<> AiToolAddLogic::scrollToSelection() {
  auto self = guard();
  co_await scrollTemplateRowToSelection(state.choice, state.templateScroll, kAddRowMetrics);
}

void AiToolAddLogic::selectClassTab(int i) {
  if (i == 0) {
    haptic();
    state.describeMode.set(true);
    update();
    return;
  }
  state.describeMode.set(false);
  // Tab 1 gives group 0. The range test covers a tab for which no group is loaded.
  const int g = i - state.choice.leadingTabs;
  if (g < 0 || g >= state.choice.groups.size()) {
    log("onIndexChanged :", QStringLiteral("no group for tab %1").arg(i));
    update();
    return;
  }
  const PlayTemplateGroup& group = state.choice.groups[g];
  state.choice.selectedClassId.set(group.klass ? group.klass->class_id : QString());
  if (group.list.isEmpty()) {
    log("onIndexChanged :", QStringLiteral("a class without templates"));
  } else {
    // Choosing a class also chooses its first template, and the row scrolls to it without being
    // awaited.
    state.choice.selectedTemplateId.set(group.list.first().template_id);
    scrollToSelection();
  }
  update();
}

void AiToolAddLogic::selectTemplate(const PlayTemplate& t) {
  log("onIndexChanged2 :", t.template_id);
  state.choice.selectedTemplateId.set(t.template_id);
  checkSubmitActive();
  update();
}

void AiToolAddLogic::enterDescribeMode() {
  haptic();
  state.describeMode.set(true);
  if (state.choice.tabs) state.choice.tabs->animateTo(0);
  update();
}

bool AiToolAddLogic::checkSubmitActive() {
  // Index 0 is the bare picture, so at least one marking step must be current: one step at index 0
  // fails, two steps at index 1 go on to the next test.
  bool ok = !state.image.get().path.isEmpty() && !state.steps.empty() && state.stepIndex.get() > 0;
  if (ok) {
    const CanvasStepPtr step = state.currentStep();
    // A step can exist and still select nothing, so its content is tested too.
    ok = step && stepSelectsSomething(*step);
  }
  // The describe mode needs a reference picture or a prompt; either one is enough.
  if (ok && state.describeMode.get())
    ok = !state.referenceImage.get().path.isEmpty() || !state.promptText.isEmpty();
  state.submitEnabled.set(ok);
  return ok;
}

void AiToolAddLogic::setPromptText(const QString& text) {
  state.promptText = text;
  checkSubmitActive();
}

void AiToolAddLogic::onPromptFocusChange(bool focused) {
  log(kAddLog, " hasFocus: ", focused);
  state.promptFocused = focused;
  if (SelectionCanvasState* canvas = state.canvas()) canvas->setInputFocused(focused);
}

Task<std::optional<QString>> AiToolAddLogic::pickPicture() {
  auto self = guard();
  const ToolPictureOutcome outcome = co_await pickToolImage(canvasPictureRules(state, moduleType(), kAddLog));
  if (isClosed()) co_return std::nullopt;
  // A failed upload clears the picture and a successful pick replaces it; with neither, the
  // earlier picture stays.
  if (outcome.uploadFailed) state.image.mutate([](PickedImage& p) { p.clear(); });
  if (outcome.picture) state.image.set(*outcome.picture);
  // Whatever came, the history starts again from the main picture.
  auto first = std::make_shared<CanvasStep>();
  first->base.works_url = state.image.get().image;
  state.steps = {first};
  state.stepIndex.forceSet(0);
  checkSubmitActive();
  update();
  if (!outcome.picture) co_return std::nullopt;
  // The canvas is not loaded here, unlike in setRenewData(); the caller gets the local path
  // instead.
  co_return outcome.picture->path;
}

Task<> AiToolAddLogic::pickReference() {
  auto self = guard();
  haptic();
  const ToolPictureOutcome outcome = co_await pickToolImage(canvasPictureRules(state, moduleType(), kAddLog));
  if (isClosed()) co_return;
  // Same outcomes as for the main picture, but the history is untouched because its steps mark the
  // main picture only.
  if (outcome.uploadFailed) state.referenceImage.mutate([](PickedImage& p) { p.clear(); });
  if (outcome.picture) state.referenceImage.set(*outcome.picture);
  checkSubmitActive();
  update();
}

void AiToolAddLogic::removeReferencePicture() {
  state.referenceImage.mutate([](PickedImage& p) { p.clear(); });
  checkSubmitActive();
  update();
}

void AiToolAddLogic::clearPicture() {
  state.image.mutate([](PickedImage& p) { p.clear(); });
  // The result goes as well, since hasPicture() would otherwise still answer true from its
  // address.
  state.result = ToolSubmitResult();
  state.steps.clear();
  state.stepIndex.forceSet(0);
  if (SelectionCanvasState* canvas = state.canvas()) {
    // These values belong to the removed picture and must not carry over to the next one.
    canvas->previousResult.reset();
    canvas->cachedEmbeddings.reset();
    canvas->pixelSize.reset();
    canvas->reset();
  }
  checkSubmitActive();
  update();
}

void AiToolAddLogic::addCanvasStep(CanvasStepPtr step) {
  if (!step) return;
  const int index = state.stepIndex.get();
  // A new step after an undo drops the undone ones: with four steps at index 1, two are kept, the
  // new one makes three and the index becomes 2. The cast to int matters for an empty history,
  // where an unsigned size() - 1 would wrap and the resize would add a null step.
  if (index < int(state.steps.size()) - 1) state.steps.resize(size_t(index + 1));
  state.steps.push_back(std::move(step));
  state.stepIndex.forceSet(int(state.steps.size()) - 1);
  checkSubmitActive();
  update();
}

// Both re-check: a button left enabled on the bare picture would promise a submission.
void AiToolAddLogic::undo() {
  // Stops at the bare picture and removes no step, so redo() can return to it.
  state.stepIndex.set(std::max(0, state.stepIndex.get() - 1));
  checkSubmitActive();
  update();
}

void AiToolAddLogic::redo() {
  // Three steps at index 2 give min(3, 2) = 2. An empty history gives min(1, -1) = -1, which the
  // outer max lifts to 0.
  state.stepIndex.set(std::max(0, std::min(state.stepIndex.get() + 1, int(state.steps.size()) - 1)));
  checkSubmitActive();
  update();
}

bool AiToolAddLogic::hasPicture() const {
  return !state.result.works_url.isEmpty() || !state.image.get().image.isEmpty();
}

void AiToolAddLogic::selectMode(BrushMode mode) {
  if (!hasPicture()) {
    showToast(QStringLiteral("请先选择图片"));
    return;
  }
  state.brushMode = mode;
  update();
}

Task<std::optional<QJsonObject>> AiToolAddLogic::buildReplaceInputs() {
  auto self = guard();
  SelectionCanvasState* canvas = state.canvas();
  std::optional<PickedImage> mask;
  // Without a canvas the mask stays empty and takes the same error path as a failed export.
  if (canvas) mask = co_await canvas->exportMask();
  if (isClosed()) co_return std::nullopt;
  if (!mask) {
    hideLoading();
    showToast(QStringLiteral("图片有误，请重新选择图片"));
    co_return std::nullopt;
  }
  // The mask is the program's own picture: it skips the picture check.
  const std::optional<PreSignResult> pre = co_await fetchPreSign(newTweetImageUpload(), mask->path);
  // Stays false when no upload address was given, so both failures end in the same warning.
  bool uploaded = false;
  if (pre) uploaded = co_await uploadFile(*pre, LocalFile::own(mask->path));
  if (isClosed()) co_return std::nullopt;
  if (!uploaded) {
    hideLoading();
    showWarningDialog(tr_("aivideo_image_ai_video_upload_error"));
    co_return std::nullopt;
  }
  QJsonObject inputs;
  inputs.insert(QStringLiteral("replace_mask"), pre->submit_url);
  if (state.describeMode.get()) {
    // The copy makes sure that the text checked is the text sent, even if the user types during
    // the check.
    const QString prompt = state.promptText;
    if (!prompt.isEmpty()) {
      const QString refusal = co_await checkTextSafety(newTweetImageUpload(), prompt);
      if (isClosed()) co_return std::nullopt;
      // An empty answer means the text was accepted; otherwise the answer itself is the message
      // shown.
      if (!refusal.isEmpty()) {
        hideLoading();
        showWarningDialog(refusal);
        co_return std::nullopt;
      }
    }
    // Both keys are written in this mode even when one is empty; a template submission carries the
    // mask alone.
    inputs.insert(QStringLiteral("replace_prompt"), prompt);
    inputs.insert(QStringLiteral("replace_image"), state.referenceImage.get().image);
  }
  co_return inputs;
}

Task<> AiToolAddLogic::submit() {
  auto self = guard();
  if (!checkSubmitActive()) co_return;
  // While an earlier submission keeps its hold, another call gets none and leaves, so a double tap
  // sends one task.
  auto hold = submitting_.tryStart();
  if (!hold) co_return;
  showLoading();
  try {
    const std::optional<QJsonObject> inputs = co_await buildReplaceInputs();
    // No inputs means buildReplaceInputs() stopped and has already told the user, unless the page
    // closed.
    if (!inputs || isClosed()) {
      hideLoading();
      co_return;
    }
    // One copy supplies the address and the size, so they belong to the same picture across the
    // waits below.
    const PickedImage image = state.image.get();
    PlayPostData data;
    data.template_id = state.describeMode.get() ? QStringLiteral("0") : state.choice.selectedTemplateId.get();
    data.type = moduleType();
    data.image_url = image.image;
    if (data.image_url.isEmpty()) {
      hideLoading();
      co_return;
    }
    // Width first: a picture 1080 wide and 1920 high gives "1080,1920".
    data.image_size = QString::number(image.image_width) + QLatin1Char(',') + QString::number(image.image_height);
    data.any_input = QString::fromUtf8(QJsonDocument(*inputs).toJson(QJsonDocument::Compact));
    const QString worksId = co_await submitPlayTask(data);
    hideLoading();
    if (worksId.isEmpty() || isClosed() || !state.moduleInfo) co_return;
    // The hold moves along with the opened work, so this function no longer decides when the next
    // submission may start.
    const QVariant back = co_await openNewToolWork(worksId, image.image_width, image.image_height, *state.moduleInfo, std::move(hold));
    log(kAddLog, " 数据提交 back from ", back.toString());
  } catch (const std::exception& e) {
    // The hold is declared outside the try block so that a failure can release it here and the
    // user can submit again.
    hold.release();
    log(kAddLog, " 提交数据失败 ", QString::fromUtf8(e.what()));
    hideLoading();
  }
}
