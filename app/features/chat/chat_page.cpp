#include "app/features/chat/chat_page.h"

#include <QtCore/QString>

#include "app/core/json.h"
#include "app/core/log.h"
#include "app/features/chat/chat_db.h"
#include "app/features/chat/chat_setting.h"

Task<bool> ChatPage::changeModel(std::function<void()> rebuild, ChatModel answerModel,
                                 std::optional<ChatModel> chosen) {
  log("MiSheetSelectModel close ", chosen ? json::compactText(chosen->toJson()) : QStringLiteral("null"));
  if (!chosen) co_return false;
  QList<ChatModel> models = ChatDb::getModels();
  int position = -1;
  for (int i = 0; i < models.size(); ++i) {
    if (models[i].sort == answerModel.sort) {
      position = i;
      break;
    }
  }
  log("changeModel ", position);
  if (position < 0) co_return false;
  models[position] = *chosen;
  const QString first = models.first().model_id;
  const QString second = models.size() < 2 ? QStringLiteral("0") : models.last().model_id;
  co_await ChatSetting::useModel(first, second, models);
  if (rebuild) rebuild();
  co_return true;
}
