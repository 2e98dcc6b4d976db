#pragma once
// The chat page; here the model change of an answer, which its answer view runs after the
// model sheet returned.

#include <functional>
#include <optional>

#include "app/core/task.h"
#include "app/state/chat_records.h"

class ChatPage {
 public:
  // Puts `chosen` in the place of the stored model whose sort is the answer model's, tells
  // the back end and stores the list, then calls `rebuild`. Nothing happens without a chosen
  // model or without a stored model of that sort. True when the change was sent.
  static Task<bool> changeModel(std::function<void()> rebuild, ChatModel answerModel,
                                std::optional<ChatModel> chosen);
};
