/*
 * Sends the wanted watermark setting to the back end and answers with success or failure.
 */
#include "app/features/setting/watermark_logic.h"

#include <QtCore/QJsonObject>

#include "app/backend/api_result.h"
#include "app/backend/dio_api.h"
#include "app/core/log.h"

Task<bool> WatermarkLogic::setWatermark(bool withoutWatermark) {
  auto self = guard();
  QJsonObject body;
  body.insert(QStringLiteral("status"), withoutWatermark ? 1 : 0);
  // The back end names this path without a leading slash.
  const ApiResult r = co_await DioApi::instance()->request(QStringLiteral("account/setWatermark"), body);
  // The reason for a refusal goes to the log; the caller gets false alone.
  if (!r.success) log("水印设置 error ", r.code, " ", r.message);
  co_return r.success;
}
