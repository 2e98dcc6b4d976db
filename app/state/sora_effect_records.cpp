/*
 * Converts the video-effects records to and from JSON. Reading is strict: a value of the wrong
 * kind throws JsonTypeError out of fromJson, so the caller gets no partly filled record. Picture
 * sizes pass through two local helpers, one for each direction.
 */
#include "app/state/sora_effect_records.h"

#include <QtCore/QJsonArray>
#include <cmath>

#include "app/core/json.h"

namespace {

QList<int> effectSizes(const QJsonObject& o, const QString& key) {
  QList<int> sizes;
  const QJsonValue v = o.value(key);
  // A missing or null key gives an empty list; only a present value of another kind is an error.
  if (v.isUndefined() || v.isNull()) return sizes;
  if (!v.isArray()) throw JsonTypeError(key, "list", v);
  for (const QJsonValue& n : v.toArray()) {
    // One bad element rejects the whole list: [512, "x"] throws at the second entry, while [512.9,
    // 768] reads as 512 and 768.
    if (!n.isDouble()) throw JsonTypeError(key, "number", n);
    sizes << json::truncatedTo<int>(n.toDouble());
  }
  return sizes;
}

QJsonArray effectSizesJson(const QList<int>& sizes) {
  QJsonArray a;
  for (int s : sizes) a.append(s);
  return a;
}

}  // namespace

VideoEffectItem VideoEffectItem::fromJson(const QJsonObject& o) {
  VideoEffectItem e;
  e.effect_id = json::text(o, QStringLiteral("effect_id"));
  e.name = json::text(o, QStringLiteral("name"));
  e.image_num = json::text(o, QStringLiteral("image_num"));
  e.image_url = json::text(o, QStringLiteral("image_url"));
  return e;
}

QJsonObject VideoEffectItem::toJson() const {
  return {{QStringLiteral("effect_id"), effect_id},
          {QStringLiteral("name"), name},
          {QStringLiteral("image_num"), image_num},
          {QStringLiteral("image_url"), image_url}};
}

SoraEffectPostData SoraEffectPostData::fromJson(const QJsonObject& o) {
  // Starting from the defaults lets each text pass its own current value as the fallback, so a
  // missing gen_method stays "effect". The sizes need no fallback, since their default is the
  // empty list.
  SoraEffectPostData r = initDefaults();
  r.image_num = json::text(o, QStringLiteral("image_num"), r.image_num);
  r.image_url = json::text(o, QStringLiteral("image_url"), r.image_url);
  r.image_url2 = json::text(o, QStringLiteral("image_url2"), r.image_url2);
  r.image_size = effectSizes(o, QStringLiteral("image_size"));
  r.image_size2 = effectSizes(o, QStringLiteral("image_size2"));
  r.gen_method = json::text(o, QStringLiteral("gen_method"), r.gen_method);
  r.effect_id = json::text(o, QStringLiteral("effect_id"), r.effect_id);
  r.from = json::text(o, QStringLiteral("from"), r.from);
  return r;
}

QJsonObject SoraEffectPostData::toJson() const {
  return {{QStringLiteral("image_num"), image_num},
          {QStringLiteral("image_url"), image_url},
          {QStringLiteral("image_url2"), image_url2},
          {QStringLiteral("image_size"), effectSizesJson(image_size)},
          {QStringLiteral("image_size2"), effectSizesJson(image_size2)},
          {QStringLiteral("gen_method"), gen_method},
          {QStringLiteral("effect_id"), effect_id},
          {QStringLiteral("from"), from}};
}

// QJsonObject keeps its keys sorted, so toJson cannot carry the wire order; this list does. A
// field added to toJson needs its name here too. The list is built on the first call and shared
// afterwards.
const QStringList& SoraEffectPostData::keys() {
  static const QStringList k{"image_num",   "image_url",  "image_url2", "image_size",
                             "image_size2", "gen_method", "effect_id",  "from"};
  return k;
}
