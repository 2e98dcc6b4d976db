/*
 * Plays the writing-tool service for tests: a catalogue with search, forms, streamed answers and a
 * history, all computed from constant tables. ToolsStudio::answer() compares the path and hands
 * the request to one helper, which reads the body and builds the reply. Nothing is stored between
 * requests, so the same request gets the same answer and a deletion changes nothing. Forms and
 * answers exist twice, for the catalogue's tools and for the prompt tools, and the prompt tools
 * have to be picked out first. Broken records are mixed into good lists at fixed places.
 */
#include "tests/backend/tools_studio.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtCore/QString>

#include <array>

namespace localbackend {

namespace {

// Each path is used twice, in isToolsPath() and in answer(). A new one has to be added to both.
constexpr const char* kTabsPath = "/toolCollection/tabs";
constexpr const char* kListPath = "/toolCollection/list";
constexpr const char* kHotPath = "/toolCollection/hotSearch";
constexpr const char* kSearchPath = "/toolCollection/search";
constexpr const char* kInfoPath = "/toolCollection/info";
constexpr const char* kSendPath = "/toolCollection/send";
constexpr const char* kStopPath = "/toolCollection/stop";
constexpr const char* kHistoryInfoPath = "/toolCollection/historyInfo";
constexpr const char* kHistoryPath = "/toolCollection/history";
constexpr const char* kDelHistoryPath = "/toolCollection/delHistory";
// What the service answers for an id it does not hold (a tool, a record). Not 10004: that is
// the expired-token code, which sends the client off to refresh its token and ask again.
constexpr int kCodeNotFound = 12002;

struct ToolCategory {
  const char* id;
  const char* name;
};
// The ids match the `category` of the kCatalogue rows. Neither "3" nor "4" has a row, so their
// lists come back empty.
constexpr std::array<ToolCategory, 4> kToolCategories{{
    {"1", "写作"}, {"2", "办公"}, {"3", "营销"}, {"4", ""}}};

// Titles and descriptions are UTF-8 and must be read with fromUtf8; the ids are plain ASCII, which
// is why QLatin1String is enough for them.
struct CatalogueTool {
  const char* category;
  const char* id;
  const char* title;
  const char* description;
  bool icon;
};
// The order of the rows matters: lists and search pages follow it, and historyRecord() picks a
// tool by its position. The size is written out, so a new row needs a higher count, and a count
// above the number of rows would leave entries with null pointers.
constexpr std::array<CatalogueTool, 13> kCatalogue{{
    {"1", "101", "AI写作文", "AI帮你写一篇结构清晰、文采出众的作文", true},
    {"1", "102", "小红书文案", "AI生成种草笔记，标题和正文一次写好", true},
    {"1", "103", "周报助手", "AI把一周的工作整理成条理分明的周报", false},
    {"1", "104", "短视频脚本", "AI写出分镜清楚的短视频拍摄脚本", true},
    {"1", "105", "诗词创作", "AI按主题写古诗、现代诗和歌词", true},
    {"1", "106", "故事续写", "给出开头，AI续写完整的故事", true},
    {"1", "107", "标题生成", "AI为文章想出十个吸引人的标题", true},
    {"2", "201", "会议纪要", "AI从会议记录里提炼要点和待办", true},
    {"2", "202", "邮件润色", "AI让商务邮件更得体、更简洁", true},
    {"2", "203", "简历优化", "AI按岗位要求改写你的简历亮点", true},
    {"2", "204", "PPT大纲", "AI为演示文稿列出清晰的章节大纲", true},
    {"2", "205", "翻译助手", "AI在中英日韩之间准确互译", true},
    {"2", "206", "Excel公式", "用一句话描述需求，AI写出公式", true},
}};

// `index` is the tool's place in this answer, not in the catalogue. The use count is made from it,
// index 2 giving 1200 + 74 = 1274, so one tool can show different counts in a list and in a
// search.
QJsonObject toolJson(const CatalogueTool& t, int index, const std::string& base) {
  const QString id = QLatin1String(t.id);
  QString icon;
  if (t.icon)
    icon = QString::fromStdString(base) + QStringLiteral("drawn/tool-%1.png?w=140&h=140").arg(id);
  return QJsonObject{
      {"index", QString::number(index)},
      {"tool_id", id},
      {"iconfont", QString()},
      {"font_family", QString()},
      {"title", QString::fromUtf8(t.title)},
      {"description", QString::fromUtf8(t.description)},
      {"use_account_count", QString::number(1200 + index * 37)},
      {"icon", icon},
      {"background_color", QStringLiteral("#F4F7FF")},
  };
}

// A record the studio cannot read: its title is a number.
QJsonObject malformedTool() {
  return QJsonObject{{"tool_id", "999"}, {"title", 42}, {"description", "坏记录"}};
}

Reply toolList(const Request& r, const std::string& base) {
  const QString id = r.bodyObject().value(QStringLiteral("category_id")).toString();
  QJsonArray list;
  int index = 0;
  // The index grows only on a match, so the tools of category "2" are numbered from 0 as well.
  for (const CatalogueTool& t : kCatalogue)
    if (id == QLatin1String(t.category)) list.append(toolJson(t, index++, base));
  // Position 3 puts the broken record between "103" and "104", with good tools on both sides. It
  // takes no index, so the good ones still run from 0 to 6.
  if (id == QLatin1String("1")) list.insert(3, malformedTool());
  return Reply::ok(QJsonObject{{"list", list}});
}

Reply searchPage(const Request& r, const std::string& base) {
  const QJsonObject body = r.bodyObject();
  // The page has to be a JSON number here, while historyPage() wants text.
  if (!body.value(QStringLiteral("page")).isDouble()) return Reply::failure(10003, "参数错误: page");
  const QString word = body.value(QStringLiteral("search")).toString();
  const long long page = static_cast<long long>(body.value(QStringLiteral("page")).toDouble());
  QJsonArray matches;
  int index = 0;
  for (const CatalogueTool& t : kCatalogue) {
    const QString title = QString::fromUtf8(t.title), description = QString::fromUtf8(t.description);
    // An empty or absent word is contained in every text, so it matches the whole catalogue.
    if (title.contains(word, Qt::CaseInsensitive) || description.contains(word, Qt::CaseInsensitive))
      matches.append(toolJson(t, index++, base));
  }
  QJsonArray list;
  // Pages count from 1, and the test for page >= 1 keeps the start from going negative. Searching
  // "AI" matches all 13 tools: page 1 holds matches 0 to 7, page 2 holds 8 to 12, and page 3 would
  // start at 16 and stays empty.
  for (long long i = (page - 1) * ToolsStudio::kPageSize; page >= 1 && i < page * ToolsStudio::kPageSize && i < matches.size(); ++i)
    list.append(matches.at(qsizetype(i)));
  // Added after paging, so it comes on top of the page size: the "AI" search gets five tools and
  // this record on page 2. A search with eight matches or fewer has an empty page 2 and does not
  // get it.
  if (page == 2 && !list.isEmpty()) list.append(malformedTool());
  return Reply::ok(QJsonObject{{"list", list}});
}

Reply hotWords() {
  QJsonArray words;
  for (const char* w : {"作文", "周报", "小红书", "翻译", "简历", "会议纪要"})
    words.append(QJsonObject{{"word", QString::fromUtf8(w)}, {"background_color", "#FFF1E6"}});
  return Reply::ok(QJsonObject{{"words", words}});
}

// An empty result means the id is unknown, and toolForm() relies on that, so no catalogue title
// may be empty.
QString toolTitle(const QString& id) {
  for (const CatalogueTool& t : kCatalogue)
    if (id == QLatin1String(t.id)) return QString::fromUtf8(t.title);
  return QString();
}

// The form of every tool: the four field types, `options` as a map, a text and a list, and the
// `max_length` values "20", "0" and none. The video-script tool has a video module.
Reply toolForm(const Request& r) {
  const QString id = r.bodyObject().value(QStringLiteral("tool_id")).toString();
  const QString title = toolTitle(id);
  if (title.isEmpty()) return Reply::failure(kCodeNotFound, "工具不存在");
  // For the choice fields default_value holds the value of an option, such as "lively", not its
  // label. QJsonObject sorts its keys, so the options do not go out in the order written here.
  QJsonArray list{
      QJsonObject{{"item_id", "topic"}, {"type", "input"}, {"name", "主题"}, {"placeholder", "输入主题，20字以内"},
                  {"default_value", "春天的校园"}, {"options", QJsonArray{}}, {"max_length", "20"}},
      QJsonObject{{"item_id", "detail"}, {"type", "text"}, {"name", "补充要求"}, {"placeholder", "写下你的要求"},
                  {"default_value", "多写景物描写"}, {"options", ""}, {"max_length", "0"}},
      QJsonObject{{"item_id", "style"}, {"type", "radio"}, {"name", "风格"}, {"placeholder", ""},
                  {"default_value", "lively"},
                  {"options", QJsonObject{{"活泼", "lively"}, {"正式", "formal"}, {"温情", "warm"}}}},
      QJsonObject{{"item_id", "length"}, {"type", "select"}, {"name", "篇幅"}, {"placeholder", ""},
                  {"default_value", "500"}, {"options", QJsonObject{{"300字", "300"}, {"500字", "500"}, {"800字", "800"}}}},
  };
  QJsonObject data{{"list", list}, {"tool", QJsonObject{{"title", title}, {"description", "AI写作"}}}};
  // historyInfo() adds the same module to records of this tool; keep the two alike.
  if (id == QLatin1String("104"))
    data.insert("tweet_module", QJsonObject{{"type", "ai_video_text"}, {"title", "文字成片"}, {"tool_id", "104"}});
  return Reply::ok(data);
}

// "103" answers with a plain reply (typed out by the client), "106" refuses, "107" answers
// with a picture; every other tool streams a markdown answer in several writes.
Reply toolSend(const Request& r, const std::string& base) {
  const QJsonObject body = r.bodyObject();
  // The id is not looked up in the catalogue, so an unknown tool gets the streamed text too.
  const QString id = body.value(QStringLiteral("tool_id")).toString();
  if (id == QLatin1String("103"))
    return Reply::ok(QJsonObject{{"answer", "本周完成了三项任务。"}, {"answer_type", "text"}});
  if (id == QLatin1String("106")) return Reply::failure(10005, "内容不合规，请修改后再试");
  if (id == QLatin1String("107")) {
    // The picture's address travels as the only piece of the stream, and the closing reply says by
    // answer_type that it is a picture.
    const std::string address = base + "drawn/writer-answer.png?w=600&h=400";
    return Reply::eventStream({address}, Reply::ok(QJsonObject{{"answer_type", "image"}}));
  }
  // The cuts fall inside sentences, so the client has to join pieces before the text reads whole,
  // while the table comes in one piece. The closing reply has an empty `answer`: the text is only
  // in the pieces.
  std::vector<std::string> pieces{"## 春天的校园\n\n", "清晨的阳光", "洒在操场上，", "柳枝轻轻摇摆。\n\n",
                                  "| 时间 | 景色 |\n|---|---|\n| 清晨 | 薄雾 |\n\n", "同学们的笑声",
                                  "在校园里回荡。"};
  return Reply::eventStream(pieces,
                            Reply::ok(QJsonObject{{"answer", ""}, {"answer_type", "text"}, {"question", ""},
                                                  {"button", QJsonArray{}}, {"search", QJsonArray{}}}),
                            400);
}

// ---- The prompt tools of the creation pages' AI-writing sheet: "12" (a story, its form begins
// with a text area) and "15" (a picture description), and the test tools "12NN": "1201" every
// kind of field, "1202" an empty form, "1203" a failure, "1204" no `list`, "1205" a `list` that
// is no list, "1206" items of the wrong types, "1207" options with values that are no text,
// others an option-only form. Answers: "1209" empty, "1211" "a" and "b", then held open until
// the client goes or the server stops, "1212" a picture at a web address, "1213" a "picture"
// naming a local file; the rest stream a text of several pieces.

bool isPromptTool(const QString& id) {
  // Catalogue ids have three characters, so the lengths two and four keep the two sets apart. Only
  // the length and the start are tested, so "1250" passes and gets the default form and text.
  return id == QLatin1String("12") || id == QLatin1String("15") || (id.size() == 4 && id.startsWith(QLatin1String("12")));
}

// `options` is a QJsonValue because the forms send it as a map, a list or a text. A null maxLength
// leaves the key out, which differs from sending it as "0".
QJsonObject promptField(const char* id, const char* type, const char* name, const char* example, QJsonValue options,
                        const char* maxLength) {
  QJsonObject o{{"item_id", id}, {"type", type}, {"name", QString::fromUtf8(name)}, {"placeholder", "请输入"},
                {"default_value", QString::fromUtf8(example)}, {"options", options}};
  if (maxLength) o.insert("max_length", maxLength);
  return o;
}

Reply promptToolForm(const QString& id) {
  const QJsonObject moods{{"温暖", "warm"}, {"悬疑", "suspense"}, {"搞笑", "funny"}};
  // A QJsonValue, not an array, so that "1205" can put a text in its place. Cases that need
  // another shape of reply return before the common end.
  QJsonValue list;
  if (id == QLatin1String("12")) {
    list = QJsonArray{promptField("story", "text", "故事梗概", "一只小猫在雨夜找到回家的路", "", "0"),
                      promptField("mood", "radio", "基调", "warm", moods, nullptr),
                      promptField("shots", "select", "分镜数", "5", QJsonObject{{"3个", "3"}, {"5个", "5"}}, nullptr)};
  } else if (id == QLatin1String("15")) {
    list = QJsonArray{promptField("subject", "input", "画面主体", "海边的灯塔", QJsonArray{}, "20"),
                      promptField("detail", "text", "细节", "黄昏，海浪拍岸", "", "abc"),
                      promptField("style", "radio", "画风", "real", QJsonObject{{"写实", "real"}, {"水彩", "watercolor"}}, nullptr)};
  } else if (id == QLatin1String("1201")) {
    // Besides the usual fields this has the odd ones: a text field with a list as options and the
    // limit "abc", a radio without choices, and the type "slider", which no other form uses.
    list = QJsonArray{promptField("title", "input", "标题", "雨夜", QJsonArray{}, "20"),
                      promptField("body", "text", "正文", "小猫回家", "", "0"),
                      promptField("note", "text", "备注", "", QJsonArray{"x"}, "abc"),
                      promptField("mood", "radio", "基调", "suspense", moods, nullptr),
                      promptField("empty", "radio", "空选项", "", "", nullptr),
                      promptField("shots", "select", "分镜数", "3", QJsonObject{{"3个", "3"}, {"5个", "5"}}, nullptr),
                      promptField("speed", "slider", "语速", "1", QJsonObject{}, nullptr)};
  } else if (id == QLatin1String("1202")) {
    // The assignment is needed: an untouched QJsonValue is null, and the answer would then carry a
    // null instead of an empty list.
    list = QJsonArray{};
  } else if (id == QLatin1String("1203")) {
    return Reply::failure(kCodeNotFound, "工具不存在");
  } else if (id == QLatin1String("1204")) {
    return Reply::ok(QJsonObject{{"tool", QJsonObject{{"title", "无表单"}}}});
  } else if (id == QLatin1String("1205")) {
    list = QStringLiteral("不是列表");
  } else if (id == QLatin1String("1206")) {
    // Three items are no objects at all, and the last two are objects with a number as type and a
    // list as name. Only "ok" between them is well formed.
    list = QJsonArray{"文字", 5, QJsonValue(), promptField("ok", "input", "好", "好", "", "0"),
                      QJsonObject{{"item_id", "bad"}, {"type", 3}, {"name", "坏"}},
                      QJsonObject{{"item_id", "odd"}, {"type", "text"}, {"name", QJsonArray{"x"}}}};
  } else if (id == QLatin1String("1207")) {
    // Only "A" has a text value; the others are a number, a map, null and a boolean.
    list = QJsonArray{promptField("mood", "radio", "基调", "a",
                                  QJsonObject{{"A", "a"}, {"B", 5}, {"C", QJsonObject{{"x", 1}}}, {"D", QJsonValue()}, {"E", true}},
                                  nullptr)};
  } else {
    // Also the form of "1209", "1211", "1212" and "1213", whose special behaviour shows only when
    // they are sent.
    list = QJsonArray{promptField("mood", "radio", "基调", "warm", moods, nullptr),
                      promptField("shots", "select", "分镜数", "3", QJsonObject{{"3个", "3"}, {"5个", "5"}}, nullptr)};
  }
  return Reply::ok(QJsonObject{{"list", list}});
}

Reply promptToolSend(const QString& id, const std::string& base) {
  // A picture answer at a web address, and one whose "address" is a local file.
  if (id == QLatin1String("1212"))
    return Reply::eventStream({base + "drawn/prompt-answer.png?w=600&h=400"}, Reply::ok(QJsonObject{{"answer_type", "image"}}));
  if (id == QLatin1String("1213"))
    return Reply::eventStream({"file:///etc/passwd"}, Reply::ok(QJsonObject{{"answer_type", "image"}}));
  // No pieces at all: the client gets just the closing reply.
  if (id == QLatin1String("1209")) return Reply::eventStream({}, Reply::ok(QJsonObject{{"answer_type", "text"}}));
  if (id == QLatin1String("1211")) {
    Reply held = Reply::eventStream({"a", "b"}, Reply::ok(QJsonObject{{"answer_type", "text"}}));
    // The gate sits on the last piece, so the stream must not be empty here. No other pointer to
    // it is kept, so nothing in this studio can open it.
    held.stream.back().gate = std::make_shared<Gate>();
    return held;
  }
  // The emoji takes four bytes in UTF-8 and lies whole inside one piece, so no cut splits a
  // character.
  std::vector<std::string> pieces{"## 雨夜归途\n\n", "小猫🐱踮着脚，", "穿过湿漉漉的街道。", "路灯把它的影子", "拉得很长很长，",
                                  "远处的窗口", "亮着一盏暖黄的灯。\n\n", "——那就是家。"};
  return Reply::eventStream(pieces, Reply::ok(QJsonObject{{"answer", ""}, {"answer_type", "text"}}), 300);
}

// Derives a whole record from its number, so historyPage() and historyInfo() agree without a
// store. Record 3 is log "8803" of tool "104", and record 13 wraps round to "101". `n` must not be
// negative, because it is cast to size_t for the lookup.
QJsonObject historyRecord(int n) {
  const CatalogueTool& t = kCatalogue[size_t(n) % kCatalogue.size()];
  return QJsonObject{{"log_id", QString::number(8800 + n)},
                     {"tool_id", QLatin1String(t.id)},
                     {"title", QString::fromUtf8(t.title)},
                     {"icon", QString()},
                     {"short_answer", QStringLiteral("第%1条回答的开头……").arg(n)},
                     {"answer", QStringLiteral("## 第%1条回答\n\n清晨的阳光洒在操场上。").arg(n)},
                     {"create_time", QStringLiteral("2026-12-%1 10:00").arg(1 + n % 28, 2, 10, QLatin1Char('0'))},
                     {"answer_length", QStringLiteral("%1字").arg(120 + n)},
                     {"is_again", n % 2 ? "0" : "1"},
                     {"form_info", QJsonArray{QJsonObject{{"item_id", "topic"}, {"name", "主题"}, {"value", "春天的校园"}}}}};
}

// Pages "1" and "2" of ToolsStudio::kPageSize records (page 1 also carries one record that
// cannot be read), then empty pages. `page` must be text.
Reply historyPage(const Request& r) {
  const QJsonValue page = r.bodyObject().value(QStringLiteral("page"));
  if (!page.isString()) return Reply::failure(10003, "参数错误: page");
  // Text that is no number becomes 0 and gets an empty page, not a refusal.
  const int n = page.toString().toInt();
  QJsonArray list;
  if (n == 1 || n == 2) {
    // Page 1 gives records 0 to 7 and page 2 records 8 to 15, so the logs run from "8800" to
    // "8815".
    for (int i = 0; i < ToolsStudio::kPageSize; ++i) list.append(historyRecord((n - 1) * ToolsStudio::kPageSize + i));
    // Third in the list and beyond the page size, so page 1 has nine entries.
    if (n == 1) list.insert(2, QJsonObject{{"log_id", "bad"}, {"title", "坏记录"}, {"form_info", QJsonArray{"不是表单项"}}});
  }
  return Reply::ok(QJsonObject{{"list", list}});
}

Reply historyInfo(const Request& r) {
  const QString id = r.bodyObject().value(QStringLiteral("log_id")).toString();
  // Reverses the numbering of historyRecord(). An id that is no number turns into 0 - 8800 and
  // fails the range test below.
  const int n = id.toInt() - 8800;
  // The limit is the two pages that historyPage() serves; change both together.
  if (n < 0 || n >= 2 * ToolsStudio::kPageSize) return Reply::failure(kCodeNotFound, "记录不存在");
  QJsonObject data{{"info", historyRecord(n)}};
  // Within the 16 records only log "8803" belongs to this tool, as the next one would be record
  // 16.
  if (historyRecord(n).value("tool_id").toString() == QLatin1String("104"))
    data.insert("tweet_module", QJsonObject{{"type", "ai_video_text"}, {"title", "文字成片"}, {"tool_id", "104"}});
  return Reply::ok(data);
}

}  // namespace

bool ToolsStudio::isToolsPath(const std::string& path) {
  return path == kTabsPath || path == kListPath || path == kHotPath || path == kSearchPath || path == kInfoPath ||
         path == kSendPath || path == kStopPath || path == kHistoryInfoPath || path == kHistoryPath ||
         path == kDelHistoryPath;
}

std::optional<Reply> ToolsStudio::answer(const Request& r, const std::string& baseUrl) {
  if (r.path == kTabsPath) {
    QJsonArray tabs;
    for (const ToolCategory& c : kToolCategories)
      tabs.append(QJsonObject{{"category_id", QLatin1String(c.id)}, {"name", QString::fromUtf8(c.name)}});
    return Reply::ok(QJsonObject{{"tabs", tabs}});
  }
  if (r.path == kListPath) return toolList(r, baseUrl);
  if (r.path == kHotPath) return hotWords();
  if (r.path == kSearchPath) return searchPage(r, baseUrl);
  // Has to come before the two general branches: toolForm() would refuse "12" as not found, and
  // toolSend() would stream the catalogue's text for it.
  if ((r.path == kInfoPath || r.path == kSendPath) && isPromptTool(r.bodyObject().value(QStringLiteral("tool_id")).toString())) {
    const QString id = r.bodyObject().value(QStringLiteral("tool_id")).toString();
    return r.path == kInfoPath ? promptToolForm(id) : promptToolSend(id, baseUrl);
  }
  if (r.path == kInfoPath) return toolForm(r);
  if (r.path == kSendPath) return toolSend(r, baseUrl);
  // The stop report answers with the whole text the back end had written.
  if (r.path == kStopPath)
    return Reply::ok(QJsonObject{{"answer", r.bodyObject().value(QStringLiteral("answer")).toString() + "。"}});
  if (r.path == kHistoryPath) return historyPage(r);
  if (r.path == kHistoryInfoPath) return historyInfo(r);
  // Only checks that log_ids is a text with something in it; a JSON list counts as empty and is
  // refused. No record is removed, so a later history request still shows the id.
  if (r.path == kDelHistoryPath) {
    if (r.bodyObject().value(QStringLiteral("log_ids")).toString().isEmpty()) return Reply::failure(10003, "删除失败");
    return Reply::ok();
  }
  return std::nullopt;
}

}  // namespace localbackend
