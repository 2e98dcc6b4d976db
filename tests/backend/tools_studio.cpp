#include "tests/backend/tools_studio.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtCore/QString>

#include <array>

namespace localbackend {

namespace {

constexpr const char* kTabsPath = "/toolCollection/tabs";
constexpr const char* kListPath = "/toolCollection/list";
constexpr const char* kHotPath = "/toolCollection/hotSearch";
constexpr const char* kSearchPath = "/toolCollection/search";

struct ToolCategory {
  const char* id;
  const char* name;
};
constexpr std::array<ToolCategory, 4> kToolCategories{{
    {"1", "写作"}, {"2", "办公"}, {"3", "营销"}, {"4", ""}}};

struct CatalogueTool {
  const char* category;
  const char* id;
  const char* title;
  const char* description;
  bool icon;
};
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
  for (const CatalogueTool& t : kCatalogue)
    if (id == QLatin1String(t.category)) list.append(toolJson(t, index++, base));
  if (id == QLatin1String("1")) list.insert(3, malformedTool());
  return Reply::ok(QJsonObject{{"list", list}});
}

Reply searchPage(const Request& r, const std::string& base) {
  const QJsonObject body = r.bodyObject();
  if (!body.value(QStringLiteral("page")).isDouble()) return Reply::failure(10003, "参数错误: page");
  const QString word = body.value(QStringLiteral("search")).toString();
  const long long page = static_cast<long long>(body.value(QStringLiteral("page")).toDouble());
  QJsonArray matches;
  int index = 0;
  for (const CatalogueTool& t : kCatalogue) {
    const QString title = QString::fromUtf8(t.title), description = QString::fromUtf8(t.description);
    if (title.contains(word, Qt::CaseInsensitive) || description.contains(word, Qt::CaseInsensitive))
      matches.append(toolJson(t, index++, base));
  }
  QJsonArray list;
  for (long long i = (page - 1) * ToolsStudio::kPageSize; page >= 1 && i < page * ToolsStudio::kPageSize && i < matches.size(); ++i)
    list.append(matches.at(qsizetype(i)));
  if (page == 2 && !list.isEmpty()) list.append(malformedTool());
  return Reply::ok(QJsonObject{{"list", list}});
}

Reply hotWords() {
  QJsonArray words;
  for (const char* w : {"作文", "周报", "小红书", "翻译", "简历", "会议纪要"})
    words.append(QJsonObject{{"word", QString::fromUtf8(w)}, {"background_color", "#FFF1E6"}});
  return Reply::ok(QJsonObject{{"words", words}});
}

}  // namespace

bool ToolsStudio::isToolsPath(const std::string& path) {
  return path == kTabsPath || path == kListPath || path == kHotPath || path == kSearchPath;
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
  return std::nullopt;
}

}  // namespace localbackend
