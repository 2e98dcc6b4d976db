/*
 * Runs the page that makes a video from one or two pictures and a chosen effect. Opening it loads
 * cost, configuration, effects and examples together, then lays any renew data over them. The
 * picture count ties the parts together: it decides which slots are read, which page and switch
 * position show and which crop ratios are offered. Changes to the effect, the count or a picture
 * lead to checkSubmitActive(), which also writes the picture sizes into the post data. Submitting
 * uploads the pictures that have no address yet, posts the data and moves on to the new work.
 */
#include "app/features/generators/controllers/ai_video_effect_logic.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <algorithm>
#include <cmath>
#include <exception>

#include "app/backend/api_result.h"
#include "app/backend/dio_api.h"
#include "app/core/clock.h"
#include "app/core/json.h"
#include "app/core/log.h"
#include "app/core/overlay_host.h"
#include "app/core/router.h"
#include "app/core/translations.h"
#include "app/core/units.h"
#include "app/features/generators/controllers/sora_generator_logic.h"
#include "app/features/generators/controllers/sora_picture.h"
#include "app/features/generators/controllers/sora_picture_slots.h"
#include "app/media/own_picture.h"
#include "app/media/permissions.h"
#include "app/shell/app_logic.h"
#include "app/shell/route_helpers.h"
#include "app/state/min_max_limit.h"
#include "app/widgets/dialogs/warning_dialog.h"

namespace {

QString effectWhat(const std::exception& e) { return QString::fromUtf8(e.what()); }

// The back end may send a ratio as text or as a number; both become text here, and any other kind
// is kept as compact JSON instead of being dropped.
QString effectRatioText(const QJsonValue& v) {
  if (v.isString()) return v.toString();
  if (v.isDouble()) return json::numberText(v.toDouble());
  return QString::fromUtf8(json::compact(v));
}

}  // namespace

int effectStripRows(int count) { return count < kEffectStripTwoRowsFrom ? 1 : 2; }

// Columns count from 1. In a single row, index 2 is column 3. In two rows, each column holds a
// pair: indexes 0 and 1 give column 1, indexes 2 and 3 give column 2.
int effectStripColumn(int index, int count) {
  return count < kEffectStripTwoRowsFrom ? index + 1 : (index + 2) / 2;
}

double effectStripOffset(int index, int count, double visibleWidth, double maxExtent) {
  const int column = effectStripColumn(index, count);
  // The middle of a column lies half a pitch before its end: column 3 is centred 2.5 pitches after
  // the padding.
  const double centre = su(kEffectStripPaddingUnits + kEffectStripPitchUnits * (column - 0.5));
  // Scrolls so that the column sits in the middle, but not beyond either end of the strip. The
  // inner max keeps the upper bound from falling below 0, which std::clamp does not allow.
  return std::clamp(centre - visibleWidth / 2, 0.0, std::max(0.0, maxExtent));
}

AiVideoImageAiEffectLogic::AiVideoImageAiEffectLogic(std::shared_ptr<AppLogic> app)
    : appLogic_(app ? std::move(app) : AppLogic::ensureRegistered()),
      loadingTimer_(std::make_unique<ClockTimer>()),
      credits_(logPrefix()) {
  std::weak_ptr<AppLogic> appRef = appLogic_;
  credits_.onBalance([appRef](const QString& balance) {
    if (auto a = appRef.lock()) a->updateAccountInfo(balance);
  });
  // The cost reaches the state through this callback; fetchCredits() ignores what check() returns.
  credits_.onResult([this](const CreditsCheck& c) {
    state.credits = c.config;
    update();
  });
}

AiVideoImageAiEffectLogic::~AiVideoImageAiEffectLogic() = default;

QString AiVideoImageAiEffectLogic::text(const char* step) const {
  return logPrefix() + QLatin1Char(' ') + QString::fromUtf8(step);
}

QString AiVideoImageAiEffectLogic::moduleType() const { return state.moduleInfo ? state.moduleInfo->type : QString(); }

void AiVideoImageAiEffectLogic::onInit() {
  log(text("logic module "), state.moduleInfo ? json::compactText(state.moduleInfo->toJson()) : QStringLiteral("null"));
  Logic::onInit();
}

Task<> AiVideoImageAiEffectLogic::loadPageData() {
  auto self = guard();
  co_await delay(kSoraLoadDelayMs);
  if (isClosed()) co_return;
  // Without a module there is nothing to load for, so the page goes back.
  if (!state.moduleInfo) {
    if (Router* r = installedRouter()) r->back();
    co_return;
  }
  // The overlay appears only if loading takes longer than this delay, so a quick load does not
  // flash it.
  loadingTimer_->start(kSoraLoadingOverlayAfterMs, false, [] { showLoading(); });
  // All four requests are started before the first wait, so they run side by side and the page
  // waits for the slowest, not for the sum.
  Task<> cost = fetchCredits();
  Task<> config = fetchConfig();
  Task<> effects = fetchEffects();
  Task<> cases = fetchHotCases();
  co_await cost;
  co_await config;
  co_await effects;
  co_await cases;
  loadingTimer_->stop();
  // Has to follow the loading, because the renew data's effect is looked up in state.effects. The
  // overlay stays up until it is applied.
  co_await applyRenewData();
  hideLoading();
  update();
}

Task<> AiVideoImageAiEffectLogic::fetchCredits() {
  auto self = guard();
  co_await credits_.check(QString::fromLatin1(kSoraEffectCreditsType), moduleType(), std::nullopt);
}

Task<> AiVideoImageAiEffectLogic::fetchHotCases() {
  auto self = guard();
  std::optional<QList<ExploreItem>> cases = co_await fetchSoraHotCases(moduleType());
  // A failed request gives no value and keeps the examples already there.
  if (cases) state.hotCases = *cases;
}

Task<> AiVideoImageAiEffectLogic::fetchEffects() {
  auto self = guard();
  ApiResult r = co_await DioApi::instance()->request(QStringLiteral("/tweetSora/image2videoEffect"), QJsonObject());
  if (!r.success) {
    log(text("_fetchEffectData error "), r.code, r.message);
    co_return;
  }
  applyEffects(r.data.toObject().value(QStringLiteral("effect")));
}

void AiVideoImageAiEffectLogic::applyEffects(const QJsonValue& value) {
  // Anything but a list leaves the present effects and the selection untouched.
  if (!value.isArray()) return;
  state.effects.clear();
  std::optional<VideoEffectItem> matched;
  try {
    for (const QJsonValue& v : value.toArray()) {
      // An entry of the wrong kind ends the reading, but the effects before it stay and one of
      // them is still selected below.
      if (!v.isObject()) throw JsonTypeError(QStringLiteral("effect"), "object", v);
      VideoEffectItem item = VideoEffectItem::fromJson(v.toObject());
      // Looks for the effect that the post data already names, so a reload or earlier renew data
      // keeps its choice.
      if (item.effect_id == state.postData->effect_id) matched = item;
      // An effect without a picture count is not offered in the strip.
      if (!item.image_num.isEmpty()) state.effects.append(item);
    }
  } catch (const std::exception& e) {
    log("AVTC logic _updateDisplayStyle ", effectWhat(e));
  }
  if (!state.effects.isEmpty()) selectEffect(matched.value_or(state.effects.first()));
  update();
}

Task<> AiVideoImageAiEffectLogic::fetchConfig() {
  auto self = guard();
  ApiResult r = co_await DioApi::instance()->request(QStringLiteral("/tweetSora/image2effectConfig"), QJsonObject());
  if (!r.success) {
    log(text("_fetchData error "), r.code, r.message);
    co_return;
  }
  applyConfig(r.data);
}

void AiVideoImageAiEffectLogic::applyConfig(const QJsonValue& data) {
  try {
    if (!data.isObject()) throw JsonTypeError(QStringLiteral("data"), "object", data);
    const QJsonObject d = data.toObject();
    const QJsonValue pixel = d.value(QStringLiteral("pixel"));
    // Of this range only the minimum is used, as the smallest side a picture may have.
    if (pixel.isObject()) state.minImageSide = MinMaxLimit::fromJson(pixel.toObject()).min;
    state.cropRatios.clear();
    const QJsonValue crop = d.value(QStringLiteral("crop"));
    if (crop.isObject()) {
      const QJsonObject byCount = crop.toObject();
      for (auto it = byCount.begin(); it != byCount.end(); ++it) {
        // One bad entry is skipped, and the ratios for the other picture counts are still read.
        if (!it.value().isArray()) {
          log(text("crop is no list for "), it.key());
          continue;
        }
        QStringList ratios;
        for (const QJsonValue& v : it.value().toArray()) ratios << effectRatioText(v);
        // Keyed by the picture count as text, the same form as state.imageCount, so
        // offeredCropRatios() can look the list up directly.
        state.cropRatios.insert(ImageCountType{it.key()}, ratios);
      }
    }
    QJsonObject shown;
    for (auto it = state.cropRatios.begin(); it != state.cropRatios.end(); ++it)
      shown.insert(it.key().value, QJsonArray::fromStringList(it.value()));
    log(text(""), shown);
  } catch (const std::exception& e) {
    log(text("_fetchData error "), effectWhat(e));
  }
  update();
}

void AiVideoImageAiEffectLogic::selectEffect(VideoEffectItem item, std::optional<ImageCountType> count) {
  log(text("选择视频特效: "), item.toJson());
  // Both spellings are brought to "2,1", so an effect for two pictures can also be used with one,
  // and the pair comes first. The item is a copy, so the entry in state.effects keeps its own
  // spelling.
  if (item.image_num == QLatin1String("2") || item.image_num == QLatin1String("1,2"))
    item.image_num = QStringLiteral("2,1");
  state.selectedEffect.set(item);
  state.postData->effect_id = item.effect_id;
  const QStringList parts = item.image_num.split(QLatin1Char(','));
  if (parts.contains(QStringLiteral("1")) && parts.contains(QStringLiteral("2"))) {
    state.switchVisible.set(true);
    log(text("选择视频特效1: "), state.imageCount.value);
    // With no count given, an effect that puts the pair first moves the switch to two pictures
    // after a delay; with another order the switch stays where it is. A given count, as from renew
    // data, moves the switch without that delay.
    if (!count) {
      if (parts.first() == QLatin1String("2")) moveSwitch(1, kEffectTwoPicturesDelayMs);
    } else {
      moveSwitch(count->isTwo() ? 1 : 0);
    }
  } else {
    // A later move wins over one still waiting.
    ++switchMoves_;
    state.switchVisible.set(false);
    const bool two = parts.contains(QStringLiteral("2"));
    // Page 0 holds the single picture and page 1 the pair. With no switch to report the change,
    // pager and count are set directly.
    state.picturePager->jumpToPage(two ? 1 : 0);
    updateImageType(two ? ImageCountType::two() : ImageCountType::one());
  }
  // Checks against the present count. A move that is still waiting checks again through
  // onSwitchChanged() once it lands.
  checkSubmitActive();
  update();
}

void AiVideoImageAiEffectLogic::moveSwitch(int index, int delayMs) {
  // Each move takes a number and acts only if that is still the latest. If move 5 is waiting when
  // the user taps, onSwitchChanged() raises the counter to 6, and move 5 finds a mismatch and
  // drops out.
  const int move = ++switchMoves_;
  std::weak_ptr<Logic> weak = weak_from_this();
  // Waits a frame because the switch may only just have been made visible. The weak pointer is
  // tested before any member is read, since `this` may be gone by then.
  afterNextFrame(lifetime(), [this, weak, move, index, delayMs] {
    if (weak.expired() || move != switchMoves_) return;
    if (delayMs <= 0) {
      applySwitch(index);
      return;
    }
    appClock().after(delayMs, lifetime(), [this, weak, move, index] {
      if (!weak.expired() && move == switchMoves_) applySwitch(index);
    });
  });
}

void AiVideoImageAiEffectLogic::applySwitch(int index) {
  // An attached switch is moved and reports back through onSwitchChanged(); without one, the
  // change is applied here directly.
  if (state.switchKey.switchTo)
    state.switchKey.switchTo(index);
  else
    onSwitchChanged(index);
}

void AiVideoImageAiEffectLogic::onSwitchChanged(int index) {
  log(text("选择视频特效 onChange ----- "), index);
  // The switch has its index now (a tap, or the move itself): a move still waiting would
  // flip a tap back.
  ++switchMoves_;
  state.picturePager->jumpToPage(index);
  // Index 0 stands for the count "1" and index 1 for "2".
  updateImageType(ImageCountType{QString::number(index + 1)});
  update();
}

void AiVideoImageAiEffectLogic::updateImageType(const ImageCountType& count) {
  log(text("updateImageType "), count.value);
  state.imageCount = count;
  // The first address belongs to the single picture or to the left one, depending on the count.
  // Both are cleared so that uploadInto() does not take an address from the other mode for the
  // present picture.
  state.postData->image_url.clear();
  state.postData->image_url2.clear();
  checkSubmitActive();
}

// More than a query: it also stores the sizes of the pictures in the post data and switches the
// submit button. Call it after a change to a picture, the count or the effect.
bool AiVideoImageAiEffectLogic::checkSubmitActive() {
  SoraPictureSlots& pics = state.pictures;
  SoraEffectPostData& post = *state.postData;
  auto fail = [this] {
    state.submitEnabled.set(false);
    return false;
  };
  if (!state.imageCount.isTwo()) {
    const PickedImage& p = pics.single.get();
    if (p.path.isEmpty()) return fail();
    post.image_size = {p.image_width, p.image_height};
  } else {
    const PickedImage& l = pics.left.get();
    if (l.path.isEmpty()) return fail();
    post.image_size = {l.image_width, l.image_height};
    const PickedImage& r = pics.right.get();
    if (r.path.isEmpty()) return fail();
    post.image_size2 = {r.image_width, r.image_height};
  }
  const QString id = state.selectedEffect.get().effect_id;
  // The selected effect has to be in the loaded list. Before the effects arrive, or with renew
  // data whose effect is no longer offered, submitting stays disabled.
  const bool listed = std::any_of(state.effects.begin(), state.effects.end(),
                                  [&id](const VideoEffectItem& e) { return e.effect_id == id; });
  if (!listed) return fail();
  state.submitEnabled.set(true);
  return true;
}

QStringList AiVideoImageAiEffectLogic::offeredCropRatios() const {
  return soraslots::cropOffer(state.cropRatios.value(state.imageCount), state.imageCount.isTwo(),
                              state.pictures.firstCropRatio);
}

namespace {

// Binds the general picture flow to one slot of this page. The smallest side and the crop ratios
// are copied now, so the settings are made anew for each operation, while the callbacks read the
// state when they run and hold the logic weakly.
OwnPictureSettings effectPictureSettings(const std::shared_ptr<AiVideoImageAiEffectLogic>& logic, SoraSlot slot,
                                         int index) {
  std::weak_ptr<AiVideoImageAiEffectLogic> weak = logic;
  SoraPictureSlot s;
  s.index = index;
  s.minSide = logic->state.minImageSide;
  s.cropRatios = logic->offeredCropRatios();
  s.resultLog = AiVideoImageAiEffectLogic::logPrefix() + QStringLiteral(" image ");
  s.accept = [weak, slot](int i, PickedImage p) {
    auto me = weak.lock();
    if (!me) return;
    soraslots::store(me->state.pictures, me->state.addresses(), slot, i, p);
    // A stored picture may be the last one missing, so the submit button is looked at again.
    me->checkSubmitActive();
    me->update();
  };
  s.current = [weak, slot](int) {
    auto me = weak.lock();
    return me ? me->state.pictures.picture(slot).get() : PickedImage();
  };
  OwnPictureSettings settings = soraPictureSettings(std::move(s));
  settings.onCropRatio = [weak](const QString& ratio) {
    if (auto me = weak.lock()) soraslots::noteCrop(me->state.pictures, me->state.imageCount.isTwo(), ratio);
  };
  if (!settings.cropRatios.isEmpty()) {
    log("currentImageType: ", logic->state.imageCount.value + QStringLiteral(", ") + logic->state.pictures.firstCropRatio);
    log("filterCropList: ", settings.cropRatios.join(QLatin1Char(',')));
  }
  return settings;
}

// guard() hands back the base type; the cast restores the concrete one, which the callbacks above
// need for their weak pointer.
std::shared_ptr<AiVideoImageAiEffectLogic> effectSelf(AiVideoImageAiEffectLogic* me) {
  return std::static_pointer_cast<AiVideoImageAiEffectLogic>(me->guard());
}

}  // namespace

Task<> AiVideoImageAiEffectLogic::pickSlotPicture(SoraSlot slot, int index) {
  auto self = effectSelf(this);
  std::optional<LocalFile> file = co_await pickImage();
  co_await onPicturePicked(slot, index, std::move(file));
}

Task<> AiVideoImageAiEffectLogic::onPicturePicked(SoraSlot slot, int index, std::optional<LocalFile> file) {
  auto self = effectSelf(this);
  // Built after the user has chosen the file, so a configuration that arrived meanwhile still
  // counts.
  OwnPictureSettings settings = effectPictureSettings(self, slot, index);
  co_await ownpicture::onPicturePicked(std::move(settings), std::move(file));
  // Takes the overlay down whichever way the picture flow ended.
  hideLoading();
}

Task<bool> AiVideoImageAiEffectLogic::onPictureCropped(SoraSlot slot, int index, QString ratio,
                                                       std::optional<QByteArray> jpeg) {
  auto self = effectSelf(this);
  OwnPictureSettings settings = effectPictureSettings(self, slot, index);
  const bool close = co_await ownpicture::onCropped(std::move(settings), std::move(ratio), std::move(jpeg));
  co_return close;
}

// Takes ready JPEG bytes straight to the accepting step, with no file to choose.
Task<> AiVideoImageAiEffectLogic::storeSlotPicture(SoraSlot slot, QByteArray jpeg, int index) {
  auto self = effectSelf(this);
  OwnPictureSettings settings = effectPictureSettings(self, slot, index);
  co_await ownpicture::acceptPicture(std::move(settings), std::move(jpeg));
}

void AiVideoImageAiEffectLogic::clearSlotPicture(SoraSlot slot, int index) {
  soraslots::clear(state.pictures, state.addresses(), slot, index);
  checkSubmitActive();
  update();
}

void AiVideoImageAiEffectLogic::swapPictures() {
  // The sizes in the post data are not renewed here; submit() does that through its own
  // checkSubmitActive() before it sends anything.
  soraslots::swap(state.pictures, state.addresses());
  update();
}

Task<> AiVideoImageAiEffectLogic::setRenewData(SoraEffectPostData renew) {
  auto self = guard();
  // Kept in the state as well, so that renew data set before the effects have loaded is applied
  // again at the end of loadPageData().
  state.renewData = std::make_shared<SoraEffectPostData>(std::move(renew));
  co_await applyRenewData();
}

Task<> AiVideoImageAiEffectLogic::applyRenewData() {
  auto self = guard();
  if (!state.renewData) co_return;
  log(text("logic renewData "), state.renewData->toJson());
  // Both pointers now share one object, so later changes to the post data show in the renew data
  // too.
  state.postData = state.renewData;
  const SoraEffectPostData& post = *state.postData;
  // Only "2" is a pair, whichever way the renew data came, so slots, switch and count agree.
  const bool two = post.image_num == QLatin1String("2");
  // The downloads take their addresses by value and so must be started before updateImageType()
  // below, which clears the addresses in this same object. They are not waited for; each reports
  // its picture when it arrives.
  if (!two) {
    downloadSlotPicture(post.image_url, SoraSlot::single);
  } else {
    downloadSlotPicture(post.image_url, SoraSlot::left);
    downloadSlotPicture(post.image_url2, SoraSlot::right);
  }
  updateImageType(two ? ImageCountType::two() : ImageCountType::one());
  VideoEffectItem chosen;
  const QString id = state.postData->effect_id;
  const int count = int(state.effects.size());
  for (int p = 0; p < count; ++p) {
    if (state.effects.at(p).effect_id != id) continue;
    chosen = state.effects.at(p);
    log("选择了预制特效 ", json::compactText(chosen.toJson()) + QStringLiteral(" index: ") + QString::number(p));
    const int column = effectStripColumn(p, count);
    std::weak_ptr<Logic> weak = weak_from_this();
    // The strip has to be laid out before its width and extent mean anything, so scrolling waits
    // for the next frame. Index, count and column are copied, because the loop is over by then.
    afterNextFrame(lifetime(), [this, weak, p, count, column] {
      if (weak.expired()) return;
      const SoraStripScroller& s = state.effectScroller;
      if (!s.animateTo) return;
      // A missing width or extent counts as 0; with no extent the offset is clamped to 0, the
      // start of the strip.
      const double offset = effectStripOffset(p, count, s.visibleWidth ? s.visibleWidth() : 0,
                                              s.maxExtent ? s.maxExtent() : 0);
      log(QStringLiteral("选择了预制特效 index: %1, scrollItem: %2 jumpOffset: %3").arg(p).arg(column).arg(offset));
      s.animateTo(offset);
    });
    break;
  }
  // Passes the renew data's count along, so an effect that allows both counts does not fall back
  // to its preferred one. If the loop found no match, an empty effect is selected.
  selectEffect(chosen, state.imageCount);
}

Task<> AiVideoImageAiEffectLogic::downloadSlotPicture(QString url, SoraSlot slot) {
  auto self = guard();
  // Runs when the picture has come in, which can be long after applyRenewData() returned; until
  // then the empty slot keeps submitting disabled.
  std::function<void()> taken = [this] {
    checkSubmitActive();
    update();
  };
  co_await soraslots::download(state.pictures, slot, std::move(url), text("logic download "), std::move(taken));
}

Task<> AiVideoImageAiEffectLogic::onExamplesReturned(QVariant result) {
  auto self = guard();
  log("示例返回: ", result);
  const QVariantMap map = result.toMap();
  // The user came back without choosing an example to repeat.
  if (!map.contains(QStringLiteral("renew_data"))) co_return;
  try {
    const QVariant renew = map.value(QStringLiteral("renew_data"));
    if (renew.metaType() != QMetaType::fromType<QString>())
      throw JsonTypeError(QStringLiteral("renew_data is no JSON text"));
    const std::optional<QJsonValue> v = json::parse(renew.toString().toUtf8());
    if (!v || !v->isObject()) throw JsonTypeError(QStringLiteral("renew_data is no JSON map"));
    // Replaced only once the text has been parsed, so a bad value leaves the earlier renew data in
    // place.
    state.renewData = std::make_shared<SoraEffectPostData>(SoraEffectPostData::fromJson(v->toObject()));
  } catch (const std::exception& e) {
    log("示例返回 创作同款 error ", effectWhat(e));
    co_return;
  }
  log("示例返回 ", state.renewData->toJson());
  // applyRenewData() may start a move of its own through selectEffect(); that one is later and
  // then replaces this one.
  moveSwitch(state.renewData->image_num == QLatin1String("2") ? 1 : 0);
  applyRenewData();
}

Task<bool> AiVideoImageAiEffectLogic::uploadInto(QString* into, PickedImage picture, QString title) {
  auto self = guard();
  // A picture that already has an address is not sent again. If the left one went up and the right
  // one failed, the next submission uploads just the right one.
  if (!into->isEmpty()) co_return true;
  const QString url = co_await uploadSoraImageTitled(std::move(picture), std::move(title));
  if (url.isEmpty()) {
    // submit() returns straight away on false, so the overlay is taken down here.
    hideLoading();
    co_return false;
  }
  *into = url;
  co_return true;
}

Task<> AiVideoImageAiEffectLogic::submit() {
  auto self = guard();
  // Also refreshes the picture sizes that go into the request.
  if (!checkSubmitActive()) co_return;
  log(text("提交数据 "), isSubmitting());
  ActionGuard::Hold hold = submitting_.tryStart();
  // A second tap while a submission runs ends here.
  if (!hold) co_return;
  // A shared copy of the pointer keeps this object alive through the uploads. uploadInto() writes
  // through a raw pointer into it, and renew data could replace state.postData meanwhile.
  const SoraEffectPostDataPtr post = state.postData;
  post->image_num = state.imageCount.value;
  post->from = state.moduleInfo ? state.moduleInfo->from : QString();
  showLoading();
  try {
    if (!state.imageCount.isTwo()) {
      const bool ok = co_await uploadInto(&post->image_url, state.pictures.single.get(), QString());
      if (!ok) co_return;
    } else {
      const bool left = co_await uploadInto(&post->image_url, state.pictures.left.get(),
                                        tr_("aivideo_image_ai_video_upload_two_title_1"));
      if (!left) co_return;
      // The pictures go up one after the other, so a failed left upload ends the submission before
      // the right one starts.
      const bool right = co_await uploadInto(&post->image_url2, state.pictures.right.get(),
                                         tr_("aivideo_image_ai_video_upload_two_title_2"));
      if (!right) co_return;
    }
    const QJsonObject body = post->toJson();
    log(text("提交数据 "), json::compactText(body));
    ApiResult r = co_await DioApi::instance()->request(QStringLiteral("/tweetSora/image2effectSubmit"), body);
    hideLoading();
    if (r.success) {
      log(text("数据提交 resp.data: "), r.data);
      // Without a works_id there is no work to open, so the page stays as it is.
      if (!r.data.isObject() || !r.data.toObject().contains(QStringLiteral("works_id"))) co_return;
      const VideoWorksInfo work =
          soraSubmittedWork(json::text(r.data.toObject(), QStringLiteral("works_id")), post->image_size);
      // The order builds the new stack: the old routes go, the list of own videos opens, and the
      // detail page comes on top of it.
      closeAllRoutes();
      jumpToMinePage(MineWorksTab::videos);
      RouteArgs args;
      args.insert(QStringLiteral("artinfo"), QVariant::fromValue(work));
      args.insert(QStringLiteral("module_info"), state.moduleInfo ? QVariant::fromValue(*state.moduleInfo) : QVariant());
      args.insert(QStringLiteral("from"), QString());
      if (Router* router = installedRouter()) router->toNamed(QStringLiteral("/aiVideoDetail"), args);
    } else if (r.code == 11005) {
      showWarningDialog(r.message);
    } else if (r.code != 11002) {
      showToast(r.message);
    }
  } catch (const std::exception& e) {
    log(text("提交数据失败 "), effectWhat(e));
    // An exception may have skipped the hideLoading() after the request, so the overlay is removed
    // here too.
    hideLoading();
  }
}
