#pragma once
// The inspiration feed of the local back end: "/tweetExplore/category" answers three
// categories ("1" recommended, "2" videos, "3" new, whose first page is already empty) and
// "/tweetExplore/explore" pages of twelve items of a category, in an order the request's
// `page_seed` shuffles, then an empty page after the last. `page` and `page_seed` must be
// numbers (10003 otherwise). Items mix pictures, videos and music, carry the picture's average
// colour, a view count and, some of them, the Xingtu mark; a few have a size that cannot be
// read. Pictures are drawn by the server ("drawn/<name>.png?w=&h="), clips are the files
// scripts/make-guide-media made under data/static/inspire/ (songs play their song_N.m4a).
// "/tweetExplore/exploreInfo" {explore_id} answers the item with the module it opens (every
// make-same kind in turn, unknown ones too), its params, use_params "1" or "0", one item
// `unable`, Xingtu task ids on activity items; "/tweetExplore/doCollect" {explore_id, status}
// refuses the items whose id ends in "-6".

#include <QtCore/QJsonObject>
#include <QtCore/QString>

#include <optional>
#include <string>

#include "tests/backend/local_backend.h"

namespace localbackend {

class ExploreStudio {
 public:
  static constexpr int kPageSize = 12;

  static bool isFeedPath(const std::string& path);
  // The answer of a feed path; nullopt for every other path.
  static std::optional<Reply> answer(const Request& r, const std::string& baseUrl);
  // A feed item as the feed pages list it, by its explore_id; nullopt for an unknown id.
  static std::optional<QJsonObject> itemById(const QString& exploreId, const std::string& baseUrl);
};

}  // namespace localbackend
