#pragma once
// The works of the local back end, one path for every kind (paintings, videos, music, tools).
// A submission to a creation path adds a work at the top of its kind's list, keeping the
// submitted text fields. The kind's works-info polls take it, and every unfinished canned
// work, from queued on the first poll to running on the second and done from the third, with
// results the server makes itself: pictures it draws ("drawn/<works_id>.png") and the clip and
// music made at build time ("made/work.mp4", "made/work.m4a"). A submitted text holding
// "[fail]" or "[refuse]" ends its work failed or refused instead; failed and refused canned
// works stay so. Lists are one page; "/draw/delWorks" takes paintings out of lists and polls.
// A new creation path is one row of kCreationPaths in works_studio.cpp.

#include <QtCore/QJsonObject>
#include <QtCore/QJsonValue>

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tests/backend/local_backend.h"

namespace localbackend {

struct WorkKind;

class WorksStudio {
 public:
  using Canned = std::function<std::optional<QJsonValue>(const std::string& path)>;

  static bool isCreationPath(const std::string& path);
  // A creation path, or a list, works-info or delete path of a kind of work.
  static bool isWorksPath(const std::string& path);
  // Every creation path with its kind's list, works-info and delete paths.
  struct Route {
    std::string creation, list, info, remove;
  };
  static std::vector<Route> creationRoutes();

  // The answer for a creation, list, works-info or delete path; nullopt for every other path
  // and for a poll of a work this server never listed (the canned info answers it).
  std::optional<Reply> answer(const Request& r, const Canned& canned, const std::string& baseUrl);
  // Pages 2 and 3 of "/draw/works" from DrawStudio instead of empty ones.
  void setPaintingPages(bool on) { paintingPages_ = on; }

 private:
  struct Work {
    const WorkKind* kind = nullptr;
    std::string id;
    QJsonObject listed;  // as the list shows it before its first poll
    QJsonObject params;  // what the submission sent
    QString ending;      // the status it ends with: "2", or "3"/"4" on demand
    bool submitted = false;
    bool modifiable = false;  // allow_modify 1 in its info
  };

  Reply submit(const Request& r, const WorkKind& kind, const Canned& canned);
  std::optional<Work> find(const WorkKind& kind, const std::string& id, const Canned& canned) const;
  QJsonObject current(const Work& w, const std::string& baseUrl) const;
  std::string key(const WorkKind& kind, const std::string& id) const;

  mutable std::mutex mutex_;
  std::map<std::string, int> polls_;  // key() → polls so far
  std::set<std::string> deleted_;     // key()s
  std::vector<Work> submitted_;       // newest last
  int made_ = 0;                      // submissions so far, for fresh ids
  bool paintingPages_ = false;
};

}  // namespace localbackend
