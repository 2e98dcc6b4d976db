#pragma once
// The bot record every chat screen carries; its map form travels as the route argument
// bot_info. Every text is empty by default and when absent or null in a map; a value of
// another kind raises JsonTypeError.

#include <QtCore/QJsonObject>
#include <QtCore/QString>

struct ChatBot {
  QString bot_id;
  QString icon;
  QString title;
  QString max_length;
  QString placeholder;
  QString desc;
  QString show_prompt;
  QString background_color;

  static ChatBot fromJson(const QJsonObject& o);
  QJsonObject toJson() const;
  bool operator==(const ChatBot&) const = default;
};
