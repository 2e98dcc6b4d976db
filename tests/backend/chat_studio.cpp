#include "tests/backend/chat_studio.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>

namespace localbackend {

namespace {

bool listsModel(const QJsonValue& list, const QString& id) {
  for (const QJsonValue& m : list.toObject().value(QStringLiteral("model")).toArray())
    if (m.toObject().value(QStringLiteral("model_id")).toString() == id) return true;
  return false;
}

}  // namespace

std::optional<Reply> ChatStudio::answer(const Request& r, const Canned& canned) {
  if (r.path != "/chatV2/useModel") return std::nullopt;
  const QJsonObject body = r.bodyObject();
  const QJsonValue first = body.value(QStringLiteral("model_id1"));
  const QJsonValue second = body.value(QStringLiteral("model_id2"));
  if (!first.isString() || !second.isString()) return Reply::failure(10003, "参数错误");
  if (first.toString() == QLatin1String("drop") || second.toString() == QLatin1String("drop")) {
    Reply dropped = Reply::ok();
    dropped.drop = Reply::Drop::BeforeReply;
    return dropped;
  }
  const QJsonValue list = canned("/chatV2/modelList").value_or(QJsonValue());
  const bool known = listsModel(list, first.toString()) &&
                     (second.toString() == QLatin1String("0") || listsModel(list, second.toString()));
  if (!known) return Reply::failure(kCodeModelRefused, "该模型暂不可用，请选择其他模型");
  return Reply::ok();
}

}  // namespace localbackend
