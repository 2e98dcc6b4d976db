/*
 * Turns an inspiration item into a start of its creation module. inspireMakeSame() first refuses
 * unsupported and unavailable items with a toast; with the back flag it then only returns the
 * params as text, otherwise makeSameOpen() picks the module's page and decodes the params into the
 * record that page takes. If decoding throws, the same dispatch runs once more without params.
 */
#include "app/features/inspiration/inspire_make_same.h"

#include <QtCore/QJsonObject>
#include <exception>
#include <memory>

#include "app/core/json.h"
#include "app/core/log.h"
#include "app/core/overlay_host.h"
#include "app/core/translations.h"
#include "app/features/inspiration/module_open.h"
#include "app/features/works/lipsync_jumps.h"
#include "app/features/works/module_jumps.h"
#include "app/state/lipsync_records.h"
#include "app/state/module_kind.h"
#include "app/state/play_records.h"
#include "app/state/sora_effect_records.h"
#include "app/state/sora_post_data.h"
#include "app/state/storyboard_records.h"

namespace {

// Gives nothing both for text that does not parse and for valid JSON of another shape: "[1]"
// parses but is no object, so the module opens without renew data.
std::optional<QJsonObject> makeSameParams(const QString& params) {
  std::optional<QJsonValue> v = json::parse(params.toUtf8());
  if (!v || !v->isObject()) return std::nullopt;
  return v->toObject();
}

// The talking-head kinds carry the item's title as the audio's title.
QJsonObject makeSameOralParams(QJsonObject o, const ExploreItem& item) {
  if (o.contains(QStringLiteral("audio_url"))) o.insert(QStringLiteral("audio_title"), item.title);
  return o;
}

// With useParams false nothing of the item is carried over: p stays empty, the music is left out
// and the dance kinds get no text. The retry after an exception relies on this, so a new branch
// must respect the flag too.
void makeSameOpen(const ModuleKind& key, const ModuleInfo& module, const ExploreItem& item,
                  const std::optional<MusicWorksInfo>& music, bool useParams) {
  using K = ModuleKind;
  const ReturnCallback none = [] {};
  const std::optional<QJsonObject> p = useParams && !item.params.isEmpty() ? makeSameParams(item.params) : std::nullopt;
  auto is = [&key](std::initializer_list<const ModuleKind*> kinds) {
    for (const ModuleKind* k : kinds)
      if (*k == key) return true;
    return false;
  };
  if (key.isImageTool()) {
    openToolPage(module, p ? std::optional<PlayPostData>(PlayPostData::fromJson(*p)) : std::nullopt);
  } else if (is({&K::sora_zhenrenduanju, &K::sora_dongmanduanju})) {
    jumpToShortDrama(module, none, p ? std::optional<SoraCommonPostData>(SoraCommonPostData::fromJson(*p)) : std::nullopt);
  } else if (is({&K::sora_daihuo, &K::sora_mendian})) {
    if (p) openVideoPage(module, none, SoraCommonPostData::fromJson(*p));
    else openVideoPage(module, none);
  } else if (key == K::sora_image2frame) {
    if (p) openVideoPage(module, none, SoraFramesPostData::fromJson(*p));
    else openVideoPage(module, none);
  } else if (key == K::sora) {
    if (p) openVideoPage(module, none, SoraImagePostData::fromJson(*p));
    else openVideoPage(module, none);
  } else if (key == K::sora_image2effect) {
    if (p) openVideoPage(module, none, SoraEffectPostData::fromJson(*p));
    else openVideoPage(module, none);
  } else if (key == K::sora_text2video) {
    if (p) openVideoPage(module, none, SoraTextPostData::fromJson(*p));
    else openVideoPage(module, none);
  } else if (is({&K::text2image, &K::image2image})) {
    jumpToPaintCreate(module, none, p);
  } else if (is({&K::text2video, &K::videomix})) {
    jumpToTextVideoCreate(module, none, std::nullopt,
                          p ? std::make_shared<AVTCPostData>(AVTCPostData::fromJson(*p)) : nullptr);
  } else if (key == K::lips_sync) {
    if (!p) {
      jumpToLipSync(module, none);
      return;
    }
    const LipSyncSubmit submit = LipSyncSubmit::fromJson(*p);
    // Without a template the whole submission goes to the custom page. With one, only the template
    // id is carried over and the other submitted fields are dropped.
    if (submit.template_id.isEmpty()) {
      openLipSyncCustom(module, none, submit);
    } else {
      LipSyncTemplate demo;
      demo.template_id = submit.template_id;
      openLipSyncTemplate(module, none, demo);
    }
  } else if (is({&K::lips_video, &K::lips_image})) {
    jumpToOralVideo(module, none, false, p ? RenewData(makeSameOralParams(*p, item)) : std::nullopt);
  } else if (is({&K::music_inspiration, &K::music_lyrics})) {
    jumpToMusicCreate(module, useParams && music ? RenewData(music->toJson()) : std::nullopt);
  } else if (is({&K::video_dance, &K::video_dance_pro})) {
    // This page takes the raw params text instead of the decoded object, so the branch tests the
    // text itself and not p.
    if (useParams && !item.params.isEmpty()) jumpToVideoShow(module, none, item.params);
    else jumpToVideoShow(module, none);
  }
  // The text extraction and chat kinds open nothing from here.
}

}  // namespace

std::optional<QString> inspireMakeSame(const ExploreItem& item, const std::optional<MusicWorksInfo>& music,
                                       bool isBack, std::optional<bool> useParamsFlag) {
  const ModuleKind key = dispatchKey(item.type, item.page);
  if (!key.isSupported()) {
    showToast(tr_("global_client_not_support"));
    return std::nullopt;
  }
  ModuleInfo module;
  module.type = item.type;
  module.page = item.page;
  module.title = item.label;
  // Only the exact text "0" lets the item through; an empty value is refused like "1".
  if (item.unable != QLatin1String("0")) {
    showToast(tr_("global_service_unable"));
    return std::nullopt;
  }
  // A flag given by the caller wins over the item. Without one, only the text "1" turns the params
  // on.
  const bool useParams = useParamsFlag ? *useParamsFlag : item.use_params == QLatin1String("1");
  log("灵感详情 makeSame ", key.key(), ", use_params: ", useParams ? 1 : 0, ", back: ", isBack ? 1 : 0);
  if (isBack) {
    // The empty text is a real result, unlike nothing: the pager still closes with it, and the
    // example list passes it on as renew_data.
    if (!useParams || item.params.isEmpty()) return QString();
    // Only the talking-head kinds are rewritten, to add the audio title. If their params are not
    // an object, the original text is returned below like that of other kinds.
    if (key == ModuleKind::lips_video || key == ModuleKind::lips_image) {
      if (std::optional<QJsonObject> o = makeSameParams(item.params))
        return json::compactText(makeSameOralParams(*o, item));
    }
    return item.params;
  }
  try {
    makeSameOpen(key, module, item, music, useParams);
  } catch (const std::exception& e) {
    // Params of the wrong shape for the module's record: the module opens empty.
    log("灵感详情 makeSame error ", e.what());
    // Runs without decoding any params, so the shape error that led here cannot come up again.
    makeSameOpen(key, module, item, music, false);
  }
  return std::nullopt;
}
