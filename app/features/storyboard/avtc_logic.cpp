/*
 * Drives the form that collects a text, a voice, music, a size, fonts and a background for a
 * generated video, and sends the text off to be cut into segments. state.postData is the shared
 * record: the select methods copy a chosen option into it and store it in the preferences, while
 * caption styles are also remembered per video size. At start onInit reads the route arguments,
 * restoreLastData fills the record from stored text or a repeated work, and fetchData brings the
 * server's option lists. applyConfig matches those lists against the ids already in the record, so
 * restoring has to come before fetching. submitData checks the form, requests the segments and
 * opens the cut page with them.
 */
#include "app/features/storyboard/avtc_logic.h"

#include <QtCore/QDateTime>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QRandomGenerator>
#include <algorithm>
#include <cmath>
#include <exception>
#include <stdexcept>
#include <utility>

#include "app/backend/api_result.h"
#include "app/backend/dio_api.h"
#include "app/core/clock.h"
#include "app/core/hex_color.h"
#include "app/core/json.h"
#include "app/core/log.h"
#include "app/core/overlay_host.h"
#include "app/core/prefs.h"
#include "app/core/router.h"
#include "app/core/translations.h"
#include "app/features/storyboard/storyboard_config_read.h"
#include "app/features/works/credits_check.h"
#include "app/widgets/text/typed_limit.h"

namespace {

using storyboard_config::applyEdit;
using storyboard_config::captionFromText;
using storyboard_config::firstDefault;
using storyboard_config::FontStylePick;
using storyboard_config::fontEdit;
using storyboard_config::presetEdit;
using storyboard_config::presetNumber;
using storyboard_config::readFontStyles;
using storyboard_config::readOptions;

const QString kAvtcTemplateKey = QStringLiteral("AI_VIDEO_TEMPLATE");

bool isVideomix(const std::optional<ModuleInfo>& m) { return m && m->type == QLatin1String("videomix"); }

// A stored JSON map, or nullopt (logged) when the text is there but no map.
std::optional<QJsonObject> storedMap(const QString& key) {
  const QString text = prefs().getText(key);
  // Empty text counts as nothing stored yet and is not logged, unlike text that fails to parse.
  if (text.isEmpty()) return std::nullopt;
  const std::optional<QJsonValue> v = json::parse(text.toUtf8());
  if (!v || !v->isObject()) {
    log("AVTC logic stored ", key, " is no JSON map, ignored: ", text);
    return std::nullopt;
  }
  return v->toObject();
}

// Stands in when no option matched. The updateDisplay methods call it inside their try, so an
// empty list ends as a log line and the earlier selection stays.
template <class T>
std::shared_ptr<T> firstOrThrow(const QList<std::shared_ptr<T>>& items) {
  if (items.isEmpty()) throw std::out_of_range("no first item of an empty list");
  return items.first();
}

// Without module info the key is still sent, with an empty string as its value.
QJsonObject typeBody(const std::optional<ModuleInfo>& m) {
  return {{QStringLiteral("type"), m ? m->type : QString()}};
}

QJsonObject fromTypeBody(const ModuleInfo& m) {
  return {{QStringLiteral("from"), m.from}, {QStringLiteral("type"), m.type}};
}

}  // namespace

namespace storyboard_config {

// Throws on text that is no JSON map, so a caller has to catch, or pass the throw on as renewData
// does to restoreLastData.
CaptionStyle captionFromText(const QString& text) {
  const std::optional<QJsonValue> v = json::parse(text.toUtf8());
  if (!v || !v->isObject()) throw JsonTypeError(QStringLiteral("caption style is no JSON map: ") + text);
  return CaptionStyle::fromJson(v->toObject());
}

// A field the edit leaves unset keeps its value in the style. That lets fontEdit change the font
// without touching size, colours or place.
void applyEdit(CaptionStyle& s, const CaptionEdit& e) {
  if (e.font_id) s.font_id = *e.font_id;
  if (e.font_name) s.font_name = *e.font_name;
  if (e.font_size) s.font_size = *e.font_size;
  if (e.font_style_id) s.font_style_id = *e.font_style_id;
  if (e.color) s.color = *e.color;
  if (e.stcolor) s.stcolor = *e.stcolor;
  if (e.shcolor) s.shcolor = *e.shcolor;
  if (e.x) s.x = *e.x;
  if (e.y) s.y = *e.y;
}

double presetNumber(const QString& text) {
  bool ok = false;
  const double v = text.toDouble(&ok);
  if (!ok) throw JsonTypeError(QStringLiteral("preset number is no number: ") + text);
  return v;
}

// Sets id and name alone, so picking a font keeps the caption's size, colours and position.
CaptionEdit fontEdit(const FontOption& f) {
  CaptionEdit e;
  e.font_id = f.font_id;
  e.font_name = f.name;
  return e;
}

// Fills what fontEdit leaves out, taking size and place from the preset's title or subtitle
// columns. A bad number throws before the edit is returned, so a caller never applies half a
// preset.
CaptionEdit presetEdit(const FontStylePreset& p, bool title) {
  CaptionEdit e;
  e.color = p.color;
  e.stcolor = p.stcolor;
  e.shcolor = p.shcolor;
  e.font_size = presetNumber(title ? p.title_size : p.subtitle_size);
  e.font_style_id = p.font_style_id;
  e.x = presetNumber(title ? p.title_x : p.subtitle_x);
  e.y = presetNumber(title ? p.title_y : p.subtitle_y);
  return e;
}

// Returns the presets for title and subtitle: the one whose id the style already carries, or else
// the default. Either pointer can be null when there is no match and no default, so callers check
// before use. nullopt means readOptions gave no list, and then the caller's presets stay
// untouched.
std::optional<FontStylePick> readFontStyles(const std::optional<QJsonValue>& v, bool& flag,
                                            QList<FontStylePresetPtr>& into, const CaptionStyle& title,
                                            const CaptionStyle& subtitle, const char* label) {
  FontStylePresetPtr titleMatch;
  auto items = readOptions<FontStylePreset>(
      v, flag, [&](const FontStylePreset& o) { return o.font_style_id == title.font_style_id; }, titleMatch,
      label);
  if (!items) return std::nullopt;
  into = *items;
  FontStylePresetPtr subMatch;
  for (const auto& p : into)
    if (p->font_style_id == subtitle.font_style_id) subMatch = p;
  // A style that matches a preset keeps its own size and place.
  if (titleMatch) {
    // Writes the style's numbers into the loaded preset itself. presetEdit later reads them back
    // from there, so applying the matched preset does not reset a size or position the user had
    // changed.
    titleMatch->title_size = json::decimalText(title.font_size);
    titleMatch->title_x = json::decimalText(title.x);
    titleMatch->title_y = json::decimalText(title.y);
  }
  // One preset can match both captions. It then takes the title's numbers and the subtitle's in
  // separate fields, so neither overwrites the other.
  if (subMatch) {
    subMatch->subtitle_size = json::decimalText(subtitle.font_size);
    subMatch->subtitle_x = json::decimalText(subtitle.x);
    subMatch->subtitle_y = json::decimalText(subtitle.y);
  }
  const FontStylePresetPtr def = firstDefault(into);
  return FontStylePick{titleMatch ? titleMatch : def, subMatch ? subMatch : def};
}

}  // namespace storyboard_config

// Draws a colour from ranges written as hue from, hue to, saturation from, saturation to, value
// from, value to, with 1.0 as the full scale. With "0.5,0.7,0.2,0.4,0.8,1.0" and three draws of
// 0.5 the result is hue 0.6, saturation 0.3, value 0.9. Parts after the sixth are ignored and
// fewer than six throw.
QColor randomHsbColor(const QString& hsb, const UnitRandom& random) {
  const QStringList parts = hsb.split(QLatin1Char(','));
  if (parts.size() < 6) throw std::invalid_argument("hsb needs six parts");
  double n[6];
  for (int i = 0; i < 6; ++i) n[i] = parts[i].trimmed().toDouble();  // no number gives 0
  // Uses the supplied source if there is one, which makes the result repeatable. The draws are
  // taken in the fixed order hue, saturation, value.
  auto draw = [&] { return random ? random() : QRandomGenerator::global()->generateDouble(); };
  const double r1 = draw(), r2 = draw(), r3 = draw();
  double hue = n[0] + (n[1] - n[0]) * r1;
  // Hue is a circle, so it wraps instead of being clamped: a range of 0.9 to 1.1 with a draw of
  // 0.75 gives 1.05, which becomes 0.05. A negative hue wraps as well, -0.1 to 0.9. fromHsvF would
  // return an invalid colour for a hue above 1.
  hue -= std::floor(hue);
  const double sat = std::clamp(n[2] + (n[3] - n[2]) * r2, 0.0, 1.0);
  const double val = std::clamp(n[4] + (n[5] - n[4]) * r3, 0.0, 1.0);
  return QColor::fromHsvF(static_cast<float>(hue), static_cast<float>(sat), static_cast<float>(val), 1.0f);
}

QString colorToHex(const QColor& color) {
  // rgba() packs alpha first, so opaque red prints as "ffff0000". Cutting two digits drops the
  // alpha and leaves "#ff0000". The padding to eight digits keeps the cut at the right place when
  // alpha is small.
  return QLatin1Char('#') + QStringLiteral("%1").arg(color.rgba(), 8, 16, QLatin1Char('0')).toLower().mid(2);
}

// Sets all nine fields, so applyEdit replaces the whole style. The values are positional and must
// stay in the order CaptionEdit expects.
CaptionEdit CaptionEdit::of(const CaptionStyle& s) {
  return {s.font_id, s.font_name, s.font_size, s.font_style_id, s.color, s.stcolor, s.shcolor, s.x, s.y};
}

// The callback holds a bare this. The checker is owned by credits_, and its check is started at
// the end of onInit.
AVTCLogic::AVTCLogic() : credits_(std::make_unique<CreditsChecker>(QStringLiteral("AVTC logic"))) {
  credits_->onResult([this](const CreditsCheck& c) {
    state.creditsConfig = c.config;
    update();
  });
}

// Defined here because unique_ptr needs the complete CreditsChecker type to delete it, and this is
// where its header is included.
AVTCLogic::~AVTCLogic() = default;

// Videomix keeps its own stored form, so its choices do not mix with those of the other modules.
// The key depends on state.moduleInfo, which must therefore be set before the first read or save.
QString AVTCLogic::postDataKey() const {
  return isVideomix(state.moduleInfo) ? QStringLiteral("AI_VIDEO_MIX_POST_DATA") : QStringLiteral("AI_VIDEO_POST_DATA");
}

QString AVTCLogic::styleDataKey() const {
  return isVideomix(state.moduleInfo) ? QStringLiteral("AI_VIDEO_MIX_STYLE_DATA") : QStringLiteral("AI_VIDEO_STYLE_DATA");
}

void AVTCLogic::savePostData() { prefs().setText(postDataKey(), state.postData->toText()); }

// Takes the voice speed from the option, not from the record. Callers that want to keep the user's
// speed must write it into the option first. The item must not be null.
void AVTCLogic::speakerSelect(const CommentatorOptionPtr& item) {
  state.speaker.forceSet(item);
  state.postData->commentator_id = item->commentator_id;
  state.postData->voice_speed = item->voice_speed;
  savePostData();
}

void AVTCLogic::bgmSelect(const BgmOptionPtr& item) {
  state.bgm.forceSet(item);
  state.postData->bgm_id = item->bgm_id;
  state.postData->bgm_volumex = item->bgm_volumex;
  savePostData();
}

void AVTCLogic::styleSelect(const VideoStyleOptionPtr& item) {
  state.style.forceSet(item);
  state.postData->style_id = item->style_id;
  // The chosen style's icon becomes the work's cover. materialSelect writes the same field, and as
  // updateDisplayMix runs after updateDisplayStyle, a material's thumbnail replaces the icon when
  // the config has both.
  state.localWork->video_cover_url = item->style_icon;
  savePostData();
}

void AVTCLogic::materialSelect(const VideomixMaterialPtr& item) {
  state.material.forceSet(item);
  state.postData->material_id = item->material_id;
  state.localWork->video_cover_url = item->thumbnail;
  savePostData();
}

void AVTCLogic::sizeSelect(const VideoSizeOptionPtr& item) {
  state.size.forceSet(item);
  // The id has to be in the record before applySizeStyles runs, because titleFontSelect and
  // subFontSelect build their per-size keys from it.
  state.postData->size_id = item->size_id;
  applySizeStyles(item->size_id);
  savePostData();
  // From here on only the work's shape is concerned. The size itself is already selected and
  // saved, even if its text turns out to be no ratio.
  if (!item->size.contains(QLatin1Char(':'))) return;
  // The work's sizes give its card its shape: ":" or "0:0" would leave it none.
  const QStringList wh = item->size.split(QLatin1Char(':'));
  auto positive = [](const QString& t) {
    bool ok = false;
    return t.toDouble(&ok) > 0 && ok;
  };
  if (wh.size() != 2 || !positive(wh[0]) || !positive(wh[1])) {
    log("AVTC logic sizeSelect size is no ratio, work size kept: ", item->size);
    return;
  }
  // "9:16" gives width 9 and height 16. These are proportions kept as text, not pixels.
  state.localWork->video_width = state.localWork->img_width = wh[0];
  state.localWork->video_height = state.localWork->img_height = wh[1];
}

// An argument left as nullopt keeps that field, so a colour can change without naming the
// background again. The result is serialized into bgt_params, from which restoreLastData rebuilds
// the background at the next start.
void AVTCLogic::bgSelect(std::optional<QString> bgtId, std::optional<QString> color, std::optional<QString> name) {
  state.background.mutate([&](SubtitleBackground& b) {
    if (bgtId) b.bgt_id = *bgtId;
    if (color) b.color = *color;
    if (name) b.name = *name;
  });
  state.postData->bgt_params = state.background.get().toText();
  log("AVTC logic bgSelect ", state.postData->bgt_params);
  savePostData();
}

// Changes the live style, mirrors it as text into title_params and saves the form. With forSize it
// is also stored under the current size, for example "title_3" for size id 3, where
// applySizeStyles finds it when that size is picked again.
void AVTCLogic::titleFontSelect(const CaptionEdit& edit, bool forSize) {
  state.titleStyle.mutate([&](CaptionStyle& s) { applyEdit(s, edit); });
  state.postData->title_params = state.titleStyle.get().toText();
  savePostData();
  if (forSize) saveSizeStyle(QStringLiteral("title_") + state.postData->size_id, state.titleStyle.get());
  log("AVTC logic titleFontSelect ", state.postData->title_params);
}

// Subtitle counterpart of titleFontSelect, with the prefix "subtitles_" in the same store. The two
// prefixes keep both captions of one size apart.
void AVTCLogic::subFontSelect(const CaptionEdit& edit, bool forSize) {
  state.subtitleStyle.mutate([&](CaptionStyle& s) { applyEdit(s, edit); });
  state.postData->subtitle_params = state.subtitleStyle.get().toText();
  savePostData();
  if (forSize) saveSizeStyle(QStringLiteral("subtitles_") + state.postData->size_id, state.subtitleStyle.get());
  log("AVTC logic subFontSelect ", state.postData->subtitle_params);
}

void AVTCLogic::applyTitleStyle(const CaptionStyle& s, bool forSize) { titleFontSelect(CaptionEdit::of(s), forSize); }

void AVTCLogic::applySubtitleStyle(const CaptionStyle& s, bool forSize) { subFontSelect(CaptionEdit::of(s), forSize); }

QJsonObject AVTCLogic::readStyleStore() { return storedMap(styleDataKey()).value_or(QJsonObject()); }

// Reads the whole store, replaces one entry and writes it back, so styles of other sizes survive.
// If the stored text is no map, readStyleStore gives an empty one and the store starts over with
// this entry.
void AVTCLogic::saveSizeStyle(const QString& key, const CaptionStyle& style) {
  QJsonObject store = readStyleStore();
  // The style goes in as a JSON text inside a JSON string, which is why readers pass
  // entry.toString() on to captionFromText.
  store.insert(key, style.toText());
  // Keys in store order; each value is the style's exact text.
  json::OrderedMap w;
  for (auto it = store.begin(); it != store.end(); ++it) w.text(it.key(), it.value().toString());
  prefs().setText(styleDataKey(), w.toText());
  for (auto it = store.begin(); it != store.end(); ++it)
    log("AVTC logic fstyle ", it.key(), ", ", it.value().toString());
}

// Brings back the captions' look for a size. A remembered style is applied whole; without one the
// default font and then the default preset are used. Title and subtitle are handled in separate
// rounds, so a failure in one does not stop the other.
void AVTCLogic::applySizeStyles(const QString& sizeId) {
  const QJsonObject store = readStyleStore();
  struct Side {
    QString prefix;
    const char* error;
    bool title;
  };
  for (const Side& side : {Side{QStringLiteral("title_"), "AVTC logic sizeSelect error 1 ", true},
                           Side{QStringLiteral("subtitles_"), "AVTC logic sizeSelect error 2 ", false}}) {
    auto select = [&](const CaptionEdit& e) { side.title ? titleFontSelect(e) : subFontSelect(e); };
    const QJsonValue entry = store.value(side.prefix + sizeId);
    if (!entry.isUndefined() && !entry.isNull()) {
      try {
        // Parsing comes before the state is touched, so a broken entry leaves the current style in
        // place.
        const CaptionStyle s = captionFromText(entry.toString());
        (side.title ? state.titleStyle : state.subtitleStyle).set(s);
        // set changes only the live style. This second step goes through the select method, which
        // also updates the params text and saves the form.
        select(CaptionEdit::of(s));
      } catch (const std::exception& e) {
        log(side.error, e.what());
      }
      // Also reached after a broken entry, so the defaults below apply only when nothing is
      // remembered for this size.
      continue;
    }
    try {
      // The font lists may not be loaded yet: during the first config pass the sizes are handled
      // before the fonts. With no default found the current style simply stays.
      if (auto font = firstDefault(state.fonts)) select(fontEdit(*font));
      if (auto p = firstDefault(state.fontStyles)) select(presetEdit(*p, side.title));
    } catch (const std::exception& e) {
      log(side.error, e.what());
    }
  }
}

// Does not save by itself. The title reaches the preferences with the next savePostData, at the
// latest when the form is submitted.
void AVTCLogic::videoTitleChange(const QString& text) {
  log("AVTC logic videoTitleChange ", text);
  state.postData->title = text;
  state.titleLength.set(static_cast<int>(text.size()));
}

// Updates the controller and then runs videoTitleChange, so the field, the record and the counter
// agree when the text comes from code.
void AVTCLogic::setVideoTitle(const QString& text) {
  state.titleController = {text, text.size()};
  videoTitleChange(text);
}

void AVTCLogic::descChange(const QString& text) {
  log("AVTC logic descChange ", text);
  state.postData->text = text;
  // Counts code points, the same measure checkForm uses for the limit. An emoji outside the basic
  // plane counts as 1 here, while text.size() would give 2.
  state.textLength.set(codePointCount(text));
}

void AVTCLogic::setDesc(const QString& text) {
  state.textController = {text, text.size()};
  descChange(text);
}

// Fills the record in layers: the stored form first, then a repeated work over it, then the
// background derived from the result, and last the module's own from and type. Later steps read
// what earlier ones wrote, such as size_id for the style keys.
void AVTCLogic::restoreLastData() {
  const QString stored = prefs().getText(postDataKey());
  if (const std::optional<QJsonObject> map = storedMap(postDataKey())) {
    try {
      *state.postData = AVTCPostData::fromJson(*map);
    } catch (const std::exception& e) {
      log("AVTC logic _restorelastData error ", e.what());
    }
    // The choices come back but the content does not. The clearing must precede renewData, which
    // skips empty values: a repeated work without a title would otherwise show the previous one.
    state.postData->title.clear();
    state.postData->text.clear();
    state.postData->xiaoshuo_id.clear();
  }
  log("AVTC logic lastData ", stored);
  // With no work to repeat, the live styles come from the store for the restored size. This sets
  // only the live styles; the params texts follow when the config arrives and the select methods
  // run.
  if (!state.renewData) {
    const QJsonObject store = readStyleStore();
    for (bool title : {true, false}) {
      const QJsonValue entry =
          store.value((title ? QStringLiteral("title_") : QStringLiteral("subtitles_")) + state.postData->size_id);
      if (entry.isUndefined() || entry.isNull()) continue;
      try {
        (title ? state.titleStyle : state.subtitleStyle).set(captionFromText(entry.toString()));
      } catch (const std::exception& e) {
        log("AVTC logic _restorelastData error ", e.what());
      }
    }
  } else {
    try {
      renewData();
    } catch (const std::exception& e) {
      log("示例返回 创作同款 error ", e.what());
    }
  }
  // Runs after renewData so that the background of a repeated work wins over the stored one.
  // updateDisplayBg later matches its options against this background's id.
  if (!state.postData->bgt_params.isEmpty()) {
    if (const std::optional<QJsonValue> v = json::parse(state.postData->bgt_params.toUtf8()); v && v->isObject()) {
      try {
        state.background.set(SubtitleBackground::fromJson(v->toObject()));
      } catch (const std::exception& e) {
        log("AVTC logic _restorelastData error ", e.what());
      }
    } else {
      log("AVTC logic _restorelastData error bgt_params is no JSON map");
    }
  }
  // Stored or repeated data may carry another module's values, so the module the form was opened
  // with has the last word.
  if (state.moduleInfo) {
    state.postData->from = state.moduleInfo->from;
    state.postData->type = state.moduleInfo->type;
  }
  log("AVTC logic _restorelastData ", state.postData->toText());
}

// Lays the repeated work over the restored record key by key. Where the work has bgm_id "" and the
// record "5", "5" stays; where it has style_id "8", "8" replaces the old id. The conversion back
// to AVTCPostData or a caption parse may throw, which restoreLastData catches.
void AVTCLogic::renewData() {
  if (!state.renewData) return;
  log("AVTC logic renewData ", state.renewData->toText());
  QJsonObject merged = state.postData->toJson();
  const QJsonObject renew = state.renewData->toJson();
  for (auto it = renew.begin(); it != renew.end(); ++it)
    if (!it.value().toString().isEmpty()) merged.insert(it.key(), it.value());
  *state.postData = AVTCPostData::fromJson(merged);
  setDesc(state.postData->text);
  setVideoTitle(state.postData->title);
  if (!state.postData->title_params.isEmpty()) state.titleStyle.set(captionFromText(state.postData->title_params));
  if (!state.postData->subtitle_params.isEmpty())
    state.subtitleStyle.set(captionFromText(state.postData->subtitle_params));
  // Stored under the repeated work's size before any config is handled. When the config arrives,
  // sizeSelect calls applySizeStyles, which would otherwise bring back an older style remembered
  // for that size and undo the work's look.
  saveSizeStyle(QStringLiteral("title_") + state.postData->size_id, state.titleStyle.get());
  saveSizeStyle(QStringLiteral("subtitles_") + state.postData->size_id, state.subtitleStyle.get());
  // Has an effect when option lists are already loaded, as after selectExample. On the first start
  // the lists fill later and the updateDisplay methods do the matching.
  selectMatching();
}

// The rows show what a creation sends: the loaded options the post data names, no request,
// no store, and an id no option has changes nothing.
void AVTCLogic::selectMatching() {
  const AVTCPostData& p = *state.postData;
  for (const auto& i : state.speakers)
    if (i->commentator_id == p.commentator_id) {
      // The row is given the option object, which carries the speed from the config. Copying the
      // record's speed in keeps the two in step.
      i->voice_speed = p.voice_speed;
      state.speaker.forceSet(i);
    }
  for (const auto& i : state.bgms)
    if (i->bgm_id == p.bgm_id) state.bgm.forceSet(i);
  for (const auto& i : state.sizes)
    if (i->size_id == p.size_id) state.size.forceSet(i);
  for (const auto& i : state.styles)
    if (i->style_id == p.style_id) state.style.forceSet(i);
  for (const auto& i : state.materials)
    if (i->material_id == p.material_id) state.material.forceSet(i);
}

Task<> AVTCLogic::fetchData() {
  auto self = guard();
  try {
    const QJsonObject body = typeBody(state.moduleInfo);
    ApiResult r = co_await DioApi::instance()->request(QStringLiteral("/tweetText2Video/config"), body);
    // The page may have closed while the request ran, so this comes before the state is changed.
    // Errors are logged and not passed on, so whoever awaits fetchData continues even after a
    // failed request.
    if (isClosed()) co_return;
    applyConfig(r.data);
  } catch (const std::exception& e) {
    log("AVTC logic _fetchData error ", e.what());
  }
}

// The order of the calls matters. Sizes come before fonts because sizeSelect may switch the
// caption styles whose font ids updateFont then looks up, and updateFontStyle depends on the
// showFont flag from updateFont.
void AVTCLogic::applyConfig(const QJsonValue& data) {
  if (!data.isObject()) {
    log("AVTC logic _fetchData error data is no map: ", data);
    return;
  }
  const QJsonObject d = data.toObject();
  auto part = [&d](const char* key) -> std::optional<QJsonValue> {
    const QJsonValue v = d.value(QLatin1String(key));
    // A missing key becomes nullopt, while a JSON null is passed on as a value, so the readers can
    // tell the two apart.
    if (v.isUndefined()) return std::nullopt;
    return v;
  };
  updateVideoTitle(part("title_config"));
  updateDisplayPrompt(part("text_config"));
  updateDisplaySpeaker(part("commentator_config"));
  updateDisplayBgm(part("bgm_config"));
  updateDisplaySizes(part("size_config"));
  updateDisplayStyle(part("style_config"));
  updateFont(part("font_config"));
  updateFontStyle(part("font_style_config"));
  updateDisplayBg(part("bgt_config"));
  updateDisplayMix(part("videomix_material_config"));
  updateXingtu(part("xiaoshuo"));
}

namespace {

// Rows 1 and 2: a map (anything else but a list) read as the input's limits.
void applyTextConfig(const std::optional<QJsonValue>& v, bool& flag, TextConfig& target, qint64 zeroGives,
                     const char* label) {
  flag = false;
  if (!v) return;
  // Set before parsing, so a section that is present but malformed still shows its row, with the
  // limits it had before.
  flag = true;
  try {
    if (!v->isObject()) throw JsonTypeError(QStringLiteral("text config is no map"));
    TextConfig c = TextConfig::fromJson(v->toObject());
    // A zero maximum is replaced by the caller's default, 7 for the title and 3000 for the text.
    // With zero left in place, checkForm would compare the text against a limit of 0.
    if (c.max_length == 0) c.max_length = zeroGives;
    target = c;
    log(label, c.toText());
  } catch (const std::exception& e) {
    log(label, "error ", e.what());
  }
}

}  // namespace

void AVTCLogic::updateVideoTitle(const std::optional<QJsonValue>& v) {
  applyTextConfig(v, state.showTitle, state.titleConfig, 7, "AVTC logic _updateVideoTitle ");
}

void AVTCLogic::updateDisplayPrompt(const std::optional<QJsonValue>& v) {
  applyTextConfig(v, state.showText, state.textConfig, 3000, "AVTC logic _updateDisplayPrompt ");
}

// Shows the pattern of the other option rows too: read the list, look for the id the record
// already holds, and select that option or else the first. When the stored id is no longer
// offered, the select method overwrites it in the record and the preferences.
void AVTCLogic::updateDisplaySpeaker(const std::optional<QJsonValue>& v) {
  const char* label = "AVTC logic _updateDisplaySpeaker ";
  try {
    CommentatorOptionPtr matched;
    const QString id = state.postData->commentator_id;
    auto items = readOptions<CommentatorOption>(
        v, state.showSpeaker, [&](const CommentatorOption& o) { return o.commentator_id == id; }, matched, label);
    if (!items) return;
    state.speakers = *items;
    // speakerSelect copies the option's speed into the record, so without this line the config's
    // speed would replace the one the user had set.
    if (matched) matched->voice_speed = state.postData->voice_speed;
    speakerSelect(matched ? matched : firstOrThrow(state.speakers));
  } catch (const std::exception& e) {
    log(label, "error ", e.what());
  }
}

void AVTCLogic::updateDisplayBgm(const std::optional<QJsonValue>& v) {
  const char* label = "AVTC logic _updateDisplayBgm ";
  try {
    BgmOptionPtr matched;
    const QString id = state.postData->bgm_id;
    auto items = readOptions<BgmOption>(v, state.showBgm, [&](const BgmOption& o) { return o.bgm_id == id; },
                                        matched, label);
    if (!items) return;
    state.bgms = *items;
    bgmSelect(matched ? matched : firstOrThrow(state.bgms));
  } catch (const std::exception& e) {
    log(label, "error ", e.what());
  }
}

void AVTCLogic::updateDisplaySizes(const std::optional<QJsonValue>& v) {
  const char* label = "AVTC logic _updateDisplaySizes ";
  try {
    VideoSizeOptionPtr matched;
    const QString id = state.postData->size_id;
    auto items = readOptions<VideoSizeOption>(
        v, state.showSize, [&](const VideoSizeOption& o) { return o.size_id == id; }, matched, label);
    if (!items) return;
    state.sizes = *items;
    // Goes through the full sizeSelect, so loading the sizes also applies the remembered caption
    // styles of the chosen size and sets the work's proportions.
    sizeSelect(matched ? matched : firstOrThrow(state.sizes));
  } catch (const std::exception& e) {
    log(label, "error ", e.what());
  }
}

void AVTCLogic::updateDisplayStyle(const std::optional<QJsonValue>& v) {
  const char* label = "AVTC logic _updateDisplayStyle ";
  try {
    VideoStyleOptionPtr matched;
    const QString id = state.postData->style_id;
    auto items = readOptions<VideoStyleOption>(
        v, state.showStyle, [&](const VideoStyleOption& o) { return o.style_id == id; }, matched, label);
    if (!items) return;
    state.styles = *items;
    styleSelect(matched ? matched : firstOrThrow(state.styles));
  } catch (const std::exception& e) {
    log(label, "error ", e.what());
  }
}

// Matches title and subtitle separately against one font list, each falling back to the default
// font. readOptions finds the title's match; the subtitle's needs the loop below.
void AVTCLogic::updateFont(const std::optional<QJsonValue>& v) {
  const char* label = "AVTC logic _updateFont error ";
  try {
    FontOptionPtr titleMatch;
    const QString titleId = state.titleStyle.get().font_id;
    auto items = readOptions<FontOption>(
        v, state.showFont, [&](const FontOption& o) { return o.font_id == titleId; }, titleMatch, label);
    if (!items) return;
    state.fonts = *items;
    log("AVTC _updateFont 1 ", titleMatch ? titleMatch->toText() : QStringLiteral("null"));
    FontOptionPtr subMatch;
    for (const auto& f : state.fonts)
      if (f->font_id == state.subtitleStyle.get().font_id) subMatch = f;
    const FontOptionPtr def = firstDefault(state.fonts);
    // Even a matched font is selected again, which refreshes its name and writes the params text.
    // With neither a match nor a default the caption is left alone.
    if (const FontOptionPtr t = titleMatch ? titleMatch : def) titleFontSelect(fontEdit(*t));
    if (const FontOptionPtr s = subMatch ? subMatch : def) subFontSelect(fontEdit(*s));
  } catch (const std::exception& e) {
    log(label, e.what());
  }
}

void AVTCLogic::updateFontStyle(const std::optional<QJsonValue>& v) {
  // Both font readers report through showFont. If updateFont left it off, the presets are skipped
  // and cannot change captions whose row is hidden.
  if (!state.showFont) return;
  const char* label = "AVTC logic _updateFontStyle ";
  try {
    const std::optional<FontStylePick> pick = readFontStyles(
        v, state.showFont, state.fontStyles, state.titleStyle.get(), state.subtitleStyle.get(), label);
    if (!pick) return;
    // The preset brings its colours, size and place. For a matched preset readFontStyles has
    // already put the caption's own size and place into it, so only the colours are taken from the
    // config.
    if (pick->title) titleFontSelect(presetEdit(*pick->title, true));
    if (pick->subtitle) subFontSelect(presetEdit(*pick->subtitle, false));
  } catch (const std::exception& e) {
    log(label, "error ", e.what());
  }
}

// Chooses the matched background, else the default, else the first, and settles its colour. An
// empty list throws at the last step and is logged.
void AVTCLogic::updateDisplayBg(const std::optional<QJsonValue>& v) {
  const char* label = "AVTC logic _updateDisplayBg ";
  try {
    BackgroundOptionPtr matched;
    const QString id = state.background.get().bgt_id;
    auto items = readOptions<BackgroundOption>(
        v, state.showBackground, [&](const BackgroundOption& o) { return o.bgt_id == id; }, matched, label);
    if (!items) return;
    state.backgrounds = *items;
    BackgroundOptionPtr chosen = matched ? matched : firstDefault(state.backgrounds);
    if (!chosen) chosen = firstOrThrow(state.backgrounds);
    log(label, chosen->toText());
    // "blur" is a marker and not a colour, so it is stored as it stands and skips the hex check
    // and the random draw.
    if (chosen->color == QLatin1String("blur")) {
      bgSelect(chosen->bgt_id, QStringLiteral("blur"), chosen->name);
      return;
    }
    const QString current = state.background.get().color;
    // A usable colour from the restored background is kept. Otherwise one is drawn from the
    // option's ranges, and as bgSelect stores it, the next start finds it and does not draw again.
    const QString color = isHexColor(current) ? current : colorToHex(randomHsbColor(chosen->hsb, random));
    log("AVTC logic color ", color);
    bgSelect(chosen->bgt_id, color, chosen->name);
  } catch (const std::exception& e) {
    log(label, "error ", e.what());
  }
}

void AVTCLogic::updateDisplayMix(const std::optional<QJsonValue>& v) {
  const char* label = "AVTC logic _updateDisplayMix ";
  try {
    VideomixMaterialPtr matched;
    const QString id = state.postData->material_id;
    auto items = readOptions<VideomixMaterial>(
        v, state.showMaterial, [&](const VideomixMaterial& o) { return o.material_id == id; }, matched, label);
    if (!items) return;
    state.materials = *items;
    materialSelect(matched ? matched : firstOrThrow(state.materials));
  } catch (const std::exception& e) {
    log(label, "error ", e.what());
  }
}

void AVTCLogic::updateXingtu(const std::optional<QJsonValue>& v) {
  // Reset first, because the config can be loaded again by selectExample and a reply without this
  // section must clear the earlier banner and guide. A list in its place counts as absent.
  state.bannerOn = false;
  state.guide.reset();
  if (!v || v->isArray()) return;
  try {
    const QJsonObject o = v->toObject();
    state.bannerOn = json::text(o, QStringLiteral("banner")) == QLatin1String("1");
    const QJsonValue g = o.value(QStringLiteral("guide"));
    if (g.isObject()) state.guide = XingtuGuide::fromJson(g.toObject());
  } catch (const std::exception& e) {
    log("AVTC logic _updateXingtu error ", e.what());
  }
}

// Meant to run after the config is in. A prompt handed over by the route replaces the text of a
// repeated work, as it is written later. A xiaoshuo_id other than empty or "0" hides the banner.
void AVTCLogic::applyContent() {
  log("AVTC logic content ", state.newPrompt);
  if (!state.newPrompt.isEmpty()) setDesc(state.newPrompt);
  const QString x = state.postData->xiaoshuo_id;
  if (!x.isEmpty() && x != QLatin1String("0")) state.bannerHidden.set(true);
  update();
}

bool AVTCLogic::checkForm() {
  const AVTCPostData& p = *state.postData;
  // Reports the first gap in the order text, speaker, music, so one press shows one message. The
  // title may be empty.
  const char* missing = p.text.isEmpty()             ? "aivideo_create_empty_text"
                        : p.commentator_id.isEmpty() ? "aivideo_create_empty_speaker"
                        : p.bgm_id.isEmpty()         ? "aivideo_create_empty_bgm"
                                                     : nullptr;
  if (missing) showToast(tr_(missing));
  // A pasted or written text may pass the max; the cut would be refused by the server.
  return !missing && !refuseOverLimit({codePointCount(p.text), int(state.textConfig.max_length)});
}

namespace {

// Waits for the page's result in a coroutine of its own. If submitData awaited it, its hold on
// cutting_ would last as long as the page stays open.
Task<> logEditorReturn(Task<QVariant> route) {
  const QVariant back = co_await route;
  log("detail back ", back.toString());
}

}  // namespace

Task<> AVTCLogic::submitData() {
  auto self = guard();
  // Taken before the form's checks, so a press while a cut runs shows no toast either.
  ActionGuard::Hold hold = cutting_.tryStart();
  // hold lives until the coroutine ends, so a second press during the request returns here.
  if (!hold || !checkForm()) co_return;
  log("AVTC logic Submit PostData Start: ", state.postData->toText());
  const std::function<void()> closeLoading = showLoading();
  bool idled = false;
  // Closes the loading overlay once, however often it is called. An error after the reply, such as
  // segments of the wrong type, reaches the catch after the overlay is gone, and the second call
  // then does nothing.
  auto idle = [closeLoading, &idled] {
    if (std::exchange(idled, true)) return;
    if (closeLoading) closeLoading();
  };
  try {
    savePostData();
    const QJsonObject body{{QStringLiteral("title"), state.postData->title},
                           {QStringLiteral("text"), state.postData->text},
                           {QStringLiteral("type"), state.moduleInfo ? state.moduleInfo->type : QString()}};
    ApiResult r = co_await DioApi::instance()->request(QStringLiteral("/tweetText2Video/textCutting"), body);
    // Comes before the isClosed check so that the overlay disappears even if the page was closed
    // during the request.
    idle();
    if (isClosed()) co_return;
    if (!r.success) {
      if (!r.message.isEmpty()) showToast(r.message);
      co_return;
    }
    log("resp.data: ", r.data);
    if (!r.data.isObject()) co_return;
    const QJsonValue segments = r.data.toObject().value(QStringLiteral("segments"));
    if (segments.isUndefined() || segments.isNull()) co_return;
    if (!segments.isObject()) throw JsonTypeError(QStringLiteral("segments"), "Map<String, dynamic>", segments);
    auto cut = std::make_shared<CutSegments>(CutSegments::fromJson(segments.toObject()));
    RouteArgs args;
    args.insert(QStringLiteral("titleModel"), QVariant::fromValue(state.titleConfig));
    args.insert(QStringLiteral("textModel"), QVariant::fromValue(state.textConfig));
    // postData and local_artInfo are passed as the pointers the form holds, so the cut page works
    // on the same objects. The two text configs are passed as copies.
    args.insert(QStringLiteral("postData"), QVariant::fromValue(state.postData));
    args.insert(QStringLiteral("segments"), QVariant::fromValue(cut));
    args.insert(QStringLiteral("module_info"), QVariant::fromValue(state.moduleInfo.value_or(ModuleInfo())));
    args.insert(QStringLiteral("local_artInfo"), QVariant::fromValue(state.localWork));
    if (Router* router = installedRouter()) logEditorReturn(router->toNamed(QStringLiteral("/aiVideoCut"), args));
  } catch (const std::exception& e) {
    idle();
    log("AVTC logic submitData error ", e.what());
  }
}

Task<> AVTCLogic::fetchModuleList() {
  auto self = guard();
  try {
    const ModuleInfo m = state.moduleInfo.value_or(ModuleInfo());
    const QJsonObject body = fromTypeBody(m);
    ApiResult r = co_await DioApi::instance()->request(QStringLiteral("/tweet/toolModule"), body);
    if (!r.success || isClosed()) co_return;
    // Collected in a local list first: one item that is no map throws, and state.moduleList keeps
    // its earlier content.
    QList<ModuleInfo> list;
    const QJsonValue items = r.data.toObject().value(QStringLiteral("list"));
    for (const QJsonValue& item : items.toArray()) {
      if (!item.isObject()) throw JsonTypeError(QStringLiteral("module item is no map"));
      list.append(ModuleInfo::fromJson(item.toObject()));
    }
    state.moduleList = list;
  } catch (const std::exception& e) {
    log("AVTC logic fetchModuleList error ", e.what());
  }
}

// Asks for example works at most once per local day and module type after a successful reply. The
// stored map holds the last day under the module's type, so one module's examples do not hold back
// another's.
Task<> AVTCLogic::fetchExampleWorks() {
  auto self = guard();
  try {
    const ModuleInfo m = state.moduleInfo.value_or(ModuleInfo());
    const QString today = QDateTime::fromMSecsSinceEpoch(appClock().wallMs()).toLocalTime().date().toString(
        QStringLiteral("yyyy-MM-dd"));
    QJsonObject days = storedMap(kAvtcTemplateKey).value_or(QJsonObject());
    log("AVTC logic fetchExampleWorks lastDayObj ", json::compactText(days));
    if (days.value(m.type).toString() == today) co_return;
    // Changes just the local copy. It is written to the preferences after a successful reply, so a
    // failed request is tried again the next time the form opens.
    days.insert(m.type, today);
    const QJsonObject body = fromTypeBody(m);
    ApiResult r = co_await DioApi::instance()->request(QStringLiteral("/tweet/exampleWorksPopup"), body);
    if (!r.success || isClosed()) co_return;
    log("AVTC logic fetchExampleWorks ", r.data);
    // Stored before the list is read, so an empty or malformed list also counts as today's reply.
    prefs().setText(kAvtcTemplateKey, json::compactText(days));
    QList<ExampleWork> examples;
    for (const QJsonValue& item : r.data.toObject().value(QStringLiteral("list")).toArray()) {
      if (!item.isObject()) throw JsonTypeError(QStringLiteral("example item is no map"));
      examples.append(ExampleWork::fromJson(item.toObject()));
    }
    if (!examples.isEmpty()) state.examples.forceSet(examples);
  } catch (const std::exception& e) {
    log("AVTC logic fetchExampleWorks error ", e.what());
  }
}

// Reuses the start-up path with the example's params as the work to repeat. example is a
// reference, so it is read completely before the first co_await; after that the caller's object
// may be gone.
Task<> AVTCLogic::selectExample(const ExampleWork& example) {
  auto self = guard();
  log("AVTC logic select example ", example.params);
  const std::optional<QJsonValue> v = json::parse(example.params.toUtf8());
  try {
    if (!v || !v->isObject()) throw JsonTypeError(QStringLiteral("example params are no JSON map"));
    state.renewData = std::make_shared<AVTCPostData>(AVTCPostData::fromJson(v->toObject()));
  } catch (const std::exception& e) {
    log("AVTC logic select example error ", e.what());
    co_return;
  }
  // Overlays the example first, so the config fetched next is matched against the example's ids.
  restoreLastData();
  co_await fetchData();
  log("AVTC logic fille content ", state.renewData->toText());
  update();
}

void AVTCLogic::onInit() {
  try {
    state.moduleInfo = routeArg<ModuleInfo>(QStringLiteral("module_info"));
    state.newPrompt = routeArg<QString>(QStringLiteral("new_prompt")).value_or(QString());
    // Post data from the create home; a map from pages that repeat a work.
    const QVariant renew = routeArgs().value(QStringLiteral("renew_data"));
    // renew_data comes in two forms. A non-null pointer is taken over as the same object;
    // otherwise a map is converted. moduleInfo is read earlier in this try, so a map that fails to
    // convert loses the repetition but the form still starts.
    if (renew.metaType() == QMetaType::fromType<AVTCPostDataPtr>() && renew.value<AVTCPostDataPtr>())
      state.renewData = renew.value<AVTCPostDataPtr>();
    else if (auto map = routeArg<QJsonObject>(QStringLiteral("renew_data")))
      state.renewData = std::make_shared<AVTCPostData>(AVTCPostData::fromJson(*map));
  } catch (const std::exception& e) {
    log("AVTC logic module ", e.what());
  }
  log("AVTC logic module ", state.moduleInfo ? json::compactText(state.moduleInfo->toJson()) : QStringLiteral("null"));
  // The storage keys, the request bodies and the credits check below need the module, so without
  // it the start ends here.
  if (!state.moduleInfo) {
    abortStart();
    return;
  }
  restoreLastData();
  // The coroutine takes self as a parameter because captures would live in the temporary lambda,
  // which is destroyed at the end of this statement. Parameters are copied into the coroutine's
  // frame and outlive the first suspension.
  [](AVTCLogic* self) -> Task<> {
    auto keep = self->guard();
    co_await self->fetchData();
    if (!self->isClosed()) self->applyContent();
  }(this);
  // These two are not awaited, so neither holds up the form, and each catches and logs its own
  // errors.
  fetchModuleList();
  fetchExampleWorks();
  const QString creditsType = isVideomix(state.moduleInfo) ? QStringLiteral("videomix_credits")
                                                           : QStringLiteral("text2video_credits");
  // The answer arrives through the callback set in the constructor, which stores the config and
  // refreshes the page.
  credits_->check(creditsType, state.moduleInfo->type);
  Logic::onInit();
}
