/*
 * Turns the chat's records into JSON and back, on top of a few small typed readers. Nested records
 * go through their own fromJson and toJson, from a session down to its messages and on to their
 * model and links. A value of the wrong kind throws JsonTypeError, which nothing here catches, so
 * one bad nested item abandons the whole record being read. The keys of each fromJson and toJson
 * pair must stay the same, or a field is lost on the way back. The stored chat settings, the
 * message order and the chat's clock reading are served from here too.
 */
#include "app/state/chat_records.h"

#include <QtCore/QJsonValue>
#include <cmath>

#include "app/core/clock.h"
#include "app/core/json.h"
#include "app/core/prefs.h"

namespace {

// A missing key and a key holding null count the same, so a field written as null reads back as if
// it had been left out.
bool chatAbsent(const QJsonValue& v) { return v.isUndefined() || v.isNull(); }

// A number made whole (fraction dropped); 0 when absent or null.
qint64 chatInt(const QJsonObject& o, const char* key) {
  const QJsonValue v = o.value(QLatin1String(key));
  if (chatAbsent(v)) return 0;
  // Text such as "5" is refused, not converted. Only a JSON number passes: 2.9 becomes 2 and -2.9
  // becomes -2.
  if (!v.isDouble()) throw JsonTypeError(QLatin1String(key), "int", v);
  const double d = v.toDouble();
  // Infinity and NaN have no whole part, and casting them to an integer is undefined in C++, so
  // they are turned away before the truncation.
  if (!std::isfinite(d)) throw JsonTypeError(QLatin1String(key), "int", v);
  return json::truncatedTo<qint64>(d);
}

QString chatText(const QJsonObject& o, const char* key) { return json::text(o, QLatin1String(key)); }

QStringList chatTextList(const QJsonObject& o, const char* key) {
  QStringList out;
  for (const QJsonValue& item : json::array(o, QLatin1String(key))) {
    // A null item throws as well, unlike a null field in chatInt; the list is taken whole and in
    // order or not at all.
    if (!item.isString()) throw JsonTypeError(QLatin1String(key), "text", item);
    out << item.toString();
  }
  return out;
}

QList<SearchLink> chatLinks(const QJsonObject& o, const char* key) {
  QList<SearchLink> out;
  for (const QJsonValue& item : json::array(o, QLatin1String(key))) {
    if (!item.isObject()) throw JsonTypeError(QLatin1String(key), "map", item);
    out << SearchLink::fromJson(item.toObject());
  }
  return out;
}

QJsonArray linksJson(const QList<SearchLink>& links) {
  QJsonArray a;
  for (const SearchLink& l : links) a.append(l.toJson());
  return a;
}

}  // namespace

// Each setting carries its fallback here, so a run with nothing stored gets voice and qa off,
// disposition 1, style 2 and voiceGender 0.
ChatSettings ChatSettings::read() {
  ChatSettings s;
  s.voice = prefs().getBool(QLatin1String(chat_keys::CHAT_SETTING_VOICE), false);
  s.qa = prefs().getBool(QLatin1String(chat_keys::CHAT_SETTING_QA), false);
  s.disposition = prefs().getInt(QLatin1String(chat_keys::CHAT_SETTING_DISPOSITION), 1);
  s.style = prefs().getInt(QLatin1String(chat_keys::CHAT_SETTING_STYLE), 2);
  s.voiceGender = prefs().getInt(QLatin1String(chat_keys::CHAT_SETTING_VOICE_GENDER), 0);
  return s;
}

SearchLink SearchLink::fromJson(const QJsonObject& o) {
  SearchLink l;
  l.index = chatInt(o, "index");
  l.url = chatText(o, "url");
  l.title = chatText(o, "title");
  return l;
}

QJsonObject SearchLink::toJson() const {
  return {{QStringLiteral("index"), index}, {QStringLiteral("url"), url}, {QStringLiteral("title"), title}};
}

StreamAnswer StreamAnswer::fromJson(const QJsonObject& o) {
  StreamAnswer a;
  a.answer = chatText(o, "answer");
  a.answer_type = chatText(o, "answer_type");
  a.question = chatText(o, "question");
  a.button = chatTextList(o, "button");
  a.search = chatLinks(o, "search");
  return a;
}

QJsonObject StreamAnswer::toJson() const {
  return {{QStringLiteral("answer"), answer},
          {QStringLiteral("answer_type"), answer_type},
          {QStringLiteral("question"), question},
          {QStringLiteral("button"), QJsonArray::fromStringList(button)},
          {QStringLiteral("search"), linksJson(search)}};
}

ChatModel ChatModel::fromJson(const QJsonObject& o) {
  ChatModel m;
  m.model_id = chatText(o, "model_id");
  m.icon = chatText(o, "icon");
  m.name = chatText(o, "name");
  m.desc = chatText(o, "desc");
  m.category_id = chatText(o, "category_id");
  m.category_label = chatText(o, "category_label");
  m.sort = chatInt(o, "sort");
  return m;
}

QJsonObject ChatModel::toJson() const {
  return {{QStringLiteral("model_id"), model_id},         {QStringLiteral("icon"), icon},
          {QStringLiteral("name"), name},                 {QStringLiteral("desc"), desc},
          {QStringLiteral("category_id"), category_id},   {QStringLiteral("category_label"), category_label},
          {QStringLiteral("sort"), sort}};
}

// Joins the text by hand to fix the key order, model_id first and sort last. QJsonObject keeps its
// keys sorted, so text made from toJson would begin with category_id. Each string value passes
// through the JSON writer, which adds the quotes and escapes; sort goes in as a bare number. A new
// field has to be added both here and in toJson.
QString ChatModel::toJsonText() const {
  auto quoted = [](const QString& s) { return QString::fromUtf8(json::compact(QJsonValue(s))); };
  return QStringLiteral("{\"model_id\":") + quoted(model_id) + QStringLiteral(",\"icon\":") + quoted(icon) +
         QStringLiteral(",\"name\":") + quoted(name) + QStringLiteral(",\"desc\":") + quoted(desc) +
         QStringLiteral(",\"category_id\":") + quoted(category_id) + QStringLiteral(",\"category_label\":") +
         quoted(category_label) + QStringLiteral(",\"sort\":") + QString::number(sort) + QLatin1Char('}');
}

// Fields left out become 0, so {"speech":1} gives speech 1 and 0 for the other three.
ChatConfig ChatConfig::fromJson(const QJsonObject& o) {
  ChatConfig c;
  c.issues = chatInt(o, "issues");
  c.reply_character = chatInt(o, "reply_character");
  c.reply_style = chatInt(o, "reply_style");
  c.speech = chatInt(o, "speech");
  return c;
}

QJsonObject ChatConfig::toJson() const {
  return {{QStringLiteral("issues"), issues},
          {QStringLiteral("reply_character"), reply_character},
          {QStringLiteral("reply_style"), reply_style},
          {QStringLiteral("speech"), speech}};
}

ChatMessage ChatMessage::fromJson(const QJsonObject& o) {
  ChatMessage m;
  m.id = chatInt(o, "id");
  m.cid = chatInt(o, "cid");
  m.request_id = chatText(o, "request_id");
  m.msg = chatText(o, "msg");
  m.msg_type = chatText(o, "msg_type");
  const QJsonValue model = o.value(QStringLiteral("model_info"));
  // Without a model the optional stays empty, which is different from a model whose fields are all
  // blank: toJson writes the first as null and the second as an object.
  if (!chatAbsent(model)) m.model_info = ChatModel::fromJson(json::object(o, QStringLiteral("model_info")));
  m.button = chatTextList(o, "button");
  m.search = chatLinks(o, "search");
  m.create_time = chatInt(o, "create_time");
  m.status = chatInt(o, "status");
  m.speek = chatInt(o, "speek");
  m.msg_height = json::number(o, QStringLiteral("msg_height"), 0.0);
  // toJson does not write displayText, so a message read back has to fill it from msg.
  m.displayText->set(m.msg);
  return m;
}

QJsonObject ChatMessage::toJson() const {
  QJsonObject o;
  o.insert(QStringLiteral("id"), id);
  o.insert(QStringLiteral("cid"), cid);
  o.insert(QStringLiteral("request_id"), request_id);
  o.insert(QStringLiteral("msg"), msg);
  o.insert(QStringLiteral("msg_type"), msg_type);
  // Both branches are wrapped in QJsonValue because the conditional needs one common type.
  o.insert(QStringLiteral("model_info"), model_info ? QJsonValue(model_info->toJson()) : QJsonValue(QJsonValue::Null));
  o.insert(QStringLiteral("button"), QJsonArray::fromStringList(button));
  o.insert(QStringLiteral("search"), linksJson(search));
  o.insert(QStringLiteral("create_time"), create_time);
  o.insert(QStringLiteral("status"), status);
  o.insert(QStringLiteral("speek"), speek);
  o.insert(QStringLiteral("msg_height"), double(msg_height));
  return o;
}

ChatSession ChatSession::fromJson(const QJsonObject& o) {
  ChatSession s;
  s.id = chatInt(o, "id");
  s.bot = chatText(o, "bot");
  s.request_id = chatText(o, "request_id");
  s.type = chatText(o, "type");
  // Messages keep the order of the array. Their cid comes from their own object and is not matched
  // against the session's id.
  for (const QJsonValue& item : json::array(o, QStringLiteral("msg_List"))) {
    if (!item.isObject()) throw JsonTypeError(QStringLiteral("msg_List"), "map", item);
    s.msg_List << ChatMessage::fromJson(item.toObject());
  }
  s.create_time = chatInt(o, "create_time");
  s.status = chatInt(o, "status");
  return s;
}

QJsonObject ChatSession::toJson() const {
  QJsonArray messages;
  for (const ChatMessage& m : msg_List) messages.append(m.toJson());
  return {{QStringLiteral("id"), id},
          {QStringLiteral("bot"), bot},
          {QStringLiteral("request_id"), request_id},
          {QStringLiteral("type"), type},
          {QStringLiteral("msg_List"), messages},
          {QStringLiteral("create_time"), create_time},
          {QStringLiteral("status"), status}};
}

ExampleQuestion ExampleQuestion::fromJson(const QJsonObject& o) {
  ExampleQuestion q;
  q.question_id = chatText(o, "question_id");
  q.show_question = chatText(o, "show_question");
  q.question = chatText(o, "question");
  q.image = chatText(o, "image");
  return q;
}

QJsonObject ExampleQuestion::toJson() const {
  return {{QStringLiteral("question_id"), question_id},
          {QStringLiteral("show_question"), show_question},
          {QStringLiteral("question"), question},
          {QStringLiteral("image"), image}};
}

// Makes one group per key of the map. QJsonObject iterates in sorted key order, so {"b":[],"a":[]}
// gives group a and then b, whatever the order in the received text. An empty array still yields a
// group, with no questions.
QList<QuestionGroup> QuestionGroup::listFromJson(const QJsonObject& map) {
  QList<QuestionGroup> groups;
  for (auto it = map.begin(); it != map.end(); ++it) {
    if (!it.value().isArray()) throw JsonTypeError(it.key(), "list", it.value());
    QuestionGroup group;
    group.name = it.key();
    for (const QJsonValue& item : it.value().toArray()) {
      if (!item.isObject()) throw JsonTypeError(it.key(), "map", item);
      group.questions << ExampleQuestion::fromJson(item.toObject());
    }
    groups << group;
  }
  return groups;
}

// Orders by the model's sort, lowest first, and a message without a model counts as 0, so it comes
// before one with sort 1. The comparison must stay strict: equal values give false both ways, as
// the standard sorts require. Messages that tie keep their order only under a stable sort.
bool compareMessagesBySort(const ChatMessage& a, const ChatMessage& b) {
  const qint64 sa = a.model_info ? a.model_info->sort : 0;
  const qint64 sb = b.model_info ? b.model_info->sort : 0;
  return sa < sb;
}

qint64 chatNowMs() { return appClock().wallMs(); }
