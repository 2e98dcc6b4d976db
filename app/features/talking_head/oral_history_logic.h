#pragma once
// "/aiVideoOralHistory": the user's dubbing audios page by page, the chosen one first, with
// pull to refresh, load more and an optimistic delete.
//
// A page that cannot be fetched is asked again: the page number moves only with an answered
// page, and a failed load-more leaves the footer idle. Only an answered empty page ends the
// list. One load-more at a time; a page that a refresh overtook is dropped and keeps the page
// number where the refresh put it. An item that cannot be read is skipped (logged); the rest
// of its page stays.

#include <QtCore/QList>

#include "app/core/action_guard.h"
#include "app/core/logic.h"
#include "app/core/task.h"
#include "app/state/oral_history_state.h"

struct ApiResult;

class OralHistoryLogic : public Logic {
 public:
  struct AudioPage {
    bool answered = false;  // false: the request failed; the same page is asked next time
    QList<DubbingAudio> items;
  };

  OralHistoryLogic();
  OralHistoryState state;

  void onInit() override;
  void onReady() override;

  // The state's page: posts {page}, reads the answer.
  Task<AudioPage> fetchAudioList();
  // Reads one answer to the request for `askedPage`.
  AudioPage onListLoaded(const ApiResult& answer, int askedPage);
  Task<> firstLoad();
  Task<> refreshList();
  Task<> loadMore();
  // Removes the audio at once and puts it back at its place when the back end refuses.
  Task<> deleteAudio(DubbingAudio audio);
  Task<bool> requestDeleteAudio(DubbingAudio audio);
  int answersHandled() const { return answers_; }
  int deletesEnded() const { return deletes_; }

 private:
  int answers_ = 0;
  int deletes_ = 0;
  ActionGuard loadingMore_;
  quint64 generation_ = 0;  // a refresh makes the answers of older loads stale
};
