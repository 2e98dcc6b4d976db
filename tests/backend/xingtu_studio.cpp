/*
 * Answers four task and work list paths with fixed data, built afresh on each request, so no state
 * carries over between calls. A request's path selects the branch in answer, which reads its
 * parameters from the body, refuses unusable ones with a failure code, and otherwise wraps a list
 * in a success reply. The same page builders feed the task list, the "my task" list and the lookup
 * by id, so a task reads the same wherever it is found. Picture addresses are plain concatenations
 * of the base address and a relative path, so the base has to end in a slash.
 */
#include "tests/backend/xingtu_studio.h"

#include <QtCore/QBuffer>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtGui/QImage>
#include <QtGui/QPainter>

namespace localbackend {

namespace {

// Gives a complete task whose scalar fields are all text, even the status, with the optional ones
// empty. Callers turn it into a special case by calling insert, which replaces the value under an
// existing key.
QJsonObject xtTask(const std::string& base, const QString& id, const QString& name, const QString& picture) {
  return QJsonObject{{"xiaoshuo_id", id},
                     {"xiaoshuo_name", name},
                     {"demand_icon", QString::fromStdString(base) + picture},
                     {"expiration_time", "2026-12-01 08:00:00"},
                     {"expiration_time_end", "2026-12-31T23:59:59"},
                     {"labels", QJsonArray()},
                     {"brand", ""},
                     {"pay_type_text", ""},
                     {"commission_rate_text", ""},
                     {"account_divide_day_text", ""},
                     {"xiaoshuo_content", name + "：走进现场，拍一条十五秒的短视频。"},
                     {"xiaoshuo_rules", ""},
                     {"xiaoshuo_status", "1"},
                     {"task_url", "https://www.example.com/xingtu/task/" + id}};
}

// The id is used twice, as the task's id and in its picture path: "xt2" gives
// "drawn/xingtu_xt2.png?w=280&h=380".
QJsonObject xtDrawnTask(const std::string& base, const char* id, const char* name) {
  return xtTask(base, id, name, QString("drawn/xingtu_%1.png?w=280&h=380").arg(id));
}

// The order within page 1 matters: the "my task" branch takes the element at index 1, so "xt2" has
// to stay second. A page past 2 gives an empty list, which answer sends as a success.
QJsonArray xtTasksPage(int page, const std::string& base) {
  if (page == 1) {
    QJsonObject a = xtTask(base, "xt1", "新品咖啡探店推广：拍一条15秒短视频，展示门店与招牌饮品", "xingtu/checker.png");
    a.insert("brand", "星图咖啡");
    a.insert("pay_type_text", "按播放量付费");
    a.insert("commission_rate_text", "30%");
    a.insert("account_divide_day_text", "T+7");
    // The rules travel as JSON text inside a text field, so the array is serialised first. The
    // middle rule has no "content" key at all, which a reader has to tell from an empty one.
    const QJsonArray rules{QJsonObject{{"name", "任务要求"}, {"content", "视频时长15秒以上，露出门店招牌。"}},
                           QJsonObject{{"name", "无内容的规则"}},
                           QJsonObject{{"name", "结算说明"}, {"content", "发布后7天按播放量结算。"}}};
    a.insert("xiaoshuo_rules", QString::fromUtf8(QJsonDocument(rules).toJson(QJsonDocument::Compact)));
    QJsonObject b = xtDrawnTask(base, "xt2", "美妆新品种草");
    b.insert("labels", QJsonArray{"美妆", "种草", "同城"});
    b.insert("commission_rate_text", "25%");
    QJsonObject bad = xtDrawnTask(base, "xt9", "读不出的任务");
    // Replaces the text id by a number. toString() on a JSON number gives an empty string, so a
    // lookup for "xt9" does not find this task.
    bad.insert("xiaoshuo_id", 9);
    QJsonObject c = xtDrawnTask(base, "xt3", "数码开箱测评");
    return {a, b, bad, c};
  }
  if (page == 2) {
    QJsonObject d = xtDrawnTask(base, "xt4", "城市旅行打卡");
    d.insert("account_divide_day_text", "T+3");
    QJsonObject e = xtDrawnTask(base, "xt5", "健身餐推广");
    e.insert("brand", "轻食");
    return {d, e, xtDrawnTask(base, "xt6", "亲子乐园探访")};
  }
  return {};
}

// Differs from the running tasks by status "2" in place of "1". It belongs to neither page of the
// task list, so listedTask has to append it separately.
QJsonObject xtEndedTask(const std::string& base) {
  QJsonObject t = xtDrawnTask(base, "xt8", "国庆出游季（已结束）");
  t.insert("xiaoshuo_status", "2");
  t.insert("commission_rate_text", "20%");
  t.insert("account_divide_day_text", "T+1");
  return t;
}

// The page is expected as text: "2" gives 2, while a missing page, a JSON number or "abc" gives 0.
// Callers refuse anything below 1, which covers "0" and negative numbers too.
int xtPage(const Request& r) {
  bool ok = false;
  const int page = r.bodyObject().value("page").toString().toInt(&ok);
  return ok ? page : 0;
}

QJsonArray xtFilters() {
  // The "default" key is left out when no default is given, so a reader sees a missing key rather
  // than a null or empty one.
  auto option = [](const char* name, const char* value, const char* def = nullptr) {
    QJsonObject o{{"name", name}, {"value", value}};
    if (def) o.insert("default", def);
    return o;
  };
  return {QJsonObject{{"name", "付费方式"}, {"field", "pay_type"}, {"type", "radio"},
                      {"choose", QJsonArray{option("按播放量", "play", "1"), option("按转化", "convert", "1"),
                                            option("固定佣金", "fixed")}}},
          QJsonObject{{"name", "行业"}, {"field", "industry"}, {"type", "checkbox"},
                      {"choose", QJsonArray{option("美食", "food"), option("美妆", "beauty"), option("数码", "digital"),
                                            option("旅行", "travel")}}},
          QJsonObject{{"name", "平台"}, {"field", "platform"}, {"type", "select"},
                      {"choose", QJsonArray{option("抖音", "douyin"), option("西瓜", "xigua")}}}};
}

}  // namespace

// This list and the branches of answer have to name the same paths; one added here alone would be
// claimed and then answered with nullopt.
bool XingtuStudio::isXingtuPath(const std::string& path) {
  return path == "/tweetXiaoShuo/filter" || path == "/tweetXiaoShuo/task" || path == "/tweetXiaoShuo/myTask" ||
         path == "/tweetXiaoShuo/myTweet";
}

std::optional<Reply> XingtuStudio::answer(const Request& r, const std::string& baseUrl) {
  if (r.path == "/tweetXiaoShuo/filter") return Reply::ok(QJsonObject{{"filter", xtFilters()}});
  if (r.path == "/tweetXiaoShuo/task") {
    const int page = xtPage(r);
    if (page < 1) return Reply::failure(10003, "参数错误: page");
    const QString filter = r.bodyObject().value("filter").toString();
    // The filter is itself JSON text, so the match includes the quotes: "travel" has to be a whole
    // value. Page 1 is still served under the same filter, so the failure strikes while a further
    // page is loaded.
    if (page == 2 && filter.contains("\"travel\"")) return Reply::failure(10001, "服务繁忙");
    return Reply::ok(QJsonObject{{"list", xtTasksPage(page, baseUrl)}});
  }
  if (r.path == "/tweetXiaoShuo/myTask") {
    const int page = xtPage(r);
    if (page < 1) return Reply::failure(10003, "参数错误: page");
    QJsonArray list;
    // Index 1 of page 1 is "xt2". Later pages are a success with an empty list, not a failure.
    if (page == 1) list = {xtTasksPage(1, baseUrl).at(1), xtEndedTask(baseUrl)};
    return Reply::ok(QJsonObject{{"list", list}});
  }
  if (r.path == "/tweetXiaoShuo/myTweet") {
    const QString id = r.bodyObject().value("xiaoshuo_id").toString();
    // A missing or non-text id is refused, whereas an unknown one gets a success with an empty
    // list.
    if (id.isEmpty()) return Reply::failure(10003, "参数错误: xiaoshuo_id");
    QJsonArray list;
    if (id == "xt1") {
      const QString base = QString::fromStdString(baseUrl);
      // The works differ in id, status and cover only. An empty cover stands for no picture, so
      // the base address is added by the caller and not here.
      auto work = [](const char* wid, const char* status, const QString& cover) {
        return QJsonObject{{"works_id", wid}, {"status", status}, {"type", "text2video"}, {"module_title", "文字成片"},
                           {"title", "探店短片"}, {"xiaoshuo_id", "xt1"}, {"video_cover_url", cover},
                           {"create_time", "2026-12-17 16:00"}, {"waiting_time", "6"}};
      };
      list = {work("xw1", "", base + "drawn/xw1.png?w=360&h=640"), work("xw2", "", ""),
              work("v202", "1", ""), work("xw3", "2", base + "drawn/xw3.png?w=360&h=640")};
    }
    return Reply::ok(QJsonObject{{"list", list}});
  }
  return std::nullopt;
}

// Searches both pages and then the ended task, and returns a copy of the first match.
std::optional<QJsonObject> XingtuStudio::listedTask(const QString& id, const std::string& baseUrl) {
  QJsonArray all = xtTasksPage(1, baseUrl);
  for (const QJsonValue& v : xtTasksPage(2, baseUrl)) all.append(v);
  all.append(xtEndedTask(baseUrl));
  for (const QJsonValue& v : all)
    if (v.toObject().value("xiaoshuo_id").toString() == id) return v.toObject();
  return std::nullopt;
}

std::string XingtuStudio::checkerPng() {
  // QImage leaves its pixels uninitialised here. The squares below cover them all because 512 is a
  // multiple of the square size: 512 / 32 is 16 squares a side.
  QImage img(512, 512, QImage::Format_RGB32);
  QPainter p(&img);
  // The parity of the square's column plus row picks the shade: (0, 0) gives 0, light; (32, 0)
  // gives 1, dark; (32, 32) gives 2, light again.
  for (int y = 0; y < 512; y += kCheckerSquare)
    for (int x = 0; x < 512; x += kCheckerSquare)
      p.fillRect(x, y, kCheckerSquare, kCheckerSquare, ((x + y) / kCheckerSquare) % 2 ? QColor(30, 30, 30) : QColor(235, 235, 235));
  // Drawing has to be finished before the image is read for saving.
  p.end();
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  img.save(&buffer, "PNG");
  return bytes.toStdString();
}

}  // namespace localbackend
