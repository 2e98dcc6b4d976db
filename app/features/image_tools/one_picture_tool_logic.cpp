/*
 * Carries one picture from the picker to a submitted task. The first load fetches configuration
 * and templates, and may fill the picture slot from renew data. A pick then goes through the crop
 * sheet or through compression, and both ways meet in checkPicture, which saves the file, fills
 * the slot and either submits or just enables the button. The steps share the state object
 * returned by toolState. Each coroutine holds a guard on the logic and tests isClosed after
 * awaits, since the page can close during one.
 */
#include "app/features/image_tools/one_picture_tool_logic.h"

#include <QtCore/QJsonObject>
#include <QtGui/QImage>
#include <exception>

#include "app/core/clock.h"
#include "app/core/log.h"
#include "app/core/overlay_host.h"
#include "app/core/router.h"
#include "app/features/image_tools/play_api.h"
#include "app/features/image_tools/tool_submit.h"
#include "app/media/download.h"
#include "app/media/image_ops.h"
#include "app/media/picture_decode.h"
#include "app/shell/app_logic.h"
#include "app/widgets/dialogs/warning_dialog.h"
#include "app/widgets/media/image_crop_sheet.h"

namespace {

constexpr int kFirstLoadDelayMs = 200;

QString prefixOf(const OnePictureToolLogic::Kind& k) { return QString::fromUtf8(k.prefix); }

}  // namespace

OnePictureToolLogic::OnePictureToolLogic(Kind kind, std::shared_ptr<AppLogic> app)
    : kind_(kind),
      app_(app ? std::move(app) : AppLogic::ensureRegistered()),
      credits_(QString::fromUtf8(kind.prefix)) {
  // The callback holds the app logic weakly, so it does not prolong its life; a balance that
  // arrives after its end is dropped.
  std::weak_ptr<AppLogic> appRef = app_;
  credits_.onBalance([appRef](const QString& balance) {
    if (auto a = appRef.lock()) a->updateAccountInfo(balance);
  });
  credits_.onResult([this](const CreditsCheck& check) {
    // An answer that arrives after the page closed is dropped.
    if (!isClosed()) applyCredits(check);
  });
}

OnePictureToolLogic::~OnePictureToolLogic() = default;

QString OnePictureToolLogic::moduleType() const {
  // toolState is not const because callers change the state through it; here it is only read.
  // Without a module the type is an empty string.
  auto* self = const_cast<OnePictureToolLogic*>(this);
  const auto& module = self->toolState().moduleInfo;
  return module ? module->type : QString();
}

Task<> OnePictureToolLogic::firstLoad() {
  auto self = guard();
  co_await delay(kFirstLoadDelayMs);
  if (isClosed()) co_return;
  // Both tasks are created before either is awaited, so the two requests can overlap.
  Task<> config = loadConfig();
  Task<> templates = loadTemplates();
  co_await config;
  co_await templates;
  if (isClosed()) co_return;
  // Here keepAddress tools read their renew data, after both loads; localCopy tools do it inside
  // loadTemplates. The two conditions exclude each other, so the picture is not fetched twice.
  if (kind_.renew == Renew::keepAddress) co_await setRenewData();
  loaded_ = true;
  if (!isClosed()) update();
}

Task<> OnePictureToolLogic::loadConfig() {
  auto self = guard();
  OnePictureToolState& s = toolState();
  std::optional<PlayToolConfig> config = co_await fetchPlayToolConfig(moduleType());
  if (isClosed()) co_return;
  if (!config) {
    showToast(QStringLiteral("未获取到当前配置"));
    leavePage();
    co_return;
  }
  // A module without a title (style 1's) takes the tool's.
  if (s.moduleInfo && s.moduleInfo->title.isEmpty()) s.moduleInfo->title = config->title;
  if (!config->credits_type.isEmpty()) {
    // Kept answers reach applyCredits through onResult; the page is not held for them.
    credits_.check(config->credits_type, moduleType());
  }
  bool cropRead = true;
  if (!config->use_crop.isEmpty()) {
    QString problem;
    // Even when a problem is reported, the returned settings are stored; the fault reaches the
    // tool only as a false cropRead. An empty use_crop leaves the state as it was and counts as
    // read.
    const ToolCropSettings crop = readUseCrop(config->use_crop, &problem);
    if (!problem.isEmpty()) log(prefixOf(kind_), " use_crop error ", problem);
    cropRead = problem.isEmpty();
    s.cropRatios = crop.cropRatios;
    s.minImageSide = crop.minImageSide;
  }
  configLoaded(*config, cropRead);
}

void OnePictureToolLogic::applyCredits(const CreditsCheck& check) {
  OnePictureToolState& s = toolState();
  // A failed check is no price: the last cost stays, shown without a price.
  if (check.known) s.cost = check.config;
  s.costKnown = check.known;
  update();
  log(prefixOf(kind_), " credits ", check.config.toJson());
}

Task<> OnePictureToolLogic::loadTemplates() {
  auto self = guard();
  QList<PlayTemplate> templates = co_await fetchPlayTemplates(moduleType());
  if (isClosed()) co_return;
  toolState().templates = std::move(templates);
  if (kind_.renew == Renew::localCopy) co_await setRenewData();
}

Task<> OnePictureToolLogic::setRenewData() {
  auto self = guard();
  OnePictureToolState& s = toolState();
  const QString prefix = prefixOf(kind_);
  log(prefix, " setRenewData ", s.renewData ? QJsonValue(s.renewData->toJson()) : QJsonValue(QJsonValue::Null));
  if (!s.renewData || kind_.renew == Renew::none) co_return;
  const std::optional<QString> address = remotePictureAddress(s.renewData->image_url, prefix);
  if (address) {
    DownloadOptions options;
    // With localCopy the indicator spans both download and decoding, so it is handled here;
    // otherwise the download is asked to show its own loading.
    const bool ownIndicator = kind_.renew == Renew::localCopy;
    if (ownIndicator) showBusyIndicator();
    else options.showLoading = true;
    std::optional<LocalFile> file = co_await downloadFile(*address, options);
    std::optional<QImage> picture;
    if (file && !isClosed()) {
      log(prefix, " download 主图 ", file->path());
      picture = co_await decodeImageFile(file->path());
    }
    // Must come before the closed test, or a page closed during the download would leave the
    // indicator on screen.
    if (ownIndicator) dismissBusyIndicator();
    if (isClosed()) co_return;
    if (picture && !picture->isNull()) {
      PickedImage p;
      p.fromRenewData = true;
      // With localCopy the address stays empty, which is what makes submit upload the downloaded
      // file again.
      if (kind_.renew == Renew::keepAddress) p.image = *address;
      p.path = file->path();
      p.image_width = picture->width();
      p.image_height = picture->height();
      s.picture.set(p);
    }
  }
  if (kind_.renew == Renew::keepAddress) checkSubmit();
  update();
}

Task<> OnePictureToolLogic::onPicked(std::optional<LocalFile> file) {
  auto self = guard();
  OnePictureToolState& s = toolState();
  const QString path = file ? file->path() : QStringLiteral("null");
  if (kind_.submitOnPick) log(prefixOf(kind_), " 图片: ", path);
  else log("图片: ", path);
  if (!file) {
    dismissBusyIndicator();
    co_return;
  }
  // When the tool has crop ratios, the sheet takes over and its result comes back through
  // onCropped; the compression below is for tools without them.
  if (!s.cropRatios.isEmpty()) {
    dismissBusyIndicator();
    // The sheet's action must not keep the logic alive. If the logic is gone, the action answers
    // true so that the sheet can close.
    std::weak_ptr<Logic> weak = weak_from_this();
    CropDoneAction done = [weak](QString ratio, std::optional<QByteArray> bytes) -> Task<std::optional<bool>> {
      auto me = std::static_pointer_cast<OnePictureToolLogic>(weak.lock());
      if (!me) co_return true;
      std::optional<bool> r = co_await me->onCropped(std::move(ratio), std::move(bytes));
      co_return r;
    };
    co_await showImageCropSheet(*file, std::move(done), pickAnotherImage, s.cropRatios,
                                jpegSideLimitFor(s.minImageSide));
    dismissBusyIndicator();
    co_return;
  }
  std::optional<QImage> picture = co_await decodeImageFile(file->path());
  if (picture && !picture->isNull() && !isClosed()) {
    std::optional<QByteArray> jpeg = co_await compressImage(*picture, 90, jpegSideLimitFor(s.minImageSide));
    if (jpeg && !isClosed()) co_await checkPicture(*jpeg);
  }
  // Reached after success as well as after a failed decode or compression, so the indicator does
  // not stay up.
  dismissBusyIndicator();
}

Task<std::optional<bool>> OnePictureToolLogic::onCropped(QString ratio, std::optional<QByteArray> bytes) {
  auto self = guard();
  log("crop: ", ratio, ", cropFile ", bytes ? bytes->size() : 0);
  if (!bytes) {
    dismissBusyIndicator();
    co_return true;
  }
  co_await checkPicture(*bytes);
  // The sheet stays for another try after a failure; a new work closes every route anyway.
  co_return !kind_.submitOnPick;
}

Task<> OnePictureToolLogic::checkPicture(QByteArray bytes) {
  auto self = guard();
  OnePictureToolState& s = toolState();
  const QString prefix = prefixOf(kind_);
  // Exceptions end here as a log line, so callers still reach their own clean-up, such as the last
  // dismissal in onPicked.
  try {
    std::optional<QImage> picture = co_await decodeUiImage(bytes);
    if (isClosed()) co_return;
    if (!picture || picture->isNull()) {
      log(prefix, " image error ", "undecodable picture");
      co_return;
    }
    // The size is measured on the decoded bytes, after cropping or compression, not on the file
    // the user picked.
    const int w = picture->width(), h = picture->height();
    if (!fitsMinSide(QSize(w, h), s.minImageSide)) {
      dismissBusyIndicator();
      showWarningDialog(minSideWarning(s.minImageSide));
      co_return;
    }
    SaveFileOptions options;
    options.name = QString::number(appClock().wallMs()) + QStringLiteral("_crop");
    options.extension = QStringLiteral("jpg");
    const QString path = saveFile(bytes, options);
    if (path.isEmpty()) {
      log(prefix, " image error ", "not saved");
      co_return;
    }
    log("图片大小: ", fileSizeMb(path), "Mb");
    pickTarget().mutate([&](PickedImage& p) {
      // submit uploads only when this address is empty. Left in place, the address of the previous
      // picture would be sent with the new picture's size.
      p.image.clear();
      p.path = path;
      p.image_width = w;
      p.image_height = h;
      p.fromRenewData = false;
    });
    // The slot is already filled here, so an override can read the new picture before it is
    // submitted.
    pictureAccepted();
    if (kind_.submitOnPick) {
      co_await submit();
    } else {
      checkSubmit();
    }
    log(prefix, " image ", s.picture.get().toJson());
  } catch (const std::exception& e) {
    log(prefix, " image error ", QString::fromUtf8(e.what()));
  }
}

// Besides returning the answer it stores it in submitEnabled, so callers that ignore the result
// still bring the button up to date.
bool OnePictureToolLogic::checkSubmit() {
  OnePictureToolState& s = toolState();
  const bool ok = !s.picture.get().path.isEmpty();
  s.submitEnabled.set(ok);
  return ok;
}

void OnePictureToolLogic::removeRenewPicture() {
  OnePictureToolState& s = toolState();
  s.renewData.reset();
  s.picture.set(PickedImage());
  update();
}

void OnePictureToolLogic::showSubmitBusy() {
  if (kind_.loadingOverlay) showLoading();
  else showBusyIndicator();
}

void OnePictureToolLogic::hideSubmitBusy() {
  if (kind_.loadingOverlay) hideLoading();
  else dismissBusyIndicator();
}

Task<QString> OnePictureToolLogic::uploadPicture() {
  auto self = guard();
  // The path is copied, so a change of the picture during the upload does not affect the file
  // being sent.
  const QString path = toolState().picture.get().path;
  QString address = co_await uploadToolPicture(moduleType(), LocalFile::own(path));
  co_return address;
}

Task<> OnePictureToolLogic::submit() {
  auto self = guard();
  OnePictureToolState& s = toolState();
  const QString prefix = prefixOf(kind_);
  if (!kind_.submitOnPick && !checkSubmit()) co_return;
  log(prefix, " 提交数据 ", isSubmitting());
  // The hold marks a submission as running; a second call gets none and stops here. It covers the
  // upload and the post and is then passed on to the opening of the work page.
  auto hold = submitting_.tryStart();
  if (!hold) co_return;
  showSubmitBusy();
  try {
    PlayPostData data;
    // Without templates the task is sent with id 0 and no template prompt; otherwise the first
    // template supplies both.
    if (s.templates.isEmpty()) {
      data.template_id = QStringLiteral("0");
    } else {
      data.template_id = s.templates.first().template_id;
      data.input_prompt = s.templates.first().prompt;
    }
    data.type = moduleType();
    // An address already in the slot, from renew data or an earlier upload, skips the upload
    // altogether.
    QString address = s.picture.get().image;
    if (address.isEmpty()) {
      if (!s.picture.get().path.isEmpty()) address = co_await uploadPicture();
      // Empty when there was no file or the upload gave nothing. The slot is cleared, so another
      // try starts with a new picture.
      if (address.isEmpty()) {
        if (!isClosed()) s.picture.mutate([](PickedImage& p) { p.clear(); });
        if (!kind_.submitOnPick && !isClosed()) checkSubmit();
        hideSubmitBusy();
        co_return;
      }
      // Cut-out keeps the address, so a second try of the same picture uploads nothing.
      if (kind_.renew == Renew::keepAddress) s.picture.mutate([&](PickedImage& p) { p.image = address; });
    }
    // A copy, so the size posted and the size given to the work page agree even if the slot
    // changes during the post. A picture of 1200 by 800 is sent as "1200,800".
    const PickedImage picture = s.picture.get();
    data.image_url = address;
    data.image_size = QString::number(picture.image_width) + QLatin1Char(',') + QString::number(picture.image_height);
    const QString worksId = co_await submitPlayTask(data);
    // Hidden before the result is examined, so an empty id or a closed page also ends the busy
    // display.
    hideSubmitBusy();
    if (worksId.isEmpty() || isClosed() || !s.moduleInfo) co_return;
    const QVariant back = co_await openNewToolWork(worksId, picture.image_width, picture.image_height, *s.moduleInfo, std::move(hold));
    log(prefix, " 数据提交 back from ", back.toString());
  } catch (const std::exception& e) {
    // Ends the running state first, so the user can submit again after the failure.
    hold.release();
    log(prefix, " 提交数据失败 ", QString::fromUtf8(e.what()));
    hideSubmitBusy();
  }
}

void OnePictureToolLogic::leavePage() {
  Router* r = installedRouter();
  if (!r) return;
  // Removes this page's own route by id, because another route may be on top by the time the
  // configuration fails; going back is only for a page without an id.
  if (routeId()) r->removeRoute(routeId());
  else r->back();
}

AiToolHiresFixLogic::AiToolHiresFixLogic(std::shared_ptr<AppLogic> app)
    : OnePictureToolLogic({"AI高清修复", Renew::localCopy, true, false}, std::move(app)) {}

AiToolOldPhotoLogic::AiToolOldPhotoLogic(std::shared_ptr<AppLogic> app)
    : OnePictureToolLogic({"AI老照片修复", Renew::none, true, false}, std::move(app)) {}

// Unlike the two tools above, a pick only enables the button and the submission waits for a
// separate call.
AiToolRemoveBgLogic::AiToolRemoveBgLogic(std::shared_ptr<AppLogic> app)
    : OnePictureToolLogic({"AI抠图", Renew::keepAddress, false, true}, std::move(app)) {}
