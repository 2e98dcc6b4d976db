/*
 * Drives an image tool that sends pictures, a prompt, a template and, where the tool has them, a
 * model as one job. firstLoad() loads the configuration and the templates side by side, then the
 * models, and applies renew data last, because that selects among what was loaded. Each picture is
 * a shared entry with its own path, address, progress and message; an upload writes into the
 * entry, and submit() reuses the address it finds there. checkSubmitActive() sets the button state
 * and also decides whether the choice still counts as the template or as id "0". Prices arrive on
 * their own, and a ticket lets only the answer to the latest question through.
 */
#include "app/features/image_tools/style5_logic.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonValue>
#include <QtGui/QImage>
#include <algorithm>
#include <cmath>
#include <exception>

#include "app/core/category_tabs.h"
#include "app/core/clock.h"
#include "app/core/json.h"
#include "app/core/log.h"
#include "app/core/overlay_host.h"
#include "app/core/router.h"
#include "app/core/translations.h"
#include "app/core/units.h"
#include "app/features/image_tools/play_api.h"
#include "app/features/image_tools/tool_submit.h"
#include "app/media/download.h"
#include "app/media/picture_decode.h"
#include "app/media/temp_folder.h"
#include "app/media/upload.h"
#include "app/shell/app_logic.h"
#include "app/shell/route_helpers.h"
#include "app/widgets/dialogs/warning_dialog.h"
#include "app/widgets/text/typed_limit.h"

namespace {

const char kStyle5Log[] = "通用样式5 ";

// `text` as a JSON object; false (and a problem named) when it is not one.
bool style5ReadObject(const QString& text, const char* member, QJsonObject* out, QStringList* problems) {
  // An empty member is simply not configured: the answer is false without a problem, and the
  // caller's defaults stay.
  if (text.isEmpty()) return false;
  const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
  if (!doc.isObject()) {
    *problems << QStringLiteral("%1 is not a JSON object").arg(QLatin1String(member));
    return false;
  }
  *out = doc.object();
  return true;
}

// Parts a missing or null member, which an optional setting accepts silently, from one of the
// wrong type, which is reported.
bool style5Present(const QJsonValue& v) { return !v.isUndefined() && !v.isNull(); }

// A whole number above 0 in a text (or a JSON number); nothing otherwise.
std::optional<int> style5PositiveInt(const QJsonValue& v) {
  bool ok = false;
  int n = 0;
  // " 12 " gives 12, while "12.5", "0" and "-3" give nothing.
  if (v.isString()) n = v.toString().trimmed().toInt(&ok);
  else if (v.isDouble() && std::isfinite(v.toDouble())) n = json::truncatedTo<int>(v.toDouble()), ok = true;
  if (!ok || n <= 0) return std::nullopt;
  return n;
}

// The translated text holds a # where the number goes: "up to # pictures" with 3 becomes "up to 3
// pictures".
QString style5LimitText(const char* key, int limit) {
  return tr_(key).replace(QLatin1Char('#'), QString::number(limit));
}

}  // namespace

// Reads each member on its own: a fault adds a line to `problems`, and the reading goes on with
// the next member. Nothing is logged here; loadConfig() does that with the returned list.
StyleToolSettings readStyleToolSettings(const PlayToolConfig& config) {
  StyleToolSettings s;
  // Shared by the three blocks below. Each is entered only after style5ReadObject() has filled it
  // anew, so no block sees the members of the one before.
  QJsonObject o;
  if (style5ReadObject(config.use_upload_tips, "use_upload_tips", &o, &s.problems)) {
    const QJsonValue type = o.value(QLatin1String("type"));
    if (type.isString()) s.uploadTipsType = type.toString();
    else if (style5Present(type)) s.problems << QStringLiteral("use_upload_tips type is not a text");
  }
  if (style5ReadObject(config.use_any_image, "use_any_image", &o, &s.problems)) {
    const QJsonValue key = o.value(QLatin1String("key"));
    // Once use_any_image is given the key is required, so a missing key and one of the wrong type
    // are the same problem. The name is optional.
    if (key.isString()) s.anyImageKey = key.toString();
    else s.problems << QStringLiteral("use_any_image has no key");
    const QJsonValue name = o.value(QLatin1String("name"));
    if (name.isString()) s.anyImageName = name.toString();
    else if (style5Present(name)) s.problems << QStringLiteral("use_any_image name is not a text");
  }
  if (style5ReadObject(config.use_prompt, "use_prompt", &o, &s.problems)) {
    const QJsonValue edit = o.value(QLatin1String("allow_edit"));
    // Only a JSON boolean counts here; the number 1 is reported and the default stays.
    if (edit.isBool()) s.allowEdit = edit.toBool();
    else if (style5Present(edit)) s.problems << QStringLiteral("use_prompt allow_edit is not a boolean");
    const QJsonValue words = o.value(QLatin1String("max_words"));
    // Expected whenever use_prompt is given, so a missing limit is reported as well, in words of
    // its own.
    if (const auto n = style5PositiveInt(words)) s.maxWords = *n;
    else s.problems << (style5Present(words) ? QStringLiteral("use_prompt max_words is not a number")
                                              : QStringLiteral("use_prompt has no max_words"));
  }
  if (!config.use_image_max.isEmpty()) {
    bool ok = false;
    const int n = config.use_image_max.trimmed().toInt(&ok);
    // A count below 0 becomes 0: "-2" gives 0 and "6" gives 6. submit() sends a list of pictures
    // only when the value is above 1.
    if (ok) s.maxImages = std::max(0, n);
    else s.problems << QStringLiteral("use_image_max is not a number");
  }
  return s;
}

AiToolStyle5Logic::AiToolStyle5Logic(std::shared_ptr<AppLogic> app)
    : app_(app ? std::move(app) : AppLogic::ensureRegistered()), credits_(QStringLiteral("通用样式5")) {
  // The callback holds the app weakly, so it does not keep it alive; a balance that comes after
  // the app is gone is ignored.
  std::weak_ptr<AppLogic> appRef = app_;
  credits_.onBalance([appRef](const QString& balance) {
    if (auto a = appRef.lock()) a->updateAccountInfo(balance);
  });
}

AiToolStyle5Logic::~AiToolStyle5Logic() = default;

QString AiToolStyle5Logic::moduleType() const { return state.moduleInfo ? state.moduleInfo->type : QString(); }

// Runs the start step by step. loaded_ turns true only when all steps have run; a missing
// configuration or a closed page returns earlier.
Task<> AiToolStyle5Logic::firstLoad() {
  auto self = guard();
  co_await delay(kFirstLoadDelayMs);
  if (isClosed()) co_return;
  // Both tasks are created before either is awaited, so neither request has to wait for the other
  // one's answer.
  Task<bool> config = loadConfig();
  Task<> templates = loadTemplates();
  const bool configured = co_await config;
  // Awaited before `configured` is looked at, so the template loading has ended on either path.
  co_await templates;
  if (isClosed() || !configured) co_return;
  co_await loadModels();
  if (isClosed()) co_return;
  co_await setRenewData();
  if (isClosed()) co_return;
  loaded_ = true;
  update();
  scrollToSelectedTemplate();
}

Task<bool> AiToolStyle5Logic::loadConfig() {
  auto self = guard();
  AiToolStyle5State& s = state;
  std::optional<PlayToolConfig> config = co_await fetchPlayToolConfig(moduleType());
  if (isClosed()) co_return false;
  // Without a configuration the page cannot work: the user is told, the page is left, and false
  // stops firstLoad() before it asks for models.
  if (!config) {
    showToast(QStringLiteral("未获取到当前配置"));
    leavePage();
    co_return false;
  }
  // A title that is already set wins; the configuration fills only an empty one.
  if (s.moduleInfo && s.moduleInfo->title.isEmpty()) s.moduleInfo->title = config->title;
  // Kept whole, because loadModels() needs its credits_type when the tool has no models.
  s.toolConfig = *config;
  // Without use_crop the ratios and the smallest side stay as the state has them.
  if (!config->use_crop.isEmpty()) {
    QString problem;
    const ToolCropSettings crop = readUseCrop(config->use_crop, &problem);
    if (!problem.isEmpty()) log(kStyle5Log, "use_crop error ", problem);
    s.cropRatios = crop.cropRatios;
    s.minImageSide = crop.minImageSide;
  }
  const StyleToolSettings settings = readStyleToolSettings(*config);
  // Each bad member keeps its default: the start goes on to the models and the cost.
  for (const QString& problem : settings.problems) log(kStyle5Log, "loadConfig ", problem);
  s.uploadTipsType = settings.uploadTipsType;
  // Copied only when the member is given; otherwise key and name keep the values already in the
  // state.
  if (!config->use_any_image.isEmpty()) {
    s.anyImageKey = settings.anyImageKey;
    s.anyImageName = settings.anyImageName;
  }
  s.allowEdit = settings.allowEdit;
  s.maxWords = settings.maxWords;
  s.maxImages = settings.maxImages;
  co_return true;
}

Task<> AiToolStyle5Logic::loadTemplates() {
  auto self = guard();
  QList<PlayTemplateGroup> groups = co_await fetchPlayTemplateGroups(moduleType());
  if (isClosed()) co_return;
  // No template is selected here: the tabs choose a class, the user a template.
  applyTemplateGroups(state.choice, std::move(groups), {0, 0, false});
}

Task<> AiToolStyle5Logic::loadModels() {
  auto self = guard();
  // Reset before the wait, so modelImageLimit() reports no limit until the new list is in.
  state.hasModels = false;
  QList<PlayModel> models = co_await fetchPlayModels(moduleType());
  if (isClosed()) co_return;
  state.models = std::move(models);
  if (!state.models.isEmpty()) {
    state.hasModels = true;
    // The first model is chosen until the user or renew data picks another. Selecting it also asks
    // for its price.
    selectModel(state.models.first());
  } else {
    // Without models the tool's own credits type sets the price.
    fetchCost(state.toolConfig.credits_type);
  }
}

void AiToolStyle5Logic::selectModel(const PlayModel& model) {
  log(kStyle5Log, "选择模型: ", model.toJson());
  state.selectedModel.set(model);
  fetchCost(model.credits_type);
}

void AiToolStyle5Logic::fetchCost(const QString& creditsType) {
  // Taken before the check for an empty type, so an earlier request is outdated on both paths. If
  // model A is asked first and B second, a late answer for A no longer holds the latest ticket and
  // is dropped.
  const LatestOnly::Ticket ticket = costTickets_.take();
  if (creditsType.isEmpty()) {
    // Nothing to ask: no price, and an answer still coming for an earlier model is dropped.
    applyCredits(CreditsCheck{CreditsConfig(), true});
    return;
  }
  // Not awaited: the selection is complete at once, and the price follows through applyCredits().
  keepCost(credits_.check(creditsType, moduleType()), ticket);
}

// Holds only a weak reference and no guard(), so waiting for a price does not keep the logic
// alive. After the wait, members are reached through `me` and not through `this`.
Task<> AiToolStyle5Logic::keepCost(Task<bool> check, LatestOnly::Ticket ticket) {
  std::weak_ptr<Logic> weak = weak_from_this();
  const bool kept = co_await check;
  auto me = std::static_pointer_cast<AiToolStyle5Logic>(weak.lock());
  // An answer for an earlier model (or a page gone) is dropped.
  if (!me || me->isClosed() || !kept || !me->costTickets_.isLatest(ticket)) co_return;
  me->applyCredits(me->credits_.current());
}

void AiToolStyle5Logic::applyCredits(const CreditsCheck& check) {
  // An unknown result leaves the last configuration in place and only marks the cost as not known.
  if (check.known) state.creditsConfig = check.config;
  state.costKnown = check.known;
  update();
  log(kStyle5Log, "credits ", check.config.toJson());
}

Task<> AiToolStyle5Logic::setRenewData() {
  auto self = guard();
  AiToolStyle5State& s = state;
  log(kStyle5Log, "setRenewData ", s.renewData ? QJsonValue(s.renewData->toJson()) : QJsonValue(QJsonValue::Null));
  if (s.renewData) {
    PlayPostData& renew = *s.renewData;
    if (!s.models.isEmpty() && !renew.model_id.isEmpty()) {
      for (const PlayModel& m : s.models) {
        if (m.model_id != renew.model_id) continue;
        // Asks for the price again, which outdates the request loadModels() made for the first
        // model. A model id that is not in the list leaves that first model selected.
        selectModel(m);
        break;
      }
    }
    s.pictures.clear();
    // The single address joins the list at its end: image_urls a, b and image_url c give a, b, c.
    if (!renew.image_url.isEmpty()) renew.image_urls.append(renew.image_url);
    // A copy, so the list the loop walks over stays fixed across the downloads.
    const QStringList addresses = renew.image_urls;
    const bool downloading = !addresses.isEmpty();
    // Shown only when there is something to load. `downloading` pairs it with the dismissal on
    // both ways out below.
    if (downloading) showBusyIndicator();
    for (const QString& address : addresses) {
      // Renew texts are remote addresses only; anything else is skipped and logged.
      const std::optional<QString> remote = remotePictureAddress(address, QStringLiteral("通用样式5"));
      if (!remote) continue;
      std::optional<LocalFile> file = co_await downloadFile(*remote);
      // Leaves the loop and not the method: the closed case is handled once after the loop, where
      // the indicator is dismissed.
      if (isClosed()) break;
      // A picture that fails is left out and the next one is tried, so s.pictures may end up
      // shorter than the list of addresses.
      if (!file) continue;
      log(kStyle5Log, "download 主图 ", file->path());
      std::optional<QImage> picture = co_await decodeImageFile(file->path());
      if (isClosed()) break;
      if (!picture || picture->isNull()) continue;
      PickedImage p;
      // With the address already set, submit() uses it as it is and uploads nothing for this
      // entry.
      p.image = *remote;
      p.path = file->path();
      p.image_width = picture->width();
      p.image_height = picture->height();
      p.fromRenewData = true;
      s.pictures.append(std::make_shared<Obs<PickedImage>>(p));
    }
    if (isClosed()) {
      if (downloading) dismissBusyIndicator();
      co_return;
    }
    s.choice.selectedTemplateId.set(renew.template_id);
    // The number of groups stands for "no tab to move to": with 4 groups, 0 to 3 is a hit and 4 is
    // none.
    int stoppedAt = int(s.choice.groups.size());
    std::optional<PlayTemplate> found;
    for (int g = 0; g < s.choice.groups.size() && !renew.template_id.isEmpty(); ++g) {
      const PlayTemplateGroup& group = s.choice.groups[g];
      const QString classId = group.klass ? group.klass->class_id : QString();
      bool matched = false;
      for (const PlayTemplate& t : group.list) {
        if (t.template_id != renew.template_id) continue;
        s.choice.selectedClassId.set(classId);
        s.selectedTemplate = t;
        found = t;
        matched = true;
        log(kStyle5Log, t.template_id, " ", t.name);
        break;
      }
      // A match in a group without a class cannot be shown: the search goes on.
      if (matched && !classId.isEmpty()) {
        stoppedAt = g;
        break;
      }
      log(kStyle5Log, "class_id ", classId, " ", group.klass ? group.klass->class_title : QString());
    }
    QString prompt = renew.input_prompt;
    // The prompt from the renew data wins; only an empty one is filled from the template that was
    // found.
    if (prompt.isEmpty() && found) prompt = found->prompt;
    s.prompt.set(prompt);
    // Group and tab index are the same here, as in selectClass(), so no offset is added.
    if (stoppedAt < s.choice.groups.size() && s.choice.tabs) s.choice.tabs->animateTo(stoppedAt);
    log(kStyle5Log, "setRenewData: ", s.choice.selectedTemplateId.get(), " ", stoppedAt);
    scrollToSelectedTemplate();
    if (downloading) dismissBusyIndicator();
  }
  // Has to come after the prompt, the pictures and the template are set, because it compares them:
  // a prompt that differs from the template's turns the id into "0".
  checkSubmitActive();
}

void AiToolStyle5Logic::selectTemplate(const PlayTemplate& t) {
  log("onIndexChanged2 :", t.template_id);
  state.choice.selectedTemplateId.set(t.template_id);
  // Taking over the template's prompt is what keeps it selected. checkSubmitActive() compares the
  // two texts and switches to "0" when they differ.
  state.prompt.set(t.prompt);
  state.selectedTemplate = t;
  checkSubmitActive();
  update();
}

// Changes the class that is shown and nothing else: template and prompt stay, so looking through
// the tabs loses no input.
void AiToolStyle5Logic::selectClass(int index) {
  if (index < 0 || index >= state.choice.groups.size() || !state.choice.groups[index].klass) {
    log("onIndexChanged :", "no class at ", index);
    return;
  }
  state.choice.selectedClassId.set(state.choice.groups[index].klass->class_id);
  scrollToSelectedTemplate();
}

void AiToolStyle5Logic::scrollToSelectedTemplate() {
  const AiToolStyle5State& s = state;
  if (s.choice.groups.isEmpty()) return;
  // The class id may match none of the loaded groups; there is then no row to scroll, which is
  // only logged.
  if (!s.choice.selectedGroup()) {
    log("jumpOffset error ", "no class ", s.choice.selectedClassId.get());
    return;
  }
  scrollTemplateRowToSelection(s.choice, s.templateScroll, kStyle5TemplateRow);
}

// More than a check: it updates the length, may rewrite the selected template id and then sets the
// button. It has to be called after a change to the prompt, the pictures or anyImage.
bool AiToolStyle5Logic::checkSubmitActive() {
  AiToolStyle5State& s = state;
  s.message.clear();
  const int length = codePointCount(s.prompt.get());
  s.promptLength.set(length);
  // With maxWords 10 a length of 1 to 10 passes; 0 and 11 fail and leave the template id as it is.
  bool ok = length > 0 && length <= s.maxWords;
  if (ok) {
    // The template counts only while its prompt is unchanged. Editing the text gives "0", and
    // typing it back brings the template's id back.
    if (s.selectedTemplate)
      s.choice.selectedTemplateId.set(s.prompt.get() == s.selectedTemplate->prompt ? s.selectedTemplate->template_id
                                                                             : QStringLiteral("0"));
    // Comes after the comparison of the prompts, so a present picture wins over an unchanged
    // prompt.
    if (!s.anyImage->get().path.isEmpty()) s.choice.selectedTemplateId.set(QStringLiteral("0"));
    // A message on an entry means its upload or a check failed, and one such entry keeps the
    // button off. An entry that is still uploading does not.
    ok = !s.pictures.isEmpty() &&
         std::none_of(s.pictures.begin(), s.pictures.end(), [](const Style5Picture& p) { return !p->get().message.isEmpty(); });
  }
  s.submitEnabled.set(ok);
  return ok;
}

// 0 means "no limit" to both callers. A tool without models, a max_image that is no whole number
// and one below 0 all give it.
int AiToolStyle5Logic::modelImageLimit() const {
  if (!state.hasModels) return 0;
  bool ok = false;
  const int n = state.selectedModel.get().max_image.trimmed().toInt(&ok);
  return ok ? std::max(0, n) : 0;
}

int AiToolStyle5Logic::templateImageLimit() const {
  // 0 again means "no limit": once the id is "0", the template's picture count no longer binds.
  if (!state.selectedTemplate || state.choice.selectedTemplateId.get() == QLatin1String("0")) return 0;
  bool ok = false;
  const int n = state.selectedTemplate->image_num.trimmed().toInt(&ok);
  // A count that does not read as a whole number above 0 is one picture.
  return ok && n > 0 ? n : 1;
}

// Asked before a picture is added, so reaching the limit is already too many: with a limit of 3,
// two pictures may get a third and three may not get a fourth.
bool AiToolStyle5Logic::checkCanAddImage() {
  const int n = int(state.pictures.size());
  const int m = modelImageLimit();
  if (m > 0 && n >= m) {
    showToast(style5LimitText("ai_tool_style5_image_limit_model_more", m));
    return false;
  }
  if (const int t = templateImageLimit(); t > 0) {
    log("addImageNum: ", n, " ", t);
    if (n >= t) {
      showToast(style5LimitText("ai_tool_style5_image_limit_num_more", t));
      return false;
    }
  }
  return true;
}

// Asked about the pictures already there. A model sets only an upper limit, so exactly 3 of 3 is
// fine. A template wants its exact count: with 2, one picture is too few and three are too many.
bool AiToolStyle5Logic::checkImageCount() {
  const int n = int(state.pictures.size());
  const int m = modelImageLimit();
  if (m > 0 && n > m) {
    showToast(style5LimitText("ai_tool_style5_image_limit_model", m));
    return false;
  }
  if (const int t = templateImageLimit(); t > 0) {
    log("addImageNum: ", n, " ", t);
    if (n > t) {
      showToast(style5LimitText("ai_tool_style5_image_limit_num", t));
      return false;
    }
    if (n < t) {
      showToast(style5LimitText("ai_tool_style5_image_limit_num_less", t));
      return false;
    }
  }
  return true;
}

void AiToolStyle5Logic::setPickedImage(const Style5Picture& entry, const PickedImage& picked) {
  entry->mutate([&](PickedImage& p) {
    // The old address belongs to the old file. Empty, it makes submit() upload the new one.
    p.image.clear();
    p.path = picked.path;
    p.image_width = picked.image_width;
    p.image_height = picked.image_height;
    p.fromRenewData = false;
  });
  checkSubmitActive();
  update();
}

Task<> AiToolStyle5Logic::addPicture(Style5Picture entry) {
  auto self = guard();
  // The entry must have a file already. contains() compares the shared pointers, so one entry is
  // not listed twice, while two entries with the same file count as two pictures.
  if (entry->get().path.isEmpty() || state.pictures.contains(entry)) co_return;
  state.pictures.append(entry);
  // The entry is shown before its upload starts, so the progress written during the upload has a
  // card to appear on.
  update();
  co_await uploadImage(entry);
  if (!isClosed()) checkSubmitActive();
}

Task<> AiToolStyle5Logic::replacedPicture(Style5Picture entry, QString oldPath) {
  auto self = guard();
  // `oldPath` is the path from before the pick. An equal path means nothing was replaced, and the
  // file is not uploaded a second time.
  if (entry->get().path == oldPath || entry->get().path.isEmpty()) co_return;
  co_await uploadImage(entry);
  if (!isClosed()) checkSubmitActive();
}

void AiToolStyle5Logic::removePicture(int index) {
  if (index < 0 || index >= state.pictures.size()) return;
  // An upload of this entry may still be running. It holds the shared entry itself, so it writes
  // on into an object that is merely no longer listed.
  state.pictures.removeAt(index);
  state.cardSizes.clear();
  checkSubmitActive();
  update();
}

// Drops the earlier picture's address and message with its file. No upload starts here; submit()
// does that, while addPicture() uploads its entry at once.
void AiToolStyle5Logic::setAnyImage(const PickedImage& picked) {
  state.anyImage->mutate([&](PickedImage& p) {
    p.image.clear();
    p.path = picked.path;
    p.image_width = picked.image_width;
    p.image_height = picked.image_height;
    p.message.clear();
  });
  checkSubmitActive();
  update();
}

void AiToolStyle5Logic::clearAnyImage() {
  // With the path gone, the check below can give the template its id back if the prompt still
  // equals the template's.
  state.anyImage->mutate([](PickedImage& p) { p.clear(); });
  checkSubmitActive();
  update();
}

// Takes one entry through presign, upload, the image check and the tool's own input check, in this
// order, and returns the address or an empty text. Each failure goes through `fail`, which leaves
// the reason in the entry's message and ends `uploading`; submit() shows that message.
Task<QString> AiToolStyle5Logic::uploadImage(Style5Picture entry) {
  auto self = guard();
  const QString path = entry->get().path;
  auto fail = [entry](const QString& message) {
    entry->mutate([&](PickedImage& p) {
      p.message = message;
      p.uploading = false;
    });
  };
  auto progressBy = [entry](double step) { entry->mutate([&](PickedImage& p) { p.progress = std::min(1.0, p.progress + step); }); };
  entry->mutate([](PickedImage& p) {
    p.uploading = true;
    p.progress = 0;
    p.message.clear();
  });
  // Only the program's own files (picks, crops, downloads) are ever uploaded.
  if (!isInsideAppTempDir(path)) {
    log(kStyle5Log, "upload refused ", path.left(80));
    fail(tr_("aivideo_image_ai_video_upload_error"));
    co_return QString();
  }
  std::optional<PreSignResult> pre = co_await fetchPreSign(newTweetImageUpload(), path);
  if (!pre) {
    fail(tr_("aivideo_image_ai_video_upload_error"));
    co_return QString();
  }
  entry->mutate([](PickedImage& p) { p.progress = 0.1; });
  UploadProgressFn onProgress = [entry](qint64 sent, qint64 total) {
    // A total of 0 or below says nothing about the share sent and would be the divisor below.
    if (total <= 0) return;
    // The file itself fills the bar up to 0.7: 500 of 1000 bytes give 0.35. Once it is fully
    // counted, the two steps of 0.05 lead to 0.8, and 1 is set together with the address.
    entry->mutate([&](PickedImage& p) { p.progress = 0.7 * double(sent) / double(total); });
  };
  const bool uploaded = co_await uploadFile(*pre, LocalFile::own(path), onProgress);
  if (!uploaded) {
    fail(tr_("aivideo_image_ai_video_upload_error"));
    co_return QString();
  }
  progressBy(0.05);
  const bool safe = co_await checkImageSafety(newTweetImageUpload(), pre->submit_url);
  progressBy(0.05);
  if (!safe) {
    fail(tr_("chat_image_unsafe"));
    co_return QString();
  }
  const QString refusal = co_await checkToolInput(moduleType(), pre->submit_url);
  if (!refusal.isEmpty()) {
    fail(refusal);
    co_return QString();
  }
  const QString address = pre->submit_url;
  // Written last, because submit() takes a filled `image` as ready to send; it must not appear
  // before both checks have passed.
  entry->mutate([&](PickedImage& p) {
    p.uploading = false;
    p.image = address;
    p.progress = 1;
  });
  co_return address;
}

Task<> AiToolStyle5Logic::submit() {
  auto self = guard();
  AiToolStyle5State& s = state;
  // The order matters: checkSubmitActive() may turn the template id into "0", and that lifts the
  // picture count checkImageCount() would otherwise ask for.
  if (!checkSubmitActive() || !checkImageCount()) co_return;
  // Taken before the first wait, so a second tap during the checks or uploads does not start a
  // second job.
  auto hold = submitting_.tryStart();
  if (!hold) co_return;
  showLoading();
  // For the early ends inside the try block: the loading overlay and the hold have to go together,
  // or the page would stay blocked.
  auto stop = [this, &hold] {
    hideLoading();
    hold.release();
  };
  try {
    const QString refusal = co_await checkTextSafety(newTweetImageUpload(), s.prompt.get());
    if (!refusal.isEmpty()) {
      stop();
      showWarningDialog(refusal);
      co_return;
    }
    PlayPostData data;
    if (s.hasModels) data.model_id = s.selectedModel.get().model_id;
    // With a free prompt and no template ever chosen the id is empty; the job then carries "0".
    data.template_id = s.choice.selectedTemplateId.get().isEmpty() ? QStringLiteral("0") : s.choice.selectedTemplateId.get();
    data.type = moduleType();
    // A copy of the list with the same shared entries: a picture added or removed during the
    // uploads does not disturb the loop, while new addresses still reach the entries.
    const QList<Style5Picture> pictures = s.pictures;
    if (pictures.isEmpty()) {
      stop();
      co_return;
    }
    // A tool that takes several pictures gets all addresses in image_urls, in the order shown.
    // With maxImages 0 or 1 only the first picture goes out, in image_url.
    if (s.maxImages > 1) {
      for (const Style5Picture& entry : pictures) {
        QString address = entry->get().image;
        if (address.isEmpty()) {
          // The upload started by addPicture() has not ended. The user is told so, and the file is
          // not sent twice.
          if (entry->get().uploading) {
            stop();
            showToast(tr_("aivideo_oral_create_image_uploading"));
            co_return;
          }
          address = co_await uploadImage(entry);
          if (address.isEmpty()) {
            stop();
            if (!entry->get().message.isEmpty()) showWarningDialog(entry->get().message);
            co_return;
          }
        }
        data.image_urls.append(address);
      }
    } else {
      const Style5Picture& entry = pictures.first();
      QString address = entry->get().image;
      if (address.isEmpty()) {
        // One picture: it is uploaded again even while its first upload runs.
        address = co_await uploadImage(entry);
        if (address.isEmpty()) {
          stop();
          if (entry->get().uploading) showToast(tr_("aivideo_oral_create_image_uploading"));
          else if (!entry->get().message.isEmpty()) showWarningDialog(entry->get().message);
          co_return;
        }
      }
      data.image_url = address;
    }
    data.input_prompt = s.prompt.get();
    if (!s.anyImageKey.isEmpty() && !s.anyImage->get().path.isEmpty()) {
      // Goes through the same steps as the other pictures, so a failure leaves its reason in the
      // entry in the same way.
      const QString address = co_await uploadImage(s.anyImage);
      if (address.isEmpty()) {
        stop();
        if (!s.anyImage->get().message.isEmpty()) showWarningDialog(s.anyImage->get().message);
        co_return;
      }
      data.any_image = address;
      data.template_id = QStringLiteral("0");
    }
    const QString worksId = co_await submitPlayTask(data);
    // Comes before the closed check, so the loading overlay goes away even when the page is
    // already gone.
    hideLoading();
    if (worksId.isEmpty() || isClosed() || !s.moduleInfo) co_return;
    // The first picture gives the size that the new work is opened with.
    const PickedImage first = pictures.first()->get();
    const QVariant back = co_await openNewToolWork(worksId, first.image_width, first.image_height, *s.moduleInfo, std::move(hold));
    log(kStyle5Log, "数据提交 back from ", back.toString());
  } catch (const std::exception& e) {
    hold.release();
    log(kStyle5Log, "提交数据失败 ", QString::fromUtf8(e.what()));
    hideLoading();
  }
}

// Removes the page's own route when it has one, rather than whatever is on top; back() is the
// fallback, and without a router nothing happens.
void AiToolStyle5Logic::leavePage() {
  Router* r = installedRouter();
  if (!r) return;
  if (routeId()) r->removeRoute(routeId());
  else r->back();
}
