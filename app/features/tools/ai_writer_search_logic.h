#pragma once
// Controller of the tool search ("/toolSearch"): the last six words searched (kept in the
// settings under TOOLS_SEARCH_WORDS), the back end's hot words, and the search itself, page by
// page. One search runs at a time; one asked for meanwhile is dropped. A next page that fails
// keeps the page number, so pulling up again asks the same page; only an empty page ends the
// paging. The busy indicator shows when a search takes over 300 ms.

#include <QtCore/QString>

#include "app/core/action_guard.h"
#include "app/core/logic.h"
#include "app/core/task.h"
#include "app/state/tools_state.h"

class AiWriterSearchLogic : public Logic {
 public:
  static constexpr int kMaxSearchWords = 6;
  enum SearchType { newSearch = 0, nextPage = 1 };

  AiWriterSearchState state;

  AiWriterSearchLogic();
  void onReady() override;

  void loadSearchWords();
  Task<> fetchHotWords();
  Task<> search(QString word, int type = newSearch);
  // The next page of the current keyword; nothing once a page came back empty.
  Task<> loadMore();
  void saveSearchWord(const QString& word);
  void clearSearch();
  void clearSearchWords();
  // The field's text changed.
  void setKeyword(const QString& text) { state.keyword.set(text); }
  // The back arrow: clears a keyword first; true when the page should close.
  bool onBack();
  bool isSearching() const { return searching_.isRunning(); }

  // Result columns for a window `width` logical pixels wide.
  static int columnsFor(double windowWidth, bool wideLayout);

 private:
  ActionGuard searching_;  // a new search and a next page alike
  int runningType_ = newSearch;
};
