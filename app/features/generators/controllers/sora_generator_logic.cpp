/*
 * Shared engine of the generator pages: it loads configuration, tools and hot cases, keeps the
 * form, asks the cost and submits. Data flows from the configuration into the model list, from the
 * selected model into default arguments, and from those into the cost request. The state comes
 * from the virtual form(), and its postData pointer is swapped for the renew record when one is
 * applied. Loading therefore precedes renewing, and code that awaits must expect the form to
 * change meanwhile. Prompt, picture and model changes end in checkSubmitActive, which sets the
 * submit button's state.
 */
#include "app/features/generators/controllers/sora_generator_logic.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtGui/QImage>
#include <exception>

#include "app/backend/api_result.h"
#include "app/backend/dio_api.h"
#include "app/core/clock.h"
#include "app/core/json.h"
#include "app/core/log.h"
#include "app/core/overlay_host.h"
#include "app/core/router.h"
#include "app/core/translations.h"
#include "app/media/download.h"
#include "app/media/local_file.h"
#include "app/media/media_cache.h"
#include "app/media/own_picture.h"
#include "app/media/picture_decode.h"
#include "app/media/temp_folder.h"
#include "app/shell/app_logic.h"
#include "app/shell/route_helpers.h"
#include "app/state/presign_params.h"
#include "app/state/sora_generator_state.h"
#include "app/widgets/dialogs/warning_dialog.h"

namespace {

QString whatOf(const std::exception& e) { return QString::fromUtf8(e.what()); }

// Treats a missing key and an explicit JSON null alike.
bool absentValue(const QJsonValue& v) { return v.isUndefined() || v.isNull(); }

// A {min, max} part of the configuration; a list stands for "absent".
std::optional<MinMaxLimit> limitPart(const QJsonObject& d, const QString& key) {
  const QJsonValue v = d.value(key);
  if (absentValue(v) || v.isArray()) return std::nullopt;
  // Another type, such as a plain number, throws. In applyConfig this skips the parts that follow,
  // models included, until fetchConfig catches it.
  if (!v.isObject()) throw JsonTypeError(key, "object", v);
  return MinMaxLimit::fromJson(v.toObject());
}

// The list must not be empty, since first() has no element to return then; callers test isEmpty()
// beforehand.
QString firstText(const QList<int>& values) { return QString::number(values.first()); }

}  // namespace

PreSignParams soraImagePreSignParams() { return PreSignParams(QStringLiteral("sora"), QStringLiteral("image")); }

// Returns the uploaded address, or an empty string for a refused path. Callers take an empty
// address as a failed upload and stop the submission.
Task<QString> uploadSoraImageTitled(PickedImage picture, QString title) {
  // A title is appended to the error in full-width brackets, so the user can tell which picture
  // failed; without a title nothing is added.
  const QString named = title.isEmpty() ? QString() : QStringLiteral("（") + title + QStringLiteral("）");
  // The page's own pictures live in the temporary folder; a path from anywhere else (renew
  // data) is never read.
  if (!isInsideAppTempDir(picture.path)) {
    // Cut to 80 units because the path may come from renew data and be of any length.
    log("uploadSoraImage refused ", picture.path.left(80));
    showWarningDialog(tr_("aivideo_image_ai_video_upload_error") + named);
    co_return QString();
  }
  // Named first: a braced temporary inside co_await is freed twice by GCC 12.
  const UploadProgressFn noProgress;
  QString address = co_await uploadPictureToScene(soraImagePreSignParams().scene, LocalFile::own(picture.path), noProgress, title);
  co_return address;
}

VideoWorksInfo soraSubmittedWork(const QString& worksId, const QList<int>& imageSize) {
  VideoWorksInfo work;
  work.works_id = worksId;
  work.status = QStringLiteral("0");
  // The list is read as width first, height last: {1280, 720} gives "1280" and "720". An empty
  // list leaves the four size fields untouched.
  if (!imageSize.isEmpty()) {
    work.video_width = work.img_width = QString::number(imageSize.first());
    work.video_height = work.img_height = QString::number(imageSize.last());
  }
  return work;
}

void openSoraSubmittedWork(const VideoWorksInfo& work, const std::optional<ModuleInfo>& module) {
  // The order builds the stack: old routes go first, then the videos tab opens, and the detail
  // page goes on top of it.
  closeAllRoutes();
  jumpToMinePage(MineWorksTab::videos);
  RouteArgs args;
  args.insert(QStringLiteral("artinfo"), QVariant::fromValue(work));
  args.insert(QStringLiteral("module_info"), module ? QVariant::fromValue(*module) : QVariant());
  args.insert(QStringLiteral("from"), QString());
  Router* router = installedRouter();
  if (!router) return;
  // What the work's page hands back when it closes, for the record.
  [](Router* r, RouteArgs a) -> Task<> {
    const QVariant back = co_await r->toNamed(QStringLiteral("/aiVideoDetail"), std::move(a));
    log(QStringLiteral("AIVSPC 数据提交 back from "), back);
  }(router, std::move(args));
}

// Gives nothing when the page returned no renew_data, silently, or when that data cannot be read,
// with a log line. A result that is not a map becomes an empty map and takes the silent way.
std::optional<SoraCommonPostData> readReturnedExample(const QVariant& result, const QString& errorLog) {
  const QVariantMap map = result.toMap();
  if (!map.contains(QStringLiteral("renew_data"))) return std::nullopt;
  try {
    const QVariant renew = map.value(QStringLiteral("renew_data"));
    // The type is compared exactly because QVariant::toString() would also convert numbers and
    // other types to text.
    if (renew.metaType() != QMetaType::fromType<QString>())
      throw JsonTypeError(QStringLiteral("renew_data is no JSON text"));
    const std::optional<QJsonValue> v = json::parse(renew.toString().toUtf8());
    if (!v || !v->isObject()) throw JsonTypeError(QStringLiteral("renew_data is no JSON map"));
    return SoraCommonPostData::fromJson(v->toObject());
  } catch (const std::exception& e) {
    log(errorLog, whatOf(e));
    return std::nullopt;
  }
}

// The credits_ initialiser reads member_.logPrefix, since the parameter has been moved from;
// member_ must therefore be initialised before credits_. Without a given app the registered one is
// used.
SoraGeneratorLogic::SoraGeneratorLogic(SoraFamilyMember member, std::shared_ptr<AppLogic> app)
    : member_(std::move(member)),
      appLogic_(app ? std::move(app) : AppLogic::ensureRegistered()),
      loadingTimer_(std::make_unique<ClockTimer>()),
      credits_(member_.logPrefix) {
  // A weak reference keeps the callback from extending the app controller's life; a balance that
  // arrives after it is gone is dropped.
  std::weak_ptr<AppLogic> appRef = appLogic_;
  credits_.onBalance([appRef](const QString& balance) {
    if (auto a = appRef.lock()) a->updateAccountInfo(balance);
  });
  // form() is virtual and answered by the derived page, so it may be called when a result arrives
  // but not in this constructor's body.
  credits_.onResult([this](const CreditsCheck& c) {
    form().credits = c.config;
    update();
  });
}

// Defined here because the unique_ptr to ClockTimer needs the complete type to delete it.
SoraGeneratorLogic::~SoraGeneratorLogic() = default;

QString SoraGeneratorLogic::text(const char* step) const { return member_.logPrefix + QLatin1Char(' ') + QString::fromUtf8(step); }

QString SoraGeneratorLogic::moduleType() {
  const SoraGeneratorState& s = form();
  return s.moduleInfo ? s.moduleInfo->type : QString();
}

void SoraGeneratorLogic::onInit() {
  const SoraGeneratorState& s = form();
  log(text("logic module "), s.moduleInfo ? json::compactText(s.moduleInfo->toJson()) : QStringLiteral("null"));
  Logic::onInit();
}

void SoraGeneratorLogic::takeRouteArgs(const RouteArgs& args) {
  SoraGeneratorState& s = form();
  try {
    // Stored before the renew data is read, so a malformed record still leaves the page with its
    // module.
    s.moduleInfo = ::routeArg<ModuleInfo>(args, QStringLiteral("module_info"));
    if (auto map = ::routeArg<QJsonObject>(args, QStringLiteral("renew_data")))
      s.renewData = std::make_shared<SoraCommonPostData>(SoraCommonPostData::fromJson(*map));
  } catch (const std::exception& e) {
    log(text("logic renewData error "), whatOf(e));
  }
}

// First load of the page, guarded by form().loaded. The module is required: without one the page
// goes back and requests nothing.
Task<> SoraGeneratorLogic::loadPageData() {
  auto self = guard();
  if (form().loaded) co_return;
  co_await delay(kSoraLoadDelayMs);
  // Checked again because the page may have closed, or another call may have finished loading,
  // during the delay.
  if (isClosed() || form().loaded) co_return;
  if (!form().moduleInfo) {
    if (Router* r = installedRouter()) r->back();
    co_return;
  }
  // The overlay is put on a timer so that a quick load finishes without flashing it.
  loadingTimer_->start(kSoraLoadingOverlayAfterMs, false, [] { showLoading(); });
  // The three requests start before the first await and overlap, so the wait is about that of the
  // slowest and not their sum.
  Task<> config = fetchConfig();
  Task<> tools = fetchToolModule();
  Task<> cases = fetchHotCases();
  co_await config;
  co_await tools;
  co_await cases;
  // Stopped before the renew step, so that a late tick cannot open the overlay after hideLoading()
  // below.
  loadingTimer_->stop();
  // Needs the model list from fetchConfig: applied earlier, it would find no models and clear the
  // record's model_id.
  co_await applyRenewData();
  hideLoading();
  form().loaded = true;
  update();
}

Task<> SoraGeneratorLogic::fetchToolModule() {
  auto self = guard();
  try {
    const ModuleInfo m = form().moduleInfo.value_or(ModuleInfo());
    const QJsonObject body{{QStringLiteral("from"), m.from}, {QStringLiteral("type"), m.type}};
    ApiResult r = co_await DioApi::instance()->request(QStringLiteral("/tweet/toolModule"), body);
    if (!r.success) co_return;
    // Collected locally and stored at the end, so a bad entry throws and leaves the former tools
    // in place. A reply without a list stores an empty one.
    QList<ModuleInfo> list;
    const QJsonValue items = r.data.toObject().value(QStringLiteral("list"));
    if (items.isArray()) {
      for (const QJsonValue& item : items.toArray()) {
        if (!item.isObject()) throw JsonTypeError(QStringLiteral("list"), "object", item);
        list.append(ModuleInfo::fromJson(item.toObject()));
      }
    }
    form().toolModules = list;
  } catch (const std::exception& e) {
    log("获取工具模块 error ", whatOf(e));
  }
}

Task<> SoraGeneratorLogic::fetchConfig() {
  auto self = guard();
  try {
    const QJsonObject body{{QStringLiteral("type"), moduleType()}};
    ApiResult r = co_await DioApi::instance()->request(QStringLiteral("/tweetSora/commonConfig"), body);
    // A reply without a data map makes applyConfig throw after it has set the default placeholder;
    // the catch below logs it and the page goes on with its defaults.
    co_await applyConfig(r.data);
  } catch (const std::exception& e) {
    log(text("_fetchData error "), whatOf(e));
  }
}

// Nothing means the cases could not be read and the caller keeps what it has; an empty list means
// there are none to show. One malformed entry discards the whole reply.
Task<std::optional<QList<ExploreItem>>> fetchSoraHotCases(QString type, QString heroPrefix) {
  try {
    const QJsonObject body{{QStringLiteral("type"), type}, {QStringLiteral("page"), QStringLiteral("1")}};
    ApiResult r = co_await DioApi::instance()->request(QStringLiteral("/tweet/hotCase"), body);
    const QJsonValue list = r.data.toObject().value(QStringLiteral("case"));
    if (absentValue(list)) co_return std::nullopt;
    if (!list.isArray()) throw JsonTypeError(QStringLiteral("case"), "list", list);
    QList<ExploreItem> cases;
    for (const QJsonValue& v : list.toArray()) {
      if (!v.isObject()) throw JsonTypeError(QStringLiteral("case"), "object", v);
      ExploreItem item = ExploreItem::fromJson(v.toObject());
      // Joins prefix, type and id so that the same case shown on two pages gets different tags:
      // prefix "p", type "sora" and id "7" give "psora-7".
      item.heroTag = heroPrefix + type + QLatin1Char('-') + item.explore_id;
      cases.append(item);
    }
    co_return cases;
  } catch (const std::exception& e) {
    log("获取热门示例 error ", whatOf(e));
  }
  co_return std::nullopt;
}

Task<> SoraGeneratorLogic::fetchHotCases() {
  auto self = guard();
  std::optional<QList<ExploreItem>> cases = co_await fetchSoraHotCases(moduleType(), heroPrefix_);
  // A failed request keeps the cases already shown.
  if (cases) form().hotCases = *cases;
}

Task<> SoraGeneratorLogic::applyConfig(QJsonValue data) {
  auto self = guard();
  SoraGeneratorState& s = form();
  // Set before the type check, so the page has a hint text even when the data turns out to be
  // unusable.
  s.placeholder = tr_("aivideo_image_ai_video_prompt_desc");
  if (!data.isObject()) throw JsonTypeError(QStringLiteral("data"), "object", data);
  const QJsonObject d = data.toObject();
  const QJsonValue hint = d.value(QStringLiteral("placeholder"));
  if (isNonEmptyString(hint)) s.placeholder = hint.toString();
  // Of the pixel part just the minimum is used, as the smallest accepted picture side; an absent
  // part keeps the current value.
  if (auto pixel = limitPart(d, QStringLiteral("pixel"))) s.minImageSide = pixel->min;
  if (auto length = limitPart(d, QStringLiteral("prompt_length"))) s.promptLimit = *length;
  applyPromptExamples(d.value(QStringLiteral("prompt_example")));
  // applyModels catches its own errors, so a bad model list or failed cost request does not stop
  // the crop ratios from being read.
  co_await applyModels(d.value(QStringLiteral("gen_models")));
  // Cleared first, so a configuration without a crop list offers no ratios instead of the previous
  // ones.
  s.cropRatios.clear();
  const QJsonValue crop = d.value(QStringLiteral("crop"));
  // Entries are turned into text by type: "16:9" is taken as it is, a number goes through
  // numberText, and other values are kept as compact JSON.
  if (crop.isArray())
    for (const QJsonValue& v : crop.toArray())
      s.cropRatios << (v.isString()   ? v.toString()
                       : v.isDouble() ? json::numberText(v.toDouble())
                                      : QString::fromUtf8(json::compact(v)));
  update();
}

// A missing value keeps the current examples, while null or another type clears them. A bad entry
// ends the reading but keeps those before it: an object followed by the number 3 leaves one
// example.
void SoraGeneratorLogic::applyPromptExamples(const QJsonValue& value) {
  if (value.isUndefined()) return;
  SoraGeneratorState& s = form();
  try {
    s.promptExamples.clear();
    if (!value.isArray()) return;
    for (const QJsonValue& v : value.toArray()) {
      if (!v.isObject()) throw JsonTypeError(QStringLiteral("prompt_example"), "object", v);
      s.promptExamples.append(PromptExample::fromJson(v.toObject()));
    }
  } catch (const std::exception& e) {
    log(text("_updateDisplayPrompt "), whatOf(e));
  }
}

Task<> SoraGeneratorLogic::applyModels(QJsonValue value) {
  auto self = guard();
  SoraGeneratorState& s = form();
  try {
    if (value.isArray()) {
      // Set before parsing, so a malformed list still counts as offering models, with s.models
      // left empty. Readers therefore test both the flag and the list.
      s.hasModels = true;
      s.models.clear();
      QList<SoraModel> models;
      for (const QJsonValue& v : value.toArray()) {
        if (!v.isObject()) throw JsonTypeError(QStringLiteral("gen_models"), "object", v);
        models.append(SoraModel::fromJson(v.toObject()));
      }
      s.models = models;
      // An empty list selects nothing and asks no cost.
      if (models.isEmpty()) throw JsonTypeError(QStringLiteral("gen_models is empty"));
      // The first model is preselected; renew data applied later may replace the choice.
      co_await selectModel(models.first());
    } else {
      // s.models is not touched here, so hasModels has to be tested before the list is used. The
      // cost is asked by the fallback type, without arguments.
      s.hasModels = false;
      co_await credits_.check(fallbackCreditsType_, moduleType(), std::nullopt);
    }
  } catch (const std::exception& e) {
    log(text("_updateDisplaySizes "), whatOf(e));
  }
}

// Makes a model current in a fixed order: id, its argument lists, defaults for unset arguments,
// cost, submit check. The cost request reads the first three, so it cannot move up.
Task<> SoraGeneratorLogic::selectModel(SoraModel model) {
  auto self = guard();
  log(text("选择模型: "), model.toJson());
  SoraGeneratorState& s = form();
  if (!s.hasModels) co_return;
  s.selectedModel.set(model);
  s.postData->model_id = model.model_id;
  // Reset first, so a model without arguments does not inherit the lists of the one selected
  // before.
  s.hasModelArgs = false;
  s.modelArgs.reset();
  if (model.args) {
    s.hasModelArgs = true;
    s.modelArgs = *model.args;
    applyDefaultModelArgs(*model.args);
  }
  co_await fetchCredits();
  // Repeated here because a page's own check may depend on model_id, which has just changed.
  checkSubmitActive();
}

// Fills unset arguments with the first offered value and leaves set ones alone, so a user's choice
// or a renew record survives. With durations 5 and 10 an unset duration becomes "5", while a set
// "10" stays. Refetching is off because selectModel asks the cost afterwards.
void SoraGeneratorLogic::applyDefaultModelArgs(const SoraModelArgs& args) {
  const SoraCommonPostData& p = *form().postData;
  if (!p.sound && !args.sound.isEmpty()) setSound(firstText(args.sound), false);
  if (!p.duration && !args.duration.isEmpty()) setDuration(firstText(args.duration), false);
  if (!p.aspect_ratio && !args.aspect_ratio.isEmpty()) setAspectRatio(args.aspect_ratio.first(), false);
  if (!p.resolution && !args.resolution.isEmpty()) setResolution(args.resolution.first(), false);
}

// The member pointer lets the four setters share one writer. A requested cost refetch is started
// but not awaited, so the setter returns at once and the result arrives through credits_.onResult.
void SoraGeneratorLogic::setArgument(std::optional<QString> SoraCommonPostData::*field,
                                     std::optional<QString> value, bool refetchCredits) {
  (*form().postData).*field = std::move(value);
  if (refetchCredits) fetchCredits();
}

void SoraGeneratorLogic::setResolution(std::optional<QString> value, bool refetchCredits) {
  setArgument(&SoraCommonPostData::resolution, std::move(value), refetchCredits);
}
void SoraGeneratorLogic::setAspectRatio(std::optional<QString> value, bool refetchCredits) {
  log("模型参数配置 - 视频尺寸: ", value.value_or(QString()));
  setArgument(&SoraCommonPostData::aspect_ratio, std::move(value), refetchCredits);
}
void SoraGeneratorLogic::setDuration(std::optional<QString> value, bool refetchCredits) {
  setArgument(&SoraCommonPostData::duration, std::move(value), refetchCredits);
}
void SoraGeneratorLogic::setSound(std::optional<QString> value, bool refetchCredits) {
  setArgument(&SoraCommonPostData::sound, std::move(value), refetchCredits);
}

// No value means the model has no arguments at all; an empty map means it has some but none is
// set.
std::optional<CreditsArgs> SoraGeneratorLogic::creditsArgs() {
  const SoraGeneratorState& s = form();
  if (!s.hasModelArgs || !s.modelArgs) return std::nullopt;
  const SoraModelArgs& a = *s.modelArgs;
  const SoraCommonPostData& p = *s.postData;
  CreditsArgs args;
  auto put = [&args](const char* key, bool offered, const std::optional<QString>& value) {
    // An argument counts if the model offers it and it has a value. With durations offered, no
    // resolutions, duration "10" and resolution "720p", the map holds just the duration.
    const QString v = offered ? value.value_or(QString()) : QString();
    if (!v.isEmpty()) args.insert(QString::fromLatin1(key), v);
  };
  put("sound", !a.sound.isEmpty(), p.sound);
  put("duration", !a.duration.isEmpty(), p.duration);
  put("aspect_ratio", !a.aspect_ratio.isEmpty(), p.aspect_ratio);
  put("resolution", !a.resolution.isEmpty(), p.resolution);
  return args;
}

Task<> SoraGeneratorLogic::fetchCredits() {
  auto self = guard();
  // Copied before the await, so selecting another model meanwhile does not alter the request under
  // way.
  const QString creditsType = form().selectedModel.get().credits_type;
  co_await credits_.check(creditsType, moduleType(), creditsArgs());
}

// Besides enabling the button, a passing check rewrites image_size from the current picture, so
// callers change pickedImage before they call it. The limit itself is still allowed.
bool SoraGeneratorLogic::checkSubmitActive() {
  SoraGeneratorState& s = form();
  const QString& prompt = s.postData->prompt;
  // UTF-16 units on every page, whatever its counter shows.
  const bool active = !prompt.isEmpty() && prompt.size() <= s.promptLimit.max;
  if (active) {
    const PickedImage& p = s.pickedImage.get();
    s.postData->image_size = {p.image_width, p.image_height};
  }
  s.submitEnabled.set(active);
  return active;
}

// For text set by code: it fills the box, puts the cursor at the end and then takes the same path
// as typing.
void SoraGeneratorLogic::setPrompt(const QString& text) {
  SoraPromptBox& box = form().promptController;
  box.text = text;
  box.cursor = text.size();
  onPromptChanged(text);
}

void SoraGeneratorLogic::onPromptChanged(const QString& text) {
  SoraGeneratorState& s = form();
  s.promptController.text = text;
  s.postData->prompt = text;
  // The promotion counter shows characters: a character outside the basic plane counts 1
  // there and 2 in the form check.
  const int length = member_.counter == PromptCount::codePoints ? int(text.toUcs4().size()) : int(text.size());
  // One letter followed by one emoji shows 2 when code points are counted and 3 otherwise.
  s.promptLength.set(length);
  checkSubmitActive();
}

// Drops values left over from another model or a renew record that the current one does not offer.
// Without argument lists the four are cleared. No cost is asked, since creditsArgs() already
// ignores such values.
void SoraGeneratorLogic::clearUnsupportedModelArgs() {
  const std::optional<SoraModelArgs>& a = form().modelArgs;
  if (!a || a->sound.isEmpty()) setSound(std::nullopt, false);
  if (!a || a->duration.isEmpty()) setDuration(std::nullopt, false);
  if (!a || a->aspect_ratio.isEmpty()) setAspectRatio(std::nullopt, false);
  if (!a || a->resolution.isEmpty()) setResolution(std::nullopt, false);
}

Task<QString> SoraGeneratorLogic::uploadSoraImage(PickedImage picture) {
  QString address = co_await uploadSoraImageTitled(std::move(picture));
  co_return address;
}

Task<> SoraGeneratorLogic::submit() {
  auto self = guard();
  if (!checkSubmitActive()) co_return;
  log(text("提交数据 "), isSubmitting());
  // Taken before the first await and held to the end of the coroutine, so a second tap during
  // upload or request ends here.
  ActionGuard::Hold hold = submitting_.tryStart();
  if (!hold) co_return;
  clearUnsupportedModelArgs();
  showLoading();
  try {
    SoraGeneratorState& s = form();
    // Keeps its own pointer: renew data applied during the upload swaps s.postData, but this
    // submission goes on with the record it started with.
    const SoraCommonPostDataPtr post = s.postData;
    post->type = moduleType();
    const PickedImage picked = s.pickedImage.get();
    // An existing address is reused, so a retry after a rejected submit does not upload again.
    // acceptPickedImage clears it to force an upload for a new picture.
    if (post->image_url.isEmpty() && !picked.path.isEmpty()) {
      const QString url = co_await uploadSoraImage(picked);
      // An empty address means the upload failed; the post is abandoned and image_url stays empty,
      // so the next try uploads again.
      if (url.isEmpty()) {
        hideLoading();
        co_return;
      }
      post->image_url = url;
    }
    // Built after the upload, because the body must carry the new address.
    const QJsonObject body = post->toJson();
    log(text("提交数据 "), json::compactText(body));
    ApiResult r = co_await DioApi::instance()->request(QStringLiteral("/tweetSora/commonSubmit"), body);
    hideLoading();
    if (r.success) {
      log(text("数据提交 resp.data: "), r.data);
      if (!r.data.isObject() || !r.data.toObject().contains(QStringLiteral("works_id"))) co_return;
      const VideoWorksInfo work =
          soraSubmittedWork(json::text(r.data.toObject(), QStringLiteral("works_id")), post->image_size);
      openSoraSubmittedWork(work, s.moduleInfo);
    } else if (r.code == 11002) {
      // Short of credits: the cost is asked again to refresh what the page shows, and the submit
      // hold stays on until the reply.
      co_await fetchCredits();
    } else if (r.code == 11005) {
      showWarningDialog(r.message);
    } else {
      onOtherSubmitCode(r);
    }
  } catch (const std::exception& e) {
    log(text("提交数据失败 "), whatOf(e));
    hideLoading();
  }
}

void SoraGeneratorLogic::onOtherSubmitCode(const ApiResult& reply) { showToast(reply.message); }

void SoraGeneratorLogic::acceptPickedImage(const PickedImage& picture) {
  SoraGeneratorState& s = form();
  s.pickedImage.set(picture);
  s.postData->image_size = {picture.image_width, picture.image_height};
  // The old address belongs to the previous picture; left in place, submit would skip the upload
  // and send that one.
  s.postData->image_url.clear();
  checkSubmitActive();
}

void SoraGeneratorLogic::removePicture() {
  SoraGeneratorState& s = form();
  // The file goes before the state is reset, because its path is read from that state.
  if (!s.pickedImage.get().path.isEmpty()) deleteFileByPath(s.pickedImage.get().path);
  s.pickedImage.set(PickedImage());
  s.postData->image_size.clear();
  s.postData->image_url.clear();
  checkSubmitActive();
}

Task<> SoraGeneratorLogic::setRenewData(SoraCommonPostData renew) {
  auto self = guard();
  form().renewData = std::make_shared<SoraCommonPostData>(std::move(renew));
  co_await applyRenewData();
}

// A map that cannot be read throws out of this task to whoever awaits it; the stored renew data is
// then unchanged.
Task<> SoraGeneratorLogic::setRenewMap(QJsonObject map) {
  auto self = guard();
  co_await setRenewData(SoraCommonPostData::fromJson(map));
}

Task<> SoraGeneratorLogic::applyRenewData() {
  auto self = guard();
  SoraGeneratorState& s = form();
  if (!s.renewData) co_return;
  log(text("logic renewData "), s.renewData->toJson());
  // Both pointers now share one record, so edits to the form also change renewData.
  s.postData = s.renewData;
  setPrompt(s.postData->prompt);
  // Not awaited, so the prompt and model are in place while the picture is still loading.
  downloadRenewImage(s.postData->image_url);
  if (s.hasModels && !s.models.isEmpty()) {
    // Falls back to the first offered model when the record names none or one no longer in the
    // list.
    SoraModel chosen = s.models.first();
    if (!s.postData->model_id.isEmpty()) {
      for (const SoraModel& m : s.models) {
        if (m.model_id != s.postData->model_id) continue;
        chosen = m;
        break;
      }
    }
    co_await selectModel(chosen);
  } else {
    // An id without an offered model would be sent to the back end for nothing the user can see or
    // change, so it is cleared.
    s.postData->model_id.clear();
  }
}

// Takes the address by value, because the failure path clears the image_url it was read from.
Task<> SoraGeneratorLogic::downloadRenewImage(QString url) {
  auto self = guard();
  SoraGeneratorState& s = form();
  // The old picture is emptied before the wait, so it is not shown beside the new prompt during
  // the download.
  s.pickedImage.mutate([](PickedImage& p) {
    p.image.clear();
    p.path.clear();
  });
  if (url.isEmpty()) co_return;
  s.imageDownloading.set(true);
  // Only a remote address is fetched: a renew text naming a local file is never read.
  std::optional<LocalFile> file = co_await downloadFile(url);
  // Lowered before the file is examined, so the mark goes away on failure as well.
  s.imageDownloading.set(false);
  std::optional<QImage> picture;
  if (file) {
    log(text("logic download "), file->path());
    picture = co_await decodeImageFile(file->path());
  }
  if (!picture || picture->isNull()) {
    // The cell shows no picture, so none is sent: the slot is left empty as a failed pick leaves it.
    log(text("logic download error "), "no picture");
    s.pickedImage.set(PickedImage());
    s.postData->image_size.clear();
    s.postData->image_url.clear();
    checkSubmitActive();
    co_return;
  }
  // The size comes from the decoded picture and not from the record; the check below copies it
  // into image_size when the form passes. image_url stays set, so a submit sends the remote
  // address without uploading again.
  s.pickedImage.mutate([&](PickedImage& p) {
    p.image = url;
    p.path = file->path();
    p.image_width = picture->width();
    p.image_height = picture->height();
  });
  checkSubmitActive();
}

Task<> SoraGeneratorLogic::onExamplesReturned(QVariant result) {
  auto self = guard();
  log("示例返回: ", result);
  std::optional<SoraCommonPostData> renew = readReturnedExample(result, QStringLiteral("示例返回 创作同款 error "));
  if (!renew) co_return;
  form().renewData = std::make_shared<SoraCommonPostData>(std::move(*renew));
  co_await applyRenewData();
  // Logged after applying, when renewData is also the form's record, so the line shows the model
  // and default arguments that were filled in.
  log("示例返回 创作同款: ", form().renewData->toJson());
}
