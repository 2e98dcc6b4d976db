#pragma once
// A Xingtu promotion task as the back end relays it, and the clean-up every task that
// arrives gets: labels from the brand and payment texts when it has none, its period's days
// as "yyyy-MM-dd".

#include <QtCore/QJsonObject>
#include <QtCore/QMetaType>
#include <QtCore/QString>
#include <QtCore/QStringList>

struct XingtuTask {
  QString xiaoshuo_id;
  QString xiaoshuo_name;
  QString demand_icon;
  QString expiration_time;
  QString expiration_time_end;
  QStringList labels;
  QString brand;
  QString pay_type_text;
  QString commission_rate_text;
  QString account_divide_day_text;
  QString xiaoshuo_content;
  QString xiaoshuo_rules;  // JSON text of [{name, content}]
  QString xiaoshuo_status = QStringLiteral("1");  // "2": ended
  QString task_url;

  // A present value of another type (a numeric id, labels that are no list of texts) raises
  // JsonTypeError for the whole task.
  static XingtuTask fromJson(const QJsonObject& o);
  QJsonObject toJson() const;
  bool isEnded() const { return xiaoshuo_status == QLatin1String("2"); }
  bool operator==(const XingtuTask&) const = default;
};

// The date of an ISO 8601 date or date-time text as "yyyy-MM-dd"; "" for a text in no such
// form.
QString formatDateYmd(const QString& text);

// In place: empty labels become [brand, pay_type_text] (each when not empty); the period's
// two days are written by formatDateYmd (empty ones stay empty).
void normalizeXingtuTask(XingtuTask& task);

Q_DECLARE_METATYPE(XingtuTask)
