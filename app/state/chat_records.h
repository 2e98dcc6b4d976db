#pragma once
// The chat's records: a session (one question, or the answers to it), its messages, the
// answer models a bot offers and the bot's reply settings; the payload that ends a streamed
// answer and the search links it cites (the tools share these two); the chat's settings keys.
//
// Reading maps: a missing or null key gives the field's default; a present value of the
// wrong kind (a text where a number is due) raises JsonTypeError, which every caller that
// reads stored or received maps catches. Whole-number fields drop a fraction.

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <memory>
#include <optional>

#include "app/core/obs.h"

// Settings keys of the chat, with what a read gives when absent.
namespace chat_keys {
inline constexpr const char* CHAT_SETTING_VOICE = "CHAT_SETTING_VOICE";              // bool, false
inline constexpr const char* CHAT_SETTING_QA = "CHAT_SETTING_QA";                    // bool, false
inline constexpr const char* CHAT_SETTING_DISPOSITION = "CHAT_SETTING_DISPOSITION";  // int, 1
inline constexpr const char* CHAT_SETTING_STYLE = "CHAT_SETTING_STYLE";              // int, 2
inline constexpr const char* CHAT_SETTING_VOICE_GENDER = "CHAT_SETTING_VOICE_GENDER";  // int, 0
inline constexpr const char* CHAT_SETTING_CONFIG = "CHAT_SETTING_CONFIG";  // JSON of a ChatConfig
inline constexpr const char* CHAT_SETTING_MODEL = "CHAT_SETTING_MODEL";    // JSON list of ChatModel
inline constexpr const char* SETTING_LANGUAGE = "SETTING_LANGUAGE";        // text, ""
// JSON map bot_id -> base64 of the UTF-8 JSON of that bot's last example-question map.
inline constexpr const char* CHAT_CONFIG_QA = "CHAT_CONFIG_QA";
}  // namespace chat_keys

// The chat's settings as stored, each with its default when absent.
struct ChatSettings {
  bool voice = false;
  bool qa = false;
  qint64 disposition = 1;  // sent as reply_character
  qint64 style = 2;        // sent as reply_style
  qint64 voiceGender = 0;  // 0 the male voice, any other the female one
  static ChatSettings read();
};

// One search result an answer cites.
struct SearchLink {
  qint64 index = 0;
  QString url;
  QString title;
  static SearchLink fromJson(const QJsonObject& o);
  QJsonObject toJson() const;
  bool operator==(const SearchLink&) const = default;
};

// The payload that ends a streamed answer.
struct StreamAnswer {
  QString answer;
  QString answer_type;  // "" or "text" for text, "image" for a picture at `answer`
  QString question;
  QStringList button;
  QList<SearchLink> search;
  static StreamAnswer fromJson(const QJsonObject& o);
  QJsonObject toJson() const;
  bool operator==(const StreamAnswer&) const = default;
};

// An answer model, as the back end sends it and as the model list is stored.
struct ChatModel {
  QString model_id;
  QString icon;
  QString name;
  QString desc;
  QString category_id;
  QString category_label;
  qint64 sort = 0;  // position; a question sends sort + 1 as model_sort
  static ChatModel fromJson(const QJsonObject& o);
  QJsonObject toJson() const;
  // The compact JSON text of toJson() with its keys in field order, as stored in the history.
  QString toJsonText() const;
  bool operator==(const ChatModel&) const = default;
};

// The bot's reply settings.
struct ChatConfig {
  qint64 issues = 0;
  qint64 reply_character = 0;
  qint64 reply_style = 0;
  qint64 speech = 0;
  static ChatConfig fromJson(const QJsonObject& o);
  QJsonObject toJson() const;
  bool operator==(const ChatConfig&) const = default;
};

// One message of a session: a text, a picture or one model's answer.
struct ChatMessage {
  qint64 id = 0;   // row id once stored; before that -1 for an answer, 0 for a question's
  qint64 cid = 0;  // the owning session's id once stored; likewise -1 or 0 before
  QString request_id;
  QString msg;       // the text, the answer so far, or a picture's address
  QString msg_type;  // "" text, "image" a picture
  std::optional<ChatModel> model_info;
  QStringList button;
  QList<SearchLink> search;
  qint64 create_time = 0;  // ms since the epoch
  qint64 status = 0;       // -1 waiting, 1 text arriving, 2 streamed text complete, 0 final
  qint64 speek = 0;        // 1 while read aloud
  double msg_height = 0;   // measured height of the answer card
  // Mirrors msg while an answer streams, so the message view rebuilds alone; not in maps.
  // Copies of a message share it.
  std::shared_ptr<Obs<QString>> displayText = std::make_shared<Obs<QString>>();

  static ChatMessage fromJson(const QJsonObject& o);
  QJsonObject toJson() const;
};

// One entry of the conversation: a question ("user"; "system" shows like one) or the answers
// to it ("bot").
struct ChatSession {
  qint64 id = 0;  // row id once stored; -2 a user session, -1 a bot session not stored yet
  QString bot;
  QString request_id;  // kept in the map form; each message carries its own
  QString type;
  QList<ChatMessage> msg_List;
  qint64 create_time = 0;  // ms since the epoch
  qint64 status = 0;       // bot session: -1 while answers come, 1 a call's answer, 0 done

  static ChatSession fromJson(const QJsonObject& o);
  QJsonObject toJson() const;
};

// One example question a bot suggests; every text is "" when absent or null.
struct ExampleQuestion {
  QString question_id;
  QString show_question;
  QString question;
  QString image;
  static ExampleQuestion fromJson(const QJsonObject& o);
  QJsonObject toJson() const;
  bool operator==(const ExampleQuestion&) const = default;
};

// A named group of example questions, in the order received.
struct QuestionGroup {
  QString name;
  QList<ExampleQuestion> questions;
  // The groups of a reply's map (group name -> list of question maps), in the map's order;
  // raises JsonTypeError when a group is no list or a question no map.
  static QList<QuestionGroup> listFromJson(const QJsonObject& map);
  bool operator==(const QuestionGroup&) const = default;
};

// One entry of the share selection: a session and, for answers, the model whose answer shows.
struct ShareItem {
  std::shared_ptr<ChatSession> session;
  QString model_id;
};

// The order of the messages inside one session: ascending by the sort of each message's
// model, a message without a model counting as 0. Used with a stable sort, so equal sorts
// keep their order (a question's picture before its text).
bool compareMessagesBySort(const ChatMessage& a, const ChatMessage& b);

// Time stamps the chat sets: whole milliseconds since the epoch.
qint64 chatNowMs();
