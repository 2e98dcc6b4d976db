#include "tests/backend/account_studio.h"

#include <QtCore/QJsonObject>

namespace localbackend {

std::optional<Reply> AccountStudio::answer(const Request& r) {
  if (r.path == "/account/setWatermark") {
    const QJsonValue status = r.bodyObject().value(QStringLiteral("status"));
    if (!status.isDouble() || (status.toDouble() != 0 && status.toDouble() != 1))
      return Reply::failure(10003, "参数错误: status");
    return Reply::ok();
  }
  if (r.path == "/account/delAccount") return Reply::ok();
  return std::nullopt;
}

}  // namespace localbackend
