#pragma once
// Controller of "/toolHistory": the user's tool answers ("/toolCollection/history"), page by
// page, and deleting one ("/toolCollection/delHistory"). A record that cannot be read is left
// out (and logged), not the whole page. A failed page keeps the page number, so it is asked
// again; only an empty page ends the paging. Back from a reopened record the pages shown are
// read again from page 1, keeping the user's place. One load-more at a time; a page that a
// refresh overtook is dropped and keeps the page number where the refresh put it.

#include <QtCore/QList>

#include "app/core/action_guard.h"
#include "app/core/logic.h"
#include "app/core/task.h"
#include "app/state/writer_state.h"

struct ToolsHistoryPageResult {
  bool ok = false;
  QList<ToolHistoryItem> records;
};

class ToolsHistoryLogic : public Logic {
 public:
  ToolsHistoryState state;

  ToolsHistoryLogic();
  void onReady() override;

  Task<ToolsHistoryPageResult> fetchPage();
  Task<> onRefresh();
  Task<> onLoadMore();
  // One deletion at a time: the double of a press on a row's delete posts nothing more.
  Task<> deleteItem(ToolHistoryItem item);
  // Opens the record on the generation page; when it closes, the pages shown are asked again.
  Task<> openItem(ToolHistoryItem item);
  // Asks again, from page 1, as many pages as are shown and then shows them all at once, so
  // the rows and the place in the list stay. A page that fails keeps what was shown.
  Task<> reloadShownPages();

 private:
  ActionGuard deleting_;
  ActionGuard loadingMore_;
  quint64 generation_ = 0;  // a refresh makes the answers of older loads stale
};
