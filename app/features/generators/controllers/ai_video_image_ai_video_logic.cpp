/*
 * Runs two picture-to-video forms, one taking one or two pictures and one taking a first and a
 * last frame, plus a chooser that hands a returned record to one of them. Both forms keep their
 * data in the state behind pictureForm(): the configuration fills it, picking and cropping put
 * pictures in its slots, and checkSubmitActive decides whether it can be sent. Submission uploads
 * the pictures whose address is empty, then builds the request body from that state. A record to
 * repeat is stored first and applied later, and on page load this must follow the configuration,
 * because its model is looked up in the loaded list.
 */
#include "app/features/generators/controllers/ai_video_image_ai_video_logic.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <exception>

#include "app/backend/api_result.h"
#include "app/backend/dio_api.h"
#include "app/core/clock.h"
#include "app/core/json.h"
#include "app/core/log.h"
#include "app/core/overlay_host.h"
#include "app/core/registry.h"
#include "app/core/router.h"
#include "app/core/translations.h"
#include "app/features/generators/controllers/sora_picture.h"
#include "app/features/generators/controllers/sora_picture_slots.h"
#include "app/media/own_picture.h"
#include "app/media/permissions.h"
#include "app/shell/app_logic.h"
#include "app/shell/route_helpers.h"
#include "app/state/min_max_limit.h"
#include "app/widgets/dialogs/warning_dialog.h"

namespace {

QString imageVideoWhat(const std::exception& e) { return QString::fromUtf8(e.what()); }

// QJsonObject::value gives undefined for a missing key and null for an explicit null; both count
// as absent.
bool imageVideoAbsent(const QJsonValue& v) { return v.isUndefined() || v.isNull(); }

// A {min, max} part; a list (or absence) stands for "absent".
std::optional<MinMaxLimit> imageVideoLimit(const QJsonObject& d, const QString& key) {
  const QJsonValue v = d.value(key);
  if (imageVideoAbsent(v) || v.isArray()) return std::nullopt;
  // A string, number or boolean here is an error, not an absence: the exception ends applyConfig
  // and is logged by fetchConfig, so settings read after this one keep their old values.
  if (!v.isObject()) throw JsonTypeError(key, "object", v);
  return MinMaxLimit::fromJson(v.toObject());
}

// A numeric ratio is written with QString::number's default six significant digits, so 1.0 becomes
// "1" and 1.7777778 becomes "1.77778". Any other type gives an empty string, which stays in the
// list as an entry.
QString imageVideoRatio(const QJsonValue& v) {
  if (v.isString()) return v.toString();
  if (v.isDouble()) return QString::number(v.toDouble());
  return QString();
}

// "crop": a map from count to its ratios; anything else leaves no ratios.
QMap<ImageCountType, QStringList> imageVideoCrop(const QJsonValue& crop) {
  QMap<ImageCountType, QStringList> out;
  if (!crop.isObject()) return out;
  const QJsonObject o = crop.toObject();
  for (auto it = o.begin(); it != o.end(); ++it) {
    QStringList ratios;
    if (it.value().isArray())
      for (const QJsonValue& r : it.value().toArray()) ratios << imageVideoRatio(r);
    // A count whose value is not a list still gets its key, with no ratios.
    out.insert(ImageCountType{it.key()}, ratios);
  }
  return out;
}

// One bad entry throws and loses the whole list, so a caller gets either every example or none.
QList<PromptExample> imageVideoExamples(const QJsonValue& list) {
  QList<PromptExample> out;
  if (!list.isArray()) throw JsonTypeError(QStringLiteral("prompt"), "list", list);
  for (const QJsonValue& v : list.toArray()) {
    if (!v.isObject()) throw JsonTypeError(QStringLiteral("prompt"), "object", v);
    out.append(PromptExample::fromJson(v.toObject()));
  }
  return out;
}

// Builds the settings that picking, cropping and storing share. The minimum side and the crop
// ratios are copied at this moment, so each step builds its own settings to see the form as it
// then is. A later change of count does not reach settings already built.
OwnPictureSettings imageVideoPictureSettings(const std::shared_ptr<SoraPictureFormLogic>& logic, SoraSlot slot,
                                             int index) {
  // The callbacks below may outlive the page, so they hold the logic weakly: a strong pointer
  // would keep it alive, and a raw one could dangle.
  std::weak_ptr<SoraPictureFormLogic> weak = logic;
  SoraPictureFormState& st = logic->pictureForm();
  SoraPictureSlot s;
  s.index = index;
  s.minSide = st.minImageSide;
  s.cropRatios = logic->offeredCropRatios();
  s.resultLog = logic->logPrefix() + QStringLiteral(" image ");
  s.accept = [weak, slot](int i, PickedImage p) {
    auto me = weak.lock();
    if (!me) return;
    // The picture must be in its slot before checkSubmitActive runs, since that check reads the
    // slot's path and size.
    soraslots::store(me->pictureForm().pictures, me->pictureForm().addresses(), slot, i, p);
    me->checkSubmitActive();
    me->update();
  };
  s.current = [weak, slot](int) {
    auto me = weak.lock();
    return me ? me->pictureForm().pictures.picture(slot).get() : PickedImage();
  };
  OwnPictureSettings settings = soraPictureSettings(std::move(s));
  // Only a form that locks its crop reports the chosen ratio to the slots, together with whether
  // two pictures are wanted; offeredCropRatios takes the same two facts into account for the next
  // crop.
  if (logic->locksCrop()) {
    settings.onCropRatio = [weak](const QString& ratio) {
      if (auto me = weak.lock())
        soraslots::noteCrop(me->pictureForm().pictures, me->pictureForm().imageCount.isTwo(), ratio);
    };
    if (!settings.cropRatios.isEmpty())
      log("currentImageType: ", st.imageCount.value + QStringLiteral(", ") + st.pictures.firstCropRatio);
  }
  if (!settings.cropRatios.isEmpty()) log("filterCropList: ", settings.cropRatios.join(QLatin1Char(',')));
  return settings;
}

// Gives a typed owning pointer for the coroutines below, which hold it so the logic survives their
// waits. The static cast has no runtime check and is valid because guard() is called on this very
// object.
std::shared_ptr<SoraPictureFormLogic> imageVideoSelf(SoraPictureFormLogic* me) {
  return std::static_pointer_cast<SoraPictureFormLogic>(me->guard());
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Records

void soraTakeImageRecord(SoraPictureFormState& s, const SoraImagePostData& d) {
  // The record goes into a new object, not into postData, so the form on screen stays as it is
  // until applyRenewData switches over.
  auto p = std::make_shared<SoraCommonPostData>();
  p->image_url = d.image_url;
  p->image_size = d.image_size;
  p->prompt = d.prompt;
  p->model_id = d.model_id;
  p->sound = d.sound;
  p->duration = d.duration;
  p->resolution = d.resolution;
  p->aspect_ratio = d.aspect_ratio;
  s.renewData = p;
  s.renewPair = SoraSecondPicture{d.image_url2, d.image_size2, d.gen_method};
  // The count stays as raw text here; it is interpreted only when the record is applied.
  s.renewCount = d.image_num;
}

void soraTakeFramesRecord(SoraPictureFormState& s, const SoraFramesPostData& d) {
  // The same keys but gen_method: the image record carries a frames record whole.
  soraTakeImageRecord(s, SoraImagePostData::fromJson(d.toJson()));
}

// The reverse of soraTakeImageRecord: it joins the common fields and the second picture's fields
// into one flat record. A field added to one function needs its counterpart in the other, or it is
// lost when a work is repeated. The count comes from the form's present choice, not from
// renewCount.
SoraImagePostData soraPictureRecord(const SoraPictureFormState& s) {
  const SoraCommonPostData& c = *s.postData;
  SoraImagePostData d;
  d.image_num = s.imageCount.value;
  d.image_url = c.image_url;
  d.image_url2 = s.pair.image_url2;
  d.image_size = c.image_size;
  d.image_size2 = s.pair.image_size2;
  d.prompt = c.prompt;
  d.gen_method = s.pair.gen_method;
  d.model_id = c.model_id;
  d.sound = c.sound;
  d.duration = c.duration;
  d.resolution = c.resolution;
  d.aspect_ratio = c.aspect_ratio;
  return d;
}

// ---------------------------------------------------------------------------------------
// The shared part

SoraPictureFormLogic::SoraPictureFormLogic(QString prefix, QString configPath, QString creditsType,
                                           std::shared_ptr<AppLogic> app)
    : SoraGeneratorLogic({std::move(prefix)}, std::move(app)),
      configPath_(std::move(configPath)),
      loadingTimer_(std::make_unique<ClockTimer>()) {
  setFallbackCreditsType(std::move(creditsType));
}

SoraPictureFormLogic::~SoraPictureFormLogic() = default;

QString SoraPictureFormLogic::text(const char* step) const {
  return logPrefix() + QLatin1Char(' ') + QString::fromUtf8(step);
}

Task<> SoraPictureFormLogic::startPage() {
  auto self = guard();
  SoraPictureFormState& s = pictureForm();
  if (s.loaded) co_return;
  co_await delay(kSoraLoadDelayMs);
  // Both conditions are tested again because the page may have closed, or another call may have
  // finished loading, during the delay.
  if (isClosed() || s.loaded) co_return;
  // Without module information the page cannot be shown, so it goes back and loaded stays false.
  if (!s.moduleInfo) {
    if (Router* r = installedRouter()) r->back();
    co_return;
  }
  // The overlay appears only when loading outlasts this timer; a quick answer stops it first and
  // nothing flashes.
  loadingTimer_->start(kSoraLoadingOverlayAfterMs, false, [] { showLoading(); });
  // Both tasks are created before the first is awaited, so the hot cases need not wait for the
  // configuration's answer.
  Task<> config = fetchConfig();
  Task<> cases = fetchHotCases();
  co_await config;
  co_await cases;
  if (isClosed()) co_return;
  loadingTimer_->stop();
  // Must follow the configuration: renewModel searches the loaded models, and with an empty list
  // it would clear the record's model id.
  co_await applyRenewData();
  hideLoading();
  // Set even when the configuration failed, because fetchConfig handles its own errors; a later
  // startPage call then returns at once.
  s.loaded = true;
  update();
}

Task<> SoraPictureFormLogic::fetchConfig() {
  auto self = guard();
  try {
    ApiResult r = co_await DioApi::instance()->request(configPath_, QJsonObject());
    if (!r.success) {
      log(text("_fetchData error "), r.code, QStringLiteral(" "), r.message);
      co_return;
    }
    co_await applyConfig(r.data);
  } catch (const std::exception& e) {
    // Errors thrown by applyConfig end here too, so startPage carries on with whatever was applied
    // before the exception, and the update below shows it.
    log(text("_fetchData error "), imageVideoWhat(e));
  }
  update();
}

// A count with no entry in the map gives an empty list, which clears the examples shown for the
// previous count.
void SoraPictureFormLogic::showCountExamples() {
  SoraPictureFormState& s = pictureForm();
  s.promptExamples = s.examplesByCount.value(s.imageCount);
}

void SoraPictureFormLogic::updateImageType(const ImageCountType& count) {
  SoraPictureFormState& s = pictureForm();
  log(text("updateImageType "), count.value);
  s.imageCount = count;
  // One field, image_url, serves both the single and the left picture, and uploadInto skips an
  // address that is filled. If the single picture was uploaded as A and the user switches to two,
  // keeping A would send it in place of the left picture. Clearing both addresses forces a new
  // upload.
  s.postData->image_url.clear();
  s.pair.image_url2.clear();
  showCountExamples();
  checkSubmitActive();
  update();
}

QStringList SoraPictureFormLogic::offeredCropRatios() const {
  // The cast is needed only because pictureForm() is not const; nothing is changed through it.
  auto* me = const_cast<SoraPictureFormLogic*>(this);
  SoraPictureFormState& s = me->pictureForm();
  const QStringList ratios = s.cropByCount.value(s.imageCount);
  if (!locksCrop()) return ratios;
  // A locking form narrows the count's ratios by the ratio already chosen for the first picture;
  // other forms offer the full list.
  return soraslots::cropOffer(ratios, s.imageCount.isTwo(), s.pictures.firstCropRatio);
}

Task<> SoraPictureFormLogic::pickSlotPicture(SoraSlot slot, int index) {
  auto self = imageVideoSelf(this);
  std::optional<LocalFile> file = co_await pickImage();
  // A cancelled gallery is passed on as an empty optional rather than handled here.
  co_await onPicturePicked(slot, index, std::move(file));
}

Task<> SoraPictureFormLogic::onPicturePicked(SoraSlot slot, int index, std::optional<LocalFile> file) {
  auto self = imageVideoSelf(this);
  OwnPictureSettings settings = imageVideoPictureSettings(self, slot, index);
  co_await ownpicture::onPicturePicked(std::move(settings), std::move(file));
  hideLoading();
}

Task<bool> SoraPictureFormLogic::onPictureCropped(SoraSlot slot, int index, QString ratio,
                                                  std::optional<QByteArray> jpeg) {
  auto self = imageVideoSelf(this);
  // Settings are rebuilt instead of kept from the pick, so the crop works with the present ratios
  // and minimum side.
  OwnPictureSettings settings = imageVideoPictureSettings(self, slot, index);
  const bool close = co_await ownpicture::onCropped(std::move(settings), std::move(ratio), std::move(jpeg));
  co_return close;
}

Task<> SoraPictureFormLogic::storeSlotPicture(SoraSlot slot, QByteArray jpeg, int index) {
  auto self = imageVideoSelf(this);
  OwnPictureSettings settings = imageVideoPictureSettings(self, slot, index);
  co_await ownpicture::acceptPicture(std::move(settings), std::move(jpeg));
}

void SoraPictureFormLogic::clearSlotPicture(SoraSlot slot, int index) {
  SoraPictureFormState& s = pictureForm();
  // The addresses go along with the slots, so that a removed picture does not leave its uploaded
  // address behind.
  soraslots::clear(s.pictures, s.addresses(), slot, index);
  checkSubmitActive();
  update();
}

void SoraPictureFormLogic::swapPictures() {
  SoraPictureFormState& s = pictureForm();
  // No new check is made here. The sizes in the record still follow the swap, because submit runs
  // checkSubmitActive, which rewrites them from the slots, before it builds the body.
  soraslots::swap(s.pictures, s.addresses());
  update();
}

Task<> SoraPictureFormLogic::downloadSlotPicture(QString url, SoraSlot slot) {
  auto self = guard();
  // Capturing the bare pointer works because self keeps the logic alive until the awaited download
  // ends.
  std::function<void()> taken = [this] {
    checkSubmitActive();
    update();
  };
  co_await soraslots::download(pictureForm().pictures, slot, std::move(url), text("logic download "), std::move(taken));
}

Task<> SoraPictureFormLogic::renewModel() {
  auto self = guard();
  SoraPictureFormState& s = pictureForm();
  if (s.hasModels && !s.models.isEmpty()) {
    // The first model is the fallback, used when the record names no model or one that the list no
    // longer has.
    SoraModel chosen = s.models.first();
    if (!s.postData->model_id.isEmpty()) {
      for (const SoraModel& m : s.models) {
        if (m.model_id != s.postData->model_id) continue;
        chosen = m;
        log(text("update model "), m.toJson());
        break;
      }
    }
    // Copied by value so that each setter gets the record's own value, whatever the setters before
    // it did to postData.
    const SoraCommonPostData p = *s.postData;
    setSound(p.sound, false);
    setDuration(p.duration, false);
    setAspectRatio(p.aspect_ratio, false);
    setResolution(p.resolution, false);
    co_await selectModel(chosen);
  } else {
    // With no models to choose from, the record's model id is dropped so that it is not submitted.
    s.postData->model_id.clear();
  }
}

Task<bool> SoraPictureFormLogic::uploadInto(QString* into, PickedImage picture, QString title) {
  auto self = guard();
  // A filled address means the picture is already uploaded. If the left picture succeeds and the
  // right one fails, the next submission sends only the right one again.
  if (!into->isEmpty()) co_return true;
  const QString url = co_await uploadSoraImageTitled(std::move(picture), std::move(title));
  if (url.isEmpty()) {
    // The overlay is taken down here because the callers return at once on false.
    hideLoading();
    co_return false;
  }
  *into = url;
  co_return true;
}

void SoraPictureFormLogic::finishSubmit(const ApiResult& r, bool refetchOn11002) {
  SoraPictureFormState& s = pictureForm();
  if (r.success) {
    log(text("数据提交 resp.data: "), r.data);
    // A success without a works_id opens nothing and shows no message.
    if (!r.data.isObject() || !r.data.toObject().contains(QStringLiteral("works_id"))) return;
    openSoraSubmittedWork(soraSubmittedWork(json::text(r.data.toObject(), QStringLiteral("works_id")),
                                            s.postData->image_size),
                          s.moduleInfo);
  } else if (r.code == 11005) {
    // This code shows the server's message in a dialog; codes without a branch of their own show
    // it as a toast.
    showWarningDialog(r.message);
  } else if (r.code == 11002 && refetchOn11002) {
    // The cost is loaded again without waiting for it, and no message is shown here.
    fetchCredits();
  } else {
    showToast(r.message);
  }
}

// ---------------------------------------------------------------------------------------
// Image to video

AiVideoFromImageLogic::AiVideoFromImageLogic(std::shared_ptr<AppLogic> app)
    : SoraPictureFormLogic(QStringLiteral("AiVideoFromImage"), QStringLiteral("/tweetSora/image2videoConfig"),
                           QString::fromLatin1(kImageToVideoCreditsType), std::move(app)) {}

Task<> AiVideoFromImageLogic::applyConfig(QJsonValue data) {
  auto self = guard();
  // The translated text is set first, so it remains when the configuration is malformed or has no
  // usable placeholder.
  state.placeholder = tr_("aivideo_image_ai_video_prompt_desc");
  if (!data.isObject()) throw JsonTypeError(QStringLiteral("data"), "object", data);
  const QJsonObject d = data.toObject();
  const QJsonValue hint = d.value(QStringLiteral("placeholder"));
  if (hint.isString() && !hint.toString().isEmpty()) state.placeholder = hint.toString();
  // Only the lower bound is used; without a "pixel" part the present minimum stays.
  if (auto pixel = imageVideoLimit(d, QStringLiteral("pixel"))) state.minImageSide = pixel->min;
  applyCountExamples(d.value(QStringLiteral("prompt")));
  co_await applyModels(d.value(QStringLiteral("gen_models")));
  // The whole map is replaced, so a missing or malformed "crop" removes the earlier ratios.
  state.cropByCount = imageVideoCrop(d.value(QStringLiteral("crop")));
  if (!d.value(QStringLiteral("crop")).isObject() && !imageVideoAbsent(d.value(QStringLiteral("crop"))))
    log(text("crop is no map "), d.value(QStringLiteral("crop")));
  QJsonObject shown;
  for (auto it = state.cropByCount.begin(); it != state.cropByCount.end(); ++it)
    shown.insert(it.key().value, QJsonArray::fromStringList(it.value()));
  log(text(""), shown);
}

void AiVideoFromImageLogic::applyCountExamples(const QJsonValue& value) {
  // A missing key keeps the present examples, while null or a wrong type goes on and clears them.
  if (value.isUndefined()) return;
  state.examplesByCount.clear();
  try {
    if (!value.isObject()) {
      log(text("_updateDisplayPrompt "), QStringLiteral("prompt is no map"));
    } else {
      const QJsonObject o = value.toObject();
      // Counts are read in key order, and a bad list stops the loop but keeps those before it.
      // With a valid "1" and a string under "2", the examples for "1" remain and "2" has none.
      for (auto it = o.begin(); it != o.end(); ++it)
        state.examplesByCount.insert(ImageCountType{it.key()}, imageVideoExamples(it.value()));
    }
  } catch (const std::exception& e) {
    log(text("_updateDisplayPrompt "), imageVideoWhat(e));
  }
  showCountExamples();
}

void AiVideoFromImageLogic::onSwitchChanged(int index) {
  if (state.picturePager) state.picturePager->jumpToPage(index);
  // Index 1 means two pictures; any other index means one.
  updateImageType(index == 1 ? ImageCountType::two() : ImageCountType::one());
}

// Besides setting the button, this writes the pictures' sizes into the record, so it must run
// after a slot changes and before the body is built. Only the slots of the present count are
// examined: a filled left slot does not help when one picture is wanted.
bool AiVideoFromImageLogic::checkSubmitActive() {
  state.submitEnabled.set(true);
  auto fail = [this] {
    state.submitEnabled.set(false);
    return false;
  };
  // An empty prompt passes in this form. QString::size counts UTF-16 units, so an emoji outside
  // the basic plane counts as two.
  if (state.postData->prompt.size() > kImageToVideoPromptLimit) return fail();
  SoraPictureSlots& p = state.pictures;
  if (!state.imageCount.isTwo()) {
    const PickedImage single = p.single.get();
    if (single.path.isEmpty()) return fail();
    state.postData->image_size = {single.image_width, single.image_height};
  } else {
    const PickedImage left = p.left.get();
    if (left.path.isEmpty()) return fail();
    state.postData->image_size = {left.image_width, left.image_height};
    const PickedImage right = p.right.get();
    if (right.path.isEmpty()) return fail();
    state.pair.image_size2 = {right.image_width, right.image_height};
  }
  return true;
}

SoraImagePostData AiVideoFromImageLogic::imagePostData() const { return soraPictureRecord(state); }

Task<> AiVideoFromImageLogic::submit() {
  auto self = guard();
  if (!checkSubmitActive()) co_return;
  log(text("提交数据 "), isSubmitting());
  // The hold lives as long as this coroutine, uploads included, so a second tap in the meantime
  // gets an empty hold and returns.
  ActionGuard::Hold hold = startSubmit();
  if (!hold) co_return;
  // Overwrites whatever gen_method a repeated record brought along.
  state.pair.gen_method = QStringLiteral("prompt");
  clearUnsupportedModelArgs();
  showLoading();
  try {
    if (!state.imageCount.isTwo()) {
      const bool single = co_await uploadInto(&state.postData->image_url, state.pictures.single.get(), QString());
      if (!single) co_return;
    } else {
      const bool left = co_await uploadInto(&state.postData->image_url, state.pictures.left.get(),
                                            tr_("aivideo_image_ai_video_upload_two_title_1"));
      if (!left) co_return;
      const bool right = co_await uploadInto(&state.pair.image_url2, state.pictures.right.get(),
                                             tr_("aivideo_image_ai_video_upload_two_title_2"));
      if (!right) co_return;
    }
    // Built only after the uploads, because they write the addresses into the state that this
    // record is made from.
    const QJsonObject body = imagePostData().toJson();
    log(text("提交数据 "), json::compactText(body));
    ApiResult r = co_await DioApi::instance()->request(QStringLiteral("/tweetSora/image2videoSubmit"), body);
    // Hidden before the answer is handled, since that may open a page or a dialog.
    hideLoading();
    finishSubmit(r, true);
  } catch (const std::exception& e) {
    log(text("提交数据失败 "), imageVideoWhat(e));
    hideLoading();
  }
}

Task<> AiVideoFromImageLogic::applyRenewData(SoraImagePostData renew) {
  auto self = guard();
  soraTakeImageRecord(state, renew);
  co_await applyRenewData();
}

Task<> AiVideoFromImageLogic::applyRenewData() {
  auto self = guard();
  // The normal case when startPage opens the form without a record to repeat.
  if (!state.renewData) co_return;
  // Only "2" is a pair, so the slots, the switch and the count agree.
  const bool two = state.renewCount == QLatin1String("2");
  if (state.switchKey.switchTo) state.switchKey.switchTo(two ? 1 : 0);
  // From here postData and renewData are the same object, so edits in the form also change the
  // stored record.
  state.postData = state.renewData;
  state.pair = state.renewPair;
  log(text("logic renewData "), imagePostData().toJson());
  setPrompt(state.postData->prompt);
  if (!two) {
    // The address is passed by value, and this must come before updateImageType, which clears it.
    // The download is not awaited, so the remaining fields fill in without it. With the address
    // cleared, the picture is uploaded anew on submission.
    downloadSlotPicture(state.postData->image_url, SoraSlot::single);
    updateImageType(ImageCountType::one());
  } else {
    downloadSlotPicture(state.postData->image_url, SoraSlot::left);
    downloadSlotPicture(state.pair.image_url2, SoraSlot::right);
    updateImageType(ImageCountType::two());
  }
  if (state.picturePager) state.picturePager->jumpToPage(two ? 1 : 0);
  co_await renewModel();
}

Task<> AiVideoFromImageLogic::setRenewMap(QJsonObject map) {
  auto self = guard();
  co_await applyRenewData(SoraImagePostData::fromJson(map));
}

// ---------------------------------------------------------------------------------------
// First and last frame

AiVideoFromFramesLogic::AiVideoFromFramesLogic(std::shared_ptr<AppLogic> app)
    : SoraPictureFormLogic(QStringLiteral("AiVideoFromFrames"), QStringLiteral("/tweetSora/image2frameConfig"),
                           QString::fromLatin1(kFramesToVideoCreditsType), std::move(app)) {
  setHeroTagPrefix(QStringLiteral("inspire-case-frames-"));
}

Task<> AiVideoFromFramesLogic::applyConfig(QJsonValue data) {
  auto self = guard();
  state.placeholder = tr_("aivideo_image_ai_video_prompt_desc");
  if (!data.isObject()) throw JsonTypeError(QStringLiteral("data"), "object", data);
  const QJsonObject d = data.toObject();
  const QJsonValue config = d.value(QStringLiteral("config"));
  // Here the placeholder and limits sit one level down, under "config", while the prompt, models
  // and crop are read from the top level.
  if (config.isObject()) {
    const QJsonObject c = config.toObject();
    const QJsonValue hint = c.value(QStringLiteral("placeholder"));
    if (hint.isString() && !hint.toString().isEmpty()) state.placeholder = hint.toString();
    if (auto length = imageVideoLimit(c, QStringLiteral("text_length"))) state.promptLimit = *length;
    if (auto pixel = imageVideoLimit(c, QStringLiteral("pixel"))) state.minImageSide = pixel->min;
  } else if (!imageVideoAbsent(config)) {
    log(text("config is no map "), config);
  }
  const QJsonValue prompt = d.value(QStringLiteral("prompt"));
  if (!prompt.isUndefined()) {
    state.examplesByCount.clear();
    try {
      // The examples come as one flat list, not a map by count. They are stored under the present
      // count because showCountExamples looks them up by it just below.
      if (prompt.isArray()) state.examplesByCount.insert(state.imageCount, imageVideoExamples(prompt));
    } catch (const std::exception& e) {
      log(text("_updateDisplayPrompt "), imageVideoWhat(e));
    }
    showCountExamples();
  }
  co_await applyModels(d.value(QStringLiteral("gen_models")));
  state.cropByCount = imageVideoCrop(d.value(QStringLiteral("crop")));
  QJsonObject shown;
  for (auto it = state.cropByCount.begin(); it != state.cropByCount.end(); ++it)
    shown.insert(it.key().value, QJsonArray::fromStringList(it.value()));
  log(text(""), shown);
}

// Unlike the image form, this one requires a prompt, takes its upper limit from the configuration
// and needs both pictures whatever the count. The left slot is the first frame and the right slot
// the last.
bool AiVideoFromFramesLogic::checkSubmitActive() {
  state.submitEnabled.set(true);
  auto fail = [this] {
    state.submitEnabled.set(false);
    return false;
  };
  const QString& prompt = state.postData->prompt;
  if (prompt.isEmpty() || prompt.size() > state.promptLimit.max) return fail();
  const PickedImage first = state.pictures.left.get();
  if (first.path.isEmpty()) return fail();
  state.postData->image_size = {first.image_width, first.image_height};
  const PickedImage last = state.pictures.right.get();
  if (last.path.isEmpty()) return fail();
  state.pair.image_size2 = {last.image_width, last.image_height};
  return true;
}

SoraFramesPostData AiVideoFromFramesLogic::framesPostData() const {
  // Converts through JSON, relying on both record types using the same key names.
  return SoraFramesPostData::fromJson(soraPictureRecord(state).toJson());
}

Task<> AiVideoFromFramesLogic::submit() {
  auto self = guard();
  if (!checkSubmitActive()) co_return;
  log(text("提交数据 "), isSubmitting());
  ActionGuard::Hold hold = startSubmit();
  if (!hold) co_return;
  // This form sends two pictures, so the count is forced before soraPictureRecord copies it into
  // image_num.
  state.imageCount = ImageCountType::two();
  clearUnsupportedModelArgs();
  showLoading();
  try {
    const bool first = co_await uploadInto(&state.postData->image_url, state.pictures.left.get(),
                                           tr_("aivideo_image_ai_video_upload_two_title_1"));
    if (!first) co_return;
    const bool last = co_await uploadInto(&state.pair.image_url2, state.pictures.right.get(),
                                          tr_("aivideo_image_ai_video_upload_two_title_2"));
    if (!last) co_return;
    const QJsonObject body = framesPostData().toJson();
    log(text("提交数据 "), json::compactText(body));
    // joinUrl gives the relative path its slash.
    ApiResult r = co_await DioApi::instance()->request(QStringLiteral("tweetSora/image2frameSubmit"), body);
    hideLoading();
    // 11002 is a toast like any other code here: the cost is not asked again.
    finishSubmit(r, false);
  } catch (const std::exception& e) {
    log(text("提交数据失败 "), imageVideoWhat(e));
    hideLoading();
  }
}

Task<> AiVideoFromFramesLogic::applyRenewData(SoraFramesPostData renew) {
  auto self = guard();
  soraTakeFramesRecord(state, renew);
  co_await applyRenewData();
}

// Does not consult renewCount and moves no switch or pager, since both frames are needed. The
// downloads start before updateImageType for the same reason as in the image form: it clears both
// addresses.
Task<> AiVideoFromFramesLogic::applyRenewData() {
  auto self = guard();
  if (!state.renewData) co_return;
  state.postData = state.renewData;
  state.pair = state.renewPair;
  log(text("logic renewData "), framesPostData().toJson());
  setPrompt(state.postData->prompt);
  downloadSlotPicture(state.postData->image_url, SoraSlot::left);
  downloadSlotPicture(state.pair.image_url2, SoraSlot::right);
  updateImageType(ImageCountType::two());
  co_await renewModel();
}

Task<> AiVideoFromFramesLogic::setRenewMap(QJsonObject map) {
  auto self = guard();
  co_await applyRenewData(SoraFramesPostData::fromJson(map));
}

// ---------------------------------------------------------------------------------------
// The chooser

AiVideoImageAiVideoLogic::AiVideoImageAiVideoLogic(std::shared_ptr<AppLogic> app)
    : appLogic_(app ? std::move(app) : AppLogic::ensureRegistered()) {}

ModuleInfo AiVideoImageAiVideoLogic::moduleForTab(std::optional<int> tab) const {
  const int t = tab.value_or(state.tabIndex.get());
  // The type is set on a copy, so the chooser's own module information keeps its type. Without
  // any, an empty one is built.
  ModuleInfo m = state.moduleInfo ? state.moduleInfo->copy() : ModuleInfo::fromJson({});
  // Tab 0 is image to video; any other value gives first and last frame.
  m.type = QString::fromLatin1(t == 0 ? kImageToVideoType : kFramesToVideoType);
  return m;
}

Task<> AiVideoImageAiVideoLogic::onExamplesReturned(QVariant result, ModuleInfo shown) {
  auto self = guard();
  log("示例返回: ", result);
  const QVariantMap map = result.toMap();
  // Coming back without a chosen example changes nothing.
  if (!map.contains(QStringLiteral("renew_data"))) co_return;
  QJsonObject renew;
  try {
    const QVariant text = map.value(QStringLiteral("renew_data"));
    // The type is compared exactly because QVariant::toString would also convert numbers and other
    // values to text.
    if (text.metaType() != QMetaType::fromType<QString>())
      throw JsonTypeError(QStringLiteral("renew_data is no JSON text"));
    log("AI图生视频示例返回: ", text.toString());
    const std::optional<QJsonValue> v = json::parse(text.toString().toUtf8());
    if (!v || !v->isObject()) throw JsonTypeError(QStringLiteral("renew_data is no JSON map"));
    renew = v->toObject();
  } catch (const std::exception& e) {
    log("AiVideoImageAiVideo 创作同款 error ", imageVideoWhat(e));
    co_return;
  }
  try {
    // The module that was shown decides how the record is read, not the present tab, which may
    // have changed meanwhile.
    if (shown.type == QLatin1String(kImageToVideoType)) {
      // Parsed before the tab is set, so a record that throws leaves the user on the present tab.
      const SoraImagePostData d = SoraImagePostData::fromJson(renew);
      state.tabIndex.set(0);
      // A form that is not registered is skipped; the tab has still moved.
      if (auto image = registry().tryFind<AiVideoFromImageLogic>()) co_await image->applyRenewData(d);
    } else {
      const SoraFramesPostData d = SoraFramesPostData::fromJson(renew);
      state.tabIndex.set(1);
      if (auto frames = registry().tryFind<AiVideoFromFramesLogic>()) co_await frames->applyRenewData(d);
    }
  } catch (const std::exception& e) {
    log("AiVideoImageAiVideo 创作同款 error ", imageVideoWhat(e));
  }
}
