#include "tests/backend/lipsync_studio.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>

namespace localbackend {

namespace {

constexpr const char* kTemplateInfoPath = "/tweetLipsSync/templateInfo";

QJsonObject lipSyncTemplate(const QString& id, const QString& title, const std::string& baseUrl) {
  const QString base = QString::fromStdString(baseUrl);
  return QJsonObject{{"template_id", id},
                     {"title", title},
                     {"cover_url", base + QStringLiteral("drawn/lipsync-%1.png?w=540&h=960").arg(id)},
                     {"video_url", base + QStringLiteral("made/work.mp4")},
                     {"width", "540"},
                     {"height", "960"}};
}

}  // namespace

bool LipSyncStudio::isLipSyncPath(const std::string& path) { return path == kTemplateInfoPath; }

std::optional<Reply> LipSyncStudio::answer(const Request& r, const std::string& baseUrl) {
  if (r.path != kTemplateInfoPath) return std::nullopt;
  const QJsonValue idValue = r.bodyObject().value("template_id");
  if (!idValue.isString() || idValue.toString().isEmpty()) return Reply::failure(10003, "参数错误: template_id");
  const QString id = idValue.toString();
  if (id == QLatin1String("ls1") || id == QLatin1String("ls2") || id == QLatin1String("ls3"))
    return Reply::ok(QJsonObject{{"template", lipSyncTemplate(id, QStringLiteral("对口型模板 ") + id, baseUrl)}});
  if (id == QLatin1String("list"))
    return Reply::ok(QJsonObject{{"template", QJsonArray{lipSyncTemplate(id, "列表", baseUrl)}}});
  if (id == QLatin1String("nowidth")) {
    QJsonObject t = lipSyncTemplate(id, "无宽度", baseUrl);
    t.remove("width");
    return Reply::ok(QJsonObject{{"template", t}});
  }
  return Reply::failure(12002, "模板不存在");
}

}  // namespace localbackend
