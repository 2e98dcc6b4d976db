#pragma once
// A Xingtu promotion task as the back end relays it, and the clean-up every task that
// arrives gets: labels from the brand and payment texts when it has none, its period's days
// as "yyyy-MM-dd".

#include <QtCore/QJsonObject>
#include <QtCore/QList>
#include <QtCore/QMetaType>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <memory>

#include "app/core/obs.h"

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

// One option of a task-list filter. The option chips and the field's selection share it, so
// its on flag is one.
struct XingtuFilterOption {
  QString name;
  QString value;
  QString defaultOn = QStringLiteral("0");  // "default": "1" switches it on when the filters arrive
  Obs<bool> on{false};

  static std::shared_ptr<XingtuFilterOption> fromJson(const QJsonObject& o);
  QJsonObject toJson() const;  // {name, value, default}
};
using XingtuFilterOptionPtr = std::shared_ptr<XingtuFilterOption>;

// One filter of the task list: "radio" holds one choice; any other type collects several
// ("checkbox"; other types have no reset and confirm buttons on their panel).
struct XingtuFilterField {
  QString name;
  QString field;
  QString type;
  bool open = false;  // its option panel shows
  QList<XingtuFilterOptionPtr> selected;  // in the order chosen
  QList<XingtuFilterOptionPtr> choose;    // as offered

  bool isRadio() const { return type == QLatin1String("radio"); }
  bool isCheckbox() const { return type == QLatin1String("checkbox"); }
  // `selected` and `choose` that are no lists, or hold no maps, raise JsonTypeError.
  static std::shared_ptr<XingtuFilterField> fromJson(const QJsonObject& o);
  QJsonObject toJson() const;
};
using XingtuFilterFieldPtr = std::shared_ptr<XingtuFilterField>;

Q_DECLARE_METATYPE(XingtuTask)
