#pragma once
// The paintings of the local back end: "/draw/works", "/draw/worksInfo" and "/draw/delWorks"
// over the canned list, with works that are made over a few polls (queued on the first,
// running on the second, done from the third) and then show a picture the server draws
// itself ("drawn/<works_id>.png"). A submission answered from the canned data puts its work
// at the top of the list. Deleted works leave the list and answer no more.

#include <QtCore/QJsonObject>
#include <QtCore/QJsonValue>

#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tests/backend/local_backend.h"

namespace localbackend {

class DrawStudio {
 public:
  using Canned = std::function<std::optional<QJsonValue>(const std::string& path)>;

  // The answer for a painting path (a submission is only noted: nullopt lets the canned
  // answer go); nullopt for every other path.
  std::optional<Reply> answer(const Request& r, const Canned& canned, const std::string& baseUrl);

  // "drawn/<name>.png": a picture drawn from the name, the same for the same name.
  static std::string drawPng(const std::string& name, int width = 768, int height = 1024);

 private:
  QJsonObject current(const QJsonObject& base, const std::string& baseUrl, int polls) const;
  std::optional<QJsonObject> baseOf(const std::string& id, const Canned& canned) const;

  mutable std::mutex mutex_;
  std::map<std::string, int> polls_;
  std::set<std::string> deleted_;
  struct Submitted {
    std::string id;
    QJsonObject body;
  };
  std::vector<Submitted> submitted_;  // newest last
};

}  // namespace localbackend
