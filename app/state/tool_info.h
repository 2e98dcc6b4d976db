#pragma once
// One writing tool of the tools collection, as the tools list, the tool search and the tool
// pages pass it around (`tool_info`). Every field is text.

#include <QtCore/QJsonObject>
#include <QtCore/QMetaType>
#include <QtCore/QString>
#include <QtCore/QStringList>

struct ToolInfo {
  QString index = QStringLiteral("0");
  QString tool_id;
  QString iconfont;
  QString font_family;
  QString title;
  QString description;
  QString use_account_count;
  QString icon;  // the card's picture; none when empty
  QString background_color;

  // Missing or null keys give the defaults; a value that is not text raises JsonTypeError.
  static ToolInfo fromJson(const QJsonObject& o);
  QJsonObject toJson() const;
  static const QStringList& keys();  // the nine keys, in the record's order
  bool operator==(const ToolInfo&) const = default;
};
Q_DECLARE_METATYPE(ToolInfo)
