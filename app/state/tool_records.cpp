/*
 * Turns JSON into the writing tools' records and back. The plain texts of a history answer run
 * through one macro list, so reading and writing stay in step; the repeat flag and the form rows
 * are handled by hand because they need their own default or a nested shape. Numbers stay text in
 * the records, and small helpers convert them on demand, falling back instead of failing.
 */
#include "app/state/tool_records.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonValue>

#include "app/core/json.h"

ToolFormItem ToolFormItem::fromJson(const QJsonObject& o) {
  ToolFormItem r;
  r.item_id = json::textLoose(o, QStringLiteral("item_id"));
  r.type = json::text(o, QStringLiteral("type"));
  r.name = json::text(o, QStringLiteral("name"));
  r.placeholder = json::text(o, QStringLiteral("placeholder"));
  r.default_value = json::textLoose(o, QStringLiteral("default_value"));
  r.max_length = json::textLoose(o, QStringLiteral("max_length"), QStringLiteral("0"));
  const QJsonValue options = o.value(QStringLiteral("options"));
  // QJsonObject iterates in key order, so the options end up sorted by label, not in the order
  // sent. An entry that is neither text nor number is dropped without an error.
  if (options.isObject()) {
    const QJsonObject map = options.toObject();
    for (auto it = map.begin(); it != map.end(); ++it) {
      if (it.value().isString() || it.value().isDouble())
        r.options.append({it.key(), it.value().isString() ? it.value().toString() : json::numberText(it.value().toDouble())});
    }
  }
  return r;
}

int ToolFormItem::maxLength() const {
  bool ok = false;
  // " 200 " gives 200, while "", "12.5", "-5" and "0" all end at 510.
  const int n = max_length.trimmed().toInt(&ok);
  return ok && n > 0 ? n : kDefaultMaxLength;
}

// A name added here needs a QString member of the same name, which is also its JSON key.
#define TAVRIN_TOOL_HISTORY_TEXTS(X) \
  X(log_id) X(tool_id) X(title) X(icon) X(short_answer) X(answer) X(create_time) X(answer_length)

ToolHistoryItem ToolHistoryItem::fromJson(const QJsonObject& o) {
  ToolHistoryItem r;
#define TAVRIN_TOOL_HISTORY_READ(f) r.f = json::textLoose(o, QStringLiteral(#f));
  TAVRIN_TOOL_HISTORY_TEXTS(TAVRIN_TOOL_HISTORY_READ)
#undef TAVRIN_TOOL_HISTORY_READ
  r.is_again = json::textLoose(o, QStringLiteral("is_again"), QStringLiteral("1"));
  for (const QJsonValue& v : json::array(o, QStringLiteral("form_info"))) {
    // One malformed row fails the whole record, since nothing here catches the error.
    if (!v.isObject()) throw JsonTypeError(QStringLiteral("form_info"), "map", v);
    const QJsonObject e = v.toObject();
    FormEntry entry;
    for (auto it = e.begin(); it != e.end(); ++it) {
      if (it.value().isNull()) continue;  // a null value counts as none
      entry.insert(it.key(), json::textLoose(e, it.key()));
    }
    r.form_info.append(entry);
  }
  return r;
}

QJsonObject ToolHistoryItem::toJson() const {
  QJsonObject o;
  TAVRIN_TOOL_HISTORY_TEXTS(TAVRIN_JSON_WRITE_TEXT)
  o.insert(QStringLiteral("is_again"), is_again);
  QJsonArray form;
  for (const FormEntry& e : form_info) {
    QJsonObject m;
    for (auto it = e.begin(); it != e.end(); ++it) m.insert(it.key(), it.value());
    form.append(m);
  }
  o.insert(QStringLiteral("form_info"), form);
  return o;
}

QJsonObject ToolMessage::toMap() const {
  return QJsonObject{{QStringLiteral("id"), id},         {QStringLiteral("app_id"), app_id},
                     {QStringLiteral("remote_id"), remote_id}, {QStringLiteral("msg"), msg},
                     {QStringLiteral("type"), type},     {QStringLiteral("extra"), extra},
                     {QStringLiteral("time"), time},     {QStringLiteral("status"), status}};
}

qint64 ToolMessage::appIdOf(const QString& toolId) {
  bool ok = false;
  const qint64 n = toolId.toLongLong(&ok, 10);
  return ok ? n : 0;
}

QString ToolHistoryItem::shownValue(const FormEntry& entry) {
  const QString label = entry.value(QStringLiteral("label"));
  // A missing label and an empty one are treated alike: both show the value.
  return label.isEmpty() ? entry.value(QStringLiteral("value")) : label;
}
