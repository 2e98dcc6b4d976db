#pragma once
// The chat settings' controller: the sheet's state, the stored switches and choices, the
// answer models and clearing a bot's history.

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QVariantMap>
#include <optional>

#include "app/core/logic.h"
#include "app/core/obs.h"
#include "app/core/task.h"
#include "app/state/chat_records.h"

struct ChatSettingState {
  QString botId;
  ChatConfig config;  // which optional rows show; 0 hides a row
  QList<ChatModel> models;
  bool showVoiceRow = true;  // the read-out row; never on the wide layout
  Obs<bool> voiceEnabled{false};
  Obs<bool> qaEnabled{false};
  Obs<qint64> voiceGender{0};
  Obs<qint64> disposition{1};
  Obs<qint64> style{2};
  // Maps of "lable" (translated, spelled so), "value" and, for the last two, "icon".
  QList<QVariantMap> voiceGenderOptions;
  QList<QVariantMap> dispositionOptions;
  QList<QVariantMap> styleOptions;
  ChatSettingState();
};

class ChatSetting : public Logic {
 public:
  ChatSettingState state;

  // Fills the state from the store and the stored models; with none stored it waits for the
  // bot's configuration.
  Task<> init();

  void setVoiceEnabled(bool on);
  void setQaEnabled(bool on);
  void setVoiceGender(int position);
  void setDisposition(int value);
  void setStyle(int value);

  // Each edits `models` at once and tells the back end; requests go one at a time, so an
  // older answer never overwrites a newer choice.
  void addModel(ChatModel model);
  void changeModel(const ChatModel& old, ChatModel chosen);
  void removeModel(const ChatModel& model);
  void reorderModels(int oldIndex, int newIndex);
  // True while a model change is on its way.
  bool isSendingModels() const { return sending_; }

  // Deletes the bot's stored history, then asks the back end to clear its conversation.
  Task<> clearChat(QString botId);
  // Posts "/chat/clear" {bot_id}; failures are logged. Always true.
  static Task<bool> postClear(QString botId);

  // Tells the back end the user's answer models ("/chatV2/useModel" {model_id1, model_id2};
  // "0" for no second model) and stores `models`: a refusal shows its message and stores them
  // all the same; a failed request stores nothing. The stored models as they now read.
  static Task<QList<ChatModel>> useModel(QString modelId1, QString modelId2, QList<ChatModel> models);

 private:
  struct ModelRequest {
    QString id1;
    QString id2;
    QList<ChatModel> models;
  };
  void queueModels(QString id1, QString id2);
  Task<> sendModels();
  std::optional<ModelRequest> next_;
  bool sending_ = false;
};
