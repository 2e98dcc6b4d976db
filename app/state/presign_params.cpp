/*
 * Holds an upload request's values, stamping the two-argument form with the app clock's wall time
 * at construction rather than at sending.
 */
#include "app/state/presign_params.h"

#include "app/core/clock.h"

PreSignParams::PreSignParams(QString scene, QString type)
    : scene(std::move(scene)), type(std::move(type)), timestamp(appClock().wallMs()) {}

QJsonObject PreSignParams::toJson() const {
  return QJsonObject{{QStringLiteral("scene"), scene},
                     {QStringLiteral("type"), type},
                     {QStringLiteral("timestamp"), timestamp}};
}
