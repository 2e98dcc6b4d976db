#include "tests/backend/storyboard_shots_studio.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>

namespace localbackend {

namespace {

const std::string kShotsDetailPath = "/tweetText2Video/getDetail";
const std::string kShotsDeletePath = "/tweetText2Video/deleteDetail";
constexpr int kShotsHeldMs = 400;

}  // namespace

bool StoryboardShotsStudio::isShotsPath(const std::string& path) {
  return path == kShotsDetailPath || path == kShotsDeletePath;
}

std::optional<Reply> StoryboardShotsStudio::answer(const Request& r, const Canned& canned) {
  const QJsonObject body = r.bodyObject();
  if (r.path == kShotsDeletePath) {
    const QString id = body.value("detail_id").toString();
    const QString value = body.value("is_delete").toString();
    if (id.isEmpty() || (value != QLatin1String("0") && value != QLatin1String("1")))
      return Reply::failure(10001, "参数错误");
    {
      std::lock_guard lock(mutex_);
      deleted_[id] = value;
    }
    Reply reply = Reply::ok(QJsonObject());
    if (id == QLatin1String("d2")) reply.delayMs = kShotsHeldMs;
    return reply;
  }
  if (r.path != kShotsDetailPath) return std::nullopt;
  const QString worksId = body.value("works_id").toString();
  const QJsonObject all = canned(r.path).value_or(QJsonObject()).toObject();
  QJsonObject entry = all.value("by_id").toObject().value(worksId).toObject();
  if (entry.isEmpty()) {
    // Any other work (a new render among them) is the canned "other" under its own id.
    entry = all.value("other").toObject();
    if (entry.isEmpty()) return Reply::failure(12002, "作品不存在");
    QJsonObject works = entry.value("works").toObject();
    works.insert("works_id", worksId);
    entry.insert("works", works);
  }
  QJsonArray detail;
  std::lock_guard lock(mutex_);
  for (const QJsonValue& v : entry.value("detail").toArray()) {
    QJsonObject shot = v.toObject();
    if (auto it = deleted_.find(shot.value("detail_id").toString()); it != deleted_.end())
      shot.insert("is_delete", it->second);
    detail.append(shot);
  }
  entry.insert("detail", detail);
  return Reply::ok(entry);
}

}  // namespace localbackend
