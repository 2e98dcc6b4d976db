/*
 * Runs the form that joins a picture with a voice: it reads the picture limits from the back end,
 * keeps a stored list of earlier pictures, uploads new ones and collects address, size and voice
 * in state.submission. A new pick goes from pickPicture through processPickedPicture to
 * setPickedImage; a history entry whose address has expired goes on from there to reuploadPicked.
 * applyRenewData refills the form from an earlier submission and uses setPickedImage too.
 * checkCanSubmit derives the submit flag from the picked picture and the form, so it has to follow
 * changes to either. The coroutines hold guard() to stay alive across waits, and test isClosed()
 * after network work before they touch state again.
 */
#include "app/features/talking_head/oral_create_image_logic.h"

#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <exception>

#include "app/backend/api_result.h"
#include "app/backend/dio_api.h"
#include "app/core/clock.h"
#include "app/core/log.h"
#include "app/core/overlay_host.h"
#include "app/core/prefs.h"
#include "app/features/talking_head/oral_tab_steps.h"
#include "app/media/download.h"
#include "app/media/media_cache.h"
#include "app/media/media_source.h"
#include "app/media/own_picture.h"
#include "app/media/picture_decode.h"
#include "app/media/upload.h"
#include "app/state/module_kind.h"
#include "app/widgets/sheets/media_guide_sheet.h"

namespace {

const QString kOralImageLog = QStringLiteral("OralCreate ");
const QString kOralImageError = QStringLiteral("OralCreate logic _fetchData error ");

// Anything that is not a whole number counts as 0: " 720 " gives 720, "720.5" gives 0.
int oralImageWhole(const QString& text) {
  bool ok = false;
  const int v = text.trimmed().toInt(&ok);
  return ok ? v : 0;
}

}  // namespace

// As soon as one side has an address, only addresses count, so an uploaded entry never equals a
// placeholder with the same file. Paths decide between two entries without address, and two
// entirely empty entries are not equal.
bool sameOralEntry(const PickedImage& a, const PickedImage& b) {
  if (!a.image.isEmpty() || !b.image.isEmpty()) return a.image == b.image;
  return !a.path.isEmpty() && a.path == b.path;
}

// Both a missing map and one that fromJson rejects by throwing give nullopt, so a bad map leaves
// the form unfilled instead of failing the page.
std::optional<OralImageSubmit> readOralImageRenewData(const std::optional<QJsonObject>& map) {
  if (!map) return std::nullopt;
  try {
    return OralImageSubmit::fromJson(*map);
  } catch (const std::exception& e) {
    log(QStringLiteral("口播视频-图片 renewData error "), QString::fromUtf8(e.what()));
    return std::nullopt;
  }
}

OralCreateImageLogic::OralCreateImageLogic()
    : OralCreateTabLogic(state, {"lips_image", "lips_image_credits", "/tweetLipsVideo/submitImageTranslation",
                                 kOralHideGuideImageKey, kOralLastTypeImageKey}) {}

OralCreateImageLogic::~OralCreateImageLogic() = default;

Task<> OralCreateImageLogic::reload(std::optional<OralImageSubmit> renew) {
  auto self = guard();
  // Stored before the reload runs, because applyRenewData reads it from state; nullopt means there
  // is nothing to restore.
  state.renewData = std::move(renew);
  co_await runReload();
}

Task<> OralCreateImageLogic::loadHistory() {
  loadLocalImages();
  co_return;
}

Task<> OralCreateImageLogic::fetchConfig() {
  auto self = guard();
  // Without a module the request still goes out, with an empty "from" and the lips_image type.
  const QJsonObject body{{"from", state.module ? state.module->from : QString()},
                         {"type", state.module ? state.module->type : ModuleKind::lips_image.key()}};
  const ApiResult answer = co_await DioApi::instance()->request(QStringLiteral("/tweetLipsVideo/config"), body);
  if (isClosed()) co_return;
  try {
    onConfig(answer);
  } catch (const std::exception& e) {
    log(kOralImageError, QString::fromUtf8(e.what()));
  }
}

void OralCreateImageLogic::onConfig(const ApiResult& answer) {
  if (!answer.success) {
    showToast(answer.message);
    return;
  }
  const QJsonValue config = answer.data.toObject().value(QLatin1String("image_config"));
  log(kOralImageLog, "logic aconfig: ", config);
  // An answer without an "image_config" object leaves the limits as they were.
  if (config.isObject()) readImageConfig(config.toObject());
  update();
}

void OralCreateImageLogic::readImageConfig(const QJsonObject& config) {
  // Each field on its own: one of the wrong kind keeps its default, the rest still apply.
  const QJsonValue placeholder = config.value(QLatin1String("placeholder"));
  if (placeholder.isString() && !placeholder.toString().isEmpty()) state.placeholder = placeholder.toString();
  const QJsonValue extension = config.value(QLatin1String("extension"));
  if (extension.isArray()) {
    QStringList list;
    for (const QJsonValue& v : extension.toArray()) list << oralConfigText(v);
    state.extensions = list;
  }
  const QJsonValue pixel = config.value(QLatin1String("pixel"));
  if (pixel.isObject()) state.minSide = int(pixel.toObject().value(QLatin1String("min")).toDouble());
  // Unlike the fields above, the ratios are emptied first, so a config without a "crop" list
  // leaves none.
  state.cropRatios.clear();
  const QJsonValue crop = config.value(QLatin1String("crop"));
  if (crop.isArray())
    for (const QJsonValue& v : crop.toArray()) state.cropRatios << oralConfigText(v);
}

void OralCreateImageLogic::loadLocalImages() {
  state.lastSource = DubbingType(prefs().getText(QLatin1String(kOralLastTypeImageKey)));
  update();
  QStringList stored;
  // If the stored list cannot be read, stored stays empty and the history ends up empty as well.
  try {
    stored = prefs().getTextList(QLatin1String(kOralLocalImagesKey));
  } catch (const std::exception& e) {
    log(kOralImageLog, "local images error ", QString::fromUtf8(e.what()));
  }
  state.history.clear();
  const qint64 now = appClock().wallMs();
  for (const QString& text : stored) {
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    if (!doc.isObject() || !doc.object().contains(QLatin1String("path"))) {
      log(kOralImageLog, "本地图片 skipped ", text.left(80));
      continue;
    }
    PickedImage entry;
    try {
      entry = PickedImage::fromJson(doc.object());
    } catch (const std::exception& e) {
      log(kOralImageLog, "本地图片 skipped ", QString::fromUtf8(e.what()));
      continue;
    }
    // An entry whose file is gone is left out of the list in memory; the stored list loses it at
    // the next saveLocalImages.
    const QFileInfo file(entry.path);
    if (entry.path.isEmpty() || !file.isFile()) {
      log(kOralImageLog, "本地图片不存在: ", entry.path);
      continue;
    }
    // The age comes from the file's modification time, and the result replaces whatever flag was
    // stored with the entry.
    entry.expired = now - file.lastModified().toMSecsSinceEpoch() > kOralHistoryMaxAgeMs;
    state.history.append(entry);
  }
  update();
}

// Replaces the whole stored list with one compact JSON text per entry, in list order, the form
// loadLocalImages reads back.
void OralCreateImageLogic::saveLocalImages() {
  QStringList texts;
  for (const PickedImage& p : state.history)
    texts << QString::fromUtf8(QJsonDocument(p.toJson()).toJson(QJsonDocument::Compact));
  prefs().setTextList(QLatin1String(kOralLocalImagesKey), texts);
}

Task<> OralCreateImageLogic::pickPicture() {
  auto self = guard();
  OwnPictureSettings s = ownPictureSettings(OwnPictureMember::talkingHead);
  s.minSide = state.minSide;
  s.cropRatios = state.cropRatios;
  s.chooseSource = chooseSource ? chooseSource : [] { return showOralImagePickSheet(); };
  // The callbacks hold only a weak pointer, so a picker that is still open does not keep this
  // object alive; once it is gone, handOn does nothing and picked answers an empty picture.
  std::weak_ptr<OralCreateImageLogic> weak = std::static_pointer_cast<OralCreateImageLogic>(guard());
  s.handOn = [weak](PickedImage p) -> Task<> {
    if (auto me = weak.lock()) co_await me->processPickedPicture(std::move(p));
  };
  s.picked = [weak] { return weak.lock() ? weak.lock()->state.picked.get() : PickedImage(); };
  co_await ownpicture::start(std::move(s));
}

Task<> OralCreateImageLogic::processPickedPicture(PickedImage picture) {
  auto self = guard();
  // The placeholder knows its file from the start: it is the one entry without an address
  // that the cut and the reset may touch.
  PickedImage placeholder;
  placeholder.path = picture.path;
  state.uploading.set(true);
  state.progress.set(0);
  state.history.prepend(placeholder);
  update();
  // New entries go in at the front, so those beyond the limit at the end are the oldest. With one
  // entry too many the loop runs once, for the last index.
  for (int i = int(state.history.size()); i > kOralHistoryLimit; --i) {
    log(kOralImageLog, "删除本地视频 ", i);
    deleteLocalImage(state.history.at(i - 1));
  }
  std::weak_ptr<OralCreateImageLogic> weak = std::static_pointer_cast<OralCreateImageLogic>(guard());
  UploadProgressFn progress = [weak](qint64 sent, qint64 total) {
    auto me = weak.lock();
    // The upload fills only the first 0.9 of the bar: half the bytes sent shows 0.45. An unknown
    // total of 0 is skipped, as it cannot be divided by.
    if (me && total > 0) me->state.progress.set(double(sent) / double(total) * 0.9);
  };
  const std::optional<QString> url = co_await uploadOralImage(LocalFile::own(picture.path), progress);
  if (isClosed()) co_return;
  // A failed upload removes the file and its placeholder but leaves state.picked alone, so the
  // picture chosen before stays in the form.
  if (!url || url->isEmpty()) {
    deleteFileByPath(picture.path);
    resetUpload(picture.path);
    co_return;
  }
  picture.image = *url;
  // The placeholder is looked up by its file, not taken from the front, because the list can
  // change during the upload.
  for (PickedImage& e : state.history)
    if (e.image.isEmpty() && e.path == picture.path) e = picture;
  saveLocalImages();
  co_await setPickedImage(picture);
  state.progress.set(0);
  state.uploading.set(false);
  update();
}

// Removes the first entry that has this file and no address yet; an uploaded entry with the same
// file stays.
void OralCreateImageLogic::resetUpload(const QString& path) {
  for (int i = 0; i < state.history.size(); ++i) {
    if (state.history.at(i).image.isEmpty() && state.history.at(i).path == path) {
      state.history.removeAt(i);
      break;
    }
  }
  state.progress.set(0);
  state.uploading.set(false);
  update();
}

// The picture is a copy, so clearing its address here leaves the history entry's old address in
// place, and reuploadPicked uses that to find the entry. The size is written as "width,height",
// for example "720,1280".
Task<> OralCreateImageLogic::setPickedImage(PickedImage picture) {
  auto self = guard();
  state.submission.image_size = QStringLiteral("%1,%2").arg(picture.image_width).arg(picture.image_height);
  state.submission.image_url = picture.image;
  if (picture.expired) picture.image.clear();
  const bool needsUpload = picture.image.isEmpty() && !picture.path.isEmpty();
  // An old address is not trusted: the form waits for the new one.
  if (needsUpload) state.submission.image_url.clear();
  state.picked.set(picture);
  checkCanSubmit();
  update();
  if (needsUpload) co_await reuploadPicked(picture);
}

Task<> OralCreateImageLogic::reuploadPicked(PickedImage picture) {
  auto self = guard();
  showLoading();
  const std::optional<QString> url = co_await uploadOralImage(LocalFile::own(picture.path));
  // Comes before the isClosed() test, so the loading display is taken down even if the page closed
  // during the upload.
  hideLoading();
  if (isClosed()) co_return;
  // Another picture chosen meanwhile keeps its own form.
  if (url && !url->isEmpty() && state.picked.get().path == picture.path && state.picked.get().image.isEmpty()) {
    // The history still holds the expired address. Path and old address together pick out the
    // entries to renew; another entry with the same file but a different address is left alone.
    const QString oldAddress = [&] {
      for (const PickedImage& e : state.history)
        if (e.path == picture.path) return e.image;
      return QString();
    }();
    state.picked.mutate([&](PickedImage& p) {
      p.image = *url;
      p.expired = false;
    });
    const PickedImage& p = state.picked.get();
    state.submission.image_size = QStringLiteral("%1,%2").arg(p.image_width).arg(p.image_height);
    state.submission.image_url = p.image;
    for (PickedImage& e : state.history) {
      if (e.path != picture.path || e.image != oldAddress) continue;
      e.image = *url;
      e.expired = false;
    }
    // loadLocalImages works out expiry from the file's time, so clearing the flag in memory would
    // not be enough to last beyond the next load.
    touchOralFile(picture.path);
    saveLocalImages();
    update();
  }
  // After a failed upload the picked picture still has no address, so the form stays closed for
  // submitting.
  checkCanSubmit();
}

void OralCreateImageLogic::clearPickedImage() {
  state.picked.set(PickedImage());
  state.submission.image_size.clear();
  state.submission.image_url.clear();
  checkCanSubmit();
  update();
}

// The entry is taken by value, since callers pass elements of the very list it is removed from.
// The form is cleared first if it uses this picture, so it does not go on pointing at a deleted
// file.
Task<> OralCreateImageLogic::deleteLocalImage(PickedImage entry) {
  auto self = guard();
  if (sameOralEntry(entry, state.picked.get())) clearPickedImage();
  deleteFileByPath(entry.path);
  co_await delay(0);
  if (isClosed()) co_return;
  state.history.removeIf([&](const PickedImage& e) { return sameOralEntry(e, entry); });
  saveLocalImages();
  update();
}

// Leaves canSubmit as it was; checkCanSubmit has to run afterwards.
void OralCreateImageLogic::setSubmissionAudio(const QString& id, const QString& url) {
  state.submission.audio_id = id;
  state.submission.audio_url = url;
}

Task<> OralCreateImageLogic::applyRenewData() {
  auto self = guard();
  if (!state.renewData) co_return;
  // Works on a copy, because reload() can replace state.renewData during the waits below.
  const OralImageSubmit renew = *state.renewData;
  log(QStringLiteral("口播视频-图片 renewData "), renew.toJson());
  state.submission = renew;
  // Set again below once each is here: until then the form has neither picture nor voice.
  state.submission.image_url.clear();
  state.submission.audio_id.clear();
  state.submission.audio_url.clear();
  state.selectedAudio.reset();
  checkCanSubmit();
  if (!renew.image_url.isEmpty()) {
    // A refused address or a failed download only costs the picture: the voice is still restored
    // further down.
    if (!isWebAddress(renew.image_url)) {
      log(QStringLiteral("口播视频-图片 renewData image refused"));
    } else {
      const std::optional<LocalFile> file = co_await downloadFile(renew.image_url);
      if (isClosed()) co_return;
      if (file) {
        PickedImage p;
        p.image = renew.image_url;
        p.fromRenewData = true;
        p.path = file->path();
        // A readable size such as "720,1280" saves decoding the file; only without one is the
        // picture opened to measure it.
        if (const std::optional<QStringList> parts = oralSizeParts(renew.image_size)) {
          p.image_width = oralImageWhole(parts->at(0));
          p.image_height = oralImageWhole(parts->at(1));
        } else {
          const std::optional<QImage> img = co_await decodeImageFile(file->path());
          if (img) {
            p.image_width = img->width();
            p.image_height = img->height();
          }
        }
        if (isClosed()) co_return;
        log(QStringLiteral("口播视频-图片 imageData "), p.toJson());
        co_await setPickedImage(p);
        if (isClosed()) co_return;
      }
    }
  }
  co_await applyRenewAudio(renew.audio_id, renew.audio_url, renew.audio_title);
  if (isClosed()) co_return;
  checkCanSubmit();
  update();
}

bool OralCreateImageLogic::checkCanSubmit() {
  const OralImageSubmit& s = state.submission;
  // The picture needs an address both in picked and in the form, while for the voice either id or
  // address is enough. A picture waiting for its new upload therefore gives false even with a
  // voice chosen.
  const bool can = !state.picked.get().image.isEmpty() && !s.image_url.isEmpty() &&
                   (!s.audio_id.isEmpty() || !s.audio_url.isEmpty());
  state.canSubmit.set(can);
  return can;
}

Task<bool> OralCreateImageLogic::reuploadRepeat() {
  auto self = guard();
  const PickedImage picked = state.picked.get();
  // Only a picture restored from an earlier submission is uploaded again; for any other the answer
  // is true at once. A failed upload or a closed page gives false and leaves the addresses as they
  // are.
  if (!picked.fromRenewData) co_return true;
  const std::optional<QString> url = co_await uploadOralImage(LocalFile::own(picked.path));
  if (isClosed() || !url || url->isEmpty()) co_return false;
  state.picked.mutate([&](PickedImage& p) { p.image = *url; });
  state.submission.image_url = *url;
  co_return true;
}

QJsonObject OralCreateImageLogic::submissionBody(const QString& type) {
  // The type stays in state.submission after the call. Nothing is checked here, so canSubmit has
  // to be looked at beforehand.
  state.submission.type = type;
  return state.submission.toJson();
}
