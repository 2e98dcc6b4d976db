/*
 * Keeps the image-to-image form's picture and request data in step, from choosing a picture to
 * sending the form. A picture comes in either from a pick, which ends in setPickedPicture, or from
 * renew data, whose address is downloaded; both fill state.pickedImage and then run
 * checkCanSubmit. postData.image_url tells the two apart: empty means the local file still has to
 * be uploaded, filled means the back end can already reach it. submit uploads only in the first
 * case, then posts postData and hands the answer to the base class.
 */
#include "app/features/painting/paint_image2image_logic.h"

#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <exception>

#include "app/backend/api_result.h"
#include "app/backend/dio_api.h"
#include "app/core/clock.h"
#include "app/core/json.h"
#include "app/core/log.h"
#include "app/core/overlay_host.h"
#include "app/core/translations.h"
#include "app/media/download.h"
#include "app/media/image_ops.h"
#include "app/media/media_cache.h"
#include "app/media/media_source.h"
#include "app/media/permissions.h"
#include "app/media/picture_decode.h"
#include "app/media/upload.h"
#include "app/state/min_max_limit.h"
#include "app/widgets/dialogs/warning_dialog.h"
#include "app/widgets/media/image_crop_sheet.h"

namespace {

const char kImage2ImagePrefix[] = "图生图";

}  // namespace

AiPaintImage2ImageLogic::AiPaintImage2ImageLogic(std::shared_ptr<AppLogic> app)
    : PaintFormLogic(QString::fromUtf8(kImage2ImagePrefix), QStringLiteral("/draw/image2imageConfig"),
                     std::move(app)) {}

void AiPaintImage2ImageLogic::onInit() {
  log("图生图 onInit module ",
      state.moduleInfo ? QJsonValue(state.moduleInfo->toJson()) : QJsonValue(QJsonValue::Null));
  Logic::onInit();
}

// A configuration without pixel_config keeps the earlier minSide, while one without crop_config
// leaves the ratio list empty, which makes onPicturePicked skip the crop sheet. Ratios may be
// texts or numbers; other JSON values are kept as their compact text.
void AiPaintImage2ImageLogic::applyConfig(const QJsonObject& data) {
  PaintFormLogic::applyConfig(data);
  const QJsonValue pixel = data.value(QStringLiteral("pixel_config"));
  if (pixel.isObject()) state.minSide = MinMaxLimit::fromJson(pixel.toObject()).min;
  state.cropRatios.clear();
  const QJsonValue crop = data.value(QStringLiteral("crop_config"));
  if (crop.isArray()) {
    for (const QJsonValue& v : crop.toArray())
      state.cropRatios.append(v.isString() ? v.toString()
                              : v.isDouble() ? json::numberText(v.toDouble())
                                             : QString::fromUtf8(json::compact(v)));
  }
}

// Besides answering, this writes the picture's size into postData and publishes the result in
// canSubmit, so it has to run after each change to the picture or the post data. A missing size_id
// counts only while the sizes are shown.
bool AiPaintImage2ImageLogic::checkCanSubmit() {
  bool ok = true;
  const PaintImage2ImagePostData& p = state.postData;
  if (p.prompt.isEmpty() || (state.sizesShown && p.size_id.isEmpty()) || p.model.isEmpty())
    ok = false;
  const PickedImage& picked = state.pickedImage.get();
  if (picked.path.isEmpty()) {
    ok = false;
  } else {
    state.postData.image_size = {picked.image_width, picked.image_height};
  }
  state.canSubmit.set(ok);
  update();
  return ok;
}

void AiPaintImage2ImageLogic::applyRenewData(const PaintImage2ImagePostData& data) {
  state.renewData = data;
  renewData();
}

// Parsing comes before anything is stored, so a map that fromJson rejects with an exception leaves
// the form as it was.
void AiPaintImage2ImageLogic::applyRenewMap(const QJsonObject& map) {
  try {
    applyRenewData(PaintImage2ImagePostData::fromJson(map));
  } catch (const std::exception& e) {
    log(kImage2ImagePrefix, " renewData error ", QString::fromUtf8(e.what()));
  }
}

// The whole of postData is replaced first and the prompt, size and model are selected afterwards;
// the other way round, the assignment would overwrite what the selections wrote. An id that
// matches no listed entry causes no selection. The picture download is started last and not
// awaited, so this returns before the picture is there.
void AiPaintImage2ImageLogic::renewData() {
  if (!state.renewData) return;
  const PaintImage2ImagePostData renew = *state.renewData;
  log("图生图 logic renewData ", renew.toJson());
  state.postData = renew;
  setPromptText(renew.prompt);
  for (const PaintSize& size : state.sizes) {
    if (size.size_id != renew.size_id) continue;
    log("图生图 update size ", size.toJson());
    selectSize(size);
    break;
  }
  for (const PaintModel& model : state.models) {
    if (model.model != renew.model) continue;
    log("图生图 update model ", model.toJson());
    selectModel(model);
    break;
  }
  downloadRenewedPicture();
}

Task<> AiPaintImage2ImageLogic::downloadRenewedPicture() {
  auto self = guard();
  // The path has to be emptied before the download flag rises, because the upload box prefers a
  // picture with a path over the busy view.
  state.pickedImage.mutate([](PickedImage& p) {
    p.image.clear();
    p.path.clear();
  });
  const QString address = state.postData.image_url;
  // Renew data comes from the back end or an example: never a local file.
  if (mediaTextKind(address) == MediaTextKind::Refused) {
    checkCanSubmit();
    co_return;
  }
  state.downloadingPicture.set(true);
  std::optional<LocalFile> file = co_await downloadFile(address);
  state.downloadingPicture.set(false);
  // The tab may have been closed during the download, so the state is not touched after that.
  if (isClosed()) co_return;
  if (file) {
    log("AiVideoFromImage logic download ", file->path());
    std::optional<QImage> picture = co_await decodeImageFile(file->path());
    // The address is compared again because the user can act during the two waits: picking a
    // picture clears image_url, the comparison fails, and the late download does not replace the
    // pick. image_url stays filled here, which spares submit the upload.
    if (picture && !picture->isNull() && state.postData.image_url == address) {
      PickedImage p;
      p.image = address;
      p.path = file->path();
      p.image_width = picture->width();
      p.image_height = picture->height();
      state.pickedImage.set(p);
    }
  }
  // Also reached when the download or decoding failed; the path is then still empty unless a
  // picture was picked meanwhile, and canSubmit turns false.
  checkCanSubmit();
}

Task<> AiPaintImage2ImageLogic::onPicturePicked(std::optional<LocalFile> file) {
  auto self = guard();
  log("图片: ", file ? file->path() : QStringLiteral("null"));
  if (!file) {
    dismissBusyIndicator();
    co_return;
  }
  if (!state.cropRatios.isEmpty()) {
    dismissBusyIndicator();
    // A copy, since applyConfig can refill the list while the sheet is open.
    const QStringList ratios = state.cropRatios;
    log("filterCropList: ", ratios.join(QLatin1Char(',')));
    // The sheet's callback holds the controller weakly, so an open sheet does not keep it alive.
    // If it is gone, the callback answers true, as it does after a finished crop.
    std::weak_ptr<Logic> weak = weak_from_this();
    CropDoneAction done = [weak](QString ratio, std::optional<QByteArray> bytes) -> Task<std::optional<bool>> {
      auto me = std::static_pointer_cast<AiPaintImage2ImageLogic>(weak.lock());
      if (!me) co_return true;
      std::optional<bool> r = co_await me->onPictureCropped(std::move(ratio), std::move(bytes));
      co_return r;
    };
    co_await showImageCropSheet(*file, std::move(done), pickAnotherImage, ratios);
    co_return;
  }
  // Without crop ratios the picture is re-encoded as JPEG at quality 90. A file that can't be
  // decoded or compressed leaves the earlier picture in place.
  std::optional<QImage> picture = co_await decodeImageFile(file->path());
  if (picture && !picture->isNull()) {
    std::optional<QByteArray> jpeg = co_await compressImage(*picture, 90);
    if (jpeg) co_await setPickedPicture(*jpeg);
  }
  dismissBusyIndicator();
}

Task<std::optional<bool>> AiPaintImage2ImageLogic::onPictureCropped(QString ratio,
                                                                   std::optional<QByteArray> bytes) {
  auto self = guard();
  log("crop: ", ratio, ", cropFile ", bytes ? bytes->size() : 0);
  if (bytes) co_await setPickedPicture(*bytes);
  co_return true;
}

// Decoding, the size check and saving all come before the first change of state, so a picture
// refused at one of these steps leaves the previous one selected.
Task<> AiPaintImage2ImageLogic::setPickedPicture(QByteArray bytes) {
  auto self = guard();
  try {
    std::optional<QImage> picture = co_await decodeUiImage(bytes);
    if (!picture || picture->isNull()) {
      log("AiVideoFromImage image error ", "undecodable picture");
      co_return;
    }
    const int w = picture->width(), h = picture->height();
    // Both sides must reach the limit: with minSide 512, 800 x 500 is refused and 512 x 512 is
    // accepted.
    if (w < state.minSide || h < state.minSide) {
      showWarningDialog(tr_("global_image_limit_min")
                            .replace(QStringLiteral("####"), QString::number(state.minSide)));
      co_return;
    }
    SaveFileOptions options;
    // The millisecond name gives successive picks different paths, which the upload box relies on
    // to notice a new picture.
    options.name = QString::number(appClock().wallMs()) + QStringLiteral("_crop");
    options.extension = QStringLiteral("jpg");
    const QString path = saveFile(bytes, options);
    if (path.isEmpty()) {
      log("AiVideoFromImage image error ", "not saved");
      co_return;
    }
    log("图片大小: ", QString::number(double(bytes.size()) / 1048576.0, 'f', 2), "Mb");
    state.pickedImage.mutate([&](PickedImage& p) {
      p.path = path;
      p.image_width = w;
      p.image_height = h;
    });
    state.postData.image_size = {w, h};
    // The old address belongs to another picture. Emptying it makes submit upload this one and
    // makes a renew download still in progress drop its result.
    state.postData.image_url.clear();
    checkCanSubmit();
    log("AiVideoFromImage image ", state.pickedImage.get().toJson());
  } catch (const std::exception& e) {
    log("AiVideoFromImage image error ", QString::fromUtf8(e.what()));
  }
}

// The path is copied before the state is reset, as it is needed to delete the file. Setting
// pickedImage also redraws the upload box through its observer.
void AiPaintImage2ImageLogic::removePicture() {
  const QString path = state.pickedImage.get().path;
  if (!path.isEmpty()) deleteFileByPath(path);
  state.pickedImage.set(PickedImage());
  state.postData.image_size.clear();
  state.postData.image_url.clear();
  checkCanSubmit();
}

// Each of the three steps ends the upload with a warning when it fails, and the caller sees only
// the empty text. The path is copied once, so the pre-sign request and the upload use the same
// file even if the selection changes in between.
Task<QString> AiPaintImage2ImageLogic::uploadPicture() {
  auto self = guard();
  const QString path = state.pickedImage.get().path;
  const PreSignParams params(QStringLiteral("draw"), QStringLiteral("image"), appClock().wallMs());
  std::optional<PreSignResult> pre = co_await fetchPreSign(params, path);
  if (!pre) {
    showWarningDialog(tr_("aivideo_image_ai_video_upload_error"));
    co_return QString();
  }
  const bool uploaded = co_await uploadFile(*pre, LocalFile::own(path));
  if (!uploaded) {
    showWarningDialog(tr_("aivideo_image_ai_video_upload_error"));
    co_return QString();
  }
  const PreSignParams check(QStringLiteral("draw"), QStringLiteral("image"), appClock().wallMs());
  const bool safe = co_await checkImageSafety(check, pre->submit_url);
  if (!safe) {
    showWarningDialog(tr_("chat_image_unsafe"));
    co_return QString();
  }
  co_return pre->submit_url;
}

Task<> AiPaintImage2ImageLogic::submit() {
  auto self = guard();
  // A second tap during a running submit gets no hold and returns. The hold is later moved into
  // handleSubmitAnswer, so it is not given up when the request returns.
  auto hold = submitting_.tryStart();
  if (!hold) co_return;
  log("图生图 Submit PostData Start: ", state.postData.toJson());
  showSubmitBusy();
  if (state.postData.image_url.isEmpty()) {
    const QString address = co_await uploadPicture();
    if (address.isEmpty()) {
      hideSubmitBusy();
      co_return;
    }
    // Stored before the body is built below, because toJson has to include it. It also stays for a
    // retry: if the request fails after the upload, the next submit goes straight to the request.
    state.postData.image_url = address;
    state.pickedImage.mutate([&](PickedImage& p) { p.image = address; });
  }
  const QJsonObject body = state.postData.toJson();
  ApiResult answer = co_await DioApi::instance()->request(QStringLiteral("/draw/image2imageSubmit"), body);
  hideSubmitBusy();
  // Code -1 is only logged here; the answer still goes to handleSubmitAnswer like the others.
  if (answer.code == -1) log("图生图 submitData error ", answer.message);
  co_await handleSubmitAnswer(std::move(answer), std::move(hold));
}
