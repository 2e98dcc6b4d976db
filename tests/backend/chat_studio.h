#pragma once
// The chat's answer models on the local back end. "/chatV2/modelList" is the canned list
// (data/chatV2/modelList.json: categories "1", "2" and "3", one model without icon, the
// others with icons the server draws). "/chatV2/useModel" {model_id1, model_id2} accepts two
// listed ids ("0" as the second: no second model), refuses any other id with a message, and
// drops the connection without a reply when an id is "drop".

#include <functional>
#include <optional>
#include <string>

#include <QtCore/QJsonValue>

#include "tests/backend/local_backend.h"

namespace localbackend {

class ChatStudio {
 public:
  using Canned = std::function<std::optional<QJsonValue>(const std::string& path)>;
  static constexpr int kCodeModelRefused = 12101;

  // The answer of a chat path; nullopt for every other path.
  static std::optional<Reply> answer(const Request& r, const Canned& canned);
};

}  // namespace localbackend
