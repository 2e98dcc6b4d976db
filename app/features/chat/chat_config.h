#pragma once
// The bot's configuration from "/chatV2/config": its reply settings go to CHAT_SETTING_CONFIG
// (the four known keys only), its answer models to CHAT_SETTING_MODEL, and the models come
// back numbered by position.

#include <QtCore/QList>
#include <QtCore/QString>

#include "app/core/task.h"
#include "app/state/chat_records.h"

struct ApiResult;

// The reply's handling: the stored models, or an empty list (a list as data, no model list,
// a refused or broken reply; what was stored before a failure stays).
QList<ChatModel> applyChatConfigReply(const ApiResult& reply);
// Posts "/chatV2/config" {bot_id} and hands the reply to applyChatConfigReply.
Task<QList<ChatModel>> fetchChatConfig(QString botId);
