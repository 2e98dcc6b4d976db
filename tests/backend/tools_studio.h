#pragma once
// The writing-tool catalogue of the local back end: "/toolCollection/tabs" answers four
// categories ("1" 写作, "2" 办公, "3" 营销 with no tools, and "4" without a name);
// "/toolCollection/list" {category_id} the tools of one (icons the server draws, one tool
// without an icon and, in "1", one record whose title is a number); "/toolCollection/hotSearch"
// six hot words; "/toolCollection/search" {search, page} the tools whose title or description
// holds the word, kPageSize a page (page 2 also carries one record that cannot be read), then
// an empty page. `page` must be a number (10003 otherwise).
// The writer: "/toolCollection/info" {tool_id} the form (four field types; the video-script
// tool "104" with a `tweet_module`); "/toolCollection/send" streams a markdown answer in
// several writes ("103" a plain reply, "106" a refusal, "107" a picture); "/toolCollection/stop"
// answers the text it got with "。" added; "/toolCollection/history" {page: text} two pages
// (page 1 with one unreadable record: a form entry that is no map), then empty; "historyInfo" {log_id}; "delHistory"
// {log_ids}.
// The prompt tools of the AI-writing sheet: "/toolCollection/info" and "/send" for "12", "15" and
// the test tools "12NN" (every kind, bad forms, an empty answer, one held open); see README.md.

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
