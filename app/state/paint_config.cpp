/*
 * Reads and writes the painting configuration and the bodies of the two painting requests. Records
 * made only of text come from field lists, where each name is both the member and the JSON key.
 * The image-to-image body is written out by hand because it also carries a list of numbers.
 * readPaintRecords builds on these readers and gives up the whole list at the first bad entry.
 */
#include "app/state/paint_config.h"

#include <QtCore/QJsonArray>

#include "app/core/json.h"

#define TAVRIN_MODEL_FIELDS(X) X(model) X(name) X(desc) X(credits_type) X(provider)
#define TAVRIN_SIZE_FIELDS(X) X(size_id) X(proportion)
#define TAVRIN_EXAMPLE_FIELDS(X) X(show_prompt) X(prompt)
#define TAVRIN_STYLE_FIELDS(X) X(style_id) X(title) X(cover_url)
#define TAVRIN_T2I_FIELDS(X) X(prompt) X(style_id) X(size_id) X(model)

TAVRIN_JSON_TEXT_RECORD(PaintModel, TAVRIN_MODEL_FIELDS)
TAVRIN_JSON_TEXT_RECORD(PaintSize, TAVRIN_SIZE_FIELDS)
TAVRIN_JSON_TEXT_RECORD(PaintPromptExample, TAVRIN_EXAMPLE_FIELDS)
TAVRIN_JSON_TEXT_RECORD(PaintStyle, TAVRIN_STYLE_FIELDS)
TAVRIN_JSON_TEXT_RECORD(PaintText2ImagePostData, TAVRIN_T2I_FIELDS)

PaintImage2ImagePostData PaintImage2ImagePostData::fromJson(const QJsonObject& o) {
  PaintImage2ImagePostData r;
  r.prompt = json::text(o, QStringLiteral("prompt"));
  r.size_id = json::text(o, QStringLiteral("size_id"));
  r.model = json::text(o, QStringLiteral("model"));
  r.image_url = json::text(o, QStringLiteral("image_url"));
  const QJsonValue sizes = o.value(QStringLiteral("image_size"));
  // A missing or null list leaves image_size empty; any other kind that is not an array raises.
  if (sizes.isArray()) {
    for (const QJsonValue& v : sizes.toArray()) {
      if (!v.isDouble()) throw JsonTypeError(QStringLiteral("image_size"), "number", v);
      // The fraction is dropped, so 1024.7 becomes 1024.
      r.image_size.append(json::truncatedTo<qint64>(v.toDouble()));
    }
  } else if (!sizes.isUndefined() && !sizes.isNull()) {
    throw JsonTypeError(QStringLiteral("image_size"), "list", sizes);
  }
  return r;
}

QJsonObject PaintImage2ImagePostData::toJson() const {
  QJsonObject o;
  o.insert(QStringLiteral("prompt"), prompt);
  o.insert(QStringLiteral("size_id"), size_id);
  o.insert(QStringLiteral("model"), model);
  o.insert(QStringLiteral("image_url"), image_url);
  // The array is written even when empty, so the key is present in every body.
  QJsonArray sizes;
  for (qint64 v : image_size) sizes.append(v);
  o.insert(QStringLiteral("image_size"), sizes);
  return o;
}

template <class Record>
QList<Record> readPaintRecords(const QJsonArray& list) {
  QList<Record> out;
  for (const QJsonValue& v : list) {
    if (!v.isObject()) throw JsonTypeError(QStringLiteral("entry"), "object", v);
    out.append(Record::fromJson(v.toObject()));
  }
  return out;
}

// The template's body is in this file, so other files can link only the record types instantiated
// here; a new record type needs its own line.
template QList<PaintModel> readPaintRecords(const QJsonArray&);
template QList<PaintSize> readPaintRecords(const QJsonArray&);
template QList<PaintPromptExample> readPaintRecords(const QJsonArray&);
template QList<PaintStyle> readPaintRecords(const QJsonArray&);
