/*
 * Keeps the state of a tool that joins a body photo with either a template or an own outfit photo,
 * and sends the result as one job. The configuration members go into the state first and the
 * template groups fill the choice; renew data is then laid over both, so it needs the outfit key
 * and the groups to be there. Template id "0" marks the own outfit, and checkSubmit() derives the
 * button state from that id and the two local picture paths. submit() repeats the check, may ask
 * for a change request, uploads what has no address yet and opens the new work. The coroutines
 * hold guard() and look at isClosed() after a wait, since the page can go away meanwhile.
 */
#include "app/features/image_tools/style4_logic.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtGui/QImage>
#include <exception>

#include "app/core/category_tabs.h"
#include "app/core/json.h"
#include "app/core/log.h"
#include "app/core/overlay_host.h"
#include "app/features/image_tools/edit_prompt_sheet.h"
#include "app/features/image_tools/play_api.h"
#include "app/features/image_tools/tool_submit.h"
#include "app/media/download.h"
#include "app/media/picture_decode.h"
#include "app/shell/route_helpers.h"
#include "app/state/presign_params.h"
#include "app/widgets/dialogs/warning_dialog.h"

namespace {

const char kStyle4[] = "通用样式4";
// Stored in selectedTemplateId like a real id and also sent as the job's template_id.
// OwnOutfitCard::isMarked() compares with its own literal "0", so the two must stay equal.
const QString kOwnOutfit = QStringLiteral("0");

QString style4Prefix() { return QString::fromUtf8(kStyle4) + QLatin1Char(' '); }

// A JSON member text of the configuration as an object; none (with `why`) when it is not one.
std::optional<QJsonObject> style4Member(const QString& text, const char* name, QString& why) {
  QJsonParseError error;
  const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
  // An array is valid JSON too, so the parse error alone does not settle it: "[1]" parses and is
  // still refused by isObject().
  if (error.error != QJsonParseError::NoError || !doc.isObject()) {
    why = QStringLiteral("%1 is no JSON object").arg(QLatin1String(name));
    return std::nullopt;
  }
  return doc.object();
}

// A downloaded and decoded renew picture; none when either failed.
Task<std::optional<PickedImage>> style4RenewPicture(QString address, const char* what) {
  std::optional<LocalFile> file = co_await downloadFile(address);
  if (!file) co_return std::nullopt;
  log(style4Prefix(), what, file->path());
  std::optional<QImage> picture = co_await decodeImageFile(file->path());
  // No picture and a null picture both count as failure, so a returned PickedImage has the size of
  // a real picture.
  if (!picture || picture->isNull()) co_return std::nullopt;
  PickedImage p;
  p.fromRenewData = true;
  // The address stays next to the local file. submit() uploads the body photo only while `image`
  // is empty, so a renewed photo goes out under this address.
  p.image = address;
  p.path = file->path();
  p.image_width = picture->width();
  p.image_height = picture->height();
  co_return p;
}

}  // namespace

QString readAnyImageAddress(const QString& anyImage, const QString& key, QString* error) {
  QJsonParseError parse;
  const QJsonDocument doc = QJsonDocument::fromJson(anyImage.toUtf8(), &parse);
  if (parse.error != QJsonParseError::NoError || !doc.isObject()) {
    if (error) *error = QStringLiteral("any_image is no JSON object");
    return {};
  }
  const QJsonValue v = doc.object().value(key);
  if (!v.isString()) {
    // A missing or null member is ordinary and leaves `error` alone; only a value of another type
    // is reported. With key "top", {"top":5} sets an error and {} does not, and both return an
    // empty text.
    if (error && !v.isUndefined() && !v.isNull()) *error = QStringLiteral("any_image %1 is no text").arg(key);
    return {};
  }
  return v.toString();
}

AiToolStyle4Logic::AiToolStyle4Logic(std::shared_ptr<AppLogic> app)
    : OnePictureToolLogic({kStyle4, Renew::keepAddress, false, true}, std::move(app)) {}

// Reads the members in a fixed order: tips, any image, prompt. What was set before a fault stays
// set, so a bad use_any_image leaves the tips type in place while allowEdit and maxWords are not
// touched.
void AiToolStyle4Logic::configLoaded(const PlayToolConfig& config, bool cropRead) {
  auto& s = state;
  // Cleared up front, so that an early stop or a configuration without tips leaves no type from
  // before.
  s.uploadTipsType.clear();
  // The members in order; a faulty one ends the reading and the later ones keep defaults.
  QString why;
  // `why` is captured by reference: the text logged is the one it holds at the call, so a fault
  // has to fill it before calling.
  auto stop = [&] {
    log(style4Prefix(), "loadConfig error ", why);
  };
  if (!cropRead) {
    why = QStringLiteral("use_crop");
    return stop();
  }
  try {
    if (!config.use_upload_tips.isEmpty()) {
      const auto tips = style4Member(config.use_upload_tips, "use_upload_tips", why);
      if (!tips) return stop();
      s.uploadTipsType = json::text(*tips, QStringLiteral("type"));
    }
    if (!config.use_any_image.isEmpty()) {
      const auto any = style4Member(config.use_any_image, "use_any_image", why);
      if (!any) return stop();
      const QJsonValue key = any->value(QLatin1String("key"));
      // The key names the member the outfit's address is sent under, and the page offers the
      // outfit card only when anyImageKey is not empty. A key that is no text therefore counts as
      // a fault.
      if (!key.isString()) {
        why = QStringLiteral("use_any_image key is no text");
        return stop();
      }
      s.anyImageKey = key.toString();
      const QJsonValue name = any->value(QLatin1String("name"));
      s.customOutfitLabel = name.isString() ? name.toString() : QStringLiteral("上传穿搭");
    } else {
      s.customOutfitLabel = QStringLiteral("上传穿搭");
    }
    if (!config.use_prompt.isEmpty()) {
      const auto prompt = style4Member(config.use_prompt, "use_prompt", why);
      if (!prompt) return stop();
      const QJsonValue edit = prompt->value(QLatin1String("allow_edit"));
      // Two spellings mean yes: true and the number 1. The text "1" or the number 2 reads as no.
      s.allowEdit = edit.isBool() ? edit.toBool() : (edit.isDouble() && edit.toInt() == 1);
      const QJsonValue words = prompt->value(QLatin1String("max_words"));
      // The limit has to come as text: "200" is taken, the bare number 200 ends the reading.
      // allowEdit is already set by then.
      if (!words.isString()) {
        why = QStringLiteral("use_prompt max_words is no text");
        return stop();
      }
      bool ok = false;
      const int n = words.toString().trimmed().toInt(&ok);
      // " 80 " gives 80, while "0", "-5" or "many" keep the limit as it was and are logged, cut to
      // 40 characters.
      if (ok && n > 0) s.maxWords = n;
      else log(style4Prefix(), "loadConfig max_words ", words.toString().left(40));
    }
  } catch (const std::exception& e) {
    why = QString::fromUtf8(e.what());
    stop();
  }
}

Task<> AiToolStyle4Logic::loadTemplates() {
  auto self = guard();
  QList<PlayTemplateGroup> groups = co_await fetchPlayTemplateGroups(moduleType());
  if (isClosed()) co_return;
  applyTemplateGroups(state.choice, std::move(groups), {});
  update();
}

Task<> AiToolStyle4Logic::setRenewData() {
  auto self = guard();
  auto& s = state;
  auto& c = s.choice;
  const QString prefix = style4Prefix();
  if (s.renewData) {
    // A copy, so its texts stay the same across the downloads below, whatever happens to
    // s.renewData.
    const PlayPostData renew = *s.renewData;
    log(prefix, "setRenewData ", renew.toJson());
    showBusyIndicator();
    if (const auto address = remotePictureAddress(renew.image_url, prefix)) {
      std::optional<PickedImage> p = co_await style4RenewPicture(*address, "download 主图 ");
      if (isClosed()) co_return;
      if (p) s.fullBodyImage.set(*p);
    }
    // An empty id and "0" both go to the own-outfit branch; any other text is taken as a
    // template's id.
    if (!renew.template_id.isEmpty() && renew.template_id != kOwnOutfit) {
      // Set before the search: the id is selected even when no group holds it, and only the class
      // and the tab then stay as they were.
      c.selectedTemplateId.set(renew.template_id);
      for (int gi = 0; gi < c.groups.size(); ++gi) {
        const PlayTemplateGroup& g = c.groups[gi];
        const QString classId = g.klass ? g.klass->class_id : QString();
        bool found = false;
        for (const PlayTemplate& t : g.list)
          if (t.template_id == renew.template_id) {
            found = true;
            log(prefix, t.template_id, ", ", t.name);
          }
        // The first group that holds the template and has a class id ends the search. A hit in a
        // group without a class gives no class to select, so the loop goes on.
        if (found && !classId.isEmpty()) {
          c.selectedClassId.set(classId);
          log(prefix, "setRenewData: ", renew.template_id, ", ", gi);
          // Extra tabs may stand before the groups: with leadingTabs 1, group 2 sits on tab 3.
          // selectClassTab() subtracts the same offset.
          if (c.tabs) c.tabs->animateTo(gi + c.leadingTabs);
          break;
        }
        log(prefix, "class_id ", classId, ", ", g.klass ? g.klass->class_title : QString());
      }
    } else {
      log(prefix, "setRenewData 使用自定义");
      c.selectedTemplateId.set(kOwnOutfit);
      // The photo can be found only under the key from the configuration. Without a key or a photo
      // the choice "0" still stands, and checkSubmit() keeps the button off.
      if (!renew.any_image.isEmpty() && !s.anyImageKey.isEmpty()) {
        QString error;
        const QString url = readAnyImageAddress(renew.any_image, s.anyImageKey, &error);
        if (!error.isEmpty()) log(prefix, "setRenewData error ", error);
        if (const auto address = url.isEmpty() ? std::nullopt : remotePictureAddress(url, prefix)) {
          std::optional<PickedImage> p = co_await style4RenewPicture(*address, "download ");
          if (isClosed()) co_return;
          if (p) s.outfitImage.set(*p);
        }
      }
    }
    dismissBusyIndicator();
    checkSubmit();
    update();
  }
  // Runs without renew data too, so the row also moves to a selection made earlier.
  co_await scrollToSelectedTemplate();
}

Task<> AiToolStyle4Logic::scrollToSelectedTemplate() {
  TemplateRowMetrics m;
  m.itemWidth = state.templateItemWidth;
  co_await scrollTemplateRowToSelection(state.choice, state.templateScroll, m);
}

// Turns a tab index into a group index and makes that group's class the current one. With
// leadingTabs 1, tab 0 gives -1, which is logged and changes nothing.
void AiToolStyle4Logic::selectClassTab(int index) {
  auto& c = state.choice;
  const int gi = index - c.leadingTabs;
  if (gi < 0 || gi >= c.groups.size()) {
    log("onIndexChanged :", "no group ", index);
    return;
  }
  const PlayTemplateGroup& g = c.groups[gi];
  if (!g.klass || g.list.isEmpty()) {
    log("onIndexChanged :", g.klass ? "a class without templates" : "a group without a class");
    return;
  }
  // The own outfit stays chosen across classes.
  if (c.selectedTemplateId.get() != kOwnOutfit) c.selectedTemplateId.set(g.list.first().template_id);
  c.selectedClassId.set(g.klass->class_id);
  scrollToSelectedTemplate();
}

void AiToolStyle4Logic::selectTemplate(const PlayTemplate& item) {
  log("onIndexChanged2 :", item.template_id);
  state.choice.selectedTemplateId.set(item.template_id);
  checkSubmit();
  update();
}

// Needs no photo yet: checkSubmit() turns the button off until one is there.
void AiToolStyle4Logic::selectCustomOutfit() {
  state.choice.selectedTemplateId.set(kOwnOutfit);
  checkSubmit();
  update();
}

// The selection is left alone. If it was "0", the button goes off until another outfit photo or a
// template is chosen.
void AiToolStyle4Logic::clearOutfitImage() {
  state.outfitImage.set(PickedImage());
  checkSubmit();
  update();
}

void AiToolStyle4Logic::clearFullBodyImage() {
  // The button keeps its state until the next check.
  state.fullBodyImage.set(PickedImage());
  update();
}

// target_ is read at the moment of the call, which is why pickImageFor() sets it right before
// onPicked().
Obs<PickedImage>& AiToolStyle4Logic::pickTarget() {
  return target_ == Target::outfit ? state.outfitImage : state.fullBodyImage;
}

// Works from the local paths, not from addresses, so a photo that is picked but not uploaded
// counts. With a body photo, id "7" passes at once and id "0" also needs the outfit's path.
bool AiToolStyle4Logic::checkSubmit() {
  auto& s = state;
  const bool ok = !s.fullBodyImage.get().path.isEmpty() &&
                  (s.choice.selectedTemplateId.get() != kOwnOutfit || !s.outfitImage.get().path.isEmpty());
  s.submitEnabled.set(ok);
  return ok;
}

Task<> AiToolStyle4Logic::submit() {
  auto self = guard();
  auto& s = state;
  const QString prefix = style4Prefix();
  if (!checkSubmit()) co_return;
  // Taken before the change-request sheet, so a double tap opens one sheet.
  auto hold = submitting_.tryStart();
  if (!hold) co_return;
  std::optional<QString> request;
  if (s.allowEdit) {
    if (asker_) {
      Task<std::optional<QString>> asked = asker_(s.fullBodyImage.get(), s.maxWords);
      request = co_await asked;
    } else {
      request = co_await showEditPromptSheet(s.fullBodyImage.get(), s.maxWords);
    }
    if (isClosed()) co_return;
    // An empty request has nothing to check. A refused one ends the submission here, before
    // anything is uploaded.
    if (request && !request->isEmpty()) {
      const QString verdict = co_await checkTextSafety(PreSignParams(QStringLiteral("tweet"), moduleType()), *request);
      if (isClosed()) co_return;
      if (!verdict.isEmpty()) {
        showWarningDialog(verdict);
        co_return;
      }
    }
  }
  showLoading();
  try {
    PlayPostData data;
    data.type = moduleType();
    data.template_id = s.choice.selectedTemplateId.get();
    // A photo from renew data already has its address and skips the upload, as does one uploaded
    // by an earlier try.
    if (s.fullBodyImage.get().image.isEmpty()) {
      const QString address =
          co_await uploadToolPicture(moduleType(), LocalFile::own(s.fullBodyImage.get().path));
      if (address.isEmpty() || isClosed()) {
        hideLoading();
        co_return;
      }
      // Kept, so a second try does not upload it again.
      s.fullBodyImage.mutate([&](PickedImage& p) { p.image = address; });
    }
    const PickedImage body = s.fullBodyImage.get();
    data.image_url = body.image;
    // Both sides in one text, for example "1080,1920".
    data.image_size = QString::number(body.image_width) + QLatin1Char(',') + QString::number(body.image_height);
    if (request) data.input_prompt = *request;
    if (!s.anyImageKey.isEmpty() && !s.outfitImage.get().path.isEmpty()) {
      const QString address =
          co_await uploadToolPicture(moduleType(), LocalFile::own(s.outfitImage.get().path));
      if (address.isEmpty() || isClosed()) {
        hideLoading();
        co_return;
      }
      // The address goes under the tool's own key: with key "top" the text becomes {"top":"..."}.
      // readAnyImageAddress() reads the same form back from renew data.
      data.any_image = QString::fromUtf8(
          QJsonDocument(QJsonObject{{s.anyImageKey, address}}).toJson(QJsonDocument::Compact));
      s.outfitImage.mutate([&](PickedImage& p) { p.image = address; });
      // A sent outfit photo decides: the id becomes "0" whatever was copied from the selection
      // above.
      data.template_id = kOwnOutfit;
    }
    const QString worksId = co_await submitPlayTask(data);
    hideLoading();
    // Without a work id, or without the moduleInfo that openNewToolWork() is given, there is no
    // work to open.
    if (worksId.isEmpty() || isClosed() || !s.moduleInfo) co_return;
    // `hold` moves along with the call, so the submission mark is handed on and not given up here.
    const QVariant back = co_await openNewToolWork(worksId, body.image_width, body.image_height, *s.moduleInfo, std::move(hold));
    log(prefix, "数据提交 back from ", back.toString());
  } catch (const std::exception& e) {
    hold.release();
    log(prefix, "提交数据失败 ", QString::fromUtf8(e.what()));
    hideLoading();
  }
}
