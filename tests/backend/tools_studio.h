#pragma once
// The writing-tool catalogue of the local back end: "/toolCollection/tabs" answers four
// categories ("1" 写作, "2" 办公, "3" 营销 with no tools, and "4" without a name);
// "/toolCollection/list" {category_id} the tools of one (icons the server draws, one tool
// without an icon and, in "1", one record whose title is a number); "/toolCollection/hotSearch"
// six hot words; "/toolCollection/search" {search, page} the tools whose title or description
// holds the word, kPageSize a page (page 2 also carries one record that cannot be read), then
// an empty page. `page` must be a number (10003 otherwise).

#include <optional>
#include <string>

#include "tests/backend/local_backend.h"

namespace localbackend {

class ToolsStudio {
 public:
  static constexpr int kPageSize = 8;

  static bool isToolsPath(const std::string& path);
  // The answer of a tools path; nullopt for every other path.
  static std::optional<Reply> answer(const Request& r, const std::string& baseUrl);
};

}  // namespace localbackend
