#pragma once
// The lip-sync template lookup of the local back end: "/tweetLipsSync/templateInfo"
// {template_id} answers the template of the ids "ls1" to "ls3" (a cover the server draws and
// the made clip), "list" with `template` as a list, "nowidth" a template without `width`, and
// any other id 12002 "模板不存在". A missing or non-text id is 10003.

#include <optional>
#include <string>

#include "tests/backend/local_backend.h"

namespace localbackend {

class LipSyncStudio {
 public:
  static bool isLipSyncPath(const std::string& path);
  // nullopt for every other path.
  static std::optional<Reply> answer(const Request& r, const std::string& baseUrl);
};

}  // namespace localbackend
