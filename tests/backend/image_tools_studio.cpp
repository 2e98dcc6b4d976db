/*
 * Answers the image tools' settings, templates and input checks, and screens their submissions.
 * Each request is judged from its body alone; nothing is stored. The settings are picked by the
 * tool's type, where endings of the type or words in other fields choose the variants and refusals
 * a test wants. For the submission paths an answer means a refusal or a forced reply, while
 * nullopt lets the job go on to whoever makes the work. Tool titles come from the same settings,
 * so both agree.
 */
#include "tests/backend/image_tools_studio.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>

#include "tests/backend/style5_studio.h"

namespace localbackend {

namespace {

// The titles of the add and erasure tools; null for other types.
const char* canvasToolTitle(const QString& type) {
  static const char* const titles[][2] = {{"play_image_add", "AI增加"},
                                          {"play_image_replace", "AI替换"},
                                          {"play_inpaint", "AI消除"},
                                          {"play_remove_people", "去路人"},
                                          {"play_remove_watermark", "去水印"}};
  // Whole names are compared, so a suffixed type such as "play_inpaint_x" is not a canvas tool and
  // falls to the general "play_" case of toolConfig.
  for (const auto& t : titles)
    if (type == QLatin1String(t[0])) return t[1];
  return nullptr;
}

// The branches run from exact names and known prefixes to the bare "play_" prefix, which must stay
// last or it would swallow the tools above it. A type without that prefix gives an empty object,
// which the caller reads as unknown.
QJsonObject toolConfig(const QString& type) {
  QJsonObject c{{"type", type}, {"page", ""}, {"desc", ""}};
  if (type == QLatin1String("play_photo_enhance")) {
    c.insert("title", "照片变高清");
    c.insert("credits_type", "play_photo_enhance");
    // The crop rules are JSON text inside a string, not a nested object, and the sizes in them are
    // text as well. A client has to parse this value a second time.
    c.insert("use_crop", R"({"crop":["1:1","3:4","4:3"],"size":{"min":"300"}})");
  } else if (type == QLatin1String("play_photo_repair")) {
    c.insert("title", "老照片修复");
    c.insert("credits_type", "play_photo_repair");
    c.insert("use_image_max", "1");
  } else if (type == QLatin1String("play_remove_bg")) {
    c.insert("title", "AI抠图");
    c.insert("use_crop", R"({"size":{"min":"64"}})");
  } else if (type.startsWith(QLatin1String("play_outpaint"))) {
    // Matched by prefix, so "play_outpaint_deny" and "play_outpaint_11005" still get full settings
    // and are refused only on submission. The credits type stays the plain name whatever the
    // ending.
    c.insert("title", "AI扩图");
    c.insert("credits_type", "play_outpaint");
    c.insert("use_crop", R"({"size":{"min":"64"}})");
  } else if (type == QLatin1String("play_common_1")) {
    c.insert("title", "AI写真");
    c.insert("credits_type", "play_common_1");
    c.insert("use_crop", R"({"crop":["3:4","1:1"],"size":{"min":"128"}})");
  } else if (type.startsWith(QLatin1String("play_common_4"))) {
    // Style 4: every JSON member; "_nokey", "_noname" and "_nowords" leave one out.
    c.insert("title", "AI换装");
    c.insert("credits_type", "play_common_4");
    c.insert("use_crop", R"({"size":{"min":"128"}})");
    c.insert("use_upload_tips", R"({"type":"full_clothes"})");
    // A type has one ending, so one member at most is left out. "play_common_4_nowords" matches
    // neither test here and keeps the full outfit key and name.
    if (type.endsWith(QLatin1String("_nokey"))) c.insert("use_any_image", R"({"name":"上传穿搭"})");
    else if (type.endsWith(QLatin1String("_noname"))) c.insert("use_any_image", R"({"key":"clothes_image"})");
    else c.insert("use_any_image", R"({"key":"clothes_image","name":"我的穿搭"})");
    if (type.endsWith(QLatin1String("_nowords"))) c.insert("use_prompt", R"({"allow_edit":true})");
    else c.insert("use_prompt", R"({"allow_edit":false,"max_words":"30"})");
  } else if (const char* canvasTitle = canvasToolTitle(type)) {
    // The canvas tools: a cost each and a smallest side of 64.
    c.insert("title", QString::fromUtf8(canvasTitle));
    c.insert("credits_type", type);
    c.insert("use_crop", R"({"size":{"min":"64"}})");
  } else if (type.startsWith(QLatin1String("play_"))) {
    // The title repeats the type; toolTitle recognises a tool without a title of its own by this
    // equality.
    c.insert("title", type);
    c.insert("credits_type", type);
  } else {
    return {};
  }
  return c;
}

// The shape depends on the type: a flat list of templates, or a list of groups that each hold a
// class and its own list. base must end in "/", as "drawn/" is appended directly.
QJsonArray templatesOf(const QString& type, const std::string& base) {
  auto one = [](const char* id, const char* name, const char* prompt) {
    return QJsonObject{{"template_id", id}, {"name", name}, {"prompt", prompt}, {"image_num", "1"}};
  };
  if (type == QLatin1String("play_common_1")) {
    // Portrait cards whose pictures the server draws.
    QJsonArray list;
    const char* const names[][3] = {{"51", "油画", "oil painting portrait"},
                                    {"52", "水彩", "watercolour portrait"},
                                    {"53", "赛博", "neon city portrait"}};
    for (const auto& n : names) {
      QJsonObject t = one(n[0], n[1], n[2]);
      // Both addresses share one drawn name and differ in size alone, each at 3:4: template "52"
      // gives drawn/style1-52.png at 600x800 and at 150x200.
      const QString drawn = QString::fromStdString(base) + QStringLiteral("drawn/style1-%1.png").arg(QLatin1String(n[0]));
      t.insert("img_url", drawn + "?w=600&h=800");
      t.insert("thumbnail", drawn + "?w=150&h=200");
      t.insert("img_size", "3:4");
      list.append(t);
    }
    return list;
  }
  if (type.startsWith(QLatin1String("play_common_4"))) {
    // Three classes of outfits with labels and picture counts 1 to 3, thumbnails the server
    // draws.
    QJsonArray groups;
    const char* const classes[][2] = {{"11", "夏装"}, {"12", "通勤"}, {"13", "礼服"}};
    // Counts on across the classes while i restarts, so ids stay unique: the first class has 400
    // to 405, the second 406 to 411, the third 412 to 417.
    int n = 0;
    for (int g = 0; g < 3; ++g) {
      QJsonArray list;
      for (int i = 0; i < 6; ++i, ++n) {
        const QString id = QString::number(400 + n);
        // The name counts from 1 within its class, and image_num runs 1, 2, 3, 1, 2, 3 over the
        // six places. The first place alone has a label.
        QJsonObject t{{"template_id", id},
                      {"name", QStringLiteral("%1 %2").arg(QString::fromUtf8(classes[g][1])).arg(i + 1)},
                      {"prompt", ""},
                      {"image_num", QString::number(i % 3 + 1)},
                      {"label", i == 0 ? "热门" : ""}};
        const QString drawn = QString::fromStdString(base) + QStringLiteral("drawn/style4-%1.png").arg(id);
        t.insert("thumbnail", drawn + "?w=336&h=436");
        list.append(t);
      }
      groups.append(QJsonObject{{"class", QJsonObject{{"class_id", classes[g][0]}, {"class_title", classes[g][1]}}},
                                {"list", list}});
    }
    return groups;
  }
  if (type == QLatin1String("play_image_add") || type == QLatin1String("play_image_replace")) {
    // Two classes of what to add (ids "a<class><place>"), the second template of each with
    // three pictures, and a third class still without templates.
    QJsonArray groups;
    const char* const classes[][2] = {{"c1", "人物"}, {"c2", "动物"}, {"c3", "即将上线"}};
    // Templates per class, in the order of classes. The 0 skips the inner loop, yet the group is
    // still appended, with an empty list.
    const int counts[] = {4, 3, 0};
    for (int g = 0; g < 3; ++g) {
      QJsonArray list;
      for (int i = 0; i < counts[g]; ++i) {
        // Class and place both count from 1: g = 1 and i = 2 give "a23", the third template of the
        // second class.
        const QString id = QStringLiteral("a%1%2").arg(g + 1).arg(i + 1);
        QJsonObject t{{"template_id", id},
                      {"name", QStringLiteral("%1 %2").arg(QString::fromUtf8(classes[g][1])).arg(i + 1)},
                      {"prompt", ""},
                      {"image_num", i == 1 ? "3" : "1"},
                      {"label", i == 0 ? "热门" : ""}};
        t.insert("thumbnail", QString::fromStdString(base) + QStringLiteral("drawn/add-%1.png?w=336&h=436").arg(id));
        list.append(t);
      }
      groups.append(QJsonObject{{"class", QJsonObject{{"class_id", classes[g][0]}, {"class_title", classes[g][1]}}},
                                {"list", list}});
    }
    return groups;
  }
  if (type == QLatin1String("play_photo_enhance"))
    return {one("31", "高清", "enhance the photo"), one("32", "超清", "enhance more")};
  if (type == QLatin1String("play_photo_repair")) return {one("41", "修复", "repair the old photo")};
  // Other types get an empty array, so the reply still carries `template`.
  return {};
}

}  // namespace

// The outpaint ratios, by the module's page: "" three with the second marked, "none_marked",
// "empty" and "fail".
Reply outpaintRatios(const QString& page) {
  if (page == QLatin1String("fail")) return Reply::failure(10010, "扩图配置获取失败");
  QJsonArray ratios;
  if (page != QLatin1String("empty")) {
    // Any page but the special ones marks 1.5, including a missing page, which reads as "".
    const bool marked = page != QLatin1String("none_marked");
    ratios = QJsonArray{QJsonObject{{"name", "1.25倍"}, {"outpaint_ratio", 125}, {"default", 0}},
                        QJsonObject{{"name", "1.5倍"}, {"outpaint_ratio", 150}, {"default", marked ? 1 : 0}},
                        QJsonObject{{"name", "2倍"}, {"outpaint_ratio", 200}, {"default", 0}}};
  }
  return Reply::ok(QJsonObject{{"outpaint_ratio", ratios}});
}

// The five texts of an outpaint job, each present; a type ending in "_deny" or "_11005"
// is refused.
std::optional<Reply> outpaintSubmit(const QJsonObject& body) {
  // Each value must be non-empty text; an image_width sent as the number 640 is refused. The
  // message names the first key that fails, in this order.
  for (const char* key : {"type", "image_url", "image_width", "image_height", "outpaint_ratio"}) {
    const QJsonValue v = body.value(QLatin1String(key));
    if (!v.isString() || v.toString().isEmpty()) return Reply::failure(10003, std::string("参数错误: ") + key);
  }
  const QString type = body.value("type").toString();
  // The endings are tested before the ratio, so a "_deny" type with ratio "50" answers 10010, not
  // 10003.
  if (type.endsWith(QLatin1String("_11005"))) return Reply::failure(11005, "积分不足，请先充值");
  if (type.endsWith(QLatin1String("_deny"))) return Reply::failure(10010, "内容涉嫌违规，请修改后再试");
  // Text that is not a whole number converts to 0 and is refused here too: "1.5" fails, "100"
  // passes.
  if (body.value("outpaint_ratio").toString().toInt() < 100) return Reply::failure(10003, "参数错误: outpaint_ratio");
  return std::nullopt;
}

QString ImageToolsStudio::toolTitle(const QString& type) {
  // Style 5 has settings of its own.
  if (type.startsWith(QLatin1String("play_common_5"))) return Style5Studio::title();
  const QString title = toolConfig(type).value("title").toString();
  // A title equal to the type is the general case's echo and counts as none. A type without
  // settings has no title member and also gives "".
  return title == type ? QString() : title;
}

// The submission paths are not listed, although answer handles them, so the shared check on `type`
// does not apply to them.
bool ImageToolsStudio::isImageToolsPath(const std::string& path) {
  return path == "/play/tweet" || path == "/play/template" || path == "/play/checkInput" ||
         path == "/playSpecial/outpaintConfig";
}

std::optional<Reply> ImageToolsStudio::answer(const Request& r, const std::string& base) {
  const QJsonObject body = r.bodyObject();
  const QJsonValue type = body.value("type");
  // An empty text passes this check; "/play/tweet" then succeeds without `tweet`.
  if (isImageToolsPath(r.path) && !type.isString()) return Reply::failure(10003, "参数错误: type");
  if (r.path == "/play/tweet") {
    const QJsonObject config = toolConfig(type.toString());
    if (config.isEmpty()) return Reply::ok(QJsonObject());
    return Reply::ok(QJsonObject{{"tweet", config}});
  }
  if (r.path == "/play/template") return Reply::ok(QJsonObject{{"template", templatesOf(type.toString(), base)}});
  if (r.path == "/playSpecial/outpaintConfig") return outpaintRatios(body.value("page").toString());
  if (r.path == "/playSpecial/outpaintSubmit") return outpaintSubmit(body);
  if (r.path == "/playSpecial/inpaintSubmit") {
    // The mask must be an address of the object store; the works make the job.
    for (const char* key : {"type", "image_url", "mask_url"}) {
      const QJsonValue v = body.value(QLatin1String(key));
      if (!v.isString() || v.toString().isEmpty()) return Reply::failure(10003, std::string("参数错误: ") + key);
    }
    // A prefix test against this server's own address, so a mask held anywhere else is refused
    // even when the address is well formed.
    if (!body.value("mask_url").toString().startsWith(QString::fromStdString(base)))
      return Reply::failure(10003, "参数错误: mask_url");
    return std::nullopt;
  }
  if (r.path == "/play/checkInput") {
    const QString url = body.value("image_url").toString();
    // A missing image_url reads as "" and is accepted.
    if (url.contains(QLatin1String("noface"))) return Reply::failure(10010, "未检测到人脸，请更换图片");
    if (url.contains(QLatin1String("unclear"))) return Reply::failure(10010, "");
    return Reply::ok(QJsonObject());
  }
  if (r.path == "/play/submit") {
    const QString prompt = body.value("input_prompt").toString();
    // The markers are tried in this order, so the first match wins when a prompt holds several. A
    // prompt with none of them reaches the nullopt below.
    if (prompt.contains(QLatin1String("[11005]"))) return Reply::failure(11005, "积分不足，请先充值");
    if (prompt.contains(QLatin1String("[deny]"))) return Reply::failure(10010, "内容涉嫌违规，请修改后再试");
    if (prompt.contains(QLatin1String("[noid]"))) return Reply::ok(QJsonObject{{"works_id", 12345}});
  }
  return std::nullopt;
}

}  // namespace localbackend
