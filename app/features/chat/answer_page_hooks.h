#pragma once
// What the chat page hands its message views: its controller, how it rebuilds, and the
// openers of the screens that come after a message (the share poster, the chat settings,
// the model sheet), so the views never name those screens.

#include <QtCore/QList>
#include <QtCore/QString>
#include <functional>
#include <memory>
#include <optional>

#include "app/core/task.h"
#include "app/state/chat_records.h"

class ChatLogic;
class QWidget;

struct ChatAnswerPage {
  std::shared_ptr<ChatLogic> logic;
  // The page rebuilds; the controller's update when empty.
  std::function<void()> rebuild;
  // Opens the share poster for the selection; completes when it has closed. openPosterSheet
  // when empty.
  std::function<Task<>(QWidget* context, QList<ShareItem> selection)> openPoster;
  // Opens this chat's settings sheet.
  std::function<void()> openSettings;
  // The model sheet on a tab; MiSheetSelectModel::show when empty.
  std::function<Task<std::optional<ChatModel>>(QString tabId)> pickModel;

  void update() const;
};
