/*
 * Converts the template and submission records to and from JSON, driven by one field list per
 * record. A reading or writing macro is applied to each name in a list, so both directions cover
 * the same keys. The two template types share one reader.
 */
#include "app/state/lipsync_records.h"

#include "app/core/json.h"

// Each name serves as a member of the record, so a name added here needs a matching member in the
// header.
#define TAVRIN_TEMPLATE_FIELDS(X) X(template_id) X(title) X(cover_url) X(video_url) X(width) X(height)
#define TAVRIN_LIPSYNC_SUBMIT_FIELDS(X) X(video_url) X(image_url) X(template_id) X(from)
#define TAVRIN_CUSTOM_LIPSYNC_FIELDS(X) X(video_url) X(image_url) X(from)
#define TAVRIN_CUSTOM_DANCE_FIELDS(X) X(type) X(video_url) X(video_size) X(image_url) X(image_size)
#define TAVRIN_DANCE_SUBMIT_FIELDS(X) X(type) X(template_id) X(image_url) X(image_size)

void VideoTemplateTexts::readTexts(const QJsonObject& o) {
  VideoTemplateTexts& r = *this;
  TAVRIN_TEMPLATE_FIELDS(TAVRIN_JSON_READ_TEXT)
}

QJsonObject VideoTemplateTexts::toJson() const {
  QJsonObject o;
  TAVRIN_TEMPLATE_FIELDS(TAVRIN_JSON_WRITE_TEXT)
  return o;
}

LipSyncTemplate LipSyncTemplate::fromJson(const QJsonObject& o) {
  LipSyncTemplate t;
  t.readTexts(o);
  return t;
}

DanceTemplate DanceTemplate::fromJson(const QJsonObject& o) {
  DanceTemplate t;
  t.readTexts(o);
  return t;
}

DanceTemplate DanceTemplate::fromPageItem(const QJsonObject& o) {
  DanceTemplate t = fromJson(o);
  // Runs after the read because the tag is built from the id: "12" gives "show-template-12".
  t.heroTag = QStringLiteral("show-template-") + t.template_id;
  return t;
}

TAVRIN_JSON_TEXT_RECORD(LipSyncSubmit, TAVRIN_LIPSYNC_SUBMIT_FIELDS)
TAVRIN_JSON_TEXT_RECORD(CustomLipSyncSubmit, TAVRIN_CUSTOM_LIPSYNC_FIELDS)
TAVRIN_JSON_TEXT_RECORD(CustomDanceSubmit, TAVRIN_CUSTOM_DANCE_FIELDS)
TAVRIN_JSON_TEXT_RECORD(DanceTemplateSubmit, TAVRIN_DANCE_SUBMIT_FIELDS)
