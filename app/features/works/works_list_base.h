#pragma once
// The shared base of the works lists (tools, music, paintings, videos): the first load when
// the controller is ready, pull-to-refresh and reload from page 1, load-more, and the reload
// that a works-tab event asks for. Each page posts the list's path with {page: "<n>"}; the
// page number advances only on an answer that was read, so a failed or refused load asks for
// the same page again. A work deleted anywhere (WorkDeletedEvent) leaves every list of its kind.
//
//   class AiPaintListLogic : public WorksListLogic<PaintWorksInfo> {
//    public:
//     AiPaintListLogic()
//         : WorksListLogic("/draw/works", "AiPaintListLogic", MineWorksTab::paintings) {}
//   };

#include <QtCore/QList>
#include <QtCore/QString>
#include <memory>
#include <optional>

#include "app/core/action_guard.h"
#include "app/core/logic.h"
#include "app/core/task.h"
#include "app/core/value_kind.h"
#include "app/state/works_records.h"

class RefreshController;

template <class Record>
struct WorksListState {
  WorksPageCursor cursor;  // first-load flag, page number, tips
  QList<Record> items;
  std::shared_ptr<RefreshController> refresher;
  // Counts the times the items were replaced as a whole (first load, refresh), so a view
  // can tell a reload from an appended page.
  quint64 resets = 0;
};

template <class Record>
class WorksListLogic : public Logic {
 public:
  using Item = Record;
  WorksListState<Record> state;

  // `reloadTab`: the works tab whose MineWorksTabEvent reloads this list from page 1.
  WorksListLogic(QString path, QString logPrefix, std::optional<MineWorksTab> reloadTab);
  ~WorksListLogic() override;

  const QString& path() const { return path_; }

  // Fetches the current page (an empty page on failure).
  Task<WorksPage<Record>> fetchWorks();
  // Page 1 into an emptied list.
  Task<> firstLoad();
  // Pull-to-refresh and the tab event: from page 1, the footer leaves "no more", the header
  // completes.
  Task<> refreshWorks();
  Task<> reloadFirstPage() { return refreshWorks(); }
  // The next page appended; the footer shows "no more" after an empty page that was read.
  // One at a time: a load asked while one runs sends nothing.
  Task<> loadMoreWorks();

  // Puts a polled record in place of the item with its works_id, without a rebuild.
  void replaceItem(const Record& record);
  // Drops a deleted work's items (only the song `detailId` names, when given). Every list of
  // the work's kind does this on a WorkDeletedEvent, so a deletion made anywhere shows here.
  void removeItem(const QString& worksId, const QString& detailId = {});

  int requestsStarted() const { return requests_; }

 protected:
  void onInit() override;
  void onReady() override;

 private:
  QString path_;
  QString logPrefix_;
  std::optional<MineWorksTab> reloadTab_;
  quint64 generation_ = 0;  // a refresh makes answers of older loads stale
  int requests_ = 0;
  ActionGuard loadingMore_;
};

extern template class WorksListLogic<ToolWorksInfo>;
extern template class WorksListLogic<MusicWorksInfo>;
extern template class WorksListLogic<PaintWorksInfo>;
extern template class WorksListLogic<VideoWorksInfo>;
