/*
 * Turns the JSON maps of the video generators into typed records and back. Small helpers tell a
 * missing value from a wrong one: the first is tolerated, the second raises JsonTypeError, so a
 * caller gets a whole record or none. The frames and image records share template readers and one
 * writer because only gen_method sets them apart; the common and text records spell their fields
 * out. The key lists are separate tables that neither reading nor writing consults, so a new field
 * must be added to the struct, the reader, the writer and the list.
 */
#include "app/state/sora_post_data.h"

#include <QtCore/QJsonArray>
#include <cmath>

#include "app/core/json.h"

namespace {

// Fractions are cut toward zero, not rounded: [719.9, 1280] becomes [719, 1280]. A single entry
// that is not a number, such as "720", throws and discards the entries already collected.
QList<int> readSizes(const QJsonObject& o, const QString& key) {
  QList<int> sizes;
  for (const QJsonValue& v : json::array(o, key)) {
    if (!v.isDouble()) throw JsonTypeError(key, "number", v);
    sizes << json::truncatedTo<int>(v.toDouble());
  }
  return sizes;
}

// Keeps three cases apart: a missing or null key gives nullopt, "" gives a set but empty text, and
// a number such as 5 throws. The writers depend on the first two staying distinct.
std::optional<QString> readArgument(const QJsonObject& o, const QString& key) {
  const QJsonValue v = o.value(key);
  if (v.isUndefined() || v.isNull()) return std::nullopt;
  if (!v.isString()) throw JsonTypeError(key, "string", v);
  return v.toString();
}

QJsonArray sizesJson(const QList<int>& sizes) {
  QJsonArray a;
  for (int s : sizes) a.append(s);
  return a;
}

// Every field but `gen_method`, which only the image record has, in wire order around it:
// the first field of the wrong type is the one an error names.
template <class Record>
void readBeforeMethod(Record& r, const QJsonObject& o) {
  // The reads run one after the other, so their order decides which key an error names. With both
  // image_num and prompt of the wrong type, image_num is reported.
  r.image_num = json::text(o, QStringLiteral("image_num"));
  r.image_url = json::text(o, QStringLiteral("image_url"));
  r.image_url2 = json::text(o, QStringLiteral("image_url2"));
  r.image_size = readSizes(o, QStringLiteral("image_size"));
  r.image_size2 = readSizes(o, QStringLiteral("image_size2"));
  r.prompt = json::text(o, QStringLiteral("prompt"));
}

// The second half of the read. It expects readBeforeMethod to have filled the same record already,
// and the image record reads gen_method between the two.
template <class Record>
void readAfterMethod(Record& r, const QJsonObject& o) {
  r.model_id = json::text(o, QStringLiteral("model_id"));
  r.sound = readArgument(o, QStringLiteral("sound"));
  r.duration = readArgument(o, QStringLiteral("duration"));
  r.resolution = readArgument(o, QStringLiteral("resolution"));
  r.aspect_ratio = readArgument(o, QStringLiteral("aspect_ratio"));
}

// Writes the seven fixed fields even when they are empty. QJsonObject holds its keys sorted, so
// the order of the inserts here does not reach the output; the wire order is kept in keys().
template <class Record>
QJsonObject sharedJson(const Record& r) {
  QJsonObject o{{QStringLiteral("image_num"), r.image_num},
                {QStringLiteral("image_url"), r.image_url},
                {QStringLiteral("image_url2"), r.image_url2},
                {QStringLiteral("image_size"), sizesJson(r.image_size)},
                {QStringLiteral("image_size2"), sizesJson(r.image_size2)},
                {QStringLiteral("prompt"), r.prompt},
                {QStringLiteral("model_id"), r.model_id}};
  // An unset argument leaves no key at all, while a set one is written even when empty: sound ""
  // gives "sound": "". Reading the result back therefore restores the same set or unset state.
  if (r.sound) o.insert(QStringLiteral("sound"), *r.sound);
  if (r.duration) o.insert(QStringLiteral("duration"), *r.duration);
  if (r.resolution) o.insert(QStringLiteral("resolution"), *r.resolution);
  if (r.aspect_ratio) o.insert(QStringLiteral("aspect_ratio"), *r.aspect_ratio);
  return o;
}

// Whole numbers toward zero; anything but a number raises JsonTypeError.
QList<int> readWholeNumbers(const QJsonObject& o, const QString& key) { return readSizes(o, key); }

// Entries keep the order of the array, which matters because the first one counts as the model's
// default.
QStringList readTexts(const QJsonObject& o, const QString& key) {
  QStringList texts;
  for (const QJsonValue& v : json::array(o, key)) {
    if (!v.isString()) throw JsonTypeError(key, "string", v);
    texts << v.toString();
  }
  return texts;
}

QJsonArray textsJson(const QStringList& texts) {
  QJsonArray a;
  for (const QString& t : texts) a.append(t);
  return a;
}

}  // namespace

// The text is not trimmed, so a single space counts as non-empty.
bool isNonEmptyString(const QJsonValue& v) { return v.isString() && !v.toString().isEmpty(); }

// Here duration and sound are lists of numbers, while the post data records hold the chosen
// duration and sound as texts. A value taken from these lists has to be converted before it goes
// into a record.
SoraModelArgs SoraModelArgs::fromJson(const QJsonObject& o) {
  SoraModelArgs a;
  a.aspect_ratio = readTexts(o, QStringLiteral("aspect_ratio"));
  a.duration = readWholeNumbers(o, QStringLiteral("duration"));
  a.resolution = readTexts(o, QStringLiteral("resolution"));
  a.sound = readWholeNumbers(o, QStringLiteral("sound"));
  return a;
}

// An argument the model does not offer is written as [], not left out. Both forms read back as an
// empty list, so the round trip gives an equal value.
QJsonObject SoraModelArgs::toJson() const {
  return {{QStringLiteral("aspect_ratio"), textsJson(aspect_ratio)},
          {QStringLiteral("duration"), sizesJson(duration)},
          {QStringLiteral("resolution"), textsJson(resolution)},
          {QStringLiteral("sound"), sizesJson(sound)}};
}

// The list is built on the first call and lives until the program ends, so callers may hold on to
// the reference.
const QStringList& SoraModelArgs::keys() {
  static const QStringList k{"aspect_ratio", "duration", "resolution", "sound"};
  return k;
}

SoraModel SoraModel::fromJson(const QJsonObject& o) {
  SoraModel m;
  m.model_id = json::text(o, QStringLiteral("model_id"));
  m.name = json::text(o, QStringLiteral("name"));
  m.desc = json::text(o, QStringLiteral("desc"));
  m.tag = json::text(o, QStringLiteral("tag"));
  m.credits_type = json::text(o, QStringLiteral("credits_type"));
  const QJsonValue args = o.value(QStringLiteral("args"));
  // A missing or null args leaves the optional unset, while an empty map {} gives a set
  // SoraModelArgs with four empty lists. The two compare as different models.
  if (!args.isUndefined() && !args.isNull()) {
    if (!args.isObject()) throw JsonTypeError(QStringLiteral("args"), "object", args);
    m.args = SoraModelArgs::fromJson(args.toObject());
  }
  return m;
}

QJsonObject SoraModel::toJson() const {
  // Unset args are written as an explicit null, so the key is present either way; fromJson turns
  // that null back into an unset value.
  return {{QStringLiteral("model_id"), model_id},
          {QStringLiteral("name"), name},
          {QStringLiteral("desc"), desc},
          {QStringLiteral("tag"), tag},
          {QStringLiteral("credits_type"), credits_type},
          {QStringLiteral("args"), args ? QJsonValue(args->toJson()) : QJsonValue()}};
}

const QStringList& SoraModel::keys() {
  static const QStringList k{"model_id", "name", "desc", "tag", "credits_type", "args"};
  return k;
}

// Entries in a braced list are evaluated left to right, so a wrong title is reported before a
// wrong prompt.
PromptExample PromptExample::fromJson(const QJsonObject& o) {
  return {json::text(o, QStringLiteral("title")), json::text(o, QStringLiteral("prompt"))};
}

QJsonObject PromptExample::toJson() const {
  return {{QStringLiteral("title"), title}, {QStringLiteral("prompt"), prompt}};
}

// Reads its fields directly instead of through the shared templates, because it has type and lacks
// image_num and the second picture that those templates assign.
SoraCommonPostData SoraCommonPostData::fromJson(const QJsonObject& o) {
  SoraCommonPostData r;
  r.type = json::text(o, QStringLiteral("type"));
  r.image_url = json::text(o, QStringLiteral("image_url"));
  r.image_size = readSizes(o, QStringLiteral("image_size"));
  r.prompt = json::text(o, QStringLiteral("prompt"));
  r.model_id = json::text(o, QStringLiteral("model_id"));
  r.sound = readArgument(o, QStringLiteral("sound"));
  r.duration = readArgument(o, QStringLiteral("duration"));
  r.resolution = readArgument(o, QStringLiteral("resolution"));
  r.aspect_ratio = readArgument(o, QStringLiteral("aspect_ratio"));
  return r;
}

// The five fixed fields are written even when empty; the four arguments follow the same set or
// unset rule as in sharedJson.
QJsonObject SoraCommonPostData::toJson() const {
  QJsonObject o{{QStringLiteral("type"), type},
                {QStringLiteral("image_url"), image_url},
                {QStringLiteral("image_size"), sizesJson(image_size)},
                {QStringLiteral("prompt"), prompt},
                {QStringLiteral("model_id"), model_id}};
  if (sound) o.insert(QStringLiteral("sound"), *sound);
  if (duration) o.insert(QStringLiteral("duration"), *duration);
  if (resolution) o.insert(QStringLiteral("resolution"), *resolution);
  if (aspect_ratio) o.insert(QStringLiteral("aspect_ratio"), *aspect_ratio);
  return o;
}

const QStringList& SoraCommonPostData::keys() {
  static const QStringList k{"type",  "image_url", "image_size", "prompt",      "model_id",
                             "sound", "duration",  "resolution", "aspect_ratio"};
  return k;
}

// Runs the two halves back to back. A gen_method in the map is neither read nor checked, so image
// data can be read as a frames record at the loss of that one field.
SoraFramesPostData SoraFramesPostData::fromJson(const QJsonObject& o) {
  SoraFramesPostData r;
  readBeforeMethod(r, o);
  readAfterMethod(r, o);
  return r;
}

QJsonObject SoraFramesPostData::toJson() const { return sharedJson(*this); }

const QStringList& SoraFramesPostData::keys() {
  static const QStringList k{"image_num",   "image_url", "image_url2", "image_size",
                             "image_size2", "prompt",    "model_id",   "sound",
                             "duration",    "resolution", "aspect_ratio"};
  return k;
}

// The gen_method read has to stay between the two halves: if gen_method and model_id both have the
// wrong type, the error must name gen_method, which comes first on the wire.
SoraImagePostData SoraImagePostData::fromJson(const QJsonObject& o) {
  SoraImagePostData r;
  readBeforeMethod(r, o);
  r.gen_method = json::text(o, QStringLiteral("gen_method"));
  readAfterMethod(r, o);
  return r;
}

// Adds gen_method to the shared fields even when it is empty, so the key is present for an image
// record and absent for a frames record.
QJsonObject SoraImagePostData::toJson() const {
  QJsonObject o = sharedJson(*this);
  o.insert(QStringLiteral("gen_method"), gen_method);
  return o;
}

const QStringList& SoraImagePostData::keys() {
  static const QStringList k{"image_num", "image_url",  "image_url2", "image_size",
                             "image_size2", "prompt",   "gen_method", "model_id",
                             "sound",     "duration",   "resolution", "aspect_ratio"};
  return k;
}

// Picture fields and type in the map are ignored, not rejected.
SoraTextPostData SoraTextPostData::fromJson(const QJsonObject& o) {
  SoraTextPostData r;
  r.prompt = json::text(o, QStringLiteral("prompt"));
  r.model_id = json::text(o, QStringLiteral("model_id"));
  r.sound = readArgument(o, QStringLiteral("sound"));
  r.duration = readArgument(o, QStringLiteral("duration"));
  r.resolution = readArgument(o, QStringLiteral("resolution"));
  r.aspect_ratio = readArgument(o, QStringLiteral("aspect_ratio"));
  return r;
}

QJsonObject SoraTextPostData::toJson() const {
  QJsonObject o{{QStringLiteral("prompt"), prompt}, {QStringLiteral("model_id"), model_id}};
  if (sound) o.insert(QStringLiteral("sound"), *sound);
  if (duration) o.insert(QStringLiteral("duration"), *duration);
  if (resolution) o.insert(QStringLiteral("resolution"), *resolution);
  if (aspect_ratio) o.insert(QStringLiteral("aspect_ratio"), *aspect_ratio);
  return o;
}

const QStringList& SoraTextPostData::keys() {
  static const QStringList k{"prompt", "model_id", "sound", "duration", "resolution", "aspect_ratio"};
  return k;
}

// Fills the struct by position, so this order must match the field declarations. The last four
// share one type: swapping duration and resolution in the struct would still compile and silently
// exchange their values. The type and picture fields of the common record are dropped.
SoraTextPostData SoraTextPostData::fromCommon(const SoraCommonPostData& c) {
  return SoraTextPostData{c.prompt, c.model_id, c.sound, c.duration, c.resolution, c.aspect_ratio};
}

// Leaves type and the picture fields empty, so a common record that had them set does not get them
// back after a trip through fromCommon. Unset arguments stay unset.
SoraCommonPostData SoraTextPostData::toCommon() const {
  SoraCommonPostData c;
  c.prompt = prompt;
  c.model_id = model_id;
  c.sound = sound;
  c.duration = duration;
  c.resolution = resolution;
  c.aspect_ratio = aspect_ratio;
  return c;
}
