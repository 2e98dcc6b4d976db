#pragma once
// The chat on the local back end.
//
// "/chatV2/modelList" is the canned list (data/chatV2/modelList.json: categories "1", "2" and
// "3", one model without icon, the others with icons the server draws). "/chatV2/useModel"
// {model_id1, model_id2} accepts two listed ids ("0" as the second: no second model),
// refuses any other id with a message, and drops the connection without a reply when an id
// is "drop".
//
// "/chatV2/config" {bot_id}: the bot's reply settings and two answer models (the first two
// of the list); bot "one-model" gets one, bot "list-data" a list as data, bot "extra-keys"
// settings with keys nobody reads. "/chatV2/send" streams, per model_sort, a markdown answer
// (1: a code block and a table; 2: search links and an upgrade button), then "[DONE]" and
// the final answer. "/chatV2/stop" {answer, ...} answers that text with "（已停止）" added.
// "/chatV2/exampleQuestion" {bot_id}: two groups of questions ("list-data": a list).
// "/chat/clear" {bot_id}: success. "/chat/list" {category_id}: that category's entry of
// data/chat/list.json (category "1" bots with and without icon, colour and description, one
// with a numeric max_length; "2" none; "3" refused); "/chat/tabs" and "/tweet/quickbutton" are
// canned files.
//
// Tests script "/chatV2/send" per model with sendReply().

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QtCore/QJsonObject>
#include <QtCore/QJsonValue>

#include "tests/backend/local_backend.h"

namespace localbackend {

class ChatStudio {
 public:
  using Canned = std::function<std::optional<QJsonValue>(const std::string& path)>;
  static constexpr int kCodeModelRefused = 12101;
  static constexpr int kCodeCategoryRefused = 12102;

  // One model's streamed answer as a test sets it.
  struct SendScript {
    std::vector<std::string> pieces;       // text before the end marker
    int gapMs = 0;                         // pause before each later write
    std::shared_ptr<Gate> holdAfterPieces; // hold before the end marker until it opens
    bool held = false;                     // no end at all: hold until the request is cancelled
    int code = 10000;                      // the final envelope's code
    QJsonValue finalData;                  // the final answer's data (default: the pieces joined)
    std::optional<std::string> rawTrailer; // sent after the marker instead of an envelope
  };

  static bool isChatPath(const std::string& path);
  // The answer of a chat path; nullopt for every other path.
  static std::optional<Reply> answer(const Request& r, const Canned& canned);
  // A "/chatV2/send" reply following `script`.
  static Reply sendReply(const SendScript& script);
  // The final data of an answer: {answer, answer_type "text", question, button, search}.
  static QJsonObject finalAnswer(const std::string& text, const QJsonValue& button = QJsonValue(),
                                 const QJsonValue& search = QJsonValue());
};

}  // namespace localbackend
