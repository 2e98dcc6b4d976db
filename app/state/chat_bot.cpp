#include "app/state/chat_bot.h"

#include <QtCore/QJsonValue>

#include "app/core/json.h"

namespace {

// Null and absent values read as ""; any other kind raises JsonTypeError, so the bots list
// can skip the bot and log why.
QString textOf(const QJsonObject& o, const char* key) { return json::text(o, QLatin1String(key)); }

}  // namespace

ChatBot ChatBot::fromJson(const QJsonObject& o) {
  ChatBot b;
  b.bot_id = textOf(o, "bot_id");
  b.icon = textOf(o, "icon");
  b.title = textOf(o, "title");
  b.max_length = textOf(o, "max_length");
  b.placeholder = textOf(o, "placeholder");
  b.desc = textOf(o, "desc");
  b.show_prompt = textOf(o, "show_prompt");
  b.background_color = textOf(o, "background_color");
  return b;
}

QJsonObject ChatBot::toJson() const {
  return QJsonObject{{QStringLiteral("bot_id"), bot_id},
                     {QStringLiteral("icon"), icon},
                     {QStringLiteral("title"), title},
                     {QStringLiteral("max_length"), max_length},
                     {QStringLiteral("placeholder"), placeholder},
                     {QStringLiteral("desc"), desc},
                     {QStringLiteral("show_prompt"), show_prompt},
                     {QStringLiteral("background_color"), background_color}};
}
