#pragma once
// The storyboard editing paths of the local back end. "/tweetText2Video/getDetail" {works_id}
// answers the canned work of that id (tweetText2Video/getDetail.json, `by_id`: v206, whose
// caption styles are the studio's own texts, music b1 at volume "1", size s1, and four
// shots, d1 with candidates), else `other` under the asked id: the same with shot d3 changed.
// "/tweetText2Video/deleteDetail" {detail_id, is_delete} marks a shot deleted ("1") or
// restored ("0") for later answers; the answer for d2 is held 400 ms. The submit of a new
// render is a creation path of WorksStudio.

#include <QtCore/QJsonValue>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "tests/backend/local_backend.h"

namespace localbackend {

class StoryboardShotsStudio {
 public:
  static bool isShotsPath(const std::string& path);
  using Canned = std::function<std::optional<QJsonValue>(const std::string& path)>;
  std::optional<Reply> answer(const Request& r, const Canned& canned);

 private:
  std::mutex mutex_;
  std::map<QString, QString> deleted_;  // detail_id -> is_delete
};

}  // namespace localbackend
