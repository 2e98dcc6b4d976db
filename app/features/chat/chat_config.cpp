/*
 * Fetches a bot's configuration and stores it. fetchChatConfig posts the request and passes the
 * answer to applyChatConfigReply, which saves the settings first and the models second. A refused
 * and a malformed reply both end in its one catch, which logs and gives an empty list.
 */
#include "app/features/chat/chat_config.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <exception>

#include "app/backend/api_result.h"
#include "app/backend/dio_api.h"
#include "app/core/json.h"
#include "app/core/log.h"
#include "app/core/prefs.h"
#include "app/state/chat_db.h"

QList<ChatModel> applyChatConfigReply(const ApiResult& reply) {
  try {
    if (!reply.success) throw JsonTypeError(QStringLiteral("request failed: ") + reply.message);
    if (reply.data.isArray()) return {};
    if (!reply.data.isObject()) throw JsonTypeError(QStringLiteral("data"), "map", reply.data);
    const QJsonObject data = reply.data.toObject();
    const QJsonValue config = data.value(QStringLiteral("config"));
    if (!config.isUndefined() && !config.isNull() && !config.isArray()) {
      if (!config.isObject()) throw JsonTypeError(QStringLiteral("config"), "map", config);
      // The trip through ChatConfig drops the keys that record does not know before the text is
      // stored.
      const QString text = QString::fromUtf8(json::compact(ChatConfig::fromJson(config.toObject()).toJson()));
      prefs().setText(QLatin1String(chat_keys::CHAT_SETTING_CONFIG), text);
      log("ChatLogic update localConfig ", text);
    }
    const QJsonValue model = data.value(QStringLiteral("model"));
    if (!model.isArray()) return {};
    // Gathered before saving: one bad item throws here and leaves the earlier models stored,
    // though the new settings are already saved.
    QList<ChatModel> models;
    for (const QJsonValue& item : model.toArray()) {
      if (!item.isObject()) throw JsonTypeError(QStringLiteral("model"), "map", item);
      models << ChatModel::fromJson(item.toObject());
    }
    log("ChatLogic update model ", model.toArray());
    ChatDb::saveModels(models);
    // Read back so that the caller gets the stored numbering by position.
    return ChatDb::getModels();
  } catch (const std::exception& e) {
    log("ChatLogic fetchConfig error ", e.what());
    return {};
  }
}

Task<QList<ChatModel>> fetchChatConfig(QString botId) {
  QJsonObject body;
  body.insert(QStringLiteral("bot_id"), botId);
  const ApiResult r = co_await DioApi::instance()->request(QStringLiteral("/chatV2/config"), body);
  co_return applyChatConfigReply(r);
}
