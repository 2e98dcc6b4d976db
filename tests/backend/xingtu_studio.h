#pragma once
// The Xingtu tasks of the local back end. "/tweetXiaoShuo/filter": a radio field with two
// options whose default is "1", a checkbox field and a field of another type.
// "/tweetXiaoShuo/task" {filter, page}: page 1 holds three tasks and one that cannot be read
// (a numeric id), page 2 three more, later pages none; a filter that chooses the "travel"
// industry has its page 2 refused. "/tweetXiaoShuo/myTask" {page}: two tasks, one ended, then
// none. "/tweetXiaoShuo/myTweet" {xiaoshuo_id}: task "xt1" has four works (two without a
// status, one with and one without a cover; the running "v202" that the video polls finish;
// a done one), other tasks none. The detail of a listed task is the task as listed. Task "xt1"
// shows a checkerboard ("xingtu/checker.png"); the others pictures drawn from their id.

#include <QtCore/QJsonObject>
#include <optional>
#include <string>

#include "tests/backend/local_backend.h"

namespace localbackend {

class XingtuStudio {
 public:
  static constexpr int kCheckerSquare = 32;

  static bool isXingtuPath(const std::string& path);
  // The answer of a Xingtu list path; nullopt for every other path.
  static std::optional<Reply> answer(const Request& r, const std::string& baseUrl);
  // A task the lists hand out, by its id; nullopt for an id they do not.
  static std::optional<QJsonObject> listedTask(const QString& id, const std::string& baseUrl);
  // A 512 x 512 checkerboard of kCheckerSquare px squares, light and dark.
  static std::string checkerPng();
};

}  // namespace localbackend
