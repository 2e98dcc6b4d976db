/*
 * Turns a route name into the records its screen can be opened with, read mostly from the lists
 * the local back end serves. auditRecords compares the route with the ones it knows and hands the
 * work to a helper, which finds an entry by its id, parses it into the app's own type and puts it
 * into the route arguments. Chats differ: their arguments hold just the bot, and the messages
 * reach the chat database when the record's prepare function runs, so that has to happen before
 * the route is opened. Missing works and tasks are skipped instead of raising an error.
 */
#include "tests/theme_audit/audit_records.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtCore/QVariant>
#include <exception>
#include <optional>
#include <string>

#include "app/core/sqlite_library.h"
#include "app/state/chat_bot.h"
#include "app/state/chat_db.h"
#include "app/state/chat_records.h"
#include "app/state/tool_info.h"
#include "app/state/works_records.h"
#include "app/state/xingtu_records.h"
#include "tests/backend/local_backend.h"
#include "tests/backend/xingtu_studio.h"
#include "tests/support/pump.h"
#include "tests/support/system_sqlite.h"

namespace {

// One work of a canned list, as the list serves it (its templates applied).
QJsonObject listedWork(const localbackend::LocalBackend& backend, const char* listPath, const QString& id) {
  // A linear search by works_id. Where the list or the key is absent, toObject and toArray give
  // empty values, so the loop finds nothing and the empty object below is returned, which callers
  // take as "not served".
  for (const QJsonValue& item : backend.cannedData(listPath).toObject().value(QStringLiteral("list")).toArray())
    if (item.toObject().value(QStringLiteral("works_id")).toString() == id) return item.toObject();
  return {};
}

// The works of one kind: (kind, works_id) pairs read from the list into T under `key`.
template <typename T>
QList<AuditRecord> worksRecords(const localbackend::LocalBackend& backend, const char* listPath, const QString& key,
                                std::initializer_list<std::pair<const char*, const char*>> works,
                                const RouteArgs& extra = {}) {
  QList<AuditRecord> out;
  for (const auto& [kind, id] : works) {
    const QJsonObject listed = listedWork(backend, listPath, QString::fromLatin1(id));
    if (listed.isEmpty()) continue;
    try {
      // Each work starts from a fresh copy of the shared extras, so the value inserted under the
      // key for one work never shows up in the arguments of the next.
      RouteArgs args = extra;
      args.insert(key, QVariant::fromValue(T::fromJson(listed)));
      // The empty third member means there is nothing to prepare; callers must test prepare before
      // calling it.
      out.push_back({QString::fromLatin1(kind), args, {}});
    } catch (const std::exception&) {
      continue;  // a list the record no longer reads: the route shows up as not opened
    }
  }
  return out;
}

// A stored exchange: the question (its text, or a picture) and the answers to it, one per model.
struct Exchange {
  QString question;
  // When set, the question holds the picture's address instead of words, and the message is stored
  // with the type "image"; otherwise its type stays empty. The picture flag of an answer works the
  // same way.
  bool questionPicture = false;
  struct Answer {
    QString text;
    bool picture = false;
    QList<SearchLink> search;
    QStringList button;
  };
  // The order matters: the answer at index i is labelled with the back end's model at index i.
  QList<Answer> answers;
};

// A chat of the back end's first bot under its own id, whose history holds the exchanges.
AuditRecord chatRecord(const localbackend::LocalBackend& backend, const char* kind, QList<Exchange> exchanges) {
  const QJsonArray bots = backend.cannedData("/chat/list").toObject().value(QStringLiteral("1")).toObject()
                              .value(QStringLiteral("list")).toArray();
  const QJsonArray modelList = backend.cannedData("/chatV2/modelList").toObject().value(QStringLiteral("model")).toArray();
  ChatBot bot = bots.isEmpty() ? ChatBot() : ChatBot::fromJson(bots.first().toObject());
  // The kind becomes part of the id, so "two models" gives "audit-two-models". Kinds have to
  // differ from each other, because preparing a chat first clears whatever is stored under its id.
  bot.bot_id = QStringLiteral("audit-") + QString::fromLatin1(kind).replace(QLatin1Char(' '), QLatin1Char('-'));
  QList<ChatModel> models;
  for (const QJsonValue& m : modelList) models << ChatModel::fromJson(m.toObject());
  // Captures by value: the function is kept in the record and runs after this call has returned,
  // when references to these locals would dangle.
  auto prepare = [bot, models, exchanges] {
    // The studio's start hands the history the system's SQLite; the harness starts without it.
    if (!ChatDb::instance().isOpen() && !sqliteLibrary()) ChatDb::instance().setLocation(testsupport::systemSqlite(), QString());
    // The database has to be open before anything is cleared or added. Clearing first keeps a
    // second preparation from appending the same exchanges again.
    if (!waitFor(ChatDb::instance().database()) || !waitFor(ChatDb::instance().clearBot(bot.bot_id))) return false;
    qint64 at = 1'766'000'000'000;  // apart by a minute: one conversation, in this order
    for (const Exchange& e : exchanges) {
      ChatSession user;
      user.id = -2;
      user.bot = bot.bot_id;
      user.type = QStringLiteral("user");
      user.create_time = at;
      ChatMessage q;
      q.msg = e.question;
      q.msg_type = e.questionPicture ? QStringLiteral("image") : QString();
      q.create_time = at;
      user.msg_List = {q};
      at += 60'000;
      ChatSession answers;
      answers.id = -1;
      answers.bot = bot.bot_id;
      answers.type = QStringLiteral("bot");
      answers.create_time = at;
      // All answers of an exchange go into one session with one time. With two answers, the first
      // takes models[0] and the second models[1]; an answer beyond the end of the model list keeps
      // a default model_info.
      for (int i = 0; i < e.answers.size(); ++i) {
        ChatMessage a;
        a.id = -1;
        a.cid = -1;
        a.msg = e.answers[i].text;
        a.msg_type = e.answers[i].picture ? QStringLiteral("image") : QString();
        a.search = e.answers[i].search;
        a.button = e.answers[i].button;
        if (i < models.size()) a.model_info = models[i];
        a.create_time = at;
        answers.msg_List << a;
      }
      // With two exchanges the questions lie 0 and 120,000 ms after the start, and their answers
      // at 60,000 and 180,000 ms.
      at += 60'000;
      // The question is stored before its answers, since || evaluates left to right. A negative
      // result counts as failure and ends the preparation, leaving the entries already added in
      // place.
      if (waitFor(ChatDb::instance().addEntry(user)) < 0 || waitFor(ChatDb::instance().addEntry(answers)) < 0)
        return false;
    }
    return true;
  };
  // The arguments carry the same bot_id that prepare stores the messages under; this is what ties
  // the opened chat to its history.
  return {QString::fromLatin1(kind), {{QStringLiteral("bot_info"), bot.toJson().toVariantMap()}}, prepare};
}

QList<AuditRecord> chatRecords(const localbackend::LocalBackend& backend) {
  const QString base = QString::fromStdString(backend.baseUrl());
  // The path is appended without a leading slash, so the base address has to end in one.
  const QString picture = base + QStringLiteral("drawn/audit-chat.png?w=480&h=360");
  using A = Exchange::Answer;
  return {
      chatRecord(backend, "text",
                 {{QStringLiteral("给我讲个笑话"), false,
                   {A{QStringLiteral("有一天，小明去图书馆借书。管理员问他：“你要借什么书？”\n\n小明说：“借一本《如何在十分钟内读完一本书》。”"), false, {}, {}}}},
                  {QStringLiteral("再写一首诗"), false,
                   {A{QStringLiteral("春风拂面柳丝长，\n燕子归来绕画梁。\n\n（已停止）"), false, {}, {}}}}}),
      chatRecord(backend, "markdown",
                 {{QStringLiteral("用 Python 打印你好，并列一张表"), false,
                   {A{QStringLiteral("好的，下面是一个例子：\n\n```python\nprint(\"你好\")\nfor i in range(3):\n    print(i)\n```\n\n"
                                     "| 名称 | 说明 |\n| --- | --- |\n| 甲 | 第一项 |\n| 乙 | 第二项 |\n\n"
                                     "- **加粗** 与 `行内代码`\n- [链接](https://example.com)\n\n> 引用的一段话"),
                      false, {}, {}}}}}),
      chatRecord(backend, "pictures",
                 {{picture, true, {A{QStringLiteral("这张图里有一片雪山。"), false, {}, {}}}},
                  {QStringLiteral("画一只猫"), false, {A{picture, true, {}, {}}}}}),
      chatRecord(backend, "references",
                 {{QStringLiteral("这个问题怎么看？"), false,
                   {A{QStringLiteral("根据搜索结果[1]，这个问题可以分三步看：\n\n1. 先看定义\n2. 再看例子[2]\n3. 最后总结。"), false,
                      {SearchLink{1, QStringLiteral("https://example.com/a"), QStringLiteral("资料一")},
                       SearchLink{2, QStringLiteral("https://example.com/b"), QStringLiteral("资料二：一个很长的标题，长到要折成两行才放得下它的全部文字")}},
                      {QStringLiteral("upgrade_model")}}}}}),
      chatRecord(backend, "two models",
                 {{QStringLiteral("总结一下今天的新闻"), false,
                   {A{QStringLiteral("今天的要闻有三条：天气转凉、地铁新线开通、图书节开幕。"), false, {}, {}},
                    A{QStringLiteral("**要闻**\n\n1. 天气转凉\n2. 地铁新线开通\n3. 图书节开幕"), false, {}, {}}}}}),
  };
}

QList<AuditRecord> xingtuRecords(const localbackend::LocalBackend& backend) {
  QList<AuditRecord> out;
  for (const auto& [kind, id] : {std::pair{"open", "xt1"}, std::pair{"ended", "xt8"}}) {
    const std::optional<QJsonObject> task = localbackend::XingtuStudio::listedTask(QString::fromLatin1(id), backend.baseUrl());
    // A task the studio does not list is left out, and the other one is still returned.
    if (!task) continue;
    out.push_back({QString::fromLatin1(kind), {{QStringLiteral("tast_info"), QVariant::fromValue(XingtuTask::fromJson(*task))}}, {}});
  }
  return out;
}

}  // namespace

QList<AuditRecord> auditRecords(const QString& route, const localbackend::LocalBackend& backend) {
  if (route == QLatin1String("/toolEntry")) {
    // A writing tool: its form of text fields and chips.
    ToolInfo tool;
    // Filled in by hand, not read from a list, so this record exists whatever the back end serves.
    tool.tool_id = QStringLiteral("101");
    tool.title = QStringLiteral("AI写作文");
    return {{QString(), {{QStringLiteral("tool_info"), QVariant::fromValue(tool)}}, {}}};
  }
  // A stored answer of its history: its form, the answer and its actions.
  if (route == QLatin1String("/toolGenerate")) return {{QString(), {{QStringLiteral("log_id"), QStringLiteral("8800")}}, {}}};
  // Finished videos: a storyboard's (it offers the modification), a product clip in landscape,
  // a lip-synced one and a dance.
  if (route == QLatin1String("/aiVideoDetail"))
    return worksRecords<VideoWorksInfo>(backend, "/tweet/works", QStringLiteral("artinfo"),
                                        {{"text2video", "v206"}, {"sora_daihuo", "v205"}, {"lips_sync", "v207"}, {"video_dance", "v208"}},
                                        {{QStringLiteral("from"), QString()}});
  // Takes the bare id, that of the same work the detail route above opens as "text2video".
  if (route == QLatin1String("/aiVideoModify"))
    return {{QStringLiteral("storyboard"), {{QStringLiteral("works_id"), QStringLiteral("v206")}}, {}}};
  // A song, as the list opens it and as the create page's demo.
  if (route == QLatin1String("/aiMusicDetail")) {
    QList<AuditRecord> out;
    // Reads the same song twice, with is_demo false and then true; if the list lacks it, both
    // passes add nothing.
    for (const bool demo : {false, true})
      for (AuditRecord r : worksRecords<MusicWorksInfo>(backend, "/music/history", QStringLiteral("music_info"), {{"song", "m301"}},
                                                        {{QStringLiteral("is_demo"), demo}})) {
        // Both passes return the kind "song", so without this the two screens would be reported
        // under one name.
        if (demo) r.kind = QStringLiteral("demo");
        out << r;
      }
    return out;
  }
  // A tool's picture and a tool's video.
  if (route == QLatin1String("/aiToolDetail"))
    return worksRecords<ToolWorksInfo>(backend, "/play/history", QStringLiteral("artinfo"),
                                       {{"picture", "t401"}, {"video", "t406"}});
  if (route == QLatin1String("/paintDetail"))
    return worksRecords<PaintWorksInfo>(backend, "/draw/works", QStringLiteral("artinfo"), {{"painting", "p101"}},
                                        {{QStringLiteral("from"), QString()}});
  if (route == QLatin1String("/xingtuTaskDetail")) return xingtuRecords(backend);
  if (route == QLatin1String("/chat")) return chatRecords(backend);
  return {};
}

QString auditRecordName(const QString& route, const AuditRecord& record) {
  // For example "/aiMusicDetail demo", but plain "/toolEntry", whose record has an empty kind.
  return record.kind.isEmpty() ? route : route + QLatin1Char(' ') + record.kind;
}
