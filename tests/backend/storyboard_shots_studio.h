#pragma once
// The storyboard editing paths of the local back end. "/tweetText2Video/getDetail" {works_id}
// answers the canned work of that id (tweetText2Video/getDetail.json, `by_id`: v206, whose
// caption styles are the studio's own texts, music b1 at volume "1", size s1, and four
// shots, d1 with candidates), else `other` under the asked id: the same with shot d3 changed.
// "/tweetText2Video/deleteDetail" {detail_id, is_delete} marks a shot deleted ("1") or
// restored ("0") for later answers; the answer for d2 is held 400 ms. The submit of a new
// render is a creation path of WorksStudio.
//
// One shot's editing: "/tweetText2Video/getRepaintDetail" {detail_id} answers the shot's
// candidates (getRepaintDetail.json `by_detail`, else the shot's own paint_list); a candidate
// being painted ("0", "1", "4") is done ("2", with a drawn picture) after `polls_to_paint`
// further answers. "/tweetText2Video/useRepaintDetail" selects one, and later getDetail
// answers carry its picture. "/tweetText2Video/getDetailPrompt" answers getDetailPrompt.json
// (d1 with max_length, the others without). "/tweetText2Video/submitRepaintDetail" adds a
// candidate being painted and "/tweetText2Video/modifyDetail" changes the shot's text; both
// answer 11005 with the `words` of a text holding 最好, 第一 or 国家级.
// "/tweetText2Video/submitPreview" answers an audio_url of its own for each preview; a title
// holding "[silent]" an empty one and "[fail]" a failure.
//
// The continuation of a preview is a storyboard submission carrying that audio_url: an
// address no preview gave is refused (10003), and a preview whose title held "[busy]" has its
// first continuation refused (10010); the next one goes on to the works.

#include <QtCore/QJsonArray>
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
  // The refusal of a submission that continues a preview; nullopt lets it through.
  std::optional<Reply> refusedContinuation(const Request& r);

 private:
  struct ShotEdit {
    QJsonArray candidates;
    std::map<QString, int> pollsLeft;  // repaint_id -> answers until painted
    std::optional<QString> paintingUrl, text;
  };
  ShotEdit& editOf(const QString& detailId, const Canned& canned);  // under mutex_
  std::optional<Reply> answerEdit(const Request& r, const Canned& canned);

  std::mutex mutex_;
  std::map<QString, QString> deleted_;  // detail_id -> is_delete
  std::map<QString, ShotEdit> edits_;
  int nextRepaint_ = 1;
  std::map<QString, int> previews_;  // audio_url -> continuations still refused
  int nextPreview_ = 1;
};

}  // namespace localbackend
