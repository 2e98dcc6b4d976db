#include "tests/backend/music_studio.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>

namespace localbackend {

std::optional<Reply> MusicStudio::answer(const Request& r, const Canned& canned) {
  if (r.path == "/music/randomExample") {
    const QJsonValue type = r.bodyObject().value("type");
    if (!type.isString()) return Reply::failure(10003, "参数错误: type");
    QJsonObject data = canned(r.path).value_or(QJsonObject()).toObject();
    QJsonArray kept;
    for (const QJsonValue& v : data.value("list").toArray())
      if (v.toObject().value("type") == type) kept.append(v);
    data.insert("list", kept);
    return Reply::ok(data);
  }
  if (r.path == "/music/submit") {
    const QString title = r.bodyObject().value("title").toString();
    if (title.contains(QLatin1String("[11005]"))) return Reply::failure(11005, "积分不足，请先充值");
    if (title.contains(QLatin1String("[deny]"))) return Reply::failure(10010, "内容涉嫌违规，请修改后再试");
  }
  return std::nullopt;
}

bool MusicStudio::logsForm(const std::string& path) { return path == "/music/submit"; }

}  // namespace localbackend
