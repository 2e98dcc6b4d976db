#pragma once
// The chat page; here the model change of an answer, which its answer view runs after the
// model sheet returned.

#include <functional>
#include <memory>
#include <optional>

#include "app/core/task.h"
#include "app/state/chat_records.h"

class ChatLogic;

class ChatPage {
 public:
  // Puts `chosen` in the place of the stored model whose sort is the answer model's, tells
  // the back end and stores the list, then calls `rebuild`. Nothing happens without a chosen
  // model or without a stored model of that sort. True when the change was sent.
  static Task<bool> changeModel(std::function<void()> rebuild, ChatModel answerModel,
                                std::optional<ChatModel> chosen);
  // The settings sheet of the chat's bot; after it closes: the dialogue cleared when it
  // closed with "clear", the settings read again and the read-out set up anew.
  static Task<> openChatSetting(std::shared_ptr<ChatLogic> chat);
};
