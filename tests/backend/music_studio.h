#pragma once
// The music paths whose answer depends on the request: "/music/randomExample" answers the
// canned examples of the asked `type` only, and "/music/submit" refuses on demand: a title
// holding "[11005]" answers 11005 (the warning dialog), one holding "[deny]" 10010. Other
// submissions go on to the works (works_studio.cpp), which make the song. It also answers the
// second page of "/music/history" (and the polls of its works), and a "/music/works" poll
// for a works_id ending in "-pollfail" with 10500.

#include <QtCore/QJsonValue>

#include <functional>
#include <optional>
#include <string>

#include "tests/backend/local_backend.h"

namespace localbackend {

class MusicStudio {
 public:
  using Canned = std::function<std::optional<QJsonValue>(const std::string& path)>;
  // nullopt: not a music path it answers (or a submission it lets through).
  static std::optional<Reply> answer(const Request& r, const Canned& canned);
};

}  // namespace localbackend
