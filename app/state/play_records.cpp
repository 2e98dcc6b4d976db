/*
 * Converts the play tools' templates, tool settings, models and request bodies between JSON and
 * plain records. The record readers are strict: a missing or null key gives a default, while a
 * wrong kind raises JsonTypeError. readUseCrop is lenient instead, because it parses JSON held
 * inside a text setting: it keeps what it can read and reports the rest through an optional
 * message. fromWorkParams prepares a finished work's parameters so that the strict reader accepts
 * them, and templateAspect falls back to a square for sizes it cannot use.
 */
#include "app/state/play_records.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonValue>
#include <cmath>

#include "app/core/json.h"

namespace {

QString playText(const QJsonObject& o, const char* key) { return json::text(o, QLatin1String(key)); }

// Missing and null give def; a fraction is dropped, so 12.9 becomes 12.
int playWholeNumber(const QJsonObject& o, const char* key, int def) {
  const QJsonValue v = o.value(QLatin1String(key));
  if (v.isUndefined() || v.isNull()) return def;
  return json::truncatedTo<int>(json::number(o, QLatin1String(key), def));
}

// PlayTemplate::fromJson pairs these names with member pointers by index. Adding, removing or
// moving a name here needs the same change in its pointer array, or values land in the wrong
// members.
const char* const kTemplateTexts[] = {"template_id", "name",      "thumbnail", "thumbnail_size",
                                      "prompt",      "label",     "image_num", "img_url",
                                      "img_size",    "tool_id",   "origin_img_url", "pro"};
const char* const kTemplateTextsAfterRatio[] = {"fixed_id", "icon_url", "sub_title", "url",
                                                "label_url", "title"};

}  // namespace

const QStringList& PlayPostData::keys() {
  // QJsonObject sorts its keys by name, so the form's own order is kept in this list. It is
  // separate from toJson and fromJson; a new field has to be added to all three.
  static const QStringList k{"type",         "image_url", "image_size", "image_urls", "template_id",
                             "input_prompt", "any_image", "any_input",  "model_id"};
  return k;
}

QJsonObject PlayPostData::toJson() const {
  return QJsonObject{{"type", type},
                     {"image_url", image_url},
                     {"image_size", image_size},
                     {"image_urls", QJsonArray::fromStringList(image_urls)},
                     {"template_id", template_id},
                     {"input_prompt", input_prompt},
                     {"any_image", any_image},
                     {"any_input", any_input},
                     {"model_id", model_id}};
}

PlayPostData PlayPostData::fromJson(const QJsonObject& o) {
  PlayPostData p;
  p.type = playText(o, "type");
  p.image_url = playText(o, "image_url");
  p.image_size = playText(o, "image_size");
  for (const QJsonValue& v : json::array(o, QStringLiteral("image_urls"))) {
    // One entry that is not text rejects the whole body rather than being skipped.
    if (!v.isString()) throw JsonTypeError(QStringLiteral("image_urls"), "string", v);
    p.image_urls << v.toString();
  }
  p.template_id = playText(o, "template_id");
  p.input_prompt = playText(o, "input_prompt");
  p.any_image = playText(o, "any_image");
  p.any_input = playText(o, "any_input");
  p.model_id = playText(o, "model_id");
  return p;
}

PlayPostData PlayPostData::fromWorkParams(const QJsonObject& params) {
  // The changes go into a copy; the loop keeps reading the original parameters.
  QJsonObject m = params;
  for (const char* key : {"any_input", "any_image"}) {
    const QJsonValue v = params.value(QLatin1String(key));
    // Text is left alone, since encoding it again would wrap it in a second pair of quotes. An
    // object such as {"a":1} becomes the text {"a":1}, which fromJson can then read as a text
    // field.
    if (v.isUndefined() || v.isNull() || v.isString()) continue;
    // The tool page decodes these as JSON, whatever kind the work kept.
    m.insert(QLatin1String(key), QString::fromUtf8(json::compact(v)));
  }
  return fromJson(m);
}

PlayTemplate PlayTemplate::fromJson(const QJsonObject& o) {
  PlayTemplate t;
  // Entry i receives the value of kTemplateTexts[i]. The member's own initial value is passed as
  // the default, so a missing key leaves it as PlayTemplate declares it.
  QString* before[] = {&t.template_id, &t.name,    &t.thumbnail, &t.thumbnail_size,
                       &t.prompt,      &t.label,   &t.image_num, &t.img_url,
                       &t.img_size,    &t.tool_id, &t.origin_img_url, &t.pro};
  for (size_t i = 0; i < std::size(before); ++i)
    *before[i] = json::text(o, QLatin1String(kTemplateTexts[i]), *before[i]);
  // Read between the two text groups, so when several keys are malformed, the first in this order
  // is the one raised.
  t.ratio = json::number(o, QStringLiteral("ratio"), 0);
  // Paired with kTemplateTextsAfterRatio in the same way, but here a missing key gives an empty
  // text.
  QString* after[] = {&t.fixed_id, &t.icon_url, &t.sub_title, &t.url, &t.label_url, &t.title};
  for (size_t i = 0; i < std::size(after); ++i)
    *after[i] = json::text(o, QLatin1String(kTemplateTextsAfterRatio[i]));
  return t;
}

QJsonObject PlayTemplate::toJson() const {
  return QJsonObject{{"template_id", template_id}, {"name", name},
                     {"thumbnail", thumbnail},     {"thumbnail_size", thumbnail_size},
                     {"prompt", prompt},           {"label", label},
                     {"image_num", image_num},     {"img_url", img_url},
                     {"img_size", img_size},       {"tool_id", tool_id},
                     {"origin_img_url", origin_img_url}, {"pro", pro},
                     {"ratio", ratio},             {"fixed_id", fixed_id},
                     {"icon_url", icon_url},       {"sub_title", sub_title},
                     {"url", url},                 {"label_url", label_url},
                     {"title", title}};
}

PlayTemplateClass PlayTemplateClass::fromJson(const QJsonObject& o) {
  // The values are assigned by position, so they must follow the member order of
  // PlayTemplateClass.
  return PlayTemplateClass{playText(o, "class_title"), playText(o, "class_id")};
}

QJsonObject PlayTemplateClass::toJson() const {
  return QJsonObject{{"class_title", class_title}, {"class_id", class_id}};
}

PlayTemplateGroup PlayTemplateGroup::fromJson(const QJsonObject& o) {
  PlayTemplateGroup g;
  const QJsonValue c = o.value(QLatin1String("class"));
  // Without a class, klass stays unset; toJson writes that as null, which reads back as unset.
  if (!c.isUndefined() && !c.isNull()) {
    if (!c.isObject()) throw JsonTypeError(QStringLiteral("class"), "object", c);
    g.klass = PlayTemplateClass::fromJson(c.toObject());
  }
  for (const QJsonValue& v : json::array(o, QStringLiteral("list"))) {
    if (!v.isObject()) throw JsonTypeError(QStringLiteral("list"), "object", v);
    g.list << PlayTemplate::fromJson(v.toObject());
  }
  return g;
}

QJsonObject PlayTemplateGroup::toJson() const {
  QJsonArray items;
  for (const PlayTemplate& t : list) items.append(t.toJson());
  return QJsonObject{{"class", klass ? QJsonValue(klass->toJson()) : QJsonValue(QJsonValue::Null)},
                     {"list", items}};
}

PlayToolConfig PlayToolConfig::fromJson(const QJsonObject& o) {
  PlayToolConfig c;
  c.type = playText(o, "type");
  c.page = playText(o, "page");
  c.credits_type = playText(o, "credits_type");
  c.title = playText(o, "title");
  c.desc = playText(o, "desc");
  c.use_crop = playText(o, "use_crop");
  c.use_upload_tips = playText(o, "use_upload_tips");
  c.use_prompt = playText(o, "use_prompt");
  c.use_any_image = playText(o, "use_any_image");
  // The one setting here whose default is "0" instead of empty.
  c.use_image_max = json::text(o, QStringLiteral("use_image_max"), QStringLiteral("0"));
  return c;
}

QJsonObject PlayToolConfig::toJson() const {
  return QJsonObject{{"type", type},
                     {"page", page},
                     {"credits_type", credits_type},
                     {"title", title},
                     {"desc", desc},
                     {"use_crop", use_crop},
                     {"use_upload_tips", use_upload_tips},
                     {"use_prompt", use_prompt},
                     {"use_any_image", use_any_image},
                     {"use_image_max", use_image_max}};
}

// Does not raise for malformed content: whatever could not be read keeps its default in the
// returned settings. problem may be null and is written only when something is wrong, so the
// caller should clear it first. A later report replaces an earlier one: if both crop and size are
// lists of the wrong shape or kind, the message about size remains.
ToolCropSettings readUseCrop(const QString& useCrop, QString* problem) {
  ToolCropSettings s;
  auto report = [&](const QString& why) {
    if (problem) *problem = why;
  };
  // An empty setting means the defaults and is not reported as a problem.
  if (useCrop.isEmpty()) return s;
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(useCrop.toUtf8(), &error);
  // A valid JSON array parses without an error, so the object check is needed as well.
  if (error.error != QJsonParseError::NoError || !doc.isObject()) {
    report(QStringLiteral("use_crop is not a JSON object"));
    return s;
  }
  const QJsonObject o = doc.object();
  const QJsonValue crop = o.value(QLatin1String("crop"));
  if (crop.isArray()) {
    // Entries of every kind are kept as text: "3:4" stays as it is, a number goes through
    // numberText, and anything else becomes its compact JSON.
    for (const QJsonValue& v : crop.toArray())
      s.cropRatios << (v.isString()   ? v.toString()
                       : v.isDouble() ? json::numberText(v.toDouble())
                                      : QString::fromUtf8(json::compact(v)));
  } else if (!crop.isUndefined() && !crop.isNull()) {
    report(QStringLiteral("use_crop.crop is not a list"));
  }
  const QJsonValue size = o.value(QLatin1String("size"));
  if (size.isObject()) {
    const QJsonValue min = size.toObject().value(QLatin1String("min"));
    bool ok = false;
    // Only text is accepted: "512" gives 512, while the number 512 is reported and leaves the
    // default. Text that is no whole number, or is zero or less, also leaves the default but
    // without a report.
    const int side = min.isString() ? min.toString().toInt(&ok) : 0;
    if (ok && side > 0) s.minImageSide = side;
    else if (!min.isUndefined() && !min.isString()) report(QStringLiteral("use_crop.size.min is not a text"));
  } else if (size.isArray()) {
    report(QStringLiteral("use_crop.size is a list"));
  }
  return s;
}

PlayModel PlayModel::fromJson(const QJsonObject& o) {
  // Filled by position, so the order must match the members of PlayModel.
  return PlayModel{playText(o, "model_id"), playText(o, "name"), playText(o, "desc"),
                   playText(o, "max_image"), playText(o, "credits_type")};
}

QJsonObject PlayModel::toJson() const {
  return QJsonObject{{"model_id", model_id},
                     {"name", name},
                     {"desc", desc},
                     {"max_image", max_image},
                     {"credits_type", credits_type}};
}

OutpaintRatio OutpaintRatio::fromJson(const QJsonObject& o) {
  OutpaintRatio r;
  r.name = playText(o, "name");
  // A ratio without a value counts as 100, and one without "default" as 0.
  r.outpaint_ratio = playWholeNumber(o, "outpaint_ratio", 100);
  // The member has a trailing underscore because default is a C++ keyword; the JSON key has none.
  r.default_ = playWholeNumber(o, "default", 0);
  return r;
}

QJsonObject OutpaintRatio::toJson() const {
  return QJsonObject{{"name", name}, {"outpaint_ratio", outpaint_ratio}, {"default", default_}};
}

const QStringList& OutpaintPostData::keys() {
  // Holds the form's order, which the object from toJson does not keep; both must name the same
  // keys.
  static const QStringList k{"type", "image_url", "image_width", "image_height", "outpaint_ratio"};
  return k;
}

QJsonObject OutpaintPostData::toJson() const {
  return QJsonObject{{"type", type},
                     {"image_url", image_url},
                     {"image_width", image_width},
                     {"image_height", image_height},
                     {"outpaint_ratio", outpaint_ratio}};
}

// Gives height divided by width, so a card's height is its width times the result: "3:4" gives
// about 1.33 and "16:9" gives 0.5625. Text without a colon, or with a side that is not a usable
// number, gives 1.
double templateAspect(const QString& imgSize) {
  // Splits at the first colon; in "1:2:3" the right side "2:3" is no number, so the result is 1.
  const int colon = imgSize.indexOf(QLatin1Char(':'));
  if (colon < 0) return 1;
  bool okW = false, okH = false;
  const double w = imgSize.left(colon).trimmed().toDouble(&okW);
  const double h = imgSize.mid(colon + 1).trimmed().toDouble(&okH);
  // A zero or negative side would divide by zero or turn the card inside out.
  if (!okW || !okH || !(w > 0) || !(h > 0) || !std::isfinite(w) || !std::isfinite(h)) return 1;
  return h / w;
}
