#pragma once
// The records the writing tools share: a form field as the back end describes it, a tool answer
// as the history keeps it, and a finished answer as the answer view hands it to its owner.

#include <QtCore/QJsonObject>
#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QMetaType>
#include <QtCore/QPair>
#include <QtCore/QString>

// One field of a tool's form. `options` maps the label shown to the value sent; an `options`
// that arrives as anything but a map counts as none.
struct ToolFormItem {
  static constexpr int kDefaultMaxLength = 510;

  QString item_id;
  QString type;  // "input", "text", "radio" or "select"; others are not shown
  QString name;
  QString placeholder;
  QString default_value;
  QList<QPair<QString, QString>> options;  // (label, value)
  QString max_length = QStringLiteral("0");

  // A wrong-typed text raises JsonTypeError; `options` of the wrong kind is read as none.
  static ToolFormItem fromJson(const QJsonObject& o);
  // "0" and anything that is no positive whole number allow kDefaultMaxLength characters.
  int maxLength() const;
};

// One tool answer of the user's history, also the record of a generation about to start.
struct ToolHistoryItem {
  // {item_id, name, value}; a form page's own record adds `label`, the chosen option's text,
  // which the summary shows in place of the value sent.
  using FormEntry = QMap<QString, QString>;
  static QString shownValue(const FormEntry& entry);

  QString log_id;
  QString tool_id;
  QString title;
  QString icon;
  QString short_answer;
  QString answer;
  QString create_time;
  QString answer_length;
  QString is_again = QStringLiteral("1");
  QList<FormEntry> form_info;

  // Missing or null keys give the defaults; a value of the wrong type raises JsonTypeError.
  static ToolHistoryItem fromJson(const QJsonObject& o);
  QJsonObject toJson() const;
  bool operator==(const ToolHistoryItem&) const = default;
};
Q_DECLARE_METATYPE(ToolHistoryItem)

// The finished answer of one generation. Nothing stores it.
struct ToolMessage {
  qint64 id = 0;
  qint64 app_id = 0;
  qint64 remote_id = 0;
  QString msg;
  QString type;  // the answer type: "" or "text", "image"
  QString extra;
  qint64 time = 0;
  qint64 status = 0;

  QJsonObject toMap() const;
  // A tool id as `app_id`: a decimal whole number, else 0.
  static qint64 appIdOf(const QString& toolId);
};
