#include "tests/backend/image_tools_studio.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>

namespace localbackend {

namespace {

QJsonObject toolConfig(const QString& type) {
  QJsonObject c{{"type", type}, {"page", ""}, {"desc", ""}};
  if (type == QLatin1String("play_photo_enhance")) {
    c.insert("title", "照片变高清");
    c.insert("credits_type", "play_photo_enhance");
    c.insert("use_crop", R"({"crop":["1:1","3:4","4:3"],"size":{"min":"300"}})");
  } else if (type == QLatin1String("play_photo_repair")) {
    c.insert("title", "老照片修复");
    c.insert("credits_type", "play_photo_repair");
    c.insert("use_image_max", "1");
  } else if (type == QLatin1String("play_remove_bg")) {
    c.insert("title", "AI抠图");
    c.insert("use_crop", R"({"size":{"min":"64"}})");
  } else if (type.startsWith(QLatin1String("play_"))) {
    c.insert("title", type);
    c.insert("credits_type", type);
  } else {
    return {};
  }
  return c;
}

QJsonArray templatesOf(const QString& type) {
  auto one = [](const char* id, const char* name, const char* prompt) {
    return QJsonObject{{"template_id", id}, {"name", name}, {"prompt", prompt}, {"image_num", "1"}};
  };
  if (type == QLatin1String("play_photo_enhance"))
    return {one("31", "高清", "enhance the photo"), one("32", "超清", "enhance more")};
  if (type == QLatin1String("play_photo_repair")) return {one("41", "修复", "repair the old photo")};
  return {};
}

}  // namespace

bool ImageToolsStudio::isImageToolsPath(const std::string& path) {
  return path == "/play/tweet" || path == "/play/template" || path == "/play/checkInput";
}

std::optional<Reply> ImageToolsStudio::answer(const Request& r) {
  const QJsonObject body = r.bodyObject();
  const QJsonValue type = body.value("type");
  if (isImageToolsPath(r.path) && !type.isString()) return Reply::failure(10003, "参数错误: type");
  if (r.path == "/play/tweet") {
    const QJsonObject config = toolConfig(type.toString());
    if (config.isEmpty()) return Reply::ok(QJsonObject());
    return Reply::ok(QJsonObject{{"tweet", config}});
  }
  if (r.path == "/play/template") return Reply::ok(QJsonObject{{"template", templatesOf(type.toString())}});
  if (r.path == "/play/checkInput") {
    const QString url = body.value("image_url").toString();
    if (url.contains(QLatin1String("noface"))) return Reply::failure(10010, "未检测到人脸，请更换图片");
    if (url.contains(QLatin1String("unclear"))) return Reply::failure(10010, "");
    return Reply::ok(QJsonObject());
  }
  if (r.path == "/play/submit") {
    const QString prompt = body.value("input_prompt").toString();
    if (prompt.contains(QLatin1String("[11005]"))) return Reply::failure(11005, "积分不足，请先充值");
    if (prompt.contains(QLatin1String("[deny]"))) return Reply::failure(10010, "内容涉嫌违规，请修改后再试");
    if (prompt.contains(QLatin1String("[noid]"))) return Reply::ok(QJsonObject{{"works_id", 12345}});
  }
  return std::nullopt;
}

}  // namespace localbackend
