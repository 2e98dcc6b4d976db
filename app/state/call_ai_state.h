#pragma once
// The state of the voice call "/callAI" (CallAILogic): the call bot, its reply settings, the
// conversation (newest entry first) and the flags the call page shows, the answer text still
// to speak and the running answer.

#include <QtCore/QList>
#include <QtCore/QString>
#include <memory>
#include <optional>

#include "app/core/cancel_token.h"
#include "app/core/obs.h"
#include "app/state/chat_bot.h"
#include "app/state/chat_records.h"

struct CallAIState {
  ChatBot bot = [] {
    ChatBot b;
    b.bot_id = QStringLiteral("4");
    return b;
  }();
  // Read from the chat settings when the call starts.
  qint64 disposition = 1;  // sent as reply_character
  qint64 style = 1;        // sent as reply_style
  qint64 voiceGender = 0;  // 0 the male voice
  Obs<bool> ringing{true};
  Obs<QString> callDuration;  // [hh:]mm:ss since the welcome
  Obs<bool> talking{true};    // the user speaks or an answer piece is spoken
  Obs<bool> recognizing{false};  // from the first result of a turn until its answer arrives
  // Newest first; starts with one empty entry.
  Obs<QList<std::shared_ptr<ChatSession>>> dialogue{QList<std::shared_ptr<ChatSession>>{std::make_shared<ChatSession>()}};
  QList<ChatModel> models;  // the stored model list, read when the state is made
  Obs<bool> generating{false};
  QString readOutBuffer;    // answer text not spoken yet
  QString spokenText;       // answer text spoken so far in this answer
  bool azureReady = false;  // the speech channel was set up for the call
  bool readingActive = true;
  std::optional<CancelToken> cancelToken;
};
