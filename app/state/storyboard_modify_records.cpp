/*
 * Reads and writes the shots of a finished storyboard and the settings of its next render. Field
 * lists given as macros drive the plain text records, while a shot is assembled by hand around its
 * nested candidates. A wrong kind in a candidate list or selection throws, so no partly read shot
 * is returned.
 */
#include "app/state/storyboard_modify_records.h"

#include <QtCore/QJsonArray>

#include "app/core/json.h"

#define SB_MOD_REPAINT_FIELDS(X) \
  X(detail_id) X(repaint_id) X(painting_url) X(painting_status) X(painting_url_check) X(is_select) X(repaint_name) X(width) X(height)
TAVRIN_JSON_TEXT_RECORD(FootageRepaint, SB_MOD_REPAINT_FIELDS)

#define SB_MOD_FOOTAGE_TEXTS(X) \
  X(detail_id) X(works_id) X(text) X(text_index) X(prompt) X(painting_url) X(status) X(is_delete)

Footage Footage::fromJson(const QJsonObject& o) {
  // The new shot already holds an empty selected candidate and "0" sizes from its member defaults;
  // the reads below replace them.
  Footage r;
  SB_MOD_FOOTAGE_TEXTS(TAVRIN_JSON_READ_TEXT)
  r.is_modify = json::text(o, QStringLiteral("is_modify"), QStringLiteral("0"));
  r.width = json::text(o, QStringLiteral("width"));
  r.height = json::text(o, QStringLiteral("height"));
  for (const QJsonValue& item : json::array(o, QStringLiteral("paint_list"))) {
    if (!item.isObject()) throw JsonTypeError(QStringLiteral("paint_list"), "map", item);
    r.paint_list.append(FootageRepaint::fromJson(item.toObject()));
  }
  const QJsonValue selected = o.value(QStringLiteral("paint_selected"));
  if (selected.isUndefined() || selected.isNull()) {
    // Without this reset the default empty candidate would remain and look like a real selection.
    r.paint_selected.reset();
  } else {
    if (!selected.isObject()) throw JsonTypeError(QStringLiteral("paint_selected"), "map", selected);
    r.paint_selected = FootageRepaint::fromJson(selected.toObject());
  }
  return r;
}

QJsonObject Footage::toJson() const {
  QJsonObject o;
  SB_MOD_FOOTAGE_TEXTS(TAVRIN_JSON_WRITE_TEXT)
  o.insert(QStringLiteral("is_modify"), is_modify);
  o.insert(QStringLiteral("width"), width);
  o.insert(QStringLiteral("height"), height);
  QJsonArray list;
  for (const FootageRepaint& p : paint_list) list.append(p.toJson());
  o.insert(QStringLiteral("paint_list"), list);
  // No selection is written as null, which fromJson reads back as none.
  o.insert(QStringLiteral("paint_selected"), paint_selected ? QJsonValue(paint_selected->toJson()) : QJsonValue());
  return o;
}

#define SB_MOD_POST_FIELDS(X) \
  X(works_id) X(title) X(bgm_id) X(bgm_volumex) X(size_id) X(title_params) X(subtitle_params) X(type) X(from)
TAVRIN_JSON_TEXT_RECORD(AiVideoModifyPostData, SB_MOD_POST_FIELDS)

#define SB_MOD_ORDERED_TEXT(f) w.text(QStringLiteral(#f), f);
QString AiVideoModifyPostData::toText() const {
  // Keys follow SB_MOD_POST_FIELDS, so reordering that list changes this text.
  json::OrderedMap w;
  SB_MOD_POST_FIELDS(SB_MOD_ORDERED_TEXT)
  return w.toText();
}
