/*
 * Converts the Xingtu tasks and their filter fields between JSON and records, and prepares a
 * task's labels and dates for display. Reading is strict: a wrong-typed list, or a wrong element
 * inside one, throws and abandons the whole record, while missing lists become empty. fromJson
 * keeps dates and labels as sent; normalizeXingtuTask is a separate step that the caller runs on
 * the finished record, changing it in place.
 */
#include "app/state/xingtu_records.h"

#include <QtCore/QDateTime>
#include <QtCore/QJsonArray>

#include "app/core/date_parse.h"
#include "app/core/json.h"
#include "app/state/xingtu_state.h"

namespace {

// An absent list and an empty one give the same result, which normalizeXingtuTask later takes as
// its cue to build labels from other fields.
QStringList readLabels(const QJsonObject& o) {
  const QJsonValue v = o.value(QStringLiteral("labels"));
  if (v.isUndefined() || v.isNull()) return {};
  if (!v.isArray()) throw JsonTypeError(QStringLiteral("labels"), "list", v);
  QStringList labels;
  for (const QJsonValue& item : v.toArray()) {
    if (!item.isString()) throw JsonTypeError(QStringLiteral("labels[]"), "text", item);
    labels << item.toString();
  }
  return labels;
}

// Errors about the list itself carry the plain key, and errors about an element carry the key with
// "[]", so "choose[]" points at a bad entry within choose.
QList<XingtuFilterOptionPtr> readOptions(const QJsonObject& o, const QString& key) {
  const QJsonValue v = o.value(key);
  if (v.isUndefined() || v.isNull()) return {};
  if (!v.isArray()) throw JsonTypeError(key, "list", v);
  QList<XingtuFilterOptionPtr> options;
  for (const QJsonValue& item : v.toArray()) {
    if (!item.isObject()) throw JsonTypeError(key + QStringLiteral("[]"), "map", item);
    options << XingtuFilterOption::fromJson(item.toObject());
  }
  return options;
}

QJsonArray writeOptions(const QList<XingtuFilterOptionPtr>& options) {
  QJsonArray out;
  // Each pointer is dereferenced unchecked, so the list must not hold null options.
  for (const XingtuFilterOptionPtr& option : options) out.append(option->toJson());
  return out;
}

}  // namespace

std::shared_ptr<XingtuFilterOption> XingtuFilterOption::fromJson(const QJsonObject& o) {
  auto option = std::make_shared<XingtuFilterOption>();
  option->name = json::text(o, QStringLiteral("name"));
  option->value = json::text(o, QStringLiteral("value"));
  // The member cannot share its JSON key's name because `default` is a C++ keyword. toJson has to
  // use the same key, or the flag would be lost on the way back.
  option->defaultOn = json::text(o, QStringLiteral("default"), QStringLiteral("0"));
  return option;
}

QJsonObject XingtuFilterOption::toJson() const {
  return QJsonObject{{QStringLiteral("name"), name}, {QStringLiteral("value"), value}, {QStringLiteral("default"), defaultOn}};
}

std::shared_ptr<XingtuFilterField> XingtuFilterField::fromJson(const QJsonObject& o) {
  auto field = std::make_shared<XingtuFilterField>();
  field->name = json::text(o, QStringLiteral("name"));
  field->field = json::text(o, QStringLiteral("field"));
  field->type = json::text(o, QStringLiteral("type"));
  // Both lists create their own objects, so an option sent under selected and choose becomes two
  // separate instances. Changing one does not change the other, and matching them means comparing
  // contents, not pointers.
  field->selected = readOptions(o, QStringLiteral("selected"));
  field->choose = readOptions(o, QStringLiteral("choose"));
  return field;
}

QJsonObject XingtuFilterField::toJson() const {
  return QJsonObject{{QStringLiteral("name"), name},
                     {QStringLiteral("field"), field},
                     {QStringLiteral("type"), type},
                     {QStringLiteral("selected"), writeOptions(selected)},
                     {QStringLiteral("choose"), writeOptions(choose)}};
}

XingtuTask XingtuTask::fromJson(const QJsonObject& o) {
  XingtuTask t;
  t.xiaoshuo_id = json::text(o, QStringLiteral("xiaoshuo_id"));
  t.xiaoshuo_name = json::text(o, QStringLiteral("xiaoshuo_name"));
  t.demand_icon = json::text(o, QStringLiteral("demand_icon"));
  t.expiration_time = json::text(o, QStringLiteral("expiration_time"));
  t.expiration_time_end = json::text(o, QStringLiteral("expiration_time_end"));
  t.labels = readLabels(o);
  t.brand = json::text(o, QStringLiteral("brand"));
  t.pay_type_text = json::text(o, QStringLiteral("pay_type_text"));
  t.commission_rate_text = json::text(o, QStringLiteral("commission_rate_text"));
  t.account_divide_day_text = json::text(o, QStringLiteral("account_divide_day_text"));
  t.xiaoshuo_content = json::text(o, QStringLiteral("xiaoshuo_content"));
  t.xiaoshuo_rules = json::text(o, QStringLiteral("xiaoshuo_rules"));
  // The one field of the task with a default of its own: a task sent without a status reads as
  // "1", not as empty text.
  t.xiaoshuo_status = json::text(o, QStringLiteral("xiaoshuo_status"), QStringLiteral("1"));
  t.task_url = json::text(o, QStringLiteral("task_url"));
  return t;
}

QJsonObject XingtuTask::toJson() const {
  QJsonObject o;
  o.insert(QStringLiteral("xiaoshuo_id"), xiaoshuo_id);
  o.insert(QStringLiteral("xiaoshuo_name"), xiaoshuo_name);
  o.insert(QStringLiteral("demand_icon"), demand_icon);
  o.insert(QStringLiteral("expiration_time"), expiration_time);
  o.insert(QStringLiteral("expiration_time_end"), expiration_time_end);
  // After normalizeXingtuTask has run, this writes the filled-in labels and the shortened dates,
  // not what was originally received.
  o.insert(QStringLiteral("labels"), QJsonArray::fromStringList(labels));
  o.insert(QStringLiteral("brand"), brand);
  o.insert(QStringLiteral("pay_type_text"), pay_type_text);
  o.insert(QStringLiteral("commission_rate_text"), commission_rate_text);
  o.insert(QStringLiteral("account_divide_day_text"), account_divide_day_text);
  o.insert(QStringLiteral("xiaoshuo_content"), xiaoshuo_content);
  o.insert(QStringLiteral("xiaoshuo_rules"), xiaoshuo_rules);
  o.insert(QStringLiteral("xiaoshuo_status"), xiaoshuo_status);
  o.insert(QStringLiteral("task_url"), task_url);
  return o;
}

// Drops the time of day and pads with zeros, so 5 March 2024 at 14:30 becomes "2024-03-05". Text
// that cannot be parsed gives an empty string, not the original text.
QString formatDateYmd(const QString& text) {
  const std::optional<QDateTime> date = tryParseDate(text);
  if (!date) return QString();
  const QDate d = date->date();
  return QString::asprintf("%04d-%02d-%02d", d.year(), d.month(), d.day());
}

void normalizeXingtuTask(XingtuTask& task) {
  // Labels that were sent are left alone. Otherwise the brand comes first, then the pay type, and
  // empty ones are left out: an empty brand with pay type "CPS" gives just ["CPS"].
  if (task.labels.isEmpty()) {
    if (!task.brand.isEmpty()) task.labels << task.brand;
    if (!task.pay_type_text.isEmpty()) task.labels << task.pay_type_text;
  }
  // An unreadable date is replaced by empty text, so afterwards it looks the same as a date that
  // was never sent.
  if (!task.expiration_time.isEmpty()) task.expiration_time = formatDateYmd(task.expiration_time);
  if (!task.expiration_time_end.isEmpty())
    task.expiration_time_end = formatDateYmd(task.expiration_time_end);
}

// The tag depends on the id alone: "7" gives "#super-xingtu-task-d:7", and equal ids share one
// tag.
QString xingtuDetailTag(const QString& xiaoshuoId) { return QStringLiteral("#super-xingtu-task-d:") + xiaoshuoId; }
