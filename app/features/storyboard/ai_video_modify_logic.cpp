/*
 * Loads a work by its id together with the options for its type, and holds the edited copy in
 * postData beside the loaded one in workPostData. Each choice goes through a select or change
 * method that writes postData and runs checkCanSubmit, which compares the two copies and the
 * shots' flags. The work must be read before the config, because the config request and its
 * matching use the work's type and ids. Caption styles confirmed for a size are kept in the prefs
 * and come back when that size is selected again. submitData sends postData and opens the detail
 * page of the work that the server returns.
 */
#include "app/features/storyboard/ai_video_modify_logic.h"

#include <QtCore/QHash>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <exception>
#include <functional>
#include <stdexcept>

#include "app/backend/api_result.h"
#include "app/backend/busy_indicator_timer.h"
#include "app/backend/dio_api.h"
#include "app/core/json.h"
#include "app/core/log.h"
#include "app/core/overlay_host.h"
#include "app/core/prefs.h"
#include "app/core/router.h"
#include "app/features/storyboard/avtc_logic.h"
#include "app/features/storyboard/storyboard_config_read.h"
#include "app/features/works/credits_check.h"
#include "app/shell/route_helpers.h"

namespace {

using storyboard_config::applyEdit;
using storyboard_config::captionFromText;
using storyboard_config::firstDefault;
using storyboard_config::FontStylePick;
using storyboard_config::fontEdit;
using storyboard_config::presetEdit;
using storyboard_config::readFontStyles;
using storyboard_config::readOptions;

}  // namespace

AiVideoModifyLogic::AiVideoModifyLogic()
    : credits_(std::make_unique<CreditsChecker>(QStringLiteral("AiVideoModify"))) {
  // fetchCredits only starts a check; the outcome comes back through this callback.
  credits_->onResult([this](const CreditsCheck& c) {
    state.credits = c.config;
    update();
  });
}

// Defaulted here, where credits_check.h is included, because unique_ptr needs the complete
// CreditsChecker to destroy it.
AiVideoModifyLogic::~AiVideoModifyLogic() = default;

// Both applySizeStyles and saveSizeStyle take their prefs key from here, so what one writes the
// other finds. Styles for "videomix" are stored apart from the rest; without a module the general
// key is used.
QString AiVideoModifyLogic::styleDataKey() const {
  const bool mix = state.moduleInfo && state.moduleInfo->type == QLatin1String("videomix");
  return mix ? QStringLiteral("AI_VIDEO_MIX_STYLE_DATA") : QStringLiteral("AI_VIDEO_STYLE_DATA");
}

// ---- loading

Task<> AiVideoModifyLogic::fetchDetail(bool footageOnly) {
  // Held across the request, since the logic can be closed while it is in flight. After the wait
  // isClosed() is checked before any state is touched.
  auto self = guard();
  try {
    const QJsonObject body{{QStringLiteral("works_id"), state.worksId}};
    ApiResult r = co_await DioApi::instance()->request(QStringLiteral("/tweetText2Video/getDetail"), body);
    if (isClosed()) co_return;
    // The data is read whatever the success flag says.
    if (!r.data.isObject()) throw JsonTypeError(QStringLiteral("detail data is no map"));
    const QJsonObject data = r.data.toObject();
    // With footageOnly the works part is skipped, so a title, size or style edited but not yet
    // submitted survives a reload of the shots.
    if (!footageOnly) updatePostData(data.value(QStringLiteral("works")));
    updateFootageList(data.value(QStringLiteral("detail")));
  } catch (const std::exception& e) {
    log("AiVideoModify logic _fetchData error ", e.what());
  }
}

void AiVideoModifyLogic::updatePostData(const QJsonValue& works) {
  if (works.isUndefined() || works.isNull()) return;
  try {
    if (!works.isObject()) throw JsonTypeError(QStringLiteral("works"), "map", works);
    const QJsonObject o = works.toObject();
    // Parsed twice on purpose of having two independent values: edits go into postData, while
    // workPostData stays as the baseline for checkCanSubmit and for the matching of options.
    state.postData = AiVideoModifyPostData::fromJson(o);
    state.workPostData = AiVideoModifyPostData::fromJson(o);
    // A style that cannot be read leaves its caption as it was; the title still loads.
    for (bool title : {true, false}) {
      const QString& params = title ? state.postData.title_params : state.postData.subtitle_params;
      if (params.isEmpty()) continue;
      try {
        (title ? state.titleStyle : state.subtitleStyle).set(captionFromText(params));
      } catch (const std::exception& e) {
        log("AiVideoModify logic _updatePostData error ", e.what());
      }
    }
    // Goes through setVideoTitle so that the field, the length and the submit state follow the
    // loaded title.
    setVideoTitle(state.postData.title);
    log("AiVideoModify _updatePostData ", state.postData.toText());
  } catch (const std::exception& e) {
    log("AiVideoModify logic _updatePostData error ", e.what());
  }
}

void AiVideoModifyLogic::updateFootageList(const QJsonValue& detail) {
  if (!detail.isArray()) return;
  try {
    state.footageChanged = false;
    QHash<QString, FootagePtr> known;
    for (const FootagePtr& f : *state.footages) known.insert(f->detail_id, f);
    // Built aside and put in place only after every item has been read, so one bad item leaves the
    // old shots standing. The shots are new objects after each load; a FootagePtr kept from before
    // is no longer the one in the list.
    QList<FootagePtr> next;
    bool changed = false;
    for (const QJsonValue& item : detail.toArray()) {
      if (!item.isObject()) throw JsonTypeError(QStringLiteral("detail"), "map", item);
      auto shot = std::make_shared<Footage>(Footage::fromJson(item.toObject()));
      // A shot already known by its detail_id keeps the status held here, and the status from the
      // response counts only for a new one. value() gives a null pointer for an unknown id.
      if (const FootagePtr old = known.value(shot->detail_id)) shot->status = old->status;
      if (shot->is_modify == QLatin1String("1") || shot->is_delete == QLatin1String("1")) changed = true;
      next.append(shot);
    }
    // The same list object: the shot page holds it.
    *state.footages = next;
    // Must be set before checkCanSubmit, which reads it: a shot already modified or deleted on the
    // server allows a submit even if title, music, size and styles are unchanged.
    state.footageChanged = changed;
    checkCanSubmit();
    log("AiVideoModify _update FootageList ", state.footageChanged);
  } catch (const std::exception& e) {
    log("AiVideoModify logic _updateFootageList error ", e.what());
  }
}

Task<> AiVideoModifyLogic::fetchTweetConfig() {
  auto self = guard();
  try {
    // The type comes from the loaded work, so fetchDetail has to finish first.
    const QJsonObject body{{QStringLiteral("type"), state.workPostData.type}};
    ApiResult r = co_await DioApi::instance()->request(QStringLiteral("/tweetText2Video/config"), body);
    if (isClosed()) co_return;
    applyConfig(r.data);
  } catch (const std::exception& e) {
    log("AiVideoModify logic _fetchTweetConfig error ", e.what());
  }
}

void AiVideoModifyLogic::applyConfig(const QJsonValue& data) {
  if (!data.isObject()) {
    log("AiVideoModify logic _fetchTweetConfig error data is no map: ", data);
    return;
  }
  const QJsonObject d = data.toObject();
  // Turns a missing key and an explicit null into the same nullopt, so the update methods need not
  // tell them apart.
  auto part = [&d](const char* key) -> std::optional<QJsonValue> {
    const QJsonValue v = d.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull()) return std::nullopt;
    return v;
  };
  updateVideoTitle(part("title_config"));
  updateDisplayPrompt(part("text_config"));
  updateDisplayBgm(part("bgm_config"));
  // The size comes before the fonts because sizeSelect puts that size's caption styles in place,
  // and updateFont and updateFontStyle then match against them. updateFontStyle must stay last: it
  // returns at once unless showStyle is set, the flag that updateFont hands to readOptions.
  updateDisplaySizes(part("size_config"));
  updateFont(part("font_config"));
  updateFontStyle(part("font_style_config"));
}

void AiVideoModifyLogic::updateVideoTitle(const std::optional<QJsonValue>& v) {
  const char* label = "AiVideoModify _updateVideoTitle ";
  state.showTitle = false;
  // An array, whatever it holds, counts as no title config and hides the title. Another wrong
  // type, such as a string, still shows it with the earlier titleConfig and is logged.
  if (!v || v->isArray()) return;
  state.showTitle = true;
  try {
    if (!v->isObject()) throw JsonTypeError(QStringLiteral("title_config"), "map", *v);
    TextConfig c = TextConfig::fromJson(v->toObject());
    // A limit of 0 becomes 7; any other value, say 12, is kept.
    if (c.max_length == 0) c.max_length = 7;
    state.titleConfig = c;
    log(label, c.toText());
  } catch (const std::exception& e) {
    log(label, e.what());
  }
}

void AiVideoModifyLogic::updateDisplayPrompt(const std::optional<QJsonValue>& v) {
  const char* label = "AiVideoModify _updateDisplayPrompt ";
  // A missing config or an array leaves the earlier textConfig in use; there is no flag here to
  // hide the text.
  if (!v || v->isArray()) return;
  try {
    if (!v->isObject()) throw JsonTypeError(QStringLiteral("text_config"), "map", *v);
    TextConfig c = TextConfig::fromJson(v->toObject());
    if (c.max_length == 0) c.max_length = 3000;
    state.textConfig = c;
    log(label, c.toText());
  } catch (const std::exception& e) {
    log(label, e.what());
  }
}

void AiVideoModifyLogic::updateDisplayBgm(const std::optional<QJsonValue>& v) {
  try {
    BgmOptionPtr matched;
    // Matched against the work as loaded, not against postData, so the work's own music is what
    // gets selected.
    const QString id = state.workPostData.bgm_id;
    auto items = readOptions<BgmOption>(v, state.showBgm, [&](const BgmOption& o) { return o.bgm_id == id; }, matched, nullptr);
    if (!items) return;
    state.bgms = *items;
    if (!matched) return;  // nothing chosen: the post data keeps the work's music
    // A reference into the baseline, so the rewritten number lands there too. bgmSelect later
    // copies the same text into postData; if only one side were rewritten, "0.50" against another
    // spelling of the same volume would count as an edit. Text that is no number is logged and
    // kept.
    QString& volume = state.workPostData.bgm_volumex;
    if (!volume.isEmpty()) {
      bool ok = false;
      const double d = volume.toDouble(&ok);
      if (ok)
        volume = json::decimalText(d);
      else
        log("AiVideoModify logic volumex error ", volume);
    }
    // The work's volume replaces the option's own, so selecting the matched music does not change
    // the volume.
    matched->bgm_volumex = volume;
    bgmSelect(matched);
  } catch (const std::exception& e) {
    log("AiVideoModify logic _updateDisplayBgm ", e.what());
  }
}

void AiVideoModifyLogic::updateDisplaySizes(const std::optional<QJsonValue>& v) {
  try {
    VideoSizeOptionPtr matched;
    const QString id = state.workPostData.size_id;
    auto items =
        readOptions<VideoSizeOption>(v, state.showSize, [&](const VideoSizeOption& o) { return o.size_id == id; }, matched, nullptr);
    if (!items) return;
    state.sizes = *items;
    // Guards the first() below, which must not be called on an empty list.
    if (!matched && state.sizes.isEmpty()) throw std::out_of_range("the size list is empty");
    // When the work's size is no longer offered, the first one is taken. postData.size_id then
    // differs from the baseline, which by itself counts as a change.
    sizeSelect(matched ? matched : state.sizes.first());
  } catch (const std::exception& e) {
    log("AiVideoModify _updateDisplaySizes ", e.what());
  }
}

void AiVideoModifyLogic::updateFont(const std::optional<QJsonValue>& v) {
  try {
    FontOptionPtr titleMatch;
    const QString titleId = state.titleStyle.get().font_id;
    auto items =
        readOptions<FontOption>(v, state.showStyle, [&](const FontOption& o) { return o.font_id == titleId; }, titleMatch, nullptr);
    if (!items) return;
    state.fonts = *items;
    // readOptions reports a single match, used for the title, so the subtitle's font is looked up
    // separately. If several fonts share the id, the last one wins.
    FontOptionPtr subMatch;
    for (const auto& f : state.fonts)
      if (f->font_id == state.subtitleStyle.get().font_id) subMatch = f;
    const FontOptionPtr def = firstDefault(state.fonts);
    // A caption whose font is not in the list gets the default font; with no default either, its
    // style stays as it was.
    if (const FontOptionPtr t = titleMatch ? titleMatch : def) titleFontSelect(fontEdit(*t));
    if (const FontOptionPtr s = subMatch ? subMatch : def) subFontSelect(fontEdit(*s));
  } catch (const std::exception& e) {
    log("AiVideoModify _updateFont error ", e.what());
  }
}

void AiVideoModifyLogic::updateFontStyle(const std::optional<QJsonValue>& v) {
  if (!state.showStyle) return;
  try {
    const std::optional<FontStylePick> pick = readFontStyles(
        v, state.showStyle, state.fontStyles, state.titleStyle.get(), state.subtitleStyle.get(), nullptr);
    if (!pick) return;
    // The title and the subtitle can each have a pick or none; the flag tells presetEdit which of
    // the two captions the edit is for.
    if (pick->title) titleFontSelect(presetEdit(*pick->title, true));
    if (pick->subtitle) subFontSelect(presetEdit(*pick->subtitle, false));
  } catch (const std::exception& e) {
    log("AiVideoModify _updateFontStyle ", e.what());
  }
}

void AiVideoModifyLogic::fetchCredits() {
  credits_->check(QStringLiteral("repaint_fusion_credits"),
                  state.moduleInfo ? std::optional<QString>(state.moduleInfo->type) : std::nullopt);
}

// ---- choices

bool AiVideoModifyLogic::checkCanSubmit() {
  const AiVideoModifyPostData& p = state.postData;
  const AiVideoModifyPostData& w = state.workPostData;
  // Only these fields decide whether the work was edited. A new editable field has to be compared
  // here as well, or changing it alone will not enable the submit.
  const bool same = p.bgm_id == w.bgm_id && p.bgm_volumex == w.bgm_volumex && p.size_id == w.size_id &&
                    p.title_params == w.title_params && p.subtitle_params == w.subtitle_params && p.title == w.title;
  bool active = !(same && !state.footageChanged);
  if (active) {
    // With 3 shots and 2 deleted the submit stays active; with all 3 deleted, 3 equals 3 and it is
    // turned off. An empty list gives 0 equals 0, with the same result.
    qsizetype deleted = 0;
    for (const FootagePtr& f : *state.footages)
      if (f->is_delete == QLatin1String("1")) ++deleted;
    // Every shot deleted, or none at all, leaves nothing to render.
    if (deleted == state.footages->size()) active = false;
  }
  state.submitActive.set(active);
  return active;
}

void AiVideoModifyLogic::videoTitleChange(const QString& text) {
  log("AiVideoModify videoTitleChange ", text);
  state.postData.title = text;
  // The field's own text: a rebuild shows what was typed, not the loaded title.
  if (state.titleController.text != text) state.titleController = {text, text.size()};
  // size() counts UTF-16 units, so a character outside the basic plane, such as most emoji, adds
  // 2.
  state.titleLength.set(static_cast<int>(text.size()));
  checkCanSubmit();
}

void AiVideoModifyLogic::setVideoTitle(const QString& text) {
  // Assigned even when the text is the same, a case in which videoTitleChange leaves the
  // controller alone.
  state.titleController = {text, text.size()};
  videoTitleChange(text);
}

void AiVideoModifyLogic::bgmSelect(const BgmOptionPtr& item) {
  if (!item) return;
  state.bgm.forceSet(item);
  state.postData.bgm_id = item->bgm_id;
  state.postData.bgm_volumex = item->bgm_volumex;
  checkCanSubmit();
}

void AiVideoModifyLogic::sizeSelect(const VideoSizeOptionPtr& item) {
  if (!item) return;
  state.size.forceSet(item);
  // Written before the styles are applied: the font selects run checkCanSubmit, which reads this
  // id, and build their prefs key from it when saving.
  state.postData.size_id = item->size_id;
  applySizeStyles(item->size_id);
  checkCanSubmit();
}

void AiVideoModifyLogic::applySizeStyles(const QString& sizeId) {
  if (sizeId == state.workPostData.size_id && !state.stylesChosenForOwnSize) {
    // The work's own styles for its own size, until the sheet is confirmed for it.
    for (bool title : {true, false}) {
      const QString& params = title ? state.workPostData.title_params : state.workPostData.subtitle_params;
      if (params.isEmpty()) continue;
      try {
        const CaptionStyle s = captionFromText(params);
        (title ? state.titleStyle : state.subtitleStyle).set(s);
        title ? applyTitleStyle(s) : applySubtitleStyle(s);
      } catch (const std::exception& e) {
        log("AiVideoModify logic sizeSelect error ", e.what());
      }
    }
    // Anything stored in the prefs for this size is ignored in this case.
    return;
  }
  QJsonObject store;
  const QString stored = prefs().getText(styleDataKey());
  if (!stored.isEmpty()) {
    const std::optional<QJsonValue> v = json::parse(stored.toUtf8());
    if (v && v->isObject())
      store = v->toObject();
    else
      log("AiVideoModify logic sizeSelect error stored styles are no JSON map: ", stored);
  }
  for (bool title : {true, false}) {
    auto select = [&](const CaptionEdit& e) { title ? titleFontSelect(e) : subFontSelect(e); };
    // One stored map holds both captions of every size: size id "3" has the entries "title_3" and
    // "subtitles_3". The prefixes must match those used by titleFontSelect and subFontSelect.
    const QJsonValue entry = store.value((title ? QStringLiteral("title_") : QStringLiteral("subtitles_")) + sizeId);
    try {
      if (entry.isString()) {
        const CaptionStyle s = captionFromText(entry.toString());
        (title ? state.titleStyle : state.subtitleStyle).set(s);
        select(CaptionEdit::of(s));
        continue;
      }
      // Nothing stored for this size: the default font is applied first, then the default preset.
      // With neither available, the caption keeps the style it had under the previous size.
      if (const FontOptionPtr f = firstDefault(state.fonts)) select(fontEdit(*f));
      if (const FontStylePresetPtr p = firstDefault(state.fontStyles)) select(presetEdit(*p, title));
    } catch (const std::exception& e) {
      log("AiVideoModify logic sizeSelect error ", e.what());
    }
  }
}

void AiVideoModifyLogic::titleFontSelect(const CaptionEdit& edit, bool forSize) {
  state.titleStyle.mutate([&](CaptionStyle& s) { applyEdit(s, edit); });
  // Rewritten from the whole style after each edit, because checkCanSubmit and the submit read
  // this text and not titleStyle.
  state.postData.title_params = state.titleStyle.get().toText();
  checkCanSubmit();
  // With forSize the result is also remembered for the currently selected size, to be used by
  // applySizeStyles.
  if (forSize) saveSizeStyle(QStringLiteral("title_") + state.postData.size_id, state.titleStyle.get());
  log("AiVideoModify titleFontSelect ", state.postData.title_params);
}

void AiVideoModifyLogic::subFontSelect(const CaptionEdit& edit, bool forSize) {
  state.subtitleStyle.mutate([&](CaptionStyle& s) { applyEdit(s, edit); });
  state.postData.subtitle_params = state.subtitleStyle.get().toText();
  checkCanSubmit();
  if (forSize) saveSizeStyle(QStringLiteral("subtitles_") + state.postData.size_id, state.subtitleStyle.get());
  log("AiVideoModify subFontSelect ", state.postData.subtitle_params);
}

void AiVideoModifyLogic::applyTitleStyle(const CaptionStyle& s, bool forSize) {
  titleFontSelect(CaptionEdit::of(s), forSize);
}

void AiVideoModifyLogic::applySubtitleStyle(const CaptionStyle& s, bool forSize) {
  subFontSelect(CaptionEdit::of(s), forSize);
}

void AiVideoModifyLogic::saveSizeStyle(const QString& key, const CaptionStyle& style) {
  // The whole map is read, changed and written back, so the entries of other sizes and of the
  // other caption stay. If the stored text cannot be read as a map, a new one with just this entry
  // takes its place.
  QJsonObject store;
  const QString stored = prefs().getText(styleDataKey());
  if (const std::optional<QJsonValue> v = json::parse(stored.toUtf8()); v && v->isObject()) store = v->toObject();
  else if (!stored.isEmpty()) log("AiVideoModify logic fstyle stored styles are no JSON map, replaced: ", stored);
  store.insert(key, style.toText());
  json::OrderedMap w;
  // Values are style texts. toString() gives an empty string for any other JSON type, so nothing
  // but strings can be kept in this map.
  for (auto it = store.begin(); it != store.end(); ++it) w.text(it.key(), it.value().toString());
  prefs().setText(styleDataKey(), w.toText());
  log("AiVideoModify logic fstyle ", key, ", ", style.toText());
}

void AiVideoModifyLogic::selectStyles(const CaptionStyle& title, const CaptionStyle& subtitle) {
  applyTitleStyle(title, true);
  applySubtitleStyle(subtitle, true);
  log("AiVideoModify _selectTitle item ", title.toText());
  log("AiVideoModify _selectSubtitles item ", subtitle.toText());
  // From now on applySizeStyles takes the stored styles for the work's own size too. Say the work
  // has size "2": after confirming styles there, going to "3" and back to "2" brings the confirmed
  // ones, not those the work was loaded with.
  if (state.postData.size_id == state.workPostData.size_id) state.stylesChosenForOwnSize = true;
}

// ---- shots and the submit

Task<> AiVideoModifyLogic::deleteFootage(FootagePtr footage, QString value) {
  auto self = guard();
  if (!footage) co_return;
  // While one change is in flight, a further call returns without a request or a message. The hold
  // lasts until the coroutine ends, on whichever path.
  ActionGuard::Hold hold = footageChange_.tryStart();
  if (!hold) co_return;
  busyIndicatorTimer().start();
  try {
    const QJsonObject body{{QStringLiteral("detail_id"), footage->detail_id}, {QStringLiteral("is_delete"), value}};
    ApiResult r = co_await DioApi::instance()->request(QStringLiteral("/tweetText2Video/deleteDetail"), body);
    // Finished before the isClosed() check, so the indicator ends even if the page was closed
    // during the request.
    busyIndicatorTimer().finish();
    if (isClosed()) co_return;
    if (!r.success) {
      if (!r.message.isEmpty()) showToast(r.message);
      co_return;
    }
    // Changed only after the server has accepted it; a refused request leaves the shot as it was.
    footage->is_delete = value;
    if (value == QLatin1String("0")) {
      // Restoring one shot does not settle the question: if another is still modified or deleted,
      // the work remains changed, so all shots are looked at again. Deleting needs no such pass,
      // as the deleted shot is itself a change.
      state.footageChanged = false;
      for (const FootagePtr& f : *state.footages)
        if (f->is_modify == QLatin1String("1") || f->is_delete == QLatin1String("1")) state.footageChanged = true;
    } else {
      state.footageChanged = true;
    }
    checkCanSubmit();
    update();
  } catch (const std::exception& e) {
    busyIndicatorTimer().finish();
    log("AiVideoModify deleteFootage error ", e.what());
  }
}

Task<> AiVideoModifyLogic::reloadFootage() {
  auto self = guard();
  // fetchDetail logs its errors and does not throw them, so the credits check and update() follow
  // even after a failed request.
  co_await fetchDetail(true);
  if (isClosed()) co_return;
  fetchCredits();
  update();
}

Task<> AiVideoModifyLogic::submitData() {
  auto self = guard();
  // Worked out afresh from the current state instead of reading submitActive, so a call that comes
  // in while nothing can be submitted ends here.
  if (!checkCanSubmit()) co_return;
  ActionGuard::Hold hold = submitting_.tryStart();
  if (!hold) co_return;
  log("AiVideoModify logic Submit Origin: ", state.workPostData.toText());
  log("AiVideoModify logic Submit Post: ", state.postData.toText());
  showLoading();
  try {
    // The full edited data is sent, not just the differences. Deleted shots are not added here,
    // since deleteFootage has already told the server about each.
    const QJsonObject body = state.postData.toJson();
    ApiResult r = co_await DioApi::instance()->request(QStringLiteral("/tweetText2Video/submitRepaintText2video"), body);
    // Comes before the isClosed() check, so the loading display is removed even when the page has
    // gone.
    hideLoading();
    if (isClosed()) co_return;
    if (!r.success) {
      if (!r.message.isEmpty()) showToast(r.message);
      co_return;
    }
    log("AiVideoModify logic resp.data: ", r.data);
    // Without a works_id there is no work to open, so the page stays where it is.
    if (!r.data.isObject() || !r.data.toObject().contains(QStringLiteral("works_id"))) co_return;
    VideoWorksInfo work;
    work.works_id = json::textLoose(r.data.toObject(), QStringLiteral("works_id"));
    work.status = QStringLiteral("0");
    // Copied before closeAllRoutes, which may close this page, so the arguments below do not
    // depend on its state.
    const std::optional<ModuleInfo> module = state.moduleInfo;
    closeAllRoutes({QStringLiteral("/aiVideoList"), QStringLiteral("/paintList")});
    RouteArgs args;
    args.insert(QStringLiteral("artinfo"), QVariant::fromValue(work));
    // The key is present even without a module, with an invalid QVariant as its value.
    args.insert(QStringLiteral("module_info"), module ? QVariant::fromValue(*module) : QVariant());
    args.insert(QStringLiteral("from"), QStringLiteral("create"));
    if (Router* router = installedRouter()) router->toNamed(QStringLiteral("/aiVideoDetail"), args);
  } catch (const std::exception& e) {
    hideLoading();
    log("AiVideoModify logic submitData error ", e.what());
  }
}

void AiVideoModifyLogic::onInit() {
  try {
    // Both arguments are read in one try: if this one throws, worksId is not read and the start
    // ends in the empty check below.
    state.moduleInfo = routeArg<ModuleInfo>(QStringLiteral("module_info"));
    state.worksId = routeArg<QString>(QStringLiteral("works_id")).value_or(QString());
  } catch (const std::exception& e) {
    log("AiVideoModify logic module ", e.what());
  }
  log("AiVideoModify logic module ",
      state.moduleInfo ? json::compactText(state.moduleInfo->toJson()) : QStringLiteral("null"));
  log("AiVideoModify logic worksId ", state.worksId);
  // Nothing can be loaded without an id, so the start is aborted and the base onInit is not run.
  if (state.worksId.isEmpty()) {
    abortStart();
    return;
  }
  Logic::onInit();
}

void AiVideoModifyLogic::onReady() {
  // The logic is passed as a parameter and not captured: parameters are copied into the coroutine
  // frame, while captures live in the lambda object, a temporary that is gone after this statement
  // although the coroutine is still waiting.
  [](AiVideoModifyLogic* self) -> Task<> {
    auto keep = self->guard();
    co_await self->fetchDetail();
    if (self->isClosed()) co_return;
    co_await self->fetchTweetConfig();
    if (!self->isClosed()) self->update();
  }(this);
  // Does not wait for the load above, because it needs only the module from the route arguments.
  fetchCredits();
}
