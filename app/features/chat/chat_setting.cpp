#include "app/features/chat/chat_setting.h"

#include <QtCore/QJsonObject>

#include "app/backend/api_result.h"
#include "app/backend/backend_hooks.h"
#include "app/backend/dio_api.h"
#include "app/core/log.h"
#include "app/features/chat/chat_db.h"

Task<QList<ChatModel>> ChatSetting::useModel(QString modelId1, QString modelId2, QList<ChatModel> models) {
  QJsonObject body;
  body.insert(QStringLiteral("model_id1"), modelId1);
  body.insert(QStringLiteral("model_id2"), modelId2);
  const ApiResult r = co_await DioApi::instance()->request(QStringLiteral("/chatV2/useModel"), body);
  if (r.code < 0) {
    // No answer at all: the back end may not know of the change, so keep the list as it was.
    log("ChatSetting useModel error ", r.message);
    co_return ChatDb::getModels();
  }
  if (!r.success) hooks::showToast(r.message);
  ChatDb::saveModels(models);
  co_return ChatDb::getModels();
}
