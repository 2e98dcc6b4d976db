/*
 * Looks up one stored audio on the server and folds each handled failure into an empty optional,
 * so a caller has a single thing to test.
 */
#include "app/features/talking_head/audio_info.h"

#include <QtCore/QJsonObject>

#include "app/backend/dio_api.h"
#include "app/core/log.h"
#include "app/core/overlay_host.h"

Task<std::optional<DubbingAudio>> fetchAudioInfo(QString audioId) {
  if (audioId.isEmpty()) co_return std::nullopt;
  QJsonObject body;
  body.insert(QStringLiteral("audio_id"), audioId);
  const ApiResult answer = co_await DioApi::instance()->request(QStringLiteral("/tweetLipsVideo/getAudioInfo"), body);
  // Code -1 is tested before the refusal branch, which would otherwise show its message to the
  // user instead of only logging it.
  if (answer.code == -1) {
    log("fetchAudioData error ", answer.message);
    co_return std::nullopt;
  }
  const QJsonValue audio = answer.data.toObject().value(QStringLiteral("audio"));
  if (!answer.success || !audio.isObject()) {
    showToast(answer.message);
    co_return std::nullopt;
  }
  try {
    co_return DubbingAudio::fromJson(audio.toObject());
  } catch (const std::exception& e) {
    log("fetchAudioData error ", QString::fromUtf8(e.what()));
    co_return std::nullopt;
  }
}
