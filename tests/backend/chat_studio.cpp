/*
 * Answers the chat requests of the local back end from fixed texts and from the canned model and
 * category lists. ChatStudio::answer() picks a handler by path and gives nullopt for a path it
 * does not know. For a streamed answer, cannedSend() builds a SendScript and sendReply() turns it
 * into an event stream; a test can pass a script of its own to the same function. No state is kept
 * between requests, so a reply depends on the request body and on what the canned lookup returns.
 */
#include "tests/backend/chat_studio.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtCore/QString>

namespace localbackend {

namespace {

// A QJsonValue of another type converts to an empty object or array, so a null or malformed list
// matches no id instead of failing.
bool listsModel(const QJsonValue& list, const QString& id) {
  for (const QJsonValue& m : list.toObject().value(QStringLiteral("model")).toArray())
    if (m.toObject().value(QStringLiteral("model_id")).toString() == id) return true;
  return false;
}

Reply useModel(const Request& r, const ChatStudio::Canned& canned) {
  const QJsonObject body = r.bodyObject();
  const QJsonValue first = body.value(QStringLiteral("model_id1"));
  const QJsonValue second = body.value(QStringLiteral("model_id2"));
  // A missing id is undefined, not a string, so both keys must be sent even without a second
  // model; a numeric 0 is refused too.
  if (!first.isString() || !second.isString()) return Reply::failure(10003, "参数错误");
  // This comes before the list lookup, which would refuse an unlisted "drop" instead of cutting
  // the connection.
  if (first.toString() == QLatin1String("drop") || second.toString() == QLatin1String("drop")) {
    Reply dropped = Reply::ok();
    dropped.drop = Reply::Drop::BeforeReply;
    return dropped;
  }
  const QJsonValue list = canned("/chatV2/modelList").value_or(QJsonValue());
  // "0" is accepted only as the second id; as the first it would have to be in the list.
  const bool known = listsModel(list, first.toString()) &&
                     (second.toString() == QLatin1String("0") || listsModel(list, second.toString()));
  if (!known) return Reply::failure(ChatStudio::kCodeModelRefused, "该模型暂不可用，请选择其他模型");
  return Reply::ok();
}

Reply chatConfig(const Request& r, const ChatStudio::Canned& canned) {
  const QString bot = r.bodyObject().value(QStringLiteral("bot_id")).toString();
  if (bot == QLatin1String("list-data")) return Reply::ok(QJsonArray());
  QJsonObject config{{"issues", 1}, {"reply_character", 1}, {"reply_style", 2}, {"speech", 0}};
  if (bot == QLatin1String("extra-keys")) {
    config.insert(QStringLiteral("theme"), QStringLiteral("dark"));
    config.insert(QStringLiteral("limit"), 20);
  }
  const QJsonArray all = canned("/chatV2/modelList").value_or(QJsonValue()).toObject().value(QStringLiteral("model")).toArray();
  QJsonArray models;
  const int count = bot == QLatin1String("one-model") ? 1 : 2;
  // The bound on all.size() covers a short or missing list: with one listed model, a bot that
  // should get two gets one.
  for (int i = 0; i < count && i < all.size(); ++i) models.append(all[i]);
  return Reply::ok(QJsonObject{{"config", config}, {"model", models}});
}

Reply exampleQuestions(const Request& r) {
  const QString bot = r.bodyObject().value(QStringLiteral("bot_id")).toString();
  // The list is otherwise an object keyed by group title; this bot gets an array under the same
  // key.
  if (bot == QLatin1String("list-data")) return Reply::ok(QJsonObject{{"list", QJsonArray{}}});
  auto question = [](const char* id, const char* show, const char* text) {
    return QJsonObject{{"question_id", id}, {"show_question", show}, {"question", text}, {"image", ""}};
  };
  const QJsonObject list{
      {"学习", QJsonArray{question("q1", "怎样高效记单词？", "请给我一个高效记英语单词的方法"),
                        question("q2", "解释相对论", "用通俗的话解释一下相对论")}},
      {"写作", QJsonArray{question("q3", "写一首春天的诗", "写一首关于春天的五言绝句")}}};
  return Reply::ok(QJsonObject{{"list", list}});
}

// The canned answers by model_sort: markdown with a code block and a table, or one that cites
// search results and offers the upgrade button.
ChatStudio::SendScript cannedSend(const Request& r) {
  ChatStudio::SendScript script;
  script.gapMs = 40;
  // toInteger() gives 0 for a missing or textual model_sort, so the text "2" ends in the markdown
  // answer, as does each number other than 2.
  const qint64 sort = r.bodyObject().value(QStringLiteral("model_sort")).toInteger();
  if (sort == 2) {
    script.pieces = {"根据搜索结果[1]，", "这个问题可以分三步看：\n\n", "1. 先看定义\n", "2. 再看例子[2]\n", "3. 最后总结。"};
    std::string text;
    // The final answer repeats the joined pieces, so the streamed and the finished text agree; [1]
    // and [2] in it match the index values of the search entries.
    for (const std::string& p : script.pieces) text += p;
    const QJsonArray search{QJsonObject{{"index", 1}, {"url", "https://example.com/a"}, {"title", "资料一"}},
                            QJsonObject{{"index", 2}, {"url", "https://example.com/b"}, {"title", "资料二"}}};
    script.finalData = ChatStudio::finalAnswer(text, QJsonArray{"upgrade_model"}, search);
    return script;
  }
  script.pieces = {"好的，下面是一个例子：\n\n", "```python\n", "print(\"你好\")\n", "```\n\n",
                   "| 名称 | 说明 |\n", "| --- | --- |\n", "| 甲 | 第一项 |\n"};
  // finalData stays null, which makes sendReply() join the pieces itself and leave button and
  // search empty.
  return script;
}

}  // namespace

// Lists the same seven paths that answer() handles; a path added to one belongs in the other too.
bool ChatStudio::isChatPath(const std::string& path) {
  return path == "/chatV2/config" || path == "/chatV2/send" || path == "/chatV2/stop" ||
         path == "/chatV2/exampleQuestion" || path == "/chat/clear" || path == "/chatV2/useModel" ||
         path == "/chat/list";
}

// A null or undefined button or search becomes an empty array, so a caller may leave either out.
QJsonObject ChatStudio::finalAnswer(const std::string& text, const QJsonValue& button, const QJsonValue& search) {
  return QJsonObject{{"answer", QString::fromStdString(text)},
                     {"answer_type", "text"},
                     {"question", ""},
                     {"button", button.isUndefined() || button.isNull() ? QJsonValue(QJsonArray()) : button},
                     {"search", search.isUndefined() || search.isNull() ? QJsonValue(QJsonArray()) : search}};
}

Reply ChatStudio::sendReply(const SendScript& script) {
  std::string joined;
  for (const std::string& p : script.pieces) joined += p;
  // The code decides between success and failure only; the data is set below in both cases, so a
  // failing answer still carries its text.
  Reply final = script.code == 10000 ? Reply::ok() : Reply::failure(script.code, "回答失败");
  final.data = script.finalData.isUndefined() || script.finalData.isNull() ? QJsonValue(finalAnswer(joined))
                                                                            : script.finalData;
  Reply r = Reply::eventStream(script.pieces, final, script.gapMs);
  // The last piece is taken as the end marker with the final envelope. The gates and the trailer
  // below change just this piece, not the text before it.
  StreamPiece& end = r.stream.back();
  // If held is set as well, the next line replaces this gate, so held wins.
  if (script.holdAfterPieces) end.gate = script.holdAfterPieces;
  if (script.held) end.gate = std::make_shared<Gate>();  // opens only when the server stops
  // An empty trailer still counts as set: the piece is then a bare "[DONE]" without an envelope.
  if (script.rawTrailer) {
    end.text = "[DONE]" + *script.rawTrailer;
    end.withEnvelope = false;
  }
  return r;
}

std::optional<Reply> ChatStudio::answer(const Request& r, const Canned& canned) {
  if (r.path == "/chatV2/useModel") return useModel(r, canned);
  if (r.path == "/chatV2/config") return chatConfig(r, canned);
  if (r.path == "/chatV2/exampleQuestion") return exampleQuestions(r);
  if (r.path == "/chat/clear") return Reply::ok();
  if (r.path == "/chat/list") {
    // data/chat/list.json holds each category's answer; "$refuse" refuses with its text.
    const QString id = r.bodyObject().value(QStringLiteral("category_id")).toString();
    // An unknown category, a category_id that is not text or a missing canned answer all end in an
    // empty entry, which is answered as an empty list.
    const QJsonObject entry = canned("/chat/list").value_or(QJsonValue()).toObject().value(id).toObject();
    if (entry.contains(QStringLiteral("$refuse")))
      return Reply::failure(kCodeCategoryRefused, entry.value(QStringLiteral("$refuse")).toString().toStdString());
    return Reply::ok(entry.isEmpty() ? QJsonValue(QJsonObject{{"list", QJsonArray()}}) : QJsonValue(entry));
  }
  if (r.path == "/chatV2/stop") {
    // The text "你好" comes back as "你好（已停止）"; without an answer in the body only the suffix is
    // returned.
    const QString so = r.bodyObject().value(QStringLiteral("answer")).toString();
    return Reply::ok(QJsonObject{{"answer", so + QStringLiteral("（已停止）")}});
  }
  if (r.path == "/chatV2/send") return sendReply(cannedSend(r));
  return std::nullopt;
}

}  // namespace localbackend
