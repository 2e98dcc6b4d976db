/*
 * Answers the music requests whose reply depends on the body and gives back nullopt for the
 * others. answer() tries its paths from top to bottom, and a branch that does not settle the
 * request falls through to the closing nullopt. The second history page is rebuilt from constants
 * on demand, and the works poll searches that same page, so a song and its poll agree without any
 * stored state.
 */
#include "tests/backend/music_studio.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>

namespace localbackend {

namespace {

// The second page: a tip with a coloured value, a song still being made, one whose status
// the studio does not know, and a finished one without its file. They stay as they are.
QJsonObject secondHistoryPage() {
  const QJsonObject tips{{"content", "本月已生成#value#首歌曲"}, {"value", "12"}, {"value_color", "#FF5A36"}};
  QJsonArray list;
  list.append(QJsonObject{{"works_id", "m311"}, {"detail_id", "md311"}, {"title", "远方"},
                          {"create_time", "2026-12-15 10:00"}, {"status", "1"}, {"status_desc", ""},
                          {"waiting_time", "600"}});
  list.append(QJsonObject{{"works_id", "m312"}, {"detail_id", "md312"}, {"title", "未知"},
                          {"create_time", "2026-12-15 09:00"}, {"status", ""}, {"waiting_time", ""}});
  list.append(QJsonObject{{"works_id", "m313"}, {"detail_id", "md313"}, {"title", "无声"},
                          {"create_time", "2026-12-15 08:00"}, {"status", "2"}, {"music_url", ""},
                          {"status_desc", "音频文件已失效"}, {"waiting_time", ""}});
  return QJsonObject{{"tips", tips}, {"list", list}};
}

}  // namespace

std::optional<Reply> MusicStudio::answer(const Request& r, const Canned& canned) {
  if (r.path == "/music/randomExample") {
    // A missing `type` reads as undefined, so it is refused like a number would be.
    const QJsonValue type = r.bodyObject().value("type");
    if (!type.isString()) return Reply::failure(10003, "参数错误: type");
    // Without canned data this becomes an empty object, and the answer is still a success with an
    // empty list.
    QJsonObject data = canned(r.path).value_or(QJsonObject()).toObject();
    QJsonArray kept;
    for (const QJsonValue& v : data.value("list").toArray())
      if (v.toObject().value("type") == type) kept.append(v);
    // Replaces the list alone; the other canned fields pass through.
    data.insert("list", kept);
    return Reply::ok(data);
  }
  // Going through QVariant accepts both "2" and 2 as the page.
  if (r.path == "/music/history" && r.bodyObject().value("page").toVariant().toInt() == 2)
    return Reply::ok(secondHistoryPage());
  if (r.path == "/music/works") {
    const QString id = r.bodyObject().value("works_id").toString();
    // A poll that fails on demand, for the cards' retry.
    if (id.endsWith(QLatin1String("-pollfail"))) return Reply::failure(10500, "服务繁忙，请稍后再试");
    // An id that is not on this page leaves the loop and ends at nullopt.
    for (const QJsonValue& v : secondHistoryPage().value("list").toArray())
      if (v.toObject().value("works_id").toString() == id)
        return Reply::ok(QJsonObject{{"info", v}, {"allow_again_submit", 0}});
  }
  if (r.path == "/music/submit") {
    const QString title = r.bodyObject().value("title").toString();
    if (title.contains(QLatin1String("[11005]"))) return Reply::failure(11005, "积分不足，请先充值");
    if (title.contains(QLatin1String("[deny]"))) return Reply::failure(10010, "内容涉嫌违规，请修改后再试");
  }
  return std::nullopt;
}

}  // namespace localbackend
