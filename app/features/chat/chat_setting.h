#pragma once
// The chat settings' controller; here its model step, which needs no controller.

#include <QtCore/QList>
#include <QtCore/QString>

#include "app/core/task.h"
#include "app/state/chat_records.h"

class ChatSetting {
 public:
  // Tells the back end the user's answer models ("/chatV2/useModel" {model_id1, model_id2};
  // "0" for no second model) and stores `models`: a refusal shows its message and stores them
  // all the same; a failed request stores nothing. The stored models as they now read.
  static Task<QList<ChatModel>> useModel(QString modelId1, QString modelId2, QList<ChatModel> models);
};
