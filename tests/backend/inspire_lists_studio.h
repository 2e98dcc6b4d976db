#pragma once
// The favourites and the example lists of the local back end. "/tweetExplore/collect" {page}
// answers the collected feed items, the latest collected first, in pages of kCollectPageSize
// (two pages at the start, then an empty page); it follows "/tweetExplore/doCollect", so an
// item uncollected there leaves the next answer, and "/tweetExplore/exploreInfo" answers each
// item's `is_collect` from it. "/tweet/explore" {page, type} answers kExamplePages pages of
// examples of the module type, whose `params` that module's page can apply (the painting
// prompts a text-to-image form takes); "sora_image2effect" has none (an empty first page).
// `page` goes as text (10003 otherwise).

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tests/backend/local_backend.h"

namespace localbackend {

class InspireListsStudio {
 public:
  static constexpr int kCollectPageSize = 8;
  static constexpr int kExamplePageSize = 6;
  static constexpr int kExamplePages = 2;

  InspireListsStudio();
  static bool isListsPath(const std::string& path);
  // The answer of a lists path, and of the item paths whose collect state it keeps; nullopt
  // for every other path.
  std::optional<Reply> answer(const Request& r, const std::string& baseUrl);

 private:
  std::mutex mutex_;
  std::vector<std::string> collected_;  // explore ids, the latest first
};

}  // namespace localbackend
